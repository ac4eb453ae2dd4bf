// From a real click on each command button of the main dialog (connected to
// an emulated switch) to the report handed to the HID library, next to the
// toolkit's floor measured in the same run: a bare QPushButton whose clicked
// handler calls the same library operation directly, and a bare button with
// no handler at all (what the click itself costs).
#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "bench_report.h"
#include "emulated_switch_bank.h"
#include "gui_bench.h"
#include "hid_device.h"
#include "dialog_widget.h"
#include "hid_pellam_dlg.h"
#include "resource.h"

namespace {

struct Command {
  const char* name;
  int id;
  bool input;   // reads the duty-cycle report instead of writing one
};

constexpr Command kCommands[] = {
    {"PathMode", IDC_PATH_MODE, false},   {"SetPath", IDC_SET_PATH, false},
    {"SetRate", IDC_SET_RATE, false},     {"EnableSwitching", IDC_ENABLE_SWITCHING, false},
    {"ResetJ2", IDC_RESET_J2, false},     {"CalcDuty", IDC_CALC_DUTY, true},
};

// The emulated library keeps a log of every report; it is cleared (outside
// the timed part) before it grows past this.
constexpr size_t kLogLimit = 4096;
// Pending repaints are let through (outside the timed part) this often.
constexpr int kEventsEvery = 64;

// The program and the floor, built once and shown on the offscreen screen.
struct Stage {
  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
  bench::MessageBoxGuard boxes;
  std::unique_ptr<CHID_PellamDlg> dlg;

  QWidget floorWindow;
  QPushButton* floorOutput = nullptr;
  QPushButton* floorInput = nullptr;
  QPushButton* bareClick = nullptr;
  HID_DEVICE floorHandle = nullptr;
  uint8_t outputReport[EmulatedSwitchBank::kDefaultOutputLength] = {0x02, 0x01};
  uint8_t inputReport[EmulatedSwitchBank::kDefaultInputLength] = {0x05};
  bool ready = false;
  long long releasedAt = 0;   // when the clicked button last emitted released

  Stage() {
    bank.Reset();
    bank.Attach();
    dlg = std::make_unique<CHID_PellamDlg>();
    dlg->Create();
    if (!QTest::qWaitForWindowExposed(ui::qt::Widget(*dlg))) return;
    QTest::mouseClick(ui::qt::Item(*dlg, IDC_CONNECT), Qt::LeftButton);
    if (!ui::qt::Item<QPushButton>(*dlg, IDC_CONNECT)->isChecked()) return;

    // A second handle on the same switch for the floor's direct calls.
    if (HidDevice_Open(&floorHandle, 0, SWITCH_VID, SWITCH_PID, 512) != HID_DEVICE_SUCCESS) return;
    auto* layout = new QVBoxLayout(&floorWindow);
    floorOutput = new QPushButton(QStringLiteral("Output report"), &floorWindow);
    floorInput = new QPushButton(QStringLiteral("Input report"), &floorWindow);
    bareClick = new QPushButton(QStringLiteral("Nothing"), &floorWindow);
    layout->addWidget(floorOutput);
    layout->addWidget(floorInput);
    layout->addWidget(bareClick);
    QObject::connect(floorOutput, &QPushButton::clicked, [this] {
      HidDevice_SetOutputReport_Interrupt(floorHandle, outputReport, sizeof outputReport);
    });
    QObject::connect(floorInput, &QPushButton::clicked, [this] {
      HidDevice_GetInputReport_Control(floorHandle, inputReport, sizeof inputReport);
    });
    floorWindow.show();
    ready = QTest::qWaitForWindowExposed(&floorWindow);

    std::vector<QAbstractButton*> timed = {floorOutput, floorInput, bareClick};
    for (const Command& c : kCommands) timed.push_back(ui::qt::Item<QAbstractButton>(*dlg, c.id));
    for (QAbstractButton* b : timed) {
      QObject::connect(b, &QAbstractButton::released, [this] { releasedAt = bench::MonotonicNs(); });
    }
  }

