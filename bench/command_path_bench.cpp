// From a real click on each command button of the main dialog (connected to
// an emulated switch) to the report handed to the HID library, next to the
// floor measured in the same run: the same stock widget (a QRadioButton for
// Path Mode, a QPushButton for the others) with the same text, size, font
// and group box beneath, clicked at the same point, with an empty handler.
// The difference is what our own code costs per click.
#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "bench/bench_report.h"
#include "hid/emulated/emulated_switch_bank.h"
#include "bench/gui_bench.h"
#include "ui/qt/dialog_widget.h"
#include "dialog/hid_pellam_dlg.h"
#include "res/resource.h"

namespace {

struct Command {
  const char* name;
  int id;
};

constexpr Command kCommands[] = {
    {"PathMode", IDC_PATH_MODE}, {"SetPath", IDC_SET_PATH},
    {"SetRate", IDC_SET_RATE},   {"EnableSwitching", IDC_ENABLE_SWITCHING},
    {"ResetJ2", IDC_RESET_J2},   {"CalcDuty", IDC_CALC_DUTY},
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

  // The floor: a window of the dialog's size and font with its group boxes,
  // and for each command the stock widget laid out as the dialog's button.
  QWidget floorWindow;
  std::map<int, QAbstractButton*> stock;
  bool ready = false;
  long long releasedAt = 0;  // when the clicked button last emitted released

  Stage() {
    bank.Reset();
    bank.Attach();
    dlg = std::make_unique<CHID_PellamDlg>();
    dlg->Create();
    ui::qt::DialogWidget* window = ui::qt::Widget(*dlg);
    if (!QTest::qWaitForWindowExposed(window)) return;
    QTest::mouseClick(ui::qt::Item(*dlg, IDC_CONNECT), Qt::LeftButton);
    if (!ui::qt::Item<QPushButton>(*dlg, IDC_CONNECT)->isChecked()) return;

    floorWindow.setFont(window->font());
    floorWindow.setFixedSize(window->size());
    for (const QGroupBox* box : window->findChildren<QGroupBox*>()) {
      (new QGroupBox(box->title(), &floorWindow))->setGeometry(box->geometry());
    }
    for (const Command& c : kCommands) {
      auto* button = ui::qt::Item<QAbstractButton>(*dlg, c.id);
      QAbstractButton* twin = nullptr;
      if (auto* push = qobject_cast<QPushButton*>(button)) {
        auto* stockPush = new QPushButton(push->text(), &floorWindow);
        stockPush->setAutoDefault(push->autoDefault());
        stockPush->setDefault(push->isDefault());
        twin = stockPush;
      } else {
        // The dialog's radio button stays checked once clicked; a stock one
        // alone on its window would uncheck at every other click, so it sits
        // in an exclusive group, which keeps it checked.
        twin = new QRadioButton(button->text(), &floorWindow);
        (new QButtonGroup(&floorWindow))->addButton(twin);
      }
      twin->setGeometry(button->geometry());
      twin->setFocusPolicy(button->focusPolicy());
      QObject::connect(twin, &QAbstractButton::clicked, [] {});
      stock[c.id] = twin;
      for (QAbstractButton* b : {button, twin}) {
        QObject::connect(b, &QAbstractButton::released,
                         [this] { releasedAt = bench::MonotonicNs(); });
      }
    }
    floorWindow.show();
    ready = QTest::qWaitForWindowExposed(&floorWindow);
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
// window, hence a floor laid out as the dialog. `handler` is what follows
// the button's released signal: clicked, the handler (for the program, the
// report handed to the library), the return.
// False when the click did not hand exactly `reports` reports to the
// library, or provoked a message.
struct ClickTimes {
  double click = 0;  // microseconds
  double handler = 0;
};

bool TimedClick(Stage& s, QWidget* button, QPoint where, size_t reports, ClickTimes& times) {
  // A person clicks in the active window, where the clicked button shows
  // its focus; the dialog and the floor take turns at it, outside the timing.
  if (QApplication::activeWindow() != button->window()) {
    button->window()->activateWindow();
    if (!QTest::qWaitForWindowActive(button->window())) return false;
  }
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

// Clicks the dialog's button for `command` once per iteration, then its
// stock twin, each timed; the benchmark's time is the program's click.
void BM_Command(benchmark::State& state, Command command) {
  Stage& s = TheStage();
  QWidget* button = s.dlg ? ui::qt::Item(*s.dlg, command.id) : nullptr;
  if (!s.ready || button == nullptr) {
    state.SkipWithError("the dialog or the floor could not be set up");
    return;
  }
  QWidget* twin = s.stock[command.id];
  // The radio button is clicked on its indicator, as a person would.
  const QPoint where = qobject_cast<QRadioButton*>(button) != nullptr
                           ? QPoint(6, button->height() / 2)
                           : button->rect().center();
  QRadioButton* radio = ui::qt::Item<QRadioButton>(*s.dlg, IDC_PATH_MODE);
  const std::string programName = std::string("program/") + command.name;
  const std::string stockName = std::string("stock/") + command.name;
  int n = 0;
  for (auto _ : state) {
    // "Set" sends only while the path-mode radio button is checked.
    if (command.id == IDC_SET_PATH && !radio->isChecked()) radio->setChecked(true);
    ClickTimes program;
    if (!TimedClick(s, button, where, 1, program)) {
      state.SkipWithError("the click did not hand exactly the expected report to the library");
      break;
    }
    state.SetIterationTime(program.click * 1e-6);
    Record(programName, program);
    ClickTimes floor;
    if (!TimedClick(s, twin, where, 0, floor)) {
      state.SkipWithError("the stock widget's click was not seen through");
      break;
    }
    Record(stockName, floor);
    Housekeeping(s, ++n);
  }
  state.counters["median_us"] = bench::Recorded().Median(programName);
  state.counters["stock_us"] = bench::Recorded().Median(stockName);
}

// Goals: each command's click within this ratio of its stock widget's, and
// our own code (the difference) under this many microseconds.
constexpr double kRatioGoal = 1.2;
constexpr double kOverheadGoalUs = 10.0;

// One table: program against its stock widget for each command, on
// `suffix` samples. Judges the ratio too when `judgeRatio`; a floor of a
// microsecond or less makes a ratio meaningless, and then only the overhead
// is judged.
bool PrintTable(std::ostream& out, const std::string& suffix, bool judgeRatio) {
  const bench::Samples& r = bench::Recorded();
  char line[160];
  std::snprintf(line, sizeof line, "%-16s %10s %10s %8s %10s %8s\n", "command", "program", "stock",
                "ratio", "overhead", "clicks");
  out << line;
  bool allMet = true;
  for (const Command& c : kCommands) {
    const std::string name = std::string("program/") + c.name + suffix;
    const std::string floorName = std::string("stock/") + c.name + suffix;
    if (!r.Has(name) || !r.Has(floorName)) continue;
    const double program = r.Median(name);
    const double floor = r.Median(floorName);
    const double ratio = program / floor;
    const double overhead = program - floor;
    const bool met = (!judgeRatio || ratio <= kRatioGoal) && overhead < kOverheadGoalUs;
    allMet = allMet && met;
    std::snprintf(line, sizeof line, "%-16s %10.2f %10.2f %7.2fx %10.2f %8zu%s\n", c.name, program,
                  floor, ratio, overhead, r.Count(name), met ? "" : "  (goal not met)");
    out << line;
  }
  return allMet;
}

void PrintSummary(std::ostream& out) {
  char line[160];
  out << "Command path: real click -> report handed to the emulated library\n"
      << "(medians in microseconds; stock = the same stock widget laid out as the\n"
      << " dialog's button, with an empty handler, clicked right after each program click)\n\n"
      << "Whole click (press + release):\n";
  const bool clickMet = PrintTable(out, "", true);
  out << "\nAfter the button's own repaints (released signal -> clicked -> handler ->\n"
      << "return):\n";
  const bool handlerMet = PrintTable(out, "/handler", false);
  std::snprintf(
      line, sizeof line,
      "\ngoal: each command within %.1fx its stock widget and < %.0f us of our own code\n",
      kRatioGoal, kOverheadGoalUs);
  out << line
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
    benchmark::RegisterBenchmark((std::string("CommandPath/") + c.name).c_str(), BM_Command, c)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
  bench::AddSummary(PrintSummary);
  const int rc = bench::RunBenchmarks(argc, argv);
  stage.reset();
  return rc;
}
