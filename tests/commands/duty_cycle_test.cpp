// "Calculate Duty Cycle": shows what the switch answers and rewrites every
// field from the dialog's data. Written against the switch side alone: runs
// on the emulated switches and on the hidraw testbed.
#include "tests/commands/command_fixture.h"

namespace {

class DutyReplyTest : public CommandTest, public ::testing::WithParamInterface<int> {};

// The figure is shown as the switch sends it, above 100 included.
TEST_P(DutyReplyTest, ShowsTheSwitchsFigure) {
  ASSERT_NO_FATAL_FAILURE(OpenConnected());
  switches.SetDutyCycleReply(connectedPath, static_cast<uint8_t>(GetParam()));
  Click(IDC_CALC_DUTY);
  EXPECT_EQ(DutyText(), QString::number(GetParam()));
  EXPECT_EQ(dlg->m_dutyCycleJ2, GetParam());
  EXPECT_TRUE(boxes->Texts().empty());
  const std::vector<SwitchReport> received = switches.Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_FALSE(received[0].output);
  EXPECT_EQ(received[0].bytes.size(), kSwitchInputLength);
  EXPECT_EQ(received[0].bytes[0], REPORT_DUTY_CYCLE);
}

INSTANTIATE_TEST_SUITE_P(Replies, DutyReplyTest, ::testing::Values(37, 200, 255, 1));

// The firmware's own figure for what the buttons sent: 100 while stopped,
// else the share of J2 among the steps in use.
struct FirmwareCase {
  const char* name;
  int stepCount;  // 0 = the default 8
  std::vector<int> toggledSteps;
  std::vector<int> buttons;  // pressed in order before the read
  const char* shown;
};
void PrintTo(const FirmwareCase& x, std::ostream* os) { *os << x.name; }

class DutyFirmwareTest : public CommandTest, public ::testing::WithParamInterface<FirmwareCase> {};

TEST_P(DutyFirmwareTest, ShowsWhatTheFirmwareComputes) {
  const FirmwareCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(OpenConnected());
  if (c.stepCount != 0) {
    ASSERT_NO_FATAL_FAILURE(ChooseStepCount(c.stepCount));
  }
  for (int step : c.toggledSteps) {
    ASSERT_NO_FATAL_FAILURE(ToggleStep(step));
  }
  for (int id : c.buttons) Click(id);
  Click(IDC_CALC_DUTY);
  EXPECT_EQ(DutyText(), QString::fromLatin1(c.shown));
  EXPECT_TRUE(boxes->Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, DutyFirmwareTest,
    ::testing::Values(
        FirmwareCase{"Stopped", 0, {}, {IDC_SET_PATH}, "100"},
        FirmwareCase{"DefaultsSwitching", 0, {}, {IDC_SET_PATH, IDC_ENABLE_SWITCHING}, "50"},
        FirmwareCase{"ThreeStepsOneOnJ2", 3, {2}, {IDC_PATH_MODE, IDC_ENABLE_SWITCHING}, "33"},
        FirmwareCase{"SixStepsFiveOnJ2", 6, {1, 2, 3}, {IDC_SET_PATH, IDC_ENABLE_SWITCHING}, "83"},
        FirmwareCase{"SwitchingThenReset",
                     0,
                     {},
                     {IDC_SET_PATH, IDC_ENABLE_SWITCHING, IDC_RESET_J2},
                     "100"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// After a successful read every field is written back from the members: a
// frequency typed as 010 shows as 10, the other inputs look unchanged.
TEST_F(CommandTest, SuccessfulReadRewritesTheFields) {
  ASSERT_NO_FATAL_FAILURE(OpenConnected());
  ASSERT_NO_FATAL_FAILURE(ChooseStepCount(5));
  ASSERT_NO_FATAL_FAILURE(ToggleStep(2));
  ASSERT_NO_FATAL_FAILURE(ToggleStep(5));
  ASSERT_NO_FATAL_FAILURE(TypeRate(QStringLiteral("010")));
  switches.SetDutyCycleReply(connectedPath, 42);

  Click(IDC_CALC_DUTY);

  EXPECT_EQ(RateText(), QStringLiteral("10"));
  EXPECT_EQ(DutyText(), QStringLiteral("42"));
  EXPECT_EQ(Control<QComboBox>(IDC_STEP_COUNT)->currentText(), QStringLiteral("5"));
  const bool expectedChecks[8] = {true, false, true, true, true, false, false, false};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(Control<QCheckBox>(kStepCheckIds[i])->isChecked(), expectedChecks[i]) << i + 1;
  EXPECT_TRUE(Control<QRadioButton>(IDC_PATH_MODE)->isChecked());
  EXPECT_TRUE(Control<QPushButton>(IDC_CONNECT)->isChecked());
  EXPECT_TRUE(boxes->Texts().empty());
}

// Other commands never write the fields back.
TEST_F(CommandTest, OtherCommandsLeaveTheTypedFrequency) {
  ASSERT_NO_FATAL_FAILURE(OpenConnected());
  ASSERT_NO_FATAL_FAILURE(TypeRate(QStringLiteral("010")));
  for (int id : {IDC_PATH_MODE, IDC_SET_PATH, IDC_SET_RATE, IDC_ENABLE_SWITCHING, IDC_RESET_J2}) {
    Click(id);
    EXPECT_EQ(RateText(), QStringLiteral("010")) << id;
  }
  EXPECT_EQ(OutputReports().size(), 5u);
  EXPECT_TRUE(boxes->Texts().empty());
}

}  // namespace
