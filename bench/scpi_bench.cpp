// The SCPI command language: parse and dispatch of one command, in ns, for
// a query of what the server keeps (ROUT:SCAN?) and a set command
// (ROUT:SCAN (@2,2,2,3)). Goal: under 2 us per command without the transfer,
// measured over switches held in memory, which answer at once. The same
// commands over the control layer and the emulated HID library (listing the
// switches, opening one and writing its report) are shown beside them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_report.h"
#include "scpi/control_switches.h"
#include "hid/emulated/emulated_switch_bank.h"
#include "scpi/instrument.h"
#include "scpi/session.h"

namespace {

constexpr double kGoalNs = 2000.0;
// Commands timed together, so the clock costs nothing; an iteration is one batch.
constexpr int kBatch = 1000;

// One switch, held in memory: every operation succeeds at once.
class MemorySwitches final : public scpi::Switches {
 public:
  std::vector<scpi::SwitchInfo> List() override {
    return {{"/dev/hidraw0", "TVX0001", "Orvane", "Tavolix USB switch", 0}};
  }
  scpi::Outcome SendPattern(const scpi::SwitchInfo&, const std::vector<bool>&) override {
    return {};
  }
  scpi::Outcome SendRate(const scpi::SwitchInfo&, int) override { return {}; }
  scpi::Outcome Start(const scpi::SwitchInfo&) override { return {}; }
  scpi::Outcome Stop(const scpi::SwitchInfo&) override { return {}; }
  scpi::DutyOutcome ReadDuty(const scpi::SwitchInfo&) override { return {}; }
};

struct Command {
  const char* name;
  const char* line;
  const char* answer;
};
constexpr Command kQuery = {"ROUT:SCAN?", "ROUT:SCAN?\n", "(@2,2,2,3)\n"};
constexpr Command kSet = {"ROUT:SCAN (@2,2,2,3)", "ROUT:SCAN (@2,2,2,3)\n", ""};

std::string SampleName(const char* over, const Command& c) { return std::string(over) + c.name; }

// Runs `c` in batches on a session of `instrument`, after one scan was sent.
void RunCommand(benchmark::State& state, scpi::Instrument& instrument, const char* over,
                const Command& c) {
  scpi::Session session(instrument, "127.0.0.1:50000");
  if (session.Input(kSet.line + std::string("ROUT:SCAN?\n")) != kQuery.answer) {
    state.SkipWithError("the session does not answer the scan it sent");
    return;
  }
  for (auto _ : state) {
    const long long t0 = bench::MonotonicNs();
    for (int i = 0; i < kBatch; ++i) {
      std::string out = session.Input(c.line);
      benchmark::DoNotOptimize(out);
    }
    const long long t1 = bench::MonotonicNs();
    state.SetIterationTime(static_cast<double>(t1 - t0) * 1e-9);
    bench::Recorded().Add(SampleName(over, c), static_cast<double>(t1 - t0) / kBatch);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  if (session.Input(c.line) != c.answer || session.ErrorCount() != 0) {
    state.SkipWithError("the command answered something else");
  }
}

void BM_Memory(benchmark::State& state, const Command* c) {
  MemorySwitches switches;
  scpi::Instrument instrument(switches);
  RunCommand(state, instrument, "memory/", *c);
}

void BM_Emulated(benchmark::State& state, const Command* c) {
  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
  bank.Reset();
  bank.Attach("/dev/hidraw0");
  scpi::ControlSwitches switches;
  scpi::Instrument instrument(switches);
  RunCommand(state, instrument, "emulated/", *c);
  bank.Reset();
}

void PrintSummary(std::ostream& out) {
  const bench::Samples& r = bench::Recorded();
  char line[200];
  out << "SCPI: parse and dispatch of one command (medians, ns per command)\n";
  std::snprintf(line, sizeof line, "%-24s %14s %10s %22s\n", "command", "memory (ns)", "of goal",
                "emulated library (ns)");
  out << line;
  bool met = true;
  for (const Command* c : {&kQuery, &kSet}) {
    const std::string memory = SampleName("memory/", *c);
    const std::string emulated = SampleName("emulated/", *c);
    if (!r.Has(memory)) continue;
    const double ns = r.Median(memory);
    met = met && ns < kGoalNs;
    std::snprintf(line, sizeof line, "%-24s %14.0f %9.2fx %22.0f\n", c->name, ns, ns / kGoalNs,
                  r.Has(emulated) ? r.Median(emulated) : 0.0);
    out << line;
  }
  std::snprintf(line, sizeof line,
                "goal: < %.0f ns per command without the transfer (switches in memory): %s\n",
                kGoalNs, met ? "met" : "NOT met on this machine");
  out << line;
  out << "(the emulated column adds listing, opening and the HID library's report for each "
         "command)\n";
}

}  // namespace

int main(int argc, char** argv) {
  for (const Command* c : {&kQuery, &kSet}) {
    benchmark::RegisterBenchmark(("Scpi/memory/" + std::string(c->name)).c_str(), BM_Memory, c)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Scpi/emulated/" + std::string(c->name)).c_str(), BM_Emulated, c)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  bench::AddSummary(PrintSummary);
  return bench::RunBenchmarks(argc, argv);
}
