// Every library call of every handler and device-event path, made to fail in
// turn. A clean run of each path counts the calls it makes; then, for each
// operation and each of its calls k, the path runs again with exactly that
// call failing. Afterwards the dialog must show what the failure calls for
// (a message or silence), look connected exactly while it holds a handle,
// still work once the library behaves again, and hold no handle once it is
// destroyed.
#include <array>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "tests/support/command_table.h"
#include "tests/support/dialog_test.h"

namespace {

enum class Look { Connected, Disconnected, Gone };  // Gone: the path destroyed the dialog

struct Outcome {
  Look look = Look::Disconnected;
  QString message;     // empty: no message at all; %A and %B stand for the two switches' paths
  int transfers = -1;  // reports handed to the library during the path; -1: not checked
  QString dutyField;   // text of the duty-cycle field afterwards; empty: not checked
};

Outcome Silent(Look look, int transfers = -1) { return {look, {}, transfers, {}}; }
Outcome Says(Look look, const QString& message, int transfers = -1) {
  return {look, message, transfers, {}};
}
Outcome WithDuty(Outcome outcome, const char* duty) {
  outcome.dutyField = QString::fromUtf8(duty);
  return outcome;
}

// Calls first..last of op (counted from 0 within the path) lead to outcome
// when they fail.
struct Rule {
  HidOperation op;
  int first;
  int last;
  Outcome outcome;
};

// Two switches, A and B, are attached before anything else happens.
struct Fixture : DialogTest {
  std::string a, b;
  void TestBody() override {}
  void Prepare() {
    Begin();
    a = switches.Plug();
    b = switches.Plug();
  }
  void Connected() {
    Open();
    ClickConnect();
    ASSERT_TRUE(LooksConnected());
  }
};

struct PathCase {
  const char* name;
  std::function<void(Fixture&)> setup;
  std::function<void(Fixture&)> action;
  Outcome clean;
  std::vector<Rule> rules;  // must cover every call of the clean run, and nothing more
};

void PrintTo(const PathCase& path, std::ostream* os) { *os << path.name; }

using Op = HidOperation;
constexpr Look C = Look::Connected;
constexpr Look D = Look::Disconnected;
constexpr Look G = Look::Gone;

// A connected command, with a rule for each of its library calls from the
// command table. Reading the duty cycle shows 100 from a fresh switch, and
// leaves the field at 0 when it fails.
PathCase CommandCase(const CommandRow& c) {
  const auto withDuty = [&c](Outcome outcome, const char* duty) {
    return c.reads ? WithDuty(std::move(outcome), duty) : outcome;
  };
  std::vector<Rule> rules;
  for (const CommandFailure& f : FailuresOf(c)) {
    const Outcome outcome =
        f.message.isEmpty() ? Silent(C, f.reportsHanded) : Says(C, f.message, f.reportsHanded);
    rules.push_back({f.op, 0, 0, withDuty(outcome, "0")});
  }
  const int id = c.id;
  return {c.name, [](Fixture& f) { f.Connected(); }, [id](Fixture& f) { f.Click(id); },
          withDuty(Silent(C, 1), "100"), rules};
}

const PathCase kPaths[] = {
    {"StartUp",
     [](Fixture&) {},
     [](Fixture& f) { f.Open(); },
     Silent(D),
     {{Op::GetNumHidDevices, 0, 2, Silent(D)},
      {Op::GetHidString, 0, 1, Silent(D)},
      {Op::GetHidGuid, 0, 0, Silent(D)}}},

    // B is selected: the lookup passes A first.
    {"Connect",
     [](Fixture& f) {
       f.Open();
       f.List()->setCurrentIndex(1);
     },
     [](Fixture& f) { f.ClickConnect(); },
     Silent(C),
     {{Op::GetNumHidDevices, 0, 1, Silent(D)},
      {Op::GetHidString, 0, 0, Silent(C)},  // A unreadable: B is still found
      {Op::GetHidString, 1, 1, Silent(D)},  // B unreadable: not found, no message
      {Op::Open, 0, 0, Says(D, texts::ConnectFailed("%B"))},
      {Op::SetTimeouts, 0, 0, Silent(C)}}},

    {"Disconnect",
     [](Fixture& f) { f.Connected(); },
     [](Fixture& f) { f.ClickConnect(); },
     Silent(D),
     {{Op::Close, 0, 0, Says(D, texts::kDisconnectFailed)}}},

    CommandCase(kCommands[0]),
    CommandCase(kCommands[1]),
    CommandCase(kCommands[2]),
    CommandCase(kCommands[3]),
    CommandCase(kCommands[4]),
    CommandCase(kCommands[5]),

    {"DropDown",
     [](Fixture& f) { f.Open(); },
     [](Fixture& f) { f.DropDown(); },
     Silent(D),
     {{Op::GetNumHidDevices, 0, 2, Silent(D)}, {Op::GetHidString, 0, 1, Silent(D)}}},

    {"CloseUpOnAttachedSwitch",
     [](Fixture& f) {
       f.Open();
       f.List()->setCurrentIndex(1);
       f.DropDown();
     },
     [](Fixture& f) { f.CloseUp(); },
     Silent(D),
     {{Op::GetNumHidDevices, 0, 1, Silent(D)}, {Op::GetHidString, 0, 1, Silent(D)}}},

    // B goes while the list is down; closing it looks B up, misses, rebuilds.
    {"CloseUpOnRemovedSwitch",
     [](Fixture& f) {
       f.Open();
       f.List()->setCurrentIndex(1);
       f.DropDown();
       f.switches.Unplug(f.b);
     },
     [](Fixture& f) { f.CloseUp(); },
     Silent(D),
     {{Op::GetNumHidDevices, 0, 3, Silent(D)}, {Op::GetHidString, 0, 1, Silent(D)}}},

    {"ArrivalWhileDisconnected",
     [](Fixture& f) { f.Open(); },
     [](Fixture& f) { f.switches.Plug(); },
     Silent(D),
     {{Op::GetNumHidDevices, 0, 3, Silent(D)}, {Op::GetHidString, 0, 2, Silent(D)}}},

    {"ArrivalWhileConnected",
     [](Fixture& f) { f.Connected(); },
     [](Fixture& f) { f.switches.Plug(); },
     Silent(C),
     {{Op::GetNumHidDevices, 0, 3, Silent(C)}, {Op::GetHidString, 0, 2, Silent(C)}}},

    {"RemovalOfOpenSwitch",
     [](Fixture& f) { f.Connected(); },
     [](Fixture& f) { f.switches.Unplug(f.a); },
     Silent(D),
     {// The open switch's path cannot be read: it cannot be matched, so it stays open.
      {Op::GetString, 0, 0, Silent(C)},
      {Op::Close, 0, 0, Says(D, texts::kDisconnectFailed)},
      {Op::GetNumHidDevices, 0, 1, Silent(D)},
      {Op::GetHidString, 0, 0, Silent(D)}}},

    {"RemovalOfOtherSwitch",
     [](Fixture& f) { f.Connected(); },
     [](Fixture& f) { f.switches.Unplug(f.b); },
     Silent(C),
     {{Op::GetString, 0, 0, Silent(C)},
      {Op::GetNumHidDevices, 0, 1, Silent(C)},
      {Op::GetHidString, 0, 0, Silent(C)}}},

    {"DestructionWhileConnected",
     [](Fixture& f) { f.Connected(); },
     [](Fixture& f) { f.dlg.reset(); },
     Silent(G),
     {{Op::IsOpened, 0, 0, Silent(G)}, {Op::Close, 0, 0, Silent(G)}}},
};

std::array<int, kHidOperationCount> CallCounts(const EmulatedSwitchBank& bank) {
  std::array<int, kHidOperationCount> counts{};
  for (int i = 0; i < kHidOperationCount; ++i) counts[i] = bank.CallCount(static_cast<Op>(i));
  return counts;
}

class FaultInjection : public ::testing::TestWithParam<PathCase> {
 protected:
  Fixture f;

