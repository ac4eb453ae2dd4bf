// The device list on the hidapi library: RefreshDeviceList of the main
// dialog linked with the hidapi backend, with 1, 8 and 32 switches among 20
// foreign HID devices on the hidraw testbed (an emulated kernel), next to one
// bare hid_enumerate of the same tree. A refresh asks for the count before
// every index and the path at each index; the library answers all of them
// from one enumeration while the kernel's hidraw devices stay the same.
//
//  - cold: the refresh right after the library's enumeration was dropped (a
//    count for another vendor and product is asked first, outside the
//    timing), as after a device event: it must enumerate once.
//  - warm: a refresh with nothing changed since the last one.
//
// Runs with libumockdev-preload loaded (scripts/bench.sh starts it so).
#include <hidapi.h>

#include <QApplication>
#include <QTest>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_report.h"
#include "bench/gui_bench.h"
#include "ui/qt/dialog_widget.h"
#include "hid/hid_device.h"
#include "dialog/hid_pellam_dlg.h"
#include "tests/support/hidraw_testbed.h"
#include "hid/switch_identity.h"

namespace {

// Row of the device list that shows this path; -1 when none does.
int ListRow(CHID_PellamDlg& dlg, const std::string& path) {
  for (int i = 0; i < dlg.m_deviceList->GetCount(); ++i)
    if (dlg.m_deviceList->GetLBText(i) == path) return i;
  return -1;
}

constexpr int kSwitchCounts[] = {1, 8, 32};
constexpr int kForeignDevices = 20;

// Another vendor and product whose count drops the library's enumeration.
constexpr uint16_t kOtherVid = 0x046D;
constexpr uint16_t kOtherPid = 0xC31C;

// A foreign device of a kind found on a bench: keyboards and mice of several
// vendors, and one of the switch's own vendor with another product.
HidrawTestbed::Device Foreign(int i) {
  HidrawTestbed::Device device = HidrawTestbed::Keyboard();
  if (i == 0) {
    device.vid = SWITCH_VID;
    device.pid = 0xEA60;
  } else {
    device.vid = static_cast<uint16_t>(0x0400 + i % 5);
    device.pid = static_cast<uint16_t>(0xC000 + i);
  }
  return device;
}

// The testbed with `switches` switches among the foreign devices, plugged
// alternately, and a shown main dialog listing them. One stage lives at a
// time; benchmarks of the same size share it.
struct Stage {
  int switches = 0;
  std::unique_ptr<HidrawTestbed> bed;
  std::unique_ptr<CHID_PellamDlg> dlg;
  bool ready = false;

  explicit Stage(int n) : switches(n), bed(std::make_unique<HidrawTestbed>()) {
    int foreign = 0;
    int plugged = 0;
    while (foreign < kForeignDevices || plugged < n) {
      const bool plugSwitch =
          plugged < n && (foreign == kForeignDevices || plugged * kForeignDevices <= foreign * n);
      if (plugSwitch) {
        bed->PlugSwitch();
        ++plugged;
      } else {
        bed->Plug(Foreign(foreign++));
      }
    }
    dlg = std::make_unique<CHID_PellamDlg>();
    dlg->Create();
    ready = QTest::qWaitForWindowExposed(ui::qt::Widget(*dlg));
    QCoreApplication::processEvents();  // the plug events, before any timing
    ready = ready && dlg->m_deviceList->GetCount() == n;
  }
  ~Stage() {
    dlg.reset();
    bed.reset();
  }
};

std::unique_ptr<Stage>& CurrentStage() {
  static std::unique_ptr<Stage> stage;
  return stage;
}

Stage* StageFor(benchmark::State& state, int n) {
  auto& stage = CurrentStage();
  if (!stage || stage->switches != n) {
    stage.reset();
    stage = std::make_unique<Stage>(n);
  }
  if (!stage->ready) {
    state.SkipWithError("the dialog does not list the plugged switches");
    return nullptr;
  }
  return stage.get();
}

std::string Name(const char* what, int n) { return std::string(what) + "/" + std::to_string(n); }

void Record(benchmark::State& state, const std::string& name, long long t0, long long t1) {
  state.SetIterationTime(static_cast<double>(t1 - t0) * 1e-9);
  bench::Recorded().Add(name, static_cast<double>(t1 - t0) / 1000.0);
}

void BM_BareEnumerate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  if (StageFor(state, n) == nullptr) return;
  int found = 0;
  for (auto _ : state) {
    const long long t0 = bench::MonotonicNs();
    hid_device_info* list = hid_enumerate(SWITCH_VID, SWITCH_PID);
    hid_free_enumeration(list);
    const long long t1 = bench::MonotonicNs();
    Record(state, Name("bare", n), t0, t1);
    found = list != nullptr ? 1 : 0;
  }
  benchmark::DoNotOptimize(found);
}

