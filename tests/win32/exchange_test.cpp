// Defaults, the data exchange with its messages (read from the message box
// the program shows), and the step inputs, on the Win32 dialog.
#include "tests/win32/win32_dialog_fixture.h"

namespace {

const std::string kEnterInteger = "Enter an integer.";
const std::string kEnterRange = "Enter an integer between 1 and 250.";

class Win32ExchangeTest : public Win32DialogTest {};

TEST_F(Win32ExchangeTest, OpensWithTheDefaults) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(Selection(IDC_STEP_COUNT), 7);
  EXPECT_EQ(Text(IDC_STEP_COUNT), "8");
  EXPECT_EQ(Text(IDC_RATE), "10");
  EXPECT_EQ(Text(IDC_DUTY_J2), "0");
  const bool checks[] = {true, true, true, true, false, false, false, false};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(IsChecked(kStepCheckIds[i]), checks[i]) << "step " << i + 1;
    EXPECT_TRUE(IsShown(kStepCheckIds[i])) << "step " << i + 1;
    EXPECT_TRUE(IsShown(kStepLabelIds[i])) << "step " << i + 1;
  }
  EXPECT_TRUE(IsChecked(IDC_PATH_MODE));
  EXPECT_TRUE(HasLook(false));
  EXPECT_TRUE(boxes->Seen().empty());
  // Focus on the first control that takes it.
  EXPECT_EQ(GetFocus(), Item(IDC_DEVICE_LIST));
}

// Enter in the frequency field: a bad value shows its message (owned by the
// dialog, warning icon, the program's title), puts focus back on the field
// with its text selected and keeps the dialog; a good one ends the dialog.
struct EnterCase {
  const char* label;
  const char* text;
  const char* message;  // null: the dialog ends with OK
  int rateAfter;
};

void PrintTo(const EnterCase& c, std::ostream* os) { *os << c.label; }

class Win32EnterTest : public Win32DialogTest, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(Win32EnterTest, ValidatesTheFrequency) {
  const EnterCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open());
  SetText(IDC_RATE, c.text);
  Focus(IDC_RATE);
  Key(VK_RETURN);
  EXPECT_EQ(dlg->m_rateHz, c.rateAfter);
  if (!c.message) {
    EXPECT_TRUE(boxes->Seen().empty());
    EXPECT_FALSE(IsWindowVisible(hwnd));
    return;
  }
  ASSERT_EQ(boxes->Texts(), std::vector<std::string>{c.message});
  const SeenBox& box = boxes->Seen()[0];
  EXPECT_EQ(box.owner, hwnd);
  EXPECT_EQ(box.caption, ui::AppTitle());
  EXPECT_EQ(box.icon, LoadIconW(nullptr, IDI_WARNING));
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_EQ(GetFocus(), Item(IDC_RATE));
  DWORD from = 1, to = 0;
  SendMessageW(Item(IDC_RATE), EM_GETSEL, reinterpret_cast<WPARAM>(&from),
               reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 0u);
  EXPECT_EQ(to, std::string(c.text).size());
}

INSTANTIATE_TEST_SUITE_P(Rates, Win32EnterTest,
                         ::testing::Values(EnterCase{"Empty", "", kEnterInteger.c_str(), 10},
                                           EnterCase{"Zero", "0", kEnterRange.c_str(), 0},
                                           EnterCase{"TooHigh", "251", kEnterRange.c_str(), 251},
                                           EnterCase{"Pasted", "x5", kEnterInteger.c_str(), 10},
                                           EnterCase{"Lowest", "1", nullptr, 1},
                                           EnterCase{"TrailingText", "25Hz", nullptr, 25},
                                           EnterCase{"Highest", "250", nullptr, 250}),
                         [](const auto& p) { return std::string(p.param.label); });