  ~Stage() {
    if (floorHandle != nullptr) HidDevice_Close(floorHandle);
  }
};

std::unique_ptr<Stage> stage;

Stage& TheStage() {
  if (!stage) stage = std::make_unique<Stage>();
  return *stage;
}

// One real mouse click (press, then release) on `button`. `click` is the
// whole click. The button repaints itself at once on press and again on
// release, before it emits released and clicked; that costs the toolkit more
// for a large button over a group box than for a small one on a plain
// window. `handler` is what follows the button's released signal: clicked,
// the handler, the report handed to the library, the return.
// False when the click did not hand exactly `reports` reports to the
// library, or provoked a message.
struct ClickTimes {
  double click = 0;     // microseconds
  double handler = 0;
};

bool TimedClick(Stage& s, QWidget* button, QPoint where, size_t reports, ClickTimes& times) {
  const size_t logBefore = s.bank.Log().size();
  const long long t0 = bench::MonotonicNs();
  s.releasedAt = 0;
  QTest::mouseClick(button, Qt::LeftButton, {}, where);
  const long long t1 = bench::MonotonicNs();
  times.click = static_cast<double>(t1 - t0) / 1000.0;
  times.handler = static_cast<double>(t1 - s.releasedAt) / 1000.0;
  return s.releasedAt != 0 && s.bank.Log().size() == logBefore + reports &&
         s.boxes.TakeShown().isEmpty();
}

void Record(const std::string& name, const ClickTimes& times) {
  bench::Recorded().Add(name, times.click);
  bench::Recorded().Add(name + "/handler", times.handler);
}

// Log and event housekeeping between clicks, outside the timing.
void Housekeeping(Stage& s, int n) {
  if (s.bank.Log().size() >= kLogLimit) s.bank.ClearLog();
  if (n % kEventsEvery == 0) QCoreApplication::processEvents();
}

// Clicks `button` once per iteration; the benchmark's time is the click's.
// When `paired` is given it is clicked right after, timed into pairedName, so
// that each figure has its floor measured under the same conditions.
void TimeClicks(benchmark::State& state, const std::string& sampleName, QWidget* button,
                QPoint where, size_t reports, const std::function<void()>& prepare = {},
                QWidget* paired = nullptr, const std::string& pairedName = {}) {
  Stage& s = TheStage();
  if (!s.ready || button == nullptr) {
    state.SkipWithError("the dialog or the floor could not be set up");
    return;
  }
  int n = 0;
  for (auto _ : state) {
    if (prepare) prepare();
    ClickTimes times;
    if (!TimedClick(s, button, where, reports, times)) {
      state.SkipWithError("the click did not hand exactly the expected report to the library");
      break;
    }
    state.SetIterationTime(times.click * 1e-6);
    Record(sampleName, times);
    if (paired != nullptr) {
      ClickTimes floor;
      if (!TimedClick(s, paired, paired->rect().center(), 1, floor)) {
        state.SkipWithError("the floor's click did not reach the library");
        break;
      }
      Record(pairedName, floor);
    }
    Housekeeping(s, ++n);
  }
  state.counters["median_us"] = bench::Recorded().Median(sampleName);
  state.counters["handler_us"] = bench::Recorded().Median(sampleName + "/handler");
  if (paired != nullptr) {
    state.counters["floor_us"] = bench::Recorded().Median(pairedName);
    state.counters["floor_handler_us"] = bench::Recorded().Median(pairedName + "/handler");
  }
}

QPoint Middle(QWidget* w) { return w->rect().center(); }

void BM_Program(benchmark::State& state, Command command) {
  Stage& s = TheStage();
  QWidget* button = s.dlg ? ui::qt::Item(*s.dlg, command.id) : nullptr;
  if (button == nullptr) {
    state.SkipWithError("no such button");
    return;
  }
  // The radio button is clicked on its indicator, as a person would.
  const QPoint where = qobject_cast<QRadioButton*>(button) != nullptr
                           ? QPoint(6, button->height() / 2)
                           : Middle(button);
  std::function<void()> prepare;
  if (command.id == IDC_SET_PATH) {
    // "Set" sends only while the path-mode radio button is checked.
    auto* radio = ui::qt::Item<QRadioButton>(*s.dlg, IDC_PATH_MODE);
    prepare = [radio] {
      if (!radio->isChecked()) radio->setChecked(true);
    };
  }
  QWidget* floor = command.input ? s.floorInput : s.floorOutput;
  TimeClicks(state, std::string("program/") + command.name, button, where, 1, prepare, floor,
             std::string("floor/") + command.name);
}

void BM_FloorOutputReport(benchmark::State& state) {
  Stage& s = TheStage();
  TimeClicks(state, "floor/output", s.floorOutput, s.floorOutput ? Middle(s.floorOutput) : QPoint(),
             1);
}

void BM_FloorInputReport(benchmark::State& state) {
  Stage& s = TheStage();
  TimeClicks(state, "floor/input", s.floorInput, s.floorInput ? Middle(s.floorInput) : QPoint(), 1);
}

void BM_BareClick(benchmark::State& state) {
  Stage& s = TheStage();
  TimeClicks(state, "toolkit/click", s.bareClick, s.bareClick ? Middle(s.bareClick) : QPoint(), 0);
}

// One table: program against floor for each command, on `suffix` samples.
// Judges the ratio too when `judgeRatio`; a floor of a microsecond or less
// makes a ratio meaningless, and then only the overhead is judged.
bool PrintTable(std::ostream& out, const std::string& suffix, bool judgeRatio) {
  const bench::Samples& r = bench::Recorded();
  char line[160];
  std::snprintf(line, sizeof line, "%-16s %10s %10s %8s %10s %8s\n", "command", "program",
                "floor", "ratio", "overhead", "clicks");
  out << line;
  bool allMet = true;
  for (const Command& c : kCommands) {
    const std::string name = std::string("program/") + c.name + suffix;
    const std::string floorName = std::string("floor/") + c.name + suffix;
    if (!r.Has(name) || !r.Has(floorName)) continue;
    const double program = r.Median(name);
    const double floor = r.Median(floorName);
    const double ratio = program / floor;
    const double overhead = program - floor;
    const bool met = (!judgeRatio || ratio <= 1.5) && overhead < 10.0;
    allMet = allMet && met;
    std::snprintf(line, sizeof line, "%-16s %10.2f %10.2f %7.2fx %10.2f %8zu%s\n", c.name, program,
                  floor, ratio, overhead, r.Count(name), met ? "" : "  (goal not met)");
    out << line;
  }
  return allMet;
}

void PrintSummary(std::ostream& out) {
  const bench::Samples& r = bench::Recorded();
  char line[160];
  out << "Command path: real click -> report handed to the emulated library\n"
      << "(medians in microseconds; floor = bare QPushButton calling the same library\n"
      << " operation directly, clicked right after each program click)\n\n"
      << "Whole click (press + release):\n";
  const bool clickMet = PrintTable(out, "", true);
  out << "\nAfter the button's own repaints (released signal -> clicked -> handler ->\n"
      << "report handed to the library):\n";
  const bool handlerMet = PrintTable(out, "/handler", false);
  out << '\n';
  if (r.Has("floor/output") && r.Has("floor/input")) {
    std::snprintf(line, sizeof line, "floor on its own: output report %.2f us, input report %.2f us\n",
                  r.Median("floor/output"), r.Median("floor/input"));
    out << line;
  }
  if (r.Has("toolkit/click")) {
    std::snprintf(line, sizeof line,
                  "bare click with no handler: %.2f us (after its repaints %.2f us)\n",
                  r.Median("toolkit/click"), r.Median("toolkit/click/handler"));
    out << line;
  }
  out << "goal: each command within 1.5x the floor and < 10 us program overhead\n"
      << "  whole click (ratio and overhead): " << (clickMet ? "met" : "NOT met on this machine")
      << '\n'
      << "  after the repaints (overhead):    " << (handlerMet ? "met" : "NOT met on this machine")
      << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  bench::UseOffscreenPlatform();
  QApplication app(argc, argv);
  for (const Command& c : kCommands) {
    benchmark::RegisterBenchmark((std::string("CommandPath/Program/") + c.name).c_str(),
                                 BM_Program, c)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("CommandPath/Floor/OutputReport", BM_FloorOutputReport)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("CommandPath/Floor/InputReport", BM_FloorInputReport)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("CommandPath/Toolkit/BareClick", BM_BareClick)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
  bench::AddSummary(PrintSummary);
  const int rc = bench::RunBenchmarks(argc, argv);
  stage.reset();
  return rc;
}
