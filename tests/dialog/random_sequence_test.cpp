// Long seeded sequences of what a person and the devices do to the dialog:
// plugging, unplugging, connecting, disconnecting, the list dropped down and
// closed up, with library failures injected now and then. After every step
// the dialog is checked against a small model of what it must show.
#include <algorithm>
#include <optional>
#include <random>
#include <sstream>

#include "tests/support/dialog_test.h"

namespace {

constexpr uint16_t kOtherVid = 0x046D;  // a keyboard: not a switch
constexpr uint16_t kOtherPid = 0xC31C;
constexpr size_t kMaxSwitches = 6;
constexpr int kStepsPerSeed = 2500;

// Failures that may be injected into a step; the enumeration ones make
// that step's rebuilds and look-ups unpredictable.
constexpr HidOperation kInjectable[] = {HidOperation::Open, HidOperation::Close,
                                        HidOperation::GetString, HidOperation::GetHidString,
                                        HidOperation::GetNumHidDevices};

bool IsEnumeration(HidOperation op) {
  return op == HidOperation::GetHidString || op == HidOperation::GetNumHidDevices;
}

}  // namespace

class RandomSequenceTest : public DialogTest, public ::testing::WithParamInterface<uint32_t> {
 public:
  std::mt19937 rng;

  // What the dialog must show.
  bool connected = false;
  std::string openPath;
  std::optional<QStringList> list;  // as last rebuilt; unknown after a disturbed rebuild

