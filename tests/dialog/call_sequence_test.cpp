// What each dialog handler and each tavolixctl action asks of the HID library:
// the exact calls, in order, with their arguments, as the emulated library
// traces them. Two switches are attached for every case: /dev/hidraw0 at
// index 0 (serial number TVX0001) and /dev/hidraw1 at index 1 (TVX0002).
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/dialog_test.h"
#include "cli/tavolixctl.h"

namespace {

using Calls = std::vector<std::string>;

// kA and kB are attached in this order before every case, so they sit at indexes 0 and 1 and every
// expected trace names them by these paths.
const std::string kA = "/dev/hidraw0";
const std::string kB = "/dev/hidraw1";

// ---- the calls, as the trace writes them --------------------------------------

const std::string kCount = "GetNumHidDevices(10C4, 82CD)";
// Both the dialog's opening and tavolixctl's watch trace this call once, after their first
// listing.
const std::string kGuid = "GetHidGuid()";

// The trace text of a by-index string query, with vendor and product fixed at 10C4 and 82CD;
// ListedString(1, HID_STRING_SERIAL, 512) is the serial query of the second switch.
std::string ListedString(int index, int type, int size) {
  return "GetHidString(" + std::to_string(index) + ", 10C4, 82CD, " + std::to_string(type) + ", " +
         std::to_string(size) + ")";
}
std::string ListedPath(int index) { return ListedString(index, HID_STRING_PATH, MAX_PATH_STRING); }

// The left operand is taken by value so it can be appended to and returned, which lets expected
// sequences be chained as in LookUp(0) + OpenAt(0, kA).
Calls operator+(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The dialog's list of `count` switches: the count before every pass, a path each.
Calls Refresh(int count) {
  Calls calls;
  // The count is taken again before each path and once more at the end, the pass that finds no
  // index left; Refresh(2) gives count, path 0, count, path 1, count.
  for (int i = 0; i < count; ++i) calls = calls + Calls{kCount, ListedPath(i)};
  return calls + Calls{kCount};
}
// Looking a listed path up: the count and the path of every index up to `index`.
Calls LookUp(int index) {
  Calls calls;
  // Unlike Refresh, no count follows the last path, because the look-up stops once it reaches
  // `index`; LookUp(1) is count, path 0, count, path 1.
  for (int i = 0; i <= index; ++i) calls = calls + Calls{kCount, ListedPath(i)};
  return calls;
}
// The dialog's tooltip strings of the switch at `index`.
Calls ToolTipStrings(int index) {
  // Serial, manufacturer and product, in that order, each with a 512 buffer.
  return {ListedString(index, HID_STRING_SERIAL, 512),
          ListedString(index, HID_STRING_MANUFACTURER, 512),
          ListedString(index, HID_STRING_PRODUCT, 512)};
}
// tavolixctl's list of `count` switches, each with its three strings.
Calls ListAll(int count) {
  Calls calls;
  // Each switch's three strings follow its path before the next count; ListAll(2) has eleven
  // entries.
  for (int i = 0; i < count; ++i) calls = calls + Calls{kCount, ListedPath(i)} + ToolTipStrings(i);
  return calls + Calls{kCount};
}

Calls OpenAt(int index, const std::string& path) {
  // The open is by index with a 512 buffer, and the timeouts are then set on the path the open
  // reached.
  return {"Open(" + std::to_string(index) + ", 10C4, 82CD, 512)",
          "SetTimeouts(" + path + ", 0, 1000)"};
}
std::string On(const char* operation, const std::string& path, const std::string& more = {}) {
  // On("Close", kA) gives "Close(/dev/hidraw0)"; with `more` "3, 260" it gives
  // "GetString(/dev/hidraw0, 3, 260)".
  return std::string(operation) + "(" + path + (more.empty() ? "" : ", " + more) + ")";
}
std::string PathOf(const std::string& path) { return On("GetString", path, "3, 260"); }
Calls Output(const std::string& path, const std::string& bytes) {
  // Every write asks for the output buffer length first; `bytes` spells the nine bytes in hex, and
  // the trailing 9 is their length.
  return {On("GetOutputReportBufferLength", path),
          On("SetOutputReport_Interrupt", path, bytes + ", 9")};
}
Calls DutyRead(const std::string& path) {
  // The duty read asks for input report 05 over the control pipe into a three-byte buffer.
  return {On("GetInputReportBufferLength", path),
          On("GetInputReport_Control", path, "05 00 00, 3")};
}
// tavolixctl opening the switch at `index` after listing both, and closing it at the end.
Calls CliOn(int index, const std::string& path, const Calls& action) {
  // tavolixctl lists both switches, opens the chosen one, reads its path back, runs the action and
  // closes it.
  return ListAll(2) + OpenAt(index, path) + Calls{PathOf(path)} + action + Calls{On("Close", path)};
}

// ---- the fixture ----------------------------------------------------------------

// tavolixctl's wait for device events, as a test scripts it: each wait runs
// the next step, and the wait after the last one is an interrupt.
class ScriptedPort final : public cli::SystemPort {
 public:
  explicit ScriptedPort(std::vector<std::function<void()>> steps) : steps_(std::move(steps)) {}
  bool Interrupted() override { return false; }
  // The notification is left untouched; returning false once the steps run out is the interrupt
  // that ends the wait, so a script of two steps gives three waits.
  bool WaitForEvents(hid::DeviceNotification&) override {
    if (next_ >= steps_.size()) return false;
    steps_[next_++]();
    return true;
  }

 private:
  std::vector<std::function<void()>> steps_;
  // Index of the next step to run.
  size_t next_ = 0;
};

// Declared ahead so Step can take the fixture by reference before the fixture is defined.
class CallSequenceTest;
using Step = std::function<void(CallSequenceTest&)>;

struct SequenceCase {
  const char* name;
  Step arrange;  // untraced
  Step act;      // traced
  // The whole expected trace of `act`, compared entry by entry.
  Calls calls;
};

// Lets gtest print a case by its name.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class CallSequenceTest : public DialogTest, public ::testing::WithParamInterface<SequenceCase> {
 public:
  void Cli(const std::vector<std::string>& args, std::vector<std::function<void()>> steps = {}) {
    // The port outlives the run; what tavolixctl prints is discarded, only the trace is checked.
    ScriptedPort port(std::move(steps));
    std::ostringstream out;
    std::ostringstream err;
    cli::Run(args, out, err, port);
  }
  void Connect() {
    // The assertion makes a failed connection fatal, which the case's ASSERT_NO_FATAL_FAILURE on
    // `arrange` then stops on.
    ClickConnect();
    ASSERT_TRUE(LooksConnected());
  }
};

TEST_P(CallSequenceTest, MakesExactlyTheseCalls) {
  const SequenceCase& c = GetParam();
  ASSERT_EQ(bank.Attach(kA), kA);
  ASSERT_EQ(bank.Attach(kB), kB);
  // Attaching and arranging happen before tracing starts, so only the calls of `act` reach the
  // trace.
  ASSERT_NO_FATAL_FAILURE(c.arrange(*this));
  bank.SetTracing(true);
  c.act(*this);
  EXPECT_EQ(bank.Trace(), c.calls);
  bank.SetTracing(false);
}

void Nothing(CallSequenceTest&) {}
void OpenDialog(CallSequenceTest& t) { t.OpenActive(); }
void OpenConnected(CallSequenceTest& t) {
  t.OpenActive();
  t.Connect();
}

// Default inputs: eight steps, steps 1-4 on J3, 10 Hz (rate value 48).
const SequenceCase kDialogCases[] = {
    {"DialogOpens", Nothing, OpenDialog, Refresh(2) + Calls{kGuid}},
    {"DropDownRefreshes", OpenDialog, [](CallSequenceTest& t) { t.DropDown(); }, Refresh(2)},
    {"CloseUpLooksTheChoiceUp",
     [](CallSequenceTest& t) {
       t.OpenActive();
       t.DropDown();
     },
     [](CallSequenceTest& t) { t.CloseUp(); }, LookUp(0)},
    {"CloseUpOnAGoneSwitchRefreshes",
     [](CallSequenceTest& t) {
       t.OpenActive();
       // Choosing index 1 makes kB the path looked up when the list closes up.
       t.Choose(1);
       t.DropDown();
     },
     [](CallSequenceTest& t) {
       t.bank.Detach(kB);  // heard while dropped down: the list is left alone
       // The look-up finds path 0, then a count of one leaves no index 1 for kB, so the dialog
       // refreshes with the one switch left.
       t.CloseUp();
     },
     LookUp(0) + Calls{kCount} + Refresh(1)},
    {"Connect", OpenDialog, [](CallSequenceTest& t) { t.Connect(); }, LookUp(0) + OpenAt(0, kA)},
    {"ConnectToTheSecond",
     [](CallSequenceTest& t) {
       t.OpenActive();
       t.Choose(1);
     },
     [](CallSequenceTest& t) { t.Connect(); }, LookUp(1) + OpenAt(1, kB)},
    {"ConnectRefused",
     [](CallSequenceTest& t) {
       // The trace ends at Open: a refused open is followed by no SetTimeouts.
       t.bank.SetOpenRefused(kA, "Permission denied");
       t.OpenActive();
     },
     [](CallSequenceTest& t) { t.ClickConnect(); }, LookUp(0) + Calls{"Open(0, 10C4, 82CD, 512)"}},
    {"Disconnect", OpenConnected, [](CallSequenceTest& t) { t.ClickConnect(); }, {On("Close", kA)}},
    {"PathMode", OpenConnected, [](CallSequenceTest& t) { t.Click(IDC_PATH_MODE); },
     Calls{On("IsOpened", kA)} + Output(kA, "01 01 01 01 01 00 00 00 00")},
    {"SetPath", OpenConnected, [](CallSequenceTest& t) { t.Click(IDC_SET_PATH); },
     Calls{On("IsOpened", kA)} + Output(kA, "01 01 01 01 01 00 00 00 00")},
    {"SetRate", OpenConnected, [](CallSequenceTest& t) { t.Click(IDC_SET_RATE); },
     Calls{On("IsOpened", kA)} + Output(kA, "03 00 30 00 00 00 00 00 00")},
    {"EnableSwitching", OpenConnected, [](CallSequenceTest& t) { t.Click(IDC_ENABLE_SWITCHING); },
     Calls{On("IsOpened", kA)} + Output(kA, "02 01 00 00 00 00 00 00 00")},
    {"ResetJ2", OpenConnected, [](CallSequenceTest& t) { t.Click(IDC_RESET_J2); },
     Calls{On("IsOpened", kA)} + Output(kA, "02 00 00 00 00 00 00 00 00")},
    {"CalcDuty", OpenConnected, [](CallSequenceTest& t) { t.Click(IDC_CALC_DUTY); },
     Calls{On("IsOpened", kA)} + DutyRead(kA)},
    {"Arrival", OpenDialog, [](CallSequenceTest& t) { t.bank.Attach("/dev/hidraw2"); }, Refresh(3)},
    {"RemovalWhileDisconnected", OpenDialog, [](CallSequenceTest& t) { t.bank.Detach(kB); },
     Refresh(1)},
    {"RemovalOfAnotherSwitch", OpenConnected, [](CallSequenceTest& t) { t.bank.Detach(kB); },
     Calls{PathOf(kA)} + Refresh(1)},
    {"RemovalOfTheConnectedSwitch", OpenConnected, [](CallSequenceTest& t) { t.bank.Detach(kA); },
     Calls{PathOf(kA), On("Close", kA)} + Refresh(1)},
    {"ToolTip", OpenDialog, [](CallSequenceTest& t) { EXPECT_FALSE(t.HoverClosedList().isNull()); },
     LookUp(0) + ToolTipStrings(0)},
    {"ToolTipOfAnItem",
     [](CallSequenceTest& t) {
       t.OpenActive();
       t.DropDown();
     },
     [](CallSequenceTest& t) { EXPECT_FALSE(t.HoverDroppedDownItem(1).isNull()); },
     LookUp(1) + ToolTipStrings(1)},
    {"DialogClosesConnected",
     OpenConnected,
     [](CallSequenceTest& t) { t.dlg.reset(); },
     {On("IsOpened", kA), On("Close", kA)}},
};

const SequenceCase kCliCases[] = {
    {"list", Nothing, [](CallSequenceTest& t) { t.Cli({"list"}); }, ListAll(2)},
    {"pattern", Nothing,
     [](CallSequenceTest& t) {
       // J3,J2 fill the first two steps after report id 01; the six unused steps are FF.
       t.Cli({"--index", "1", "pattern", "J3,J2"});
     },
     CliOn(1, kB, Output(kB, "01 01 00 FF FF FF FF FF FF"))},
    {"rate", Nothing,
     [](CallSequenceTest& t) {
       // 25 Hz goes out as value 0x13 (19), where the default 10 Hz goes out as 0x30 (48).
       t.Cli({"--index", "1", "rate", "25"});
     },
     CliOn(1, kB, Output(kB, "03 00 13 00 00 00 00 00 00"))},
    {"start", Nothing,
     [](CallSequenceTest& t) {
       t.Cli({"--index", "1", "start"});
     },
     CliOn(1, kB, Output(kB, "02 01 00 00 00 00 00 00 00"))},
    {"stop", Nothing,
     [](CallSequenceTest& t) {
       t.Cli({"--index", "1", "stop"});
     },
     CliOn(1, kB, Output(kB, "02 00 00 00 00 00 00 00 00"))},
    {"duty", Nothing,
     [](CallSequenceTest& t) {
       t.Cli({"--index", "1", "duty"});
     },
     CliOn(1, kB, DutyRead(kB))},
    {"info", Nothing,
     [](CallSequenceTest& t) {
       t.Cli({"--index", "1", "info"});
     },
     CliOn(1, kB,
           {PathOf(kB), On("GetString", kB, "4, 512"), On("GetString", kB, "5, 512"),
            On("GetString", kB, "6, 512"), On("GetOutputReportBufferLength", kB),
            On("GetInputReportBufferLength", kB)})},
    {"actions_in_a_row", Nothing,
     [](CallSequenceTest& t) {
       // Several actions share one open and one close.
       t.Cli({"--index", "0", "start", "stop"});
     },
     CliOn(0, kA,
           Output(kA, "02 01 00 00 00 00 00 00 00") + Output(kA, "02 00 00 00 00 00 00 00 00"))},
    {"by_path", Nothing,
     [](CallSequenceTest& t) {
       // The path selector matches regardless of case: /DEV/HIDRAW1 reaches index 1.
       t.Cli({"--path", "/DEV/HIDRAW1", "start"});
     },
     CliOn(1, kB, Output(kB, "02 01 00 00 00 00 00 00 00"))},
    {"by_serial", Nothing,
     [](CallSequenceTest& t) {
       // TVX0001 is the serial of index 0.
       t.Cli({"--serial", "TVX0001", "start"});
     },
     CliOn(0, kA, Output(kA, "02 01 00 00 00 00 00 00 00"))},
    {"no_selector_with_two_switches", Nothing, [](CallSequenceTest& t) { t.Cli({"start"}); },
     ListAll(2)},
    {"unknown_serial", Nothing,
     [](CallSequenceTest& t) {
       // A selector that matches nothing ends after the listing, with no Open.
       t.Cli({"--serial", "NONE", "start"});
     },
     ListAll(2)},
    {"refused_open", [](CallSequenceTest& t) { t.bank.SetOpenRefused(kB, "Permission denied"); },
     [](CallSequenceTest& t) {
       // After the refused Open, only the path of index 1 is queried again, and no Close follows.
       t.Cli({"--index", "1", "start"});
     },
     ListAll(2) + Calls{"Open(1, 10C4, 82CD, 512)", ListedPath(1)}},
    {"bad_argument",
     Nothing,
     [](CallSequenceTest& t) {
       // A rate of 0 is refused before any library call, so the trace is empty.
       t.Cli({"rate", "0"});
     },
     {}},
    // A switch plugged in is listed anew; one unplugged needs no call.
    {"watch", Nothing,
     [](CallSequenceTest& t) {
       // The first wait attaches a third switch, which is listed anew with ListAll(3); the second
       // detaches it and adds nothing; the third ends the watch.
       t.Cli({"watch"},
             {[&t] { t.bank.Attach("/dev/hidraw2"); }, [&t] { t.bank.Detach("/dev/hidraw2"); }});
     },
     ListAll(2) + Calls{kGuid} + ListAll(3)},
};

// Both tables run through the same fixture and test body; TestName turns each case name into the
// test's name.
INSTANTIATE_TEST_SUITE_P(Dialog, CallSequenceTest, ::testing::ValuesIn(kDialogCases),
                         [](const auto& param) { return TestName(param.param.name); });
INSTANTIATE_TEST_SUITE_P(Tavolixctl, CallSequenceTest, ::testing::ValuesIn(kCliCases),
                         [](const auto& param) { return TestName(param.param.name); });

}  // namespace
