// Keyboard and mouse on the main dialog: ending it, Enter on focused
// controls, the number of steps, the Connect button, F1, the context menu
// and painting while minimised.
#include <QAbstractItemView>
#include <functional>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>

#include <QLabel>

#include "tests/support/dialog_test.h"

using MainDialogTest = DialogTest;

namespace {

// Step check box ids in step order, paired by index with kLabelIds: index i is step i + 1, and
// ExpectShown shows exactly those with i < count.
constexpr int kCheckIds[8] = {1004, 1012, 1014, 1016, 1018, 1020, 1022, 1024};
constexpr int kLabelIds[8] = {1034, 1035, 1036, 1037, 1038, 1039, 1040, 1041};

// A case named by its label.
constexpr auto kLabelName = [](const auto& info) { return TestName(info.param.label); };

// ---- Ending the dialog ----

using MainDialogEndTest = MainDialogTest;

// Escape from the frequency field ends the dialog as cancelled with no message box, so the
// invalid-input checks of the reading exchange never run.
TEST_F(MainDialogEndTest, EscapeCancels) {
  OpenActive();
  Focus(IDC_RATE);
  Key(Qt::Key_Escape);
  EXPECT_TRUE(Closed());
  EXPECT_EQ(Win()->result(), ui::kIdCancel);
  EXPECT_TRUE(boxes->Shown().empty());
}

// The frequency field holds 0, which would fail the range check, yet closing the window neither
// warns nor reads the fields, so m_rateHz keeps its default of 10.
TEST_F(MainDialogEndTest, CloseButtonCancelsWithoutValidating) {
  OpenActive();
  Control<QLineEdit>(IDC_RATE)->setText("0");
  Win()->close();
  EXPECT_TRUE(Closed());
  EXPECT_EQ(Win()->result(), ui::kIdCancel);
  EXPECT_TRUE(boxes->Shown().empty());
  EXPECT_EQ(dlg->m_rateHz, 10);
}

// After the warning the field is focused with its text selected, so typing "25" replaces the 0;
// the second Enter passes and closes with OK, and the count of shown boxes staying 1 proves it
// raised no second warning.
TEST_F(MainDialogEndTest, EnterWithZeroKeepsTheDialogOpenUntilFixed) {
  OpenActive();
  auto* rate = Control<QLineEdit>(IDC_RATE);
  rate->setText("0");
  Focus(IDC_RATE);
  Key(Qt::Key_Return);
  EXPECT_EQ(boxes->Texts(), std::vector<QString>{"Enter an integer between 1 and 250."});
  EXPECT_FALSE(Closed());
  ASSERT_TRUE(QTest::qWaitForWindowActive(Win()));
  ASSERT_EQ(QApplication::focusWidget(), rate);

  // The selected text is replaced by what is typed next.
  QTest::keyClicks(rate, "25");
  EXPECT_EQ(rate->text(), "25");
  Key(Qt::Key_Return);
  EXPECT_TRUE(Closed());
  EXPECT_EQ(Win()->result(), ui::kIdOk);
  EXPECT_EQ(dlg->m_rateHz, 25);
  EXPECT_EQ(boxes->Shown().size(), 1u);
}

// Enter on a focused control: a push button takes it as a click; on any other
// control (the push-like Connect check box included) it is the dialog's OK.
struct EnterCase {
  const char* label;
  int focus;
  std::vector<uint8_t> report;  // empty: OK handling, the dialog closes, nothing sent
};

void PrintTo(const EnterCase& c, std::ostream* os) { *os << c.label; }

class EnterOnFocusTest : public MainDialogTest, public ::testing::WithParamInterface<EnterCase> {};

// OpenConnected empties the report log, so any report logged here comes from this one Enter; step1
// is read first to prove Enter did not toggle the first step box.
TEST_P(EnterOnFocusTest, PushButtonsTakeEnterOthersEndTheDialog) {
  const EnterCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(OpenConnected());
  const bool step1 = Control<QCheckBox>(IDC_STEP_CHECK_1)->isChecked();
  Focus(c.focus);
  Key(Qt::Key_Return);

  EXPECT_TRUE(boxes->Shown().empty());
  if (c.report.empty()) {
    EXPECT_TRUE(Closed());
    EXPECT_EQ(Win()->result(), ui::kIdOk);
    EXPECT_TRUE(bank.Log().empty());
  } else {
    EXPECT_FALSE(Closed());
    ASSERT_EQ(bank.Log().size(), 1u);
    EXPECT_EQ(bank.Log()[0].bytes, c.report);
  }
  // Enter neither toggles Connect nor a step box.
  EXPECT_TRUE(Control<QPushButton>(IDC_CONNECT)->isChecked());
  EXPECT_EQ(bank.OpenHandleCount(), 1u);
  EXPECT_EQ(Control<QCheckBox>(IDC_STEP_CHECK_1)->isChecked(), step1);
}

// Each expected report is nine bytes as logged by the emulated switch; an empty vector marks the
// controls on which Enter acts as OK. Connect sits in that group although it is a push-like
// button.
INSTANTIATE_TEST_SUITE_P(
    Controls, EnterOnFocusTest,
    ::testing::Values(
        // Rate 10 Hz, switching on, switching off.
        EnterCase{"set rate", IDC_SET_RATE, {3, 0x00, 0x30, 0, 0, 0, 0, 0, 0}},
        EnterCase{"enable switching", IDC_ENABLE_SWITCHING, {2, 1, 0, 0, 0, 0, 0, 0, 0}},
        EnterCase{"reset J2", IDC_RESET_J2, {2, 0, 0, 0, 0, 0, 0, 0, 0}},
        EnterCase{"connect", IDC_CONNECT, {}}, EnterCase{"step check box", IDC_STEP_CHECK_1, {}},
        EnterCase{"step count", IDC_STEP_COUNT, {}}, EnterCase{"duty field", IDC_DUTY_J2, {}}),
    kLabelName);

// ---- Number of steps ----

// Ways of choosing "3" with real input.
enum class StepInput { KeyboardUp, PopupKeys, PopupMouse };

struct StepChoiceCase {
  const char* label;
  StepInput how;
};

void PrintTo(const StepChoiceCase& c, std::ostream* os) { *os << c.label; }

// Runs each step-count test once per way of choosing an item, so keyboard, keys in the open list
// and the mouse are all held to the same outcome.
class StepCountTest : public MainDialogTest, public ::testing::WithParamInterface<StepChoiceCase> {
 protected:
  QComboBox* Steps() const { return Control<QComboBox>(IDC_STEP_COUNT); }