// Typing goes through the edit control: only digits get in.
TEST_F(Win32ExchangeTest, FrequencyFieldTakesDigitsOnly) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Focus(IDC_RATE);  // all text selected: typing replaces it
  for (wchar_t ch : std::wstring(L"2x5")) {
    PostMessageW(Item(IDC_RATE), WM_CHAR, ch, 1);
    Pump();
  }
  EXPECT_EQ(Text(IDC_RATE), "25");
}

// Choosing a number of steps with the keyboard shows just that many step
// inputs; hidden check boxes keep their state; nothing is read or sent.
TEST_F(Win32ExchangeTest, StepCountShowsAndHidesStepInputs) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Focus(IDC_STEP_COUNT);
  for (int i = 0; i < 5; ++i) Key(VK_UP);  // 8 -> 3
  ASSERT_EQ(Text(IDC_STEP_COUNT), "3");
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(IsShown(kStepCheckIds[i]), i < 3) << "step " << i + 1;
    EXPECT_EQ(IsShown(kStepLabelIds[i]), i < 3) << "step " << i + 1;
  }
  EXPECT_EQ(dlg->m_stepCountIndex, 7);  // taken by the next reading exchange
  EXPECT_TRUE(IsChecked(kStepCheckIds[3]));

  Key(VK_END);  // 8
  ASSERT_EQ(Text(IDC_STEP_COUNT), "8");
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(IsShown(kStepCheckIds[i])) << "step " << i + 1;
  EXPECT_TRUE(IsChecked(kStepCheckIds[3]));
  EXPECT_TRUE(boxes->Seen().empty());
}

// The path-mode radio button enables the step inputs, even when no switch
// is connected and the command then stops.
TEST_F(Win32ExchangeTest, PathModeEnablesTheStepInputs) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EnableWindow(Item(IDC_STEP_COUNT), FALSE);
  for (int id : kStepCheckIds) EnableWindow(Item(id), FALSE);
  EnableWindow(Item(IDC_PATH_MODE), TRUE);
  Click(IDC_PATH_MODE);
  EXPECT_TRUE(IsEnabled(IDC_STEP_COUNT));
  for (int id : kStepCheckIds) EXPECT_TRUE(IsEnabled(id)) << id;
  EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Please connect to a device first."});
  EXPECT_TRUE(IsChecked(IDC_PATH_MODE));  // alone in its group: never unchecked
}

// Every command first reads all fields: a bad frequency stops each one
// with its message, and nothing reaches the switch.
TEST_F(Win32ExchangeTest, BadFrequencyStopsEveryCommand) {
  ASSERT_NO_FATAL_FAILURE(OpenConnected());
  for (int id : {IDC_PATH_MODE, IDC_SET_PATH, IDC_SET_RATE, IDC_ENABLE_SWITCHING, IDC_RESET_J2,
                 IDC_CALC_DUTY}) {
    for (const auto& [text, message] :
         {std::pair{"", kEnterInteger}, std::pair{"251", kEnterRange}}) {
      SCOPED_TRACE(testing::Message() << "button " << id << " with '" << text << "'");
      boxes->Clear();
      SetText(IDC_RATE, text);
      Click(id);
      EXPECT_EQ(boxes->Texts(), std::vector<std::string>{message});
      EXPECT_EQ(GetFocus(), Item(IDC_RATE));
    }
  }
  EXPECT_TRUE(bank.Log().empty());
}

// After a successful duty-cycle read every field is written back.
TEST_F(Win32ExchangeTest, DutyCycleReadRewritesTheFields) {
  ASSERT_NO_FATAL_FAILURE(OpenConnected());
  bank.SetDutyCycleReply(path, 37);
  SetText(IDC_RATE, "010");
  Click(IDC_CALC_DUTY);
  EXPECT_EQ(Text(IDC_DUTY_J2), "37");
  EXPECT_EQ(Text(IDC_RATE), "10");
  EXPECT_EQ(dlg->m_dutyCycleJ2, 37);
  EXPECT_TRUE(boxes->Seen().empty());
}

}  // namespace
