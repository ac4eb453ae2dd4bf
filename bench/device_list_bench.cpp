// The device list: RefreshDeviceList with 1 to 256 attached emulated
// switches (per-switch cost, to show that it grows linearly), and the time
// from an arrival event (the emulated bank attaching a switch) until the
// list holds the new switch and has been repainted.
#include <QApplication>
#include <QTest>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "bench/bench_report.h"
#include "hid/emulated/emulated_switch_bank.h"
#include "bench/gui_bench.h"
#include "ui/qt/dialog_widget.h"
#include "dialog/hid_pellam_dlg.h"
#include "res/resource.h"

namespace {

constexpr int kSizes[] = {1, 8, 64, 256};

// A shown main dialog with `switches` emulated switches attached.
struct ListStage {
  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
  std::unique_ptr<CHID_PellamDlg> dlg;
  bool ready = false;

  explicit ListStage(int switches) {
    bank.Reset();
    // Attached before the dialog exists, so setting up costs one enumeration.
    for (int i = 0; i < switches; ++i) bank.Attach();
    dlg = std::make_unique<CHID_PellamDlg>();
    dlg->Create();
    ready = QTest::qWaitForWindowExposed(ui::qt::Widget(*dlg)) &&
            dlg->m_deviceList->GetCount() == switches;
  }
  ~ListStage() {
    dlg.reset();
    bank.Reset();
  }
};

std::string RefreshName(int n) { return "refresh/" + std::to_string(n); }
std::string ArrivalName(int n) { return "arrival/" + std::to_string(n); }

void BM_RefreshDeviceList(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ListStage stage(n);
  if (!stage.ready) {
    state.SkipWithError("the dialog did not list the attached switches");
    return;
  }
  for (auto _ : state) {
    const long long t0 = bench::MonotonicNs();
    stage.dlg->RefreshDeviceList();
    const long long t1 = bench::MonotonicNs();
    state.SetIterationTime(static_cast<double>(t1 - t0) * 1e-9);
    bench::Recorded().Add(RefreshName(n), static_cast<double>(t1 - t0) / 1000.0);
  }
  if (stage.dlg->m_deviceList->GetCount() != n) state.SkipWithError("the list lost switches");
  state.SetComplexityN(n);
  state.counters["switches"] = n;
  // Seconds per switch, shown by the library in its own time unit.
  state.counters["per_switch"] = benchmark::Counter(
      n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Attach (which raises the arrival event synchronously, so the dialog
// rebuilds its list inside the call) and let the event loop repaint; the
// switch is detached again outside the timing.
void BM_ArrivalToList(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ListStage stage(n);
  if (!stage.ready) {
    state.SkipWithError("the dialog did not list the attached switches");
    return;
  }
  auto* list = ui::qt::Item<ui::qt::ComboBox>(*stage.dlg, IDC_DEVICE_LIST);
  const std::string path = "/dev/hidraw-arriving";
  const QString shown = QString::fromStdString(path);
  for (auto _ : state) {
    const long long t0 = bench::MonotonicNs();
    stage.bank.Attach(path);
    QCoreApplication::processEvents();
    const long long t1 = bench::MonotonicNs();
    state.SetIterationTime(static_cast<double>(t1 - t0) * 1e-9);
    bench::Recorded().Add(ArrivalName(n), static_cast<double>(t1 - t0) / 1000.0);

    if (list->count() != n + 1 || list->findText(shown) < 0) {
      state.SkipWithError("the arriving switch is not in the list");
      break;
    }
    stage.bank.Detach(path);
    QCoreApplication::processEvents();
  }
  state.counters["switches_before"] = n;
}

void PrintSummary(std::ostream& out) {
  const bench::Samples& r = bench::Recorded();
  char line[160];
  out << "Device list: RefreshDeviceList (medians)\n";
  std::snprintf(line, sizeof line, "%-10s %14s %16s\n", "switches", "refresh (us)",
                "per switch (us)");
  out << line;
  for (int n : kSizes) {
    if (!r.Has(RefreshName(n))) continue;
    const double total = r.Median(RefreshName(n));
    std::snprintf(line, sizeof line, "%-10d %14.1f %16.3f\n", n, total, total / n);
    out << line;
  }
  if (r.Has(RefreshName(256))) {
    const double at256 = r.Median(RefreshName(256)) / 1000.0;
    std::snprintf(line, sizeof line, "goal: < 2 ms at 256 switches: %.3f ms, %s\n", at256,
                  at256 < 2.0 ? "met" : "NOT met on this machine");
    out << line;
  }
  out << "Arrival event -> new switch in the list and repainted (medians)\n";
  for (int n : kSizes) {
    if (!r.Has(ArrivalName(n))) continue;
    std::snprintf(line, sizeof line, "  %3d switches attached before: %10.1f us\n", n,
                  r.Median(ArrivalName(n)));
    out << line;
  }
}

}  // namespace

int main(int argc, char** argv) {
  bench::UseOffscreenPlatform();
  QApplication app(argc, argv);
  bench::MessageBoxGuard boxes;
  auto* refresh = benchmark::RegisterBenchmark("DeviceList/Refresh", BM_RefreshDeviceList);
  auto* arrival = benchmark::RegisterBenchmark("DeviceList/ArrivalToList", BM_ArrivalToList);
  for (int n : kSizes) {
    refresh->Arg(n);
    arrival->Arg(n);
  }
  refresh->UseManualTime()->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
  arrival->UseManualTime()->Unit(benchmark::kMicrosecond);
  bench::AddSummary(PrintSummary);
  return bench::RunBenchmarks(argc, argv);
}