  // For count 3, steps 1 to 3 must be visible and steps 4 to 8 hidden, checked for both the box
  // and its label.
  void ExpectShown(int count) const {
    SCOPED_TRACE(testing::Message() << count << " steps expected shown");
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(Control(kCheckIds[i])->isVisible(), i < count) << "check of step " << i + 1;
      EXPECT_EQ(Control(kLabelIds[i])->isVisible(), i < count) << "label of step " << i + 1;
    }
  }

  void OpenList() {
    Focus(IDC_STEP_COUNT);
    Key(Qt::Key_F4);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Steps()->view()->isVisible(); }));
  }

  // index is zero-based, so 2 is "3" and 7 is "8". ups is current minus target: from 7 to 2 gives
  // 5 Up presses, and a negative value gives that many Down presses instead.
  void ChooseItem(int index, StepInput how) {
    switch (how) {
      case StepInput::KeyboardUp: {
        Focus(IDC_STEP_COUNT);
        const int ups = Steps()->currentIndex() - index;
        for (int i = 0; i < ups; ++i) Key(Qt::Key_Up);
        for (int i = 0; i < -ups; ++i) Key(Qt::Key_Down);
        break;
      }
      case StepInput::PopupKeys: {
        ASSERT_NO_FATAL_FAILURE(OpenList());
        QAbstractItemView* view = Steps()->view();
        const int ups = Steps()->currentIndex() - index;
        for (int i = 0; i < ups; ++i) QTest::keyClick(view, Qt::Key_Up);
        for (int i = 0; i < -ups; ++i) QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Return);
        break;
      }
      // The point is the middle of the viewport's width at the vertical centre of the item's row,
      // mapped into the popup window because the click goes to the popup's QWindow; moving there
      // first lets the item take the hover before the click.
      case StepInput::PopupMouse: {
        ASSERT_NO_FATAL_FAILURE(OpenList());
        QAbstractItemView* view = Steps()->view();
        const QPoint at(view->viewport()->width() / 2,
                        view->visualRect(view->model()->index(index, 0)).center().y());
        QWindow* popup = view->window()->windowHandle();
        ASSERT_NE(popup, nullptr);
        const QPoint inPopup = view->viewport()->mapTo(view->window(), at);
        QTest::mouseMove(popup, inPopup);
        QTest::mouseClick(popup, Qt::LeftButton, {}, inPopup);
        break;
      }
    }
    // Every path must end with the list closed and the new index current; for KeyboardUp the list
    // never opened, so this wait passes at once.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Steps()->view()->isVisible(); }));
    ASSERT_EQ(Steps()->currentIndex(), index);
  }
};

