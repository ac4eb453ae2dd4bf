// The one fixture for tests of the main dialog: a clean set of switches, a
// watcher that answers message boxes, the dialog built and shown without
// blocking, real mouse and keyboard input, and one check of the dialog's
// look. Suites derive from it (TEST_F, or with WithParamInterface); tests
// that run several dialogs in turn call Begin and End themselves.
//
// The fixture reaches the switches through SwitchSide (plug, unplug, what
// they received, open handles, firmware state). `bank` is the emulated
// switches' own panel for what only they offer: failure injection,
// unreadable paths, call counts. Test sources that use only SwitchSide also
// run on the hidraw testbed, with the hidapi library
// (TAVOLIX_SWITCHES_ON_HIDRAW_TESTBED, where there is no `bank`).
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/dialog_texts.h"
#include "ui/qt/dialog_widget.h"
#ifndef TAVOLIX_SWITCHES_ON_HIDRAW_TESTBED
#include "hid/emulated/emulated_switch_bank.h"
#endif
#include "dialog/hid_pellam_dlg.h"
#include "tests/support/message_box_watcher.h"
#include "res/resource.h"
#include "tests/support/switch_side.h"

// Failure output shows texts as text.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

// A case's text as a test name: letters and digits kept, anything else '_'.
inline std::string TestName(const char* text) {
  std::string name;
  for (const char* c = text; *c; ++c)
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

// A path as the dialog shows it (the library's paths are UTF-8).
QString Shown(const std::string& path);
QStringList Shown(const std::vector<std::string>& paths);

// What the person sees of the dialog's state, in one value: compared whole
// to show that something changed nothing, and read by HasLook.
struct DialogLook {
  bool connectChecked = false;
  QString connectText;
  bool listEnabled = false;
  std::string commandsEnabled;  // '1' or '0' per command button, in kCommandButtonIds order
  QString rate;
  QString duty;
  QString stepCount;
  std::string stepChecks;  // '1' or '0' per step check box
  std::string stepsShown;  // '1' or '0' per step check box and its label
  bool pathMode = false;
  bool operator==(const DialogLook&) const = default;
};
void PrintTo(const DialogLook& look, std::ostream* os);

// Report lengths of a switch as it comes, ID byte included.
inline constexpr uint16_t kSwitchOutputLength = 9;
inline constexpr uint16_t kSwitchInputLength = 3;

class DialogTest : public ::testing::Test {
 public:
  SwitchSide& switches = TheSwitches();
#ifndef TAVOLIX_SWITCHES_ON_HIDRAW_TESTBED
  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
#endif
  std::unique_ptr<MessageBoxWatcher> boxes;
  std::unique_ptr<CHID_PellamDlg> dlg;
  std::string connectedPath;  // the switch OpenConnected attached

  // A clean set of switches and a watcher for message boxes; no dialog yet.
  void Begin();
  // Destroys the dialog (closing what it holds) and cleans the switches.
  void End();

  // ---- building and opening ----------------------------------------------

  // Creates and shows the dialog.
  void Open();
  // Opens the dialog and makes it the active window, so keys reach the focus.
  void OpenActive();
  // Plugs in N switches, then opens the dialog; returns their paths in the
  // order plugged, which is the list's order.
  template <size_t N>
  std::array<std::string, N> OpenWithSwitches() {
    std::array<std::string, N> paths;
    for (std::string& path : paths) path = switches.Plug();
    Open();
    return paths;
  }
  // Attaches one switch with these report lengths, opens the dialog active,
  // connects with a real click on Connect, and empties the report log.
  void OpenConnected(uint16_t outputLength = kSwitchOutputLength,
                     uint16_t inputLength = kSwitchInputLength);

  // The dialog's Qt window.
  ui::qt::DialogWidget* Win() const { return ui::qt::Widget(*dlg); }
  template <class T = QWidget>
  T* Control(int id) const {
    return Win()->Item<T>(id);
  }

  // ---- input ---------------------------------------------------------------

  // A left click where a person clicks: on the indicator of a check box or
  // radio button (their text may not reach the middle), else in the middle.
  void Click(int id);
  void ClickConnect() { Click(IDC_CONNECT); }
  // Chooses row `row` of the list and connects with a click on Connect.
  void ConnectTo(int row) {
    Choose(row);
    ClickConnect();
  }
  // Flips step `step` (1-8) with a click on its check box.
  void ToggleStep(int step);
  // Chooses `count` (1-8) in the number-of-steps list with Home, then Down.
  void ChooseStepCount(int count);
  // Replaces the frequency field's text by typing: select all, erase, type.
  void TypeRate(const QString& text);
  // Sets the frequency field's text directly, as a paste would.
  void SetRateText(const QString& text) { Control<QLineEdit>(IDC_RATE)->setText(text); }
  // A key pressed and released on the widget that has the keyboard focus.
  static void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier);
  // Puts the keyboard focus on a control.
  void Focus(int id);
  bool Closed() const { return !Win()->isVisible(); }

  // ---- device list -----------------------------------------------------------

  ui::qt::ComboBox* List() const { return Control<ui::qt::ComboBox>(IDC_DEVICE_LIST); }
  QStringList ListItems() const;
  // Text of the selected item; null when nothing is selected.
  QString Selected() const;
  // Notifications such as close-up come through the event loop.
  static void DeliverPosted() { QCoreApplication::processEvents(); }
  // Opens the list as a person does: a click on it.
  void DropDown() { QTest::mouseClick(List(), Qt::LeftButton); }
  // Alt+Down on the focused list.
  void DropDownWithKeys();
  // A key pressed while the list is dropped down goes to its item view.
  void KeyInList(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // Closes the dropped-down list with a key and delivers what that sets off.
  void CloseUpWith(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void CloseUp() { CloseUpWith(Qt::Key_Escape); }
  void CloseListIfDropped() {
    if (List()->IsDroppedDown()) CloseUp();
  }
  // Clicks an item of the dropped-down list.
  void ClickItem(int row);
  // Moves the dropped-down list's highlight to `row` with the arrow keys.
  void MoveInList(int row);
  // Drops the list down, moves to `row` and takes it with Enter.
  void Choose(int row);

  // ---- tooltips ----------------------------------------------------------------

  // Moves the pointer over `widget` at `at` (its centre by default), coming
  // from the dialog's corner so the move is a real one, and waits for a
  // tooltip. Returns its text as plain text; null when none showed.
  QString HoverToolTip(QWidget* widget, std::optional<QPoint> at = std::nullopt);
  // Hovers the closed list, with the dialog made active first: tooltips show
  // over the active window only, and the offscreen platform does not hand
  // activation back to the dialog when its list closes, as a desktop does.
  QString HoverClosedList();
  // Hovers item `row` of the dropped-down list.
  QString HoverDroppedDownItem(int row);
  // Drops the list down (which refreshes it), hovers item `row` and closes
  // the list.
  QString HoverItem(int row);

  // ---- what the person and the switches see ---------------------------------

  // The dialog's look as it is now.
  DialogLook CurrentLook() const;
  // The connected (or disconnected) look, in every part, and in step with
  // what is open: a live handle held, and one open on the switches, exactly
  // while connected. On failure it names the first part that differs.
  ::testing::AssertionResult HasLook(bool connected) const;
  ::testing::AssertionResult LooksConnected() const { return HasLook(true); }
  ::testing::AssertionResult LooksDisconnected() const { return HasLook(false); }
  // The Connect button's state alone, for tests that follow what the dialog does.
  bool IsConnected() const { return Control<QPushButton>(IDC_CONNECT)->isChecked(); }

  QString RateText() const { return Control<QLineEdit>(IDC_RATE)->text(); }
  QString DutyText() const { return Control<QLineEdit>(IDC_DUTY_J2)->text(); }
  // Path of the switch behind the dialog's handle; empty when none is open.
  std::string OpenPath() const { return switches.PathOfHandle(dlg->m_hidDevice); }
  // Paths of the attached switches that the list can show.
  QStringList ListableSwitches() const { return Shown(switches.Listed()); }
  // Bytes of every output report the switches were sent, in order.
  std::vector<std::vector<uint8_t>> OutputReports() const;
  // What the firmware of the connected switch holds, in one line.
  std::string FirmwareState() const;

 protected:
  void SetUp() override { Begin(); }
  void TearDown() override { End(); }
};
