/*
 * Keeps named samples in one process-wide Samples reached through Recorded(), and summary printers
 * in a function-local list. RunBenchmarks runs the registered benchmarks, then prints each summary
 * to standard output in registration order, so samples recorded during the runs are in place when
 * the summaries read them.
 */
#include "bench/bench_report.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <iostream>

namespace bench {

namespace {
std::vector<std::function<void(std::ostream&)>>& Summaries() {
  static std::vector<std::function<void(std::ostream&)>> summaries;
  return summaries;
}
}  // namespace

bool Samples::Has(const std::string& name) const {
  const auto it = samples_.find(name);
  return it != samples_.end() && !it->second.empty();
}

double Samples::Median(const std::string& name) const {
  if (!Has(name)) return 0.0;
  // Works on a copy, so nth_element's reordering leaves the stored samples untouched.
  std::vector<double> v = samples_.at(name);
  const size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
  if (v.size() % 2 == 1) return v[mid];
  const double upper = v[mid];
  // With an even count, nth_element leaves every element before mid no larger than v[mid], so
  // their maximum is the lower middle: {4,1,3,2} gives 3 and 2, median 2.5.
  const double lower = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid));
  return (lower + upper) / 2.0;
}

size_t Samples::Count(const std::string& name) const {
  const auto it = samples_.find(name);
  return it == samples_.end() ? 0 : it->second.size();
}

Samples& Recorded() {
  static Samples samples;
  return samples;
}

void AddSummary(std::function<void(std::ostream&)> printer) {
  Summaries().push_back(std::move(printer));
}

int RunBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Returns 1 before any benchmark or summary runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& print : Summaries()) {
    std::cout << '\n';
    print(std::cout);
  }
  std::cout.flush();
  return 0;
}

long long MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

}  // namespace bench