// Step 6 is turned on and step 1 off before shrinking to three steps, so the final check can tell
// kept states from defaults: the first four on, then step 1 off and step 6 on, gives off, on, on,
// on, off, on, off, off.
TEST_P(StepCountTest, ChoosingShowsAndHidesStepInputsAtOnce) {
  ASSERT_NO_FATAL_FAILURE(OpenConnected());
  ExpectShown(8);
  QTest::mouseClick(Control(kCheckIds[5]), Qt::LeftButton);  // step 6 on
  QTest::mouseClick(Control(kCheckIds[0]), Qt::LeftButton);  // step 1 off

  ASSERT_NO_FATAL_FAILURE(ChooseItem(2, GetParam().how));
  ExpectShown(3);
  // Changing the count sends nothing to the switch.
  EXPECT_TRUE(bank.Log().empty());
  EXPECT_EQ(dlg->m_stepCountIndex, 7);  // taken only by the next reading exchange

  // Hidden boxes keep their states.
  EXPECT_TRUE(Control<QCheckBox>(kCheckIds[5])->isChecked());
  EXPECT_FALSE(Control<QCheckBox>(kCheckIds[0])->isChecked());

  ASSERT_NO_FATAL_FAILURE(ChooseItem(7, GetParam().how));
  ExpectShown(8);
  EXPECT_TRUE(Control<QCheckBox>(kCheckIds[5])->isChecked());
  const bool expectedChecks[8] = {false, true, true, true, false, true, false, false};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(Control<QCheckBox>(kCheckIds[i])->isChecked(), expectedChecks[i]) << "step " << i + 1;
  EXPECT_TRUE(bank.Log().empty());
  EXPECT_TRUE(boxes->Shown().empty());
}

// The default frequency of 10 passes, so Enter in that field closes the dialog, and only then does
// m_stepCountIndex change from 7 to 2.
TEST_P(StepCountTest, NextReadingExchangeTakesTheCount) {
  OpenActive();
  ASSERT_NO_FATAL_FAILURE(ChooseItem(2, GetParam().how));
  EXPECT_EQ(dlg->m_stepCountIndex, 7);
  Focus(IDC_RATE);
  Key(Qt::Key_Return);
  EXPECT_TRUE(Closed());
  EXPECT_EQ(dlg->m_stepCountIndex, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, StepCountTest,
    ::testing::Values(StepChoiceCase{"keyboard on the closed list", StepInput::KeyboardUp},
                      StepChoiceCase{"keys in the open list", StepInput::PopupKeys},
                      StepChoiceCase{"mouse in the open list", StepInput::PopupMouse}),
    kLabelName);

// ---- The Connect button and the path-mode radio button ----

using ConnectButtonTest = MainDialogTest;

// No switch is attached, so neither a click nor Space leaves Connect checked, and with nothing
// opened no close call reaches the device layer.
TEST_F(ConnectButtonTest, DoesNotToggleByItself) {
  OpenActive();
  auto* connect = Control<QPushButton>(IDC_CONNECT);
  QTest::mouseClick(connect, Qt::LeftButton);
  EXPECT_FALSE(connect->isChecked());
  EXPECT_EQ(connect->text(), "&Connect");
  Focus(IDC_CONNECT);
  Key(Qt::Key_Space);
  EXPECT_FALSE(connect->isChecked());
  EXPECT_FALSE(Closed());
  EXPECT_TRUE(boxes->Shown().empty());
  EXPECT_EQ(bank.CallCount(HidOperation::Close), 0);
}

// Two clicks on the checked radio button leave it checked, since clicking a checked radio button
// does not clear it.
TEST_F(ConnectButtonTest, PathModeRadioCannotBeUnchecked) {
  ASSERT_NO_FATAL_FAILURE(OpenConnected());
  auto* radio = Control<QRadioButton>(IDC_PATH_MODE);
  QTest::mouseClick(radio, Qt::LeftButton);
  QTest::mouseClick(radio, Qt::LeftButton);
  EXPECT_TRUE(radio->isChecked());
}

// ---- F1, the context menu, painting ----

using MainDialogShellTest = MainDialogTest;

// The frequency field holds a value the range check would refuse, so an unchanged m_rateHz and no
// warning show that F1 starts no reading exchange; afterwards focus returns to the field.
TEST_F(MainDialogShellTest, F1ShowsHelpAndChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(OpenConnected());
  auto* rate = Control<QLineEdit>(IDC_RATE);
  rate->setText("0");  // would fail a reading exchange
  Focus(IDC_RATE);
  Key(Qt::Key_F1);

  ASSERT_EQ(boxes->Shown().size(), 1u);
  const ShownMessage& help = boxes->Shown()[0];
  EXPECT_EQ(help.icon, QMessageBox::Information);
  EXPECT_EQ(help.caption, QCoreApplication::applicationName());
  EXPECT_EQ(help.owner, Win());
  EXPECT_TRUE(help.text.contains("Connect"));
  EXPECT_TRUE(help.text.contains("1 to 250"));

  EXPECT_FALSE(Closed());
  EXPECT_EQ(rate->text(), "0");
  EXPECT_EQ(dlg->m_rateHz, 10);
  EXPECT_TRUE(bank.Log().empty());
  EXPECT_TRUE(Control<QPushButton>(IDC_CONNECT)->isChecked());
  ASSERT_TRUE(QTest::qWaitForWindowActive(Win()));
  EXPECT_EQ(QApplication::focusWidget(), rate);
}

// The system menu must end with a separator and then the enabled About entry.
TEST_F(MainDialogShellTest, ContextMenuEndsWithTheAboutEntry) {
  OpenActive();
  QMenu* menu = Win()->GetSystemMenu();
  ASSERT_NE(menu, nullptr);
  const QList<QAction*> actions = menu->actions();
  ASSERT_GE(actions.size(), 2);
  EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
  EXPECT_EQ(actions.back()->text(), "&About Orvane Quenmar");
  EXPECT_TRUE(actions.back()->isEnabled());
}

// The ways a person opens that menu.
struct MenuOpenCase {
  const char* label;
  std::function<void(ui::qt::DialogWidget*)> open;
};

void PrintTo(const MenuOpenCase& c, std::ostream* os) { *os << c.label; }

class ContextMenuOpenTest : public MainDialogTest,
                            public ::testing::WithParamInterface<MenuOpenCase> {};

// Focus starts on a step box, not the dialog; however the menu opens, it must become the active
// popup, and Escape must close only the menu, not the dialog.
TEST_P(ContextMenuOpenTest, OpensTheSystemMenu) {
  OpenActive();
  Focus(IDC_STEP_CHECK_2);
  QMenu* menu = Win()->GetSystemMenu();
  ASSERT_NO_FATAL_FAILURE(GetParam().open(Win()));
  ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }));
  EXPECT_EQ(QApplication::activePopupWidget(), menu);
  QTest::keyClick(menu, Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }));
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_FALSE(Closed());
  EXPECT_TRUE(boxes->Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ContextMenuOpenTest,
    ::testing::Values(MenuOpenCase{"right click on the background",
                                   [](ui::qt::DialogWidget* dlg) {
                                     // The point (2, 2) is asserted to hit no child, so the right
                                     // click lands on the dialog's own background.
                                     ASSERT_EQ(dlg->childAt(QPoint(2, 2)), nullptr);
                                     QTest::mouseClick(dlg->windowHandle(), Qt::RightButton, {},
                                                       QPoint(2, 2));
                                   }},
                      MenuOpenCase{"Shift+F10",
                                   [](ui::qt::DialogWidget* dlg) {
                                     QTest::keyClick(dlg->windowHandle(), Qt::Key_F10,
                                                     Qt::ShiftModifier);
                                   }},
                      MenuOpenCase{"Menu key",
                                   [](ui::qt::DialogWidget* dlg) {
                                     QTest::keyClick(dlg->windowHandle(), Qt::Key_Menu);
                                   }}),
    kLabelName);