  void TearDown() override { f.End(); }

  QString Expand(QString text) const {
    return text.replace("%A", QString::fromStdString(f.a))
        .replace("%B", QString::fromStdString(f.b));
  }

  // Runs the path once; `inject` arms the failure just before the action.
  // Returns the calls the action made, per operation.
  std::array<int, kHidOperationCount> Run(const std::function<void()>& inject,
                                          const Outcome& expected) {
    f.Prepare();
    GetParam().setup(f);
    f.boxes->Clear();
    const auto before = CallCounts(f.bank);
    const size_t logBefore = f.switches.Received().size();
    inject();
    GetParam().action(f);
    auto calls = CallCounts(f.bank);
    for (int i = 0; i < kHidOperationCount; ++i) calls[i] -= before[i];
    const auto transfers = static_cast<int>(f.switches.Received().size() - logBefore);
    f.bank.ClearFailures();

    Check(expected, transfers);
    if (expected.look != Look::Gone) Recover();
    f.dlg.reset();
    EXPECT_EQ(f.switches.OpenHandleCount(), 0u)
        << "handle left open after the dialog was destroyed";
    // The dialog's registration is gone with it: events reach nobody.
    f.switches.Plug();
    f.End();
    return calls;
  }

  void Check(const Outcome& expected, int transfers) {
    const auto shown = f.boxes->Shown();
    if (expected.message.isEmpty()) {
      EXPECT_TRUE(shown.empty()) << "unexpected message: " << shown.front().text.toStdString();
    } else {
      ASSERT_EQ(shown.size(), 1u) << "expected one message: " << expected.message.toStdString();
      EXPECT_EQ(shown[0].text, Expand(expected.message));
      EXPECT_EQ(shown[0].icon, QMessageBox::Warning);
      EXPECT_EQ(shown[0].owner, f.Win());
    }
    if (expected.transfers >= 0) {
      EXPECT_EQ(transfers, expected.transfers);
    }
    if (expected.look == Look::Gone) {
      EXPECT_EQ(f.dlg, nullptr);
      return;
    }
    ASSERT_NE(f.dlg, nullptr);
    EXPECT_TRUE(f.HasLook(expected.look == Look::Connected));
    if (!expected.dutyField.isEmpty()) {
      EXPECT_EQ(f.Win()->Item<QLineEdit>(IDC_DUTY_J2)->text(), expected.dutyField);
    }
  }

