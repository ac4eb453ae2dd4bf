// The list of attached switches: what it holds, which item stays selected,
// and how it behaves while a person has it dropped down.
#include <functional>
#include <tuple>

#include "tests/support/dialog_test.h"

// ---- building the list -----------------------------------------------------

using DeviceListTest = DialogTest;

TEST_F(DeviceListTest, ListsReadableSwitchesInEnumerationOrder) {
  const std::string a = bank.Attach();
  bank.Attach({}, 0x046D, 0xC31C);  // a keyboard
  const std::string c = bank.Attach();
  const std::string d = bank.Attach("/dev/hid-\xc3\xa4");
  const std::string e = bank.Attach();
  bank.SetPathReadable(c, false);
  Open();
  EXPECT_EQ(ListItems(), Shown(std::vector<std::string>{a, d, e}));
  EXPECT_EQ(List()->currentIndex(), 0);
  EXPECT_TRUE(LooksDisconnected());
}

TEST_F(DeviceListTest, EmptyListSelectsNothing) {
  bank.Attach({}, 0x046D, 0xC31C);
  Open();
  EXPECT_EQ(List()->count(), 0);
  EXPECT_EQ(List()->currentIndex(), -1);
  EXPECT_TRUE(LooksDisconnected());
}

// The selection follows its path through a rebuild, wherever it ends up.
struct KeepCase {
  const char* name;
  int chosen;  // row chosen before the rebuild, of the four attached switches
  std::function<void(EmulatedSwitchBank&, const std::vector<std::string>&)> change;
  int expectedRow;  // row selected afterwards
};

void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name; }

class SelectionKeptTest : public DialogTest, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(SelectionKeptTest, SelectionFollowsItsPathThroughRebuilds) {
  const KeepCase& c = GetParam();
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i) paths.push_back(bank.Attach());
  Open();
  Choose(c.chosen);
  const QString chosen = Selected();
  c.change(bank, paths);
  ASSERT_EQ(ListItems(), Shown(bank.ReadablePaths()));
  EXPECT_EQ(List()->currentIndex(), c.expectedRow);
  if (ListItems().contains(chosen)) {
    EXPECT_EQ(Selected(), chosen);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rebuilds, SelectionKeptTest,
    ::testing::ValuesIn(std::vector<KeepCase>{
        {"earlier switch unplugged", 2, [](auto& b, auto& p) { b.Detach(p[0]); }, 1},
        {"two earlier switches unplugged", 3,
         [](auto& b, auto& p) {
           b.Detach(p[1]);
           b.Detach(p[0]);
         },
         1},
        {"later switch unplugged", 1, [](auto& b, auto& p) { b.Detach(p[3]); }, 1},
        {"switch plugged in", 3, [](auto& b, auto&) { b.Attach(); }, 3},
        {"earlier path unreadable, then any event", 2,
         [](auto& b, auto& p) {
           b.SetPathReadable(p[0], false);
           b.Attach({}, 0x046D, 0xC31C);
         },
         1},
        {"selected switch unplugged", 2, [](auto& b, auto& p) { b.Detach(p[2]); }, 0},
        {"selected path unreadable, then any event", 3,
         [](auto& b, auto& p) {
           b.SetPathReadable(p[3], false);
           b.Attach();
         },
         0},
    }));

// Windows reports the same interface path in different letter case at
// different times; the selection is kept by text without regard to case.
TEST_F(DeviceListTest, SelectionKeptWhenThePathComesBackInOtherCase) {
  const std::string a = bank.Attach();
  const std::string b = bank.Attach("\\\\?\\HID#VID_10C4&PID_82CD#7&aBcD&0&0001#{4d1e55b2}");
  Open();
  Choose(1);

  // The switch goes and comes back with its path in other case while the
  // list is down, so the list never showed it gone.
  std::string other = b;
  for (char& ch : other) {
    if (ch >= 'a' && ch <= 'z')
      ch = static_cast<char>(ch - 'a' + 'A');
    else if (ch >= 'A' && ch <= 'Z')
      ch = static_cast<char>(ch - 'A' + 'a');
  }
  DropDown();
  bank.Detach(b);
  bank.Attach(other);
  bank.Attach();
  CloseUpWith(Qt::Key_Escape);  // the selection is found: no rebuild
  EXPECT_EQ(ListItems(), Shown(std::vector<std::string>{a, b}));

  bank.Attach({}, 0x046D, 0xC31C);  // any event rebuilds
  ASSERT_EQ(ListItems(), Shown(bank.ReadablePaths()));
  EXPECT_EQ(Selected(), Shown(other));
  ClickConnect();
  EXPECT_TRUE(LooksConnected());
  EXPECT_EQ(OpenPath(), other);
}

