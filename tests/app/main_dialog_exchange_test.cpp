// Start-up defaults, the reading exchange driven by Enter in the frequency
// field, and what can be typed or pasted there.
#include <QClipboard>
#include <QRadioButton>
#include <climits>

#include <QLabel>

#include "tests/support/dialog_test.h"

using MainDialogTest = DialogTest;

namespace {

constexpr int kCheckIds[8] = {1004, 1012, 1014, 1016, 1018, 1020, 1022, 1024};
constexpr int kLabelIds[8] = {1034, 1035, 1036, 1037, 1038, 1039, 1040, 1041};

using MainDialogDefaultsTest = MainDialogTest;

TEST_F(MainDialogDefaultsTest, OpensWithEightStepsFirstFourOnJ3And10Hz) {
  OpenActive();
  EXPECT_EQ(Control<QComboBox>(IDC_STEP_COUNT)->currentIndex(), 7);
  EXPECT_EQ(Control<QComboBox>(IDC_STEP_COUNT)->currentText(), "8");
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(Control<QCheckBox>(kCheckIds[i])->isChecked(), i < 4) << "step " << i + 1;
    EXPECT_TRUE(Control(kCheckIds[i])->isVisible()) << "step " << i + 1;
    EXPECT_TRUE(Control(kLabelIds[i])->isVisible()) << "step " << i + 1;
    EXPECT_TRUE(Control(kCheckIds[i])->isEnabled()) << "step " << i + 1;
  }
  EXPECT_EQ(Control<QLineEdit>(IDC_RATE)->text(), "10");
  EXPECT_EQ(Control<QLineEdit>(IDC_DUTY_J2)->text(), "0");
  EXPECT_TRUE(Control<QRadioButton>(IDC_PATH_MODE)->isChecked());

  // No switch connected: the six command buttons are disabled.
  for (int id : kCommandButtonIds) EXPECT_FALSE(Control(id)->isEnabled()) << id;
  EXPECT_TRUE(Control(IDC_DEVICE_LIST)->isEnabled());
  EXPECT_TRUE(Control(IDC_STEP_COUNT)->isEnabled());
  EXPECT_FALSE(Control<QPushButton>(IDC_CONNECT)->isChecked());
  EXPECT_EQ(Control<QPushButton>(IDC_CONNECT)->text(), "&Connect");

  // Focus starts on the first control that takes it.
  EXPECT_EQ(QApplication::focusWidget(), Control(IDC_DEVICE_LIST));
  EXPECT_TRUE(boxes->Shown().empty());
}

