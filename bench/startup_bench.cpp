// Start-up and memory: from process start to the main dialog's first painted
// frame, and the process's peak resident memory, next to two floors started
// the same way: the same 40 controls written out by hand with Qt widgets
// (the fair floor), and a bare Qt dialog with one combo box. Each iteration starts a fresh
// child process (startup_probe, offscreen platform) and times it from just
// before the spawn; the peak resident set comes from the kernel's account of
// the finished child (ru_maxrss).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_report.h"

extern char** environ;

namespace {

struct ProbeResult {
  bool ok = false;
  double startupMs = 0;  // spawn to first painted frame
  double toMainMs = 0;   // spawn to main(): loading and static start-up
  double appMs = 0;      // QApplication constructed
  double toShownMs = 0;  // dialog built and shown
  double peakRssKb = 0;
};

long long Field(const std::string& line, const char* key) {
  const std::string k = std::string(key) + "=";
  const size_t at = line.find(k);
  return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + k.size());
}

ProbeResult RunProbe(const char* mode) {
  ProbeResult result;
  int out[2];
  if (pipe(out) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);

  char* const args[] = {const_cast<char*>(TAVOLIX_STARTUP_PROBE), const_cast<char*>(mode), nullptr};
  pid_t pid = 0;
  const long long spawnNs = bench::MonotonicNs();
  const int spawned = posix_spawn(&pid, TAVOLIX_STARTUP_PROBE, &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return result;
  }

  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return result;
  }

  const long long painted = Field(text, "painted_ns");
  if (painted <= spawnNs) return result;
  const auto ms = [&](long long ns) { return static_cast<double>(ns - spawnNs) / 1e6; };
  result.startupMs = ms(painted);
  result.toMainMs = ms(Field(text, "main_ns"));
  result.appMs = ms(Field(text, "app_ns"));
  result.toShownMs = ms(Field(text, "shown_ns"));
  result.peakRssKb = static_cast<double>(usage.ru_maxrss);
  result.ok = true;
  return result;
}

void Record(const std::string& name, const ProbeResult& r) {
  auto& rec = bench::Recorded();
  rec.Add(name + "/startup_ms", r.startupMs);
  rec.Add(name + "/main_ms", r.toMainMs);
  rec.Add(name + "/app_ms", r.appMs);
  rec.Add(name + "/shown_ms", r.toShownMs);
  rec.Add(name + "/rss_kb", r.peakRssKb);
}

// Each iteration starts the three processes, in a rotating order, so that
// the figures of a ratio are taken under the same load. The benchmark's own
// time is the main dialog's.
void BM_StartUp(benchmark::State& state) {
  static const char* const kModes[] = {"program", "form", "bare"};
  int first = 0;
  for (auto _ : state) {
    ProbeResult results[3];
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
      const int i = (first + k) % 3;
      results[i] = RunProbe(kModes[i]);
      ok = ok && results[i].ok;
    }
    first = (first + 1) % 3;
    if (!ok) {
      state.SkipWithError("a probe did not report a painted frame");
      break;
    }
    state.SetIterationTime(results[0].startupMs / 1000.0);
    for (int i = 0; i < 3; ++i) Record(kModes[i], results[i]);
  }
  const auto& rec = bench::Recorded();
  state.counters["form_ms"] = rec.Median("form/startup_ms");
  state.counters["bare_ms"] = rec.Median("bare/startup_ms");
  state.counters["time_ratio"] = rec.Median("program/startup_ms") / rec.Median("form/startup_ms");
  state.counters["rss_MiB"] = rec.Median("program/rss_kb") / 1024.0;
  state.counters["rss_ratio"] = rec.Median("program/rss_kb") / rec.Median("form/rss_kb");
}

void PrintSummary(std::ostream& out) {
  const bench::Samples& r = bench::Recorded();
  if (!r.Has("program/startup_ms") || !r.Has("form/startup_ms") || !r.Has("bare/startup_ms")) {
    return;
  }
  char line[200];
  out << "Start-up (spawn -> first painted frame) and peak resident memory, medians\n"
      << "(form: the same 40 controls written out by hand with Qt widgets, the floor;\n"
      << " bare: a dialog with one combo box)\n";
  std::snprintf(line, sizeof line, "%-34s %12s %10s %10s %9s %9s\n", "", "main dialog", "form",
                "bare", "vs form", "vs bare");
  out << line;
  const auto row = [&](const char* label, const std::string& key, double scale, bool ratio) {
    const double p = r.Median("program/" + key) * scale;
    const double f = r.Median("form/" + key) * scale;
    const double b = r.Median("bare/" + key) * scale;
    if (ratio) {
      std::snprintf(line, sizeof line, "%-34s %12.2f %10.2f %10.2f %8.2fx %8.2fx\n", label, p, f, b,
                    p / f, p / b);
    } else {
      std::snprintf(line, sizeof line, "%-34s %12.2f %10.2f %10.2f\n", label, p, f, b);
    }
    out << line;
  };
  row("  spawn -> main() (ms)", "main_ms", 1.0, false);
  row("  spawn -> QApplication ready (ms)", "app_ms", 1.0, false);
  row("  spawn -> dialog shown (ms)", "shown_ms", 1.0, false);
  row("start-up to first frame (ms)", "startup_ms", 1.0, true);
  row("peak resident memory (MiB)", "rss_kb", 1.0 / 1024.0, true);
  const double tf = r.Median("program/startup_ms") / r.Median("form/startup_ms");
  const double tb = r.Median("program/startup_ms") / r.Median("bare/startup_ms");
  const double mb = r.Median("program/rss_kb") / r.Median("bare/rss_kb");
  std::snprintf(line, sizeof line, "goal: time within 1.1x the form: %.2fx: %s\n", tf,
                tf <= 1.1 ? "met" : "NOT met on this machine");
  out << line;
  std::snprintf(line, sizeof line, "      memory within 1.25x the bare dialog: %.2fx: %s\n", mb,
                mb <= 1.25 ? "met" : "NOT met on this machine");
  out << line;
  // A dialog of one combo box shows less than the main dialog does; its
  // time is shown beside, the form is the floor.
  std::snprintf(line, sizeof line, "      time beside the bare dialog: %.2fx (no goal)\n", tb);
  out << line;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  benchmark::RegisterBenchmark("StartUp/MainDialogNextToFormAndBareDialog", BM_StartUp)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(20);
  bench::AddSummary(PrintSummary);
  return bench::RunBenchmarks(argc, argv);
}