// ---- dropped down ----------------------------------------------------------

struct WhileDownCase {
  const char* name;
  std::function<void(EmulatedSwitchBank&, const std::vector<std::string>&)> event;
};

void PrintTo(const WhileDownCase& c, std::ostream* os) { *os << c.name; }

// The list dropped down with the mouse (false) or with Alt+Down (true).
class WhileDownTest : public DialogTest,
                      public ::testing::WithParamInterface<std::tuple<bool, WhileDownCase>> {};

TEST_P(WhileDownTest, EventsWhileDroppedDownLeaveTheListAlone) {
  const auto& [withKeys, c] = GetParam();
  const std::vector<std::string> paths{bank.Attach(), bank.Attach(), bank.Attach()};
  Open();
  Choose(1);
  const QStringList before = ListItems();

  withKeys ? DropDownWithKeys() : DropDown();
  ASSERT_TRUE(List()->IsDroppedDown());
  const int enumerations = bank.CallCount(HidOperation::GetNumHidDevices);
  const int pathReads = bank.CallCount(HidOperation::GetHidString);
  c.event(bank, paths);
  dlg->RefreshDeviceList();
  EXPECT_EQ(ListItems(), before);
  EXPECT_EQ(Selected(), Shown(paths[1]));
  EXPECT_EQ(bank.CallCount(HidOperation::GetNumHidDevices), enumerations);
  EXPECT_EQ(bank.CallCount(HidOperation::GetHidString), pathReads);
  EXPECT_TRUE(List()->IsDroppedDown());
  CloseUpWith(Qt::Key_Escape);
  EXPECT_FALSE(List()->IsDroppedDown());
}

INSTANTIATE_TEST_SUITE_P(
    Events, WhileDownTest,
    ::testing::Combine(::testing::Bool(),
                       ::testing::ValuesIn(std::vector<WhileDownCase>{
                           {"switch plugged in", [](auto& b, auto&) { b.Attach(); }},
                           {"selected switch unplugged", [](auto& b, auto& p) { b.Detach(p[1]); }},
                           {"other switch unplugged", [](auto& b, auto& p) { b.Detach(p[0]); }},
                           {"keyboard plugged in",
                            [](auto& b, auto&) { b.Attach({}, 0x046D, 0xC31C); }},
                       })));

// Opening the list rebuilds it first, so it shows what is attached now.
TEST_F(DeviceListTest, DropDownShowsCurrentSwitches) {
  const std::string a = bank.Attach();
  const std::string b = bank.Attach();
  Open();
  bank.SetPathReadable(a, false);  // no event for this
  EXPECT_EQ(ListItems(), Shown(std::vector<std::string>{a, b}));
  DropDown();
  EXPECT_TRUE(List()->IsDroppedDown());
  EXPECT_EQ(ListItems(), Shown(std::vector<std::string>{b}));
  EXPECT_EQ(Selected(), Shown(b));
  CloseUpWith(Qt::Key_Escape);
}

// An empty list has nothing to drop down; a click on it must not leave it
// believing it is down, or it would ignore every later event.
TEST_F(DeviceListTest, ClickOnEmptyListStillFollowsPlugging) {
  Open();
  DropDown();
  EXPECT_FALSE(List()->IsDroppedDown());
  const std::string a = bank.Attach();
  EXPECT_EQ(ListItems(), Shown(std::vector<std::string>{a}));
  EXPECT_EQ(Selected(), Shown(a));
}

// A window that opens while the list is down closes the list; the list
// must know it is up again.
TEST_F(DeviceListTest, ListClosedByAnotherWindowFollowsPluggingAgain) {
  const std::string a = bank.Attach();
  Open();
  DropDown();
  ASSERT_TRUE(List()->IsDroppedDown());
  QMessageBox::warning(Win(), QStringLiteral("other"), QStringLiteral("window"));
  DeliverPosted();
  EXPECT_FALSE(List()->IsDroppedDown());
  const std::string b = bank.Attach();
  EXPECT_EQ(ListItems(), Shown(std::vector<std::string>{a, b}));
}

// How the list is closed, and which of three switches (A, B, C) was selected,
// unplugged while down, and closed on.
enum class CloseBy { Escape, AltDown, EnterOn, ClickOn };