// The client size is taken before minimising; paintDialog renders only the dialog's own
// background, without children, so controls do not disturb the comparison.
TEST_F(MainDialogShellTest, PaintsTheIconCentredWhileMinimised) {
  OpenActive();
  const QSize client = Win()->size();
  // What the dialog itself paints, without its controls.
  const auto paintDialog = [&] {
    QImage image(client, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    Win()->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
  };

  Win()->showMinimized();
  ASSERT_TRUE(Win()->isMinimized());
  Win()->repaint();
  // The grab keeps the client size while minimised, so the expected image and the render have the
  // same dimensions.
  EXPECT_EQ(Win()->grab().size(), client);

  // The big icon over the window colour, at ((w - 32 + 1) / 2, (h - 32 + 1) / 2).
  QImage expected(client, QImage::Format_ARGB32);
  expected.fill(Win()->palette().window().color());
  {
    QPainter painter(&expected);
    // (w - 31) / 2 rounds half a pixel up: for a width of 301 it gives 270 / 2 = 135, and for 300
    // it gives 269 / 2 = 134, the same as (300 - 32) / 2.
    painter.drawPixmap((client.width() - 31) / 2, (client.height() - 31) / 2,
                       ui::qt::ToQIcon(dlg->m_bigIcon).pixmap(32, 32));
  }
  EXPECT_EQ(paintDialog(), expected);

  // Restored: a plain dialog background again.
  Win()->showNormal();
  // Once restored, the repaint must leave a plain window-colour background with no icon.
  Win()->repaint();
  QImage plain(client, QImage::Format_ARGB32);
  plain.fill(Win()->palette().window().color());
  EXPECT_EQ(paintDialog(), plain);
}

}  // namespace
