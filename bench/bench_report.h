// Figures gathered while the benchmarks run, and the summary printed after
// them: medians side by side with their baselines, ratios and the goals.
// Nothing here asserts a timing; a slow machine gets slow figures.
#pragma once

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace bench {

// Samples by name, in the unit the caller chose.
class Samples {
 public:
  void Add(const std::string& name, double value) { samples_[name].push_back(value); }
  void Clear(const std::string& name) { samples_[name].clear(); }
  bool Has(const std::string& name) const;
  double Median(const std::string& name) const;  // 0 when there is no sample
  size_t Count(const std::string& name) const;

 private:
  std::map<std::string, std::vector<double>> samples_;
};

Samples& Recorded();

// Printed, in registration order, after every benchmark has run.
void AddSummary(std::function<void(std::ostream&)> printer);

// Runs the registered benchmarks with the command line's options, then the summaries.
int RunBenchmarks(int argc, char** argv);

// Monotonic time in nanoseconds, comparable between processes (CLOCK_MONOTONIC).
long long MonotonicNs();

}  // namespace bench