struct CloseUpCase {
  const char* name;
  int selected;
  int unplugged;
  CloseBy closeBy;
  int closedOn;                    // row taken with Enter or the mouse
  std::vector<int> expectedItems;  // of A, B, C
  int expectedSelected;            // of A, B, C
};

void PrintTo(const CloseUpCase& c, std::ostream* os) { *os << c.name; }

class CloseUpTest : public DialogTest, public ::testing::WithParamInterface<CloseUpCase> {};

TEST_P(CloseUpTest, CloseUpRebuildsOnlyWhenTheChosenSwitchHasGone) {
  const CloseUpCase& c = GetParam();
  const std::vector<std::string> paths{bank.Attach(), bank.Attach(), bank.Attach()};
  Open();
  Choose(c.selected);
  DropDown();
  ASSERT_TRUE(List()->IsDroppedDown());
  bank.Detach(paths[static_cast<size_t>(c.unplugged)]);
  switch (c.closeBy) {
    case CloseBy::Escape: CloseUpWith(Qt::Key_Escape); break;
    case CloseBy::AltDown: CloseUpWith(Qt::Key_Down, Qt::AltModifier); break;
    case CloseBy::EnterOn:
      MoveInList(c.closedOn);
      CloseUpWith(Qt::Key_Return);
      break;
    case CloseBy::ClickOn: ClickItem(c.closedOn); break;
  }
  EXPECT_FALSE(List()->IsDroppedDown());
  QStringList expected;
  for (int i : c.expectedItems) expected << Shown(paths[static_cast<size_t>(i)]);
  EXPECT_EQ(ListItems(), expected);
  EXPECT_EQ(Selected(), Shown(paths[static_cast<size_t>(c.expectedSelected)]));
  EXPECT_TRUE(boxes->Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CloseUpTest,
    ::testing::ValuesIn(std::vector<CloseUpCase>{
        {"Escape on unplugged selection", 1, 1, CloseBy::Escape, -1, {0, 2}, 0},
        {"Alt+Down on unplugged selection", 2, 2, CloseBy::AltDown, -1, {0, 1}, 0},
        {"Enter on unplugged selection", 1, 1, CloseBy::EnterOn, 1, {0, 2}, 0},
        {"Enter on another unplugged switch", 0, 2, CloseBy::EnterOn, 2, {0, 1}, 0},
        {"click on another unplugged switch", 1, 2, CloseBy::ClickOn, 2, {0, 1}, 0},
        // The switch closed on is present: the list stays as it was.
        {"Escape on present selection", 0, 1, CloseBy::Escape, -1, {0, 1, 2}, 0},
        {"Enter on present switch", 0, 0, CloseBy::EnterOn, 2, {0, 1, 2}, 2},
        {"click on present switch", 2, 2, CloseBy::ClickOn, 1, {0, 1, 2}, 1},
    }));

// ---- unreadable paths ------------------------------------------------------

struct UnreadableCase {
  std::vector<int> unreadable;  // of switches 0-3
  int target;                   // switch to connect to
};

void PrintTo(const UnreadableCase& c, std::ostream* os) {
  *os << "switch " << c.target << " with " << c.unreadable.size() << " unreadable";
}

class UnreadablePathTest : public DialogTest,
                           public ::testing::WithParamInterface<UnreadableCase> {};

// List positions and library indexes differ; the open goes by path.
TEST_P(UnreadablePathTest, ConnectOpensTheChosenSwitchPastUnreadablePaths) {
  const UnreadableCase& c = GetParam();
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i) paths.push_back(bank.Attach());
  bank.Attach({}, 0x046D, 0xC31C);
  for (int i : c.unreadable) bank.SetPathReadable(paths[static_cast<size_t>(i)], false);
  const std::string& target = paths[static_cast<size_t>(c.target)];
  Open();
  const int row = static_cast<int>(ListItems().indexOf(Shown(target)));
  ASSERT_GE(row, 0);
  Choose(row);
  ClickConnect();
  EXPECT_TRUE(LooksConnected());
  EXPECT_EQ(OpenPath(), target);
  dlg.reset();
  EXPECT_EQ(bank.OpenHandleCount(), 0u);
  EXPECT_TRUE(boxes->Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, UnreadablePathTest,
                         ::testing::ValuesIn(std::vector<UnreadableCase>{
                             {{0}, 2},
                             {{0, 2}, 3},
                             {{1}, 0},
                             {{1, 2}, 3},
                             {{3}, 2},
                             {{0, 1, 2}, 3},
                         }));