  // With the library well again the dialog works as if nothing happened:
  // it disconnects, its list catches up, and it connects and sends.
  void Recover() {
    SCOPED_TRACE("recovery");
    f.CloseListIfDropped();
    f.boxes->Clear();
    if (f.IsConnected()) {
      f.ClickConnect();
      EXPECT_TRUE(f.LooksDisconnected());
    }
    f.DropDown();
    f.CloseUp();
    EXPECT_EQ(f.ListItems(), f.ListableSwitches());
    if (f.List()->count() > 0) {
      const std::string selected = f.List()->currentText().toStdString();
      f.ClickConnect();
      EXPECT_TRUE(f.LooksConnected());
      f.switches.ClearReceived();
      f.Click(IDC_ENABLE_SWITCHING);
      const std::vector<SwitchReport> sent = f.switches.Received();
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].path, selected);
      EXPECT_EQ(sent[0].status, HID_DEVICE_SUCCESS);
      f.ClickConnect();
      EXPECT_TRUE(f.LooksDisconnected());
    }
    EXPECT_TRUE(f.boxes->Shown().empty()) << "message during recovery";
  }
};

TEST_P(FaultInjection, EveryCallFailingInTurn) {
  const PathCase& path = GetParam();

  std::array<int, kHidOperationCount> calls{};
  {
    SCOPED_TRACE("clean run");
    calls = Run([] {}, path.clean);
  }

  // The rules cover exactly the calls the clean run made.
  std::map<Op, std::set<int>> covered;
  for (const Rule& rule : path.rules) {
    for (int k = rule.first; k <= rule.last; ++k) {
      EXPECT_TRUE(covered[rule.op].insert(k).second)
          << HidOperationName(rule.op) << " call " << k << " has two rules";
    }
  }
  for (int i = 0; i < kHidOperationCount; ++i) {
    const auto op = static_cast<Op>(i);
    EXPECT_EQ(calls[i], static_cast<int>(covered[op].size()))
        << HidOperationName(op) << ": calls made on a clean run";
  }

  for (const Rule& rule : path.rules) {
    for (int k = rule.first; k <= rule.last && k < calls[static_cast<int>(rule.op)]; ++k) {
      SCOPED_TRACE(testing::Message() << HidOperationName(rule.op) << " fails at call " << k);
      Run([&] { f.bank.FailNext(rule.op, 1, k); }, rule.outcome);
      if (HasFatalFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, FaultInjection, ::testing::ValuesIn(kPaths),
                         [](const testing::TestParamInfo<PathCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