void BM_RefreshCold(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Stage* stage = StageFor(state, n);
  if (stage == nullptr) return;
  for (auto _ : state) {
    HidDevice_GetNumHidDevices(kOtherVid, kOtherPid);
    const long long t0 = bench::MonotonicNs();
    stage->dlg->RefreshDeviceList();
    const long long t1 = bench::MonotonicNs();
    Record(state, Name("cold", n), t0, t1);
  }
  if (stage->dlg->m_deviceList->GetCount() != n) state.SkipWithError("the list lost switches");
}

void BM_RefreshWarm(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Stage* stage = StageFor(state, n);
  if (stage == nullptr) return;
  stage->dlg->RefreshDeviceList();
  for (auto _ : state) {
    const long long t0 = bench::MonotonicNs();
    stage->dlg->RefreshDeviceList();
    const long long t1 = bench::MonotonicNs();
    Record(state, Name("warm", n), t0, t1);
  }
  if (stage->dlg->m_deviceList->GetCount() != n) state.SkipWithError("the list lost switches");
}

// Not a timing: a switch plugged in after a warm refresh is in the very next
// refresh, before its device event has been delivered.
void BM_NeverStale(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Stage* stage = StageFor(state, n);
  if (stage == nullptr) return;
  for (auto _ : state) {
    stage->dlg->RefreshDeviceList();
    const std::string node = stage->bed->PlugSwitch();
    stage->dlg->RefreshDeviceList();
    const bool listed = ListRow(*stage->dlg, node) >= 0;
    stage->bed->Unplug(node);
    stage->dlg->RefreshDeviceList();
    const bool gone = ListRow(*stage->dlg, node) < 0;
    QCoreApplication::processEvents();
    bench::Recorded().Add(Name("fresh", n), listed && gone ? 1.0 : 0.0);
    if (!listed || !gone) {
      state.SkipWithError("a refresh showed a list older than the last plug or unplug");
      break;
    }
  }
}

void PrintSummary(std::ostream& out) {
  const bench::Samples& r = bench::Recorded();
  char line[200];
  out << "RefreshDeviceList on the hidapi library, " << kForeignDevices
      << " foreign HID devices beside the switches (medians, us)\n";
  std::snprintf(line, sizeof line, "%-9s %12s %12s %12s %10s %12s %16s\n", "switches", "bare enum",
                "cold", "warm", "cold/bare", "warm/bare", "(2N+1) x bare");
  out << line;
  bool met = true;
  bool measured = false;
  for (int n : kSwitchCounts) {
    if (!r.Has(Name("bare", n)) || !r.Has(Name("cold", n))) continue;
    measured = true;
    const double bare = r.Median(Name("bare", n));
    const double cold = r.Median(Name("cold", n));
    const double warm = r.Median(Name("warm", n));
    met = met && cold <= 2.0 * bare;
    std::snprintf(line, sizeof line, "%-9d %12.1f %12.1f %12.1f %9.2fx %11.2fx %16.1f\n", n, bare,
                  cold, warm, cold / bare, warm / bare, (2 * n + 1) * bare);
    out << line;
  }
  out << "(2N+1) x bare: what the refresh cost when every count and every path enumerated anew\n";
  if (measured) {
    out << "goal: a cold refresh costs at most 2x one enumeration at every N: "
        << (met ? "met" : "NOT met on this machine") << '\n';
  }
  for (int n : kSwitchCounts) {
    if (!r.Has(Name("fresh", n))) continue;
    out << "  " << n << " switches: a plug and an unplug show in the next refresh: "
        << (r.Median(Name("fresh", n)) == 1.0 ? "yes" : "NO") << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  bench::UseOffscreenPlatform();
  QApplication app(argc, argv);
  if (!HidrawTestbed::UnderPreload()) {
    std::fprintf(stderr, "run under umockdev-wrapper (LD_PRELOAD=libumockdev-preload.so.0)\n");
    return 2;
  }
  bench::MessageBoxGuard boxes;
  for (int n : kSwitchCounts) {
    benchmark::RegisterBenchmark("HidapiList/BareEnumerate", BM_BareEnumerate)
        ->Arg(n)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("HidapiList/RefreshCold", BM_RefreshCold)
        ->Arg(n)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("HidapiList/RefreshWarm", BM_RefreshWarm)
        ->Arg(n)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("HidapiList/NeverStale", BM_NeverStale)->Arg(n)->Iterations(3);
  }
  bench::AddSummary(PrintSummary);
  const int status = bench::RunBenchmarks(argc, argv);
  CurrentStage().reset();
  return status;
}