TEST_F(MainDialogDefaultsTest, MembersHoldTheDefaults) {
  dlg = std::make_unique<CHID_PellamDlg>();
  EXPECT_EQ(dlg->m_stepCountIndex, 7);
  EXPECT_EQ(dlg->m_rateHz, 10);
  EXPECT_EQ(dlg->m_dutyCycleJ2, 0);
  EXPECT_EQ(dlg->m_pathMode, 0);
  const int expected[8] = {1, 1, 1, 1, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(dlg->m_stepChecks[i], expected[i]) << i;
  EXPECT_EQ(dlg->m_hidDevice, nullptr);
  EXPECT_FALSE(dlg->IsRegisteredForDeviceEvents());
}

// Enter in the frequency field: the reading exchange with its checks.
struct RateCase {
  const char* label;
  QString text;
  const char* message;  // null: accepted, the dialog closes
  int rateAfter;        // m_rateHz afterwards
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.label; }

constexpr const char* kNotInteger = "Enter an integer.";
constexpr const char* kOutOfRange = "Enter an integer between 1 and 250.";

class RateExchangeTest : public MainDialogTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(RateExchangeTest, EnterInFrequencyField) {
  const RateCase& c = GetParam();
  OpenActive();
  // Fields before and after the frequency, changed in the controls only.
  Focus(IDC_STEP_COUNT);
  Key(Qt::Key_Up);                                           // 7 steps
  QTest::mouseClick(Control(kCheckIds[4]), Qt::LeftButton);  // step 5 on
  Control<QLineEdit>(IDC_DUTY_J2)->setText("55");
  ASSERT_EQ(dlg->m_stepCountIndex, 7);

  auto* rate = Control<QLineEdit>(IDC_RATE);
  rate->setText(c.text);
  QTest::mouseClick(rate, Qt::LeftButton);
  ASSERT_EQ(QApplication::focusWidget(), rate);
  Key(Qt::Key_Return);

  EXPECT_EQ(dlg->m_rateHz, c.rateAfter);
  EXPECT_EQ(dlg->m_stepCountIndex, 6);  // read before the frequency
  if (!c.message) {
    EXPECT_TRUE(boxes->Shown().empty());
    EXPECT_TRUE(Closed());
    EXPECT_EQ(Win()->result(), ui::kIdOk);
    EXPECT_EQ(dlg->m_dutyCycleJ2, 55);
    EXPECT_EQ(dlg->m_stepChecks[4], 1);
    return;
  }
  ASSERT_EQ(boxes->Shown().size(), 1u);
  const ShownMessage& shown = boxes->Shown()[0];
  EXPECT_EQ(shown.text, c.message);
  EXPECT_EQ(shown.caption, QCoreApplication::applicationName());
  EXPECT_EQ(shown.icon, QMessageBox::Warning);
  EXPECT_EQ(shown.owner, Win());

  EXPECT_FALSE(Closed());
  // Back in the dialog, ready for typing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Win()));
  EXPECT_EQ(QApplication::focusWidget(), rate);
  EXPECT_EQ(rate->selectedText(), c.text);
  EXPECT_EQ(rate->text(), c.text);
  // Fields after the failing one keep their old values.
  EXPECT_EQ(dlg->m_dutyCycleJ2, 0);
  EXPECT_EQ(dlg->m_stepChecks[4], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RateExchangeTest,
    ::testing::Values(
        RateCase{"empty", "", kNotInteger, 10}, RateCase{"letters", "abc", kNotInteger, 10},
        RateCase{"zero", "0", kOutOfRange, 0}, RateCase{"lowest", "1", nullptr, 1},
        RateCase{"highest", "250", nullptr, 250}, RateCase{"above range", "251", kOutOfRange, 251},
        RateCase{"blanks and trailing letters", "  12abc", nullptr, 12},
        RateCase{"negative", "-5", kOutOfRange, -5}, RateCase{"plus sign", "+7", nullptr, 7},
        RateCase{"leading zero", "010", nullptr, 10},
        // Only the first 63 characters are read: "7", not "75".
        RateCase{"64 characters", QString(62, u' ') + "75", nullptr, 7},
        RateCase{"64 blanks then digit", QString(63, u' ') + "5", kNotInteger, 10},
        // Too large for 32 bits: saturates, then fails the range check.
        RateCase{"eleven digits", "99999999999", kOutOfRange, INT_MAX}));

using RateTypingTest = MainDialogTest;

TEST_F(RateTypingTest, TypedNonDigitsAreRefused) {
  OpenActive();
  auto* rate = Control<QLineEdit>(IDC_RATE);
  rate->clear();
  QTest::mouseClick(rate, Qt::LeftButton);
  QTest::keyClicks(rate, "1a2");
  EXPECT_EQ(rate->text(), "12");
  QTest::keyClicks(rate, " -+.x");
  EXPECT_EQ(rate->text(), "12");
  // Editing keys still work.
  QTest::keyClick(rate, Qt::Key_Backspace);
  EXPECT_EQ(rate->text(), "1");
}

TEST_F(RateTypingTest, PastedTextIsNotFilteredButIsChecked) {
  OpenActive();
  auto* rate = Control<QLineEdit>(IDC_RATE);
  QTest::mouseClick(rate, Qt::LeftButton);
  rate->selectAll();
  QGuiApplication::clipboard()->setText("x5");
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(rate->text(), "x5");

  Key(Qt::Key_Return);
  EXPECT_EQ(boxes->Texts(), std::vector<QString>{kNotInteger});
  EXPECT_FALSE(Closed());
}

}  // namespace