  // Expectations of the current step.
  std::optional<HidOperation> injected;
  std::vector<QString> expectedTexts;
  std::optional<QString> expectedSelected;  // unknown: nullopt; nothing selected: null
  bool connectOutcomeOpen = false;          // the connect look-up may fail by injection

  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }
  bool Chance(int percent) { return static_cast<int>(Pick(100)) < percent; }
  bool Injected(HidOperation op) const { return injected && *injected == op; }
  bool EnumerationDisturbed() const { return injected && IsEnumeration(*injected); }

  // The list is rebuilt now; `remembered` is the selection it starts from.
  void Rebuilt(const QString& remembered) {
    if (EnumerationDisturbed()) {
      list.reset();
      expectedSelected.reset();
      return;
    }
    list = Shown(bank.ReadablePaths());
    if (list->contains(remembered)) {
      expectedSelected = remembered;
    } else {
      expectedSelected = list->isEmpty() ? QString() : list->front();
    }
  }

  void Closed() {
    if (Injected(HidOperation::Close))
      expectedTexts.push_back(QStringLiteral("Failed to disconnect."));
    connected = false;
    openPath.clear();
  }

  // A device comes or goes: the dialog hears of it at once.
  void DeviceEvent(const QString& selectedBefore, bool droppedBefore) {
    if (!droppedBefore) Rebuilt(selectedBefore);
  }

  std::string PlugSwitch(const QString& sel, bool dropped) {
    const std::string path = bank.Attach();
    DeviceEvent(sel, dropped);
    if (Chance(15)) {
      bank.SetPathReadable(path, false);  // no event for this
      return "plug " + path + " (then unreadable)";
    }
    return "plug " + path;
  }

  std::string PlugOther(const QString& sel, bool dropped) {
    const std::string path = bank.Attach({}, kOtherVid, kOtherPid);
    DeviceEvent(sel, dropped);
    return "plug keyboard " + path;
  }

  std::string Unplug(const QString& sel, bool dropped) {
    std::vector<std::string> all = bank.AttachedPaths();
    for (const std::string& other : bank.AttachedPaths(kOtherVid, kOtherPid)) all.push_back(other);
    const std::string path = all[Pick(all.size())];
    bank.Detach(path);
    // The open switch's path is read to recognise it; a failed read keeps it open.
    if (connected && path == openPath && !Injected(HidOperation::GetString)) Closed();
    DeviceEvent(sel, dropped);
    return "unplug " + path;
  }

  std::string ToggleReadable() {
    const std::vector<std::string> attached = bank.AttachedPaths();
    if (attached.empty()) return "nothing to make unreadable";
    const std::string path = attached[Pick(attached.size())];
    const std::vector<std::string> readable = bank.ReadablePaths();
    const bool now = std::find(readable.begin(), readable.end(), path) == readable.end();
    bank.SetPathReadable(path, now);
    return (now ? "readable " : "unreadable ") + path;
  }

  // Path of the readable attached switch shown as `text`, if any.
  std::optional<std::string> Attached(const QString& text) const {
    for (const std::string& path : bank.ReadablePaths())
      if (Shown(path) == text) return path;
    return std::nullopt;
  }

  std::string PressConnect(const QString& sel) {
    const int timeoutCalls = bank.CallCount(HidOperation::SetTimeouts);
    ClickConnect();
    if (connected) {
      Closed();
      return "disconnect";
    }
    if (sel.isNull()) return "connect with nothing selected";
    const std::optional<std::string> target = Attached(sel);
    if (!target) return "connect to a switch gone";
    if (Injected(HidOperation::Open)) {
      expectedTexts.push_back(QStringLiteral("Failed to connect to ") + sel + QStringLiteral("."));
      EXPECT_EQ(bank.CallCount(HidOperation::SetTimeouts), timeoutCalls);
      return "connect, open fails";
    }
    if (EnumerationDisturbed() && !IsConnected()) {
      return "connect, look-up disturbed";
    }
    connected = true;
    openPath = *target;
    EXPECT_EQ(bank.CallCount(HidOperation::SetTimeouts), timeoutCalls + 1);
    const std::optional<EmulatedSwitchState> state = bank.State(openPath);
    EXPECT_TRUE(state && state->timeoutGetMs == 0 && state->timeoutSetMs == 1000);
    return "connect to " + openPath;
  }

  std::string DropDownStep(const QString& sel) {
    const bool byKeys = Chance(30);
    byKeys ? DropDownWithKeys() : DropDown();
    if (connected) {  // the list is disabled
      expectedSelected = sel;
      EXPECT_FALSE(List()->IsDroppedDown());
      return "drop down a disabled list";
    }
    Rebuilt(sel);
    // An empty list has nothing to show.
    EXPECT_EQ(List()->IsDroppedDown(), List()->count() > 0);
    return byKeys ? "drop down with Alt+Down" : "drop down with the mouse";
  }

  std::string CloseUpStep(const QString& sel) {
    QString chosen = sel;
    std::string how;
    switch (Pick(4)) {
      case 0:
        CloseUpWith(Qt::Key_Escape);
        how = "Escape";
        break;
      case 1:
        CloseUpWith(Qt::Key_Down, Qt::AltModifier);
        how = "Alt+Down";
        break;
      default: {
        const int row = static_cast<int>(Pick(static_cast<size_t>(List()->count())));
        MoveInList(row);
        chosen = List()->itemText(row);
        CloseUpWith(Qt::Key_Return);
        how = "Enter on row " + std::to_string(row);
        break;
      }
    }
    // Rebuilt only when the item closed on has gone; a disturbed look-up
    // may take a present one for gone.
    if (EnumerationDisturbed()) {
      list.reset();
      expectedSelected.reset();
    } else if (!Attached(chosen)) {
      Rebuilt(chosen);
    } else {
      expectedSelected = chosen;
    }
    return "close up with " + how;
  }

  std::string Step() {
    const QString sel = Selected();
    const bool dropped = List()->IsDroppedDown();
    expectedTexts.clear();
    expectedSelected = sel;
    injected.reset();
    if (Chance(15)) {
      injected = kInjectable[Pick(std::size(kInjectable))];
      const int skip = IsEnumeration(*injected) ? static_cast<int>(Pick(3)) : 0;
      bank.FailNext(*injected, 1, skip);
    }

    const size_t attachedSwitches = bank.AttachedPaths().size();
    const size_t devices = attachedSwitches + bank.AttachedPaths(kOtherVid, kOtherPid).size();
    const size_t roll = Pick(100);
    std::string what;
    if (dropped) {
      if (roll < 10) {
        what = attachedSwitches < kMaxSwitches ? PlugSwitch(sel, dropped) : Unplug(sel, dropped);
      } else if (roll < 14) {
        what = PlugOther(sel, dropped);
      } else if (roll < 26) {
        what = devices > 0 ? Unplug(sel, dropped) : PlugSwitch(sel, dropped);
      } else if (roll < 30) {
        what = ToggleReadable();
      } else {
        what = CloseUpStep(sel);
      }
    } else {
      if (roll < 18) {
        what = attachedSwitches < kMaxSwitches ? PlugSwitch(sel, dropped) : Unplug(sel, dropped);
      } else if (roll < 23) {
        what = PlugOther(sel, dropped);
      } else if (roll < 40) {
        what = devices > 0 ? Unplug(sel, dropped) : PlugSwitch(sel, dropped);
      } else if (roll < 45) {
        what = ToggleReadable();
      } else if (roll < 73) {
        what = PressConnect(sel);
      } else {
        what = DropDownStep(sel);
      }
    }
    bank.ClearFailures();
    if (injected) what += std::string(" [") + HidOperationName(*injected) + " fails]";
    return what;
  }

  void Check() {
    EXPECT_EQ(boxes->Texts(), expectedTexts);
    for (const ShownMessage& box : boxes->Shown()) {
      EXPECT_EQ(box.caption, QCoreApplication::applicationName());
      EXPECT_EQ(box.icon, QMessageBox::Warning);
    }
    boxes->Clear();

    // The look, the handle and the bank agree.
    EXPECT_TRUE(HasLook(connected));
    EXPECT_EQ(dlg->m_hidDevice != nullptr, connected);
    EXPECT_EQ(bank.OpenHandleCount(), connected ? 1u : 0u);
    if (connected) {
      EXPECT_EQ(OpenPath(), openPath);
    }

    const bool down = List()->IsDroppedDown();
    EXPECT_EQ(down, List()->view()->isVisible());
    EXPECT_FALSE(down && connected);
    if (list) {
      EXPECT_EQ(ListItems(), *list);
    }
    if (expectedSelected) {
      EXPECT_EQ(Selected(), *expectedSelected);
    }
    EXPECT_EQ(List()->count() > 0, List()->currentIndex() >= 0);
  }
};

TEST_P(RandomSequenceTest, DialogFollowsItsModel) {
  const uint32_t seed = GetParam();
  rng.seed(seed);
  for (int i = 0; i < 3; ++i) bank.Attach();
  Open();
  list = Shown(bank.ReadablePaths());

  for (int step = 0; step < kStepsPerSeed; ++step) {
    const std::string what = Step();
    std::ostringstream trace;
    trace << "seed " << seed << ", step " << step << ": " << what;
    SCOPED_TRACE(trace.str());
    Check();
    ASSERT_FALSE(HasFailure());
  }

  if (List()->IsDroppedDown()) CloseUpWith(Qt::Key_Escape);
  if (!connected && List()->count() > 0) ClickConnect();
  dlg.reset();
  EXPECT_EQ(bank.OpenHandleCount(), 0u);
  EXPECT_TRUE(boxes->Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomSequenceTest, ::testing::Values(1u, 20240607u, 987654321u));
