// What each command button sends to a connected switch, byte for byte.
// Written against the switch side alone: runs on the emulated switches and
// on the hidraw testbed through the hidapi library.
#include <QLineEdit>

#include "tests/commands/command_fixture.h"

namespace {

// The step pattern reaches the switch through the radio button and through
// the "Set" beside it; both must build it from the inputs the same way.
struct PatternCase {
  const char* name;
  int stepCount;                  // chosen in the list; 0 = keep the default 8
  std::vector<int> toggledSteps;  // check boxes clicked, from the defaults (1-4 checked)
  Bytes expected;
};
void PrintTo(const PatternCase& x, std::ostream* os) { *os << x.name; }

const PatternCase kPatternCases[] = {
    {"Defaults", 0, {}, {0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00}},
    // Step 4 stays checked but lies beyond the count.
    {"ThreeStepsFirstAndThird", 3, {2}, {0x01, 0x01, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"OneStepChecked", 1, {}, {0x01, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"EightStepsNoneChecked",
     8,
     {1, 2, 3, 4},
     {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"EightStepsAllChecked",
     8,
     {5, 6, 7, 8},
     {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01}},
};

class StepPatternTest : public CommandTest,
                        public ::testing::WithParamInterface<std::tuple<int, PatternCase>> {};

TEST_P(StepPatternTest, SendsThePatternOfTheInputs) {
  const auto& [button, c] = GetParam();
  ASSERT_NO_FATAL_FAILURE(OpenConnected());
  if (c.stepCount != 0) {
    ASSERT_NO_FATAL_FAILURE(ChooseStepCount(c.stepCount));
  }
  for (int step : c.toggledSteps) {
    ASSERT_NO_FATAL_FAILURE(ToggleStep(step));
  }
  Click(button);

  const std::vector<SwitchReport> received = switches.Received();
  ASSERT_EQ(received.size(), 1u);
  const SwitchReport& sent = received[0];
  EXPECT_TRUE(sent.output);
  EXPECT_EQ(sent.path, connectedPath);
  EXPECT_EQ(sent.bytes, c.expected);
  EXPECT_EQ(sent.status, HID_DEVICE_SUCCESS);
  EXPECT_TRUE(boxes->Texts().empty());
  EXPECT_TRUE(Control<QRadioButton>(IDC_PATH_MODE)->isChecked());
}

INSTANTIATE_TEST_SUITE_P(Inputs, StepPatternTest,
                         ::testing::Combine(::testing::Values(IDC_PATH_MODE, IDC_SET_PATH),
                                            ::testing::ValuesIn(kPatternCases)),
                         [](const auto& tc) {
                           return std::string(std::get<0>(tc.param) == IDC_PATH_MODE ? "Radio_"
                                                                                     : "Set_") +
                                  std::get<1>(tc.param).name;
                         });

// The pattern report fills the whole output report, however long the device's is.
TEST_F(CommandTest, StepPatternIsZeroPaddedToALongReport) {
  ASSERT_NO_FATAL_FAILURE(OpenConnected(64));
  Click(IDC_SET_PATH);
  EXPECT_EQ(
      OutputReports(),
      (std::vector<Bytes>{Padded({0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00}, 64)}));
}

// A new number of steps shows or hides inputs only; the switch hears of it
// with the next send, from either button.
TEST_F(CommandTest, StepCountChangeSendsNothingAndCountsAtTheNextSend) {
  ASSERT_NO_FATAL_FAILURE(OpenConnected());
  ASSERT_NO_FATAL_FAILURE(ChooseStepCount(3));
  EXPECT_TRUE(switches.Received().empty());
  EXPECT_FALSE(Control<QCheckBox>(IDC_STEP_CHECK_4)->isVisible());

  Click(IDC_SET_PATH);
  ASSERT_NO_FATAL_FAILURE(ChooseStepCount(8));
  ASSERT_EQ(OutputReports().size(), 1u);  // the choice of 8 added nothing
  Click(IDC_PATH_MODE);

  EXPECT_EQ(OutputReports(),
            (std::vector<Bytes>{{0x01, 0x01, 0x01, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                {0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00}}));
  EXPECT_TRUE(boxes->Texts().empty());
}

// The radio button is alone in its group: clicks and Space leave it checked,
// so "Set" goes on sending after it has been used.
TEST_F(CommandTest, PathModeStaysCheckedAndSetKeepsSending) {
  ASSERT_NO_FATAL_FAILURE(OpenConnected());
  auto* mode = Control<QRadioButton>(IDC_PATH_MODE);
  Click(IDC_PATH_MODE);
  EXPECT_TRUE(mode->isChecked());
  Click(IDC_PATH_MODE);
  EXPECT_TRUE(mode->isChecked());
  QTest::keyClick(mode, Qt::Key_Space);
  EXPECT_TRUE(mode->isChecked());
  Click(IDC_SET_PATH);

  const Bytes defaults{0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(OutputReports(), (std::vector<Bytes>{defaults, defaults, defaults, defaults}));
  EXPECT_TRUE(boxes->Texts().empty());
}

// "Set" beside the radio button sends only while the radio button is
// checked. The user cannot uncheck it, so the test does.
TEST_F(CommandTest, SetPathSendsOnlyWhileThePathModeIsChecked) {
  ASSERT_NO_FATAL_FAILURE(OpenConnected());
  auto* mode = Control<QRadioButton>(IDC_PATH_MODE);
  mode->setAutoExclusive(false);
  mode->setChecked(false);

  Click(IDC_SET_PATH);
  EXPECT_TRUE(switches.Received().empty());
  EXPECT_TRUE(boxes->Texts().empty());

  mode->setChecked(true);
  Click(IDC_SET_PATH);
  EXPECT_EQ(OutputReports().size(), 1u);
}

struct RateCase {
  const char* typed;
  uint16_t reportLength;
  Bytes fields;
};
void PrintTo(const RateCase& x, std::ostream* os) {
  *os << x.typed << " Hz, " << x.reportLength << " bytes";
}

const RateCase kRateCases[] = {
    {"1", 9, {0x03, 0x01, 0x90}},    {"10", 9, {0x03, 0x00, 0x30}},  {"250", 9, {0x03, 0x00, 0x01}},
    {"2", 9, {0x03, 0x00, 0xDE}},    {"167", 9, {0x03, 0x00, 0x02}}, {"1", 64, {0x03, 0x01, 0x90}},
    {"250", 20, {0x03, 0x00, 0x01}},
};

class RateTest : public CommandTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(RateTest, SendsTheEncodedRateZeroPadded) {
  const RateCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(OpenConnected(c.reportLength));
  ASSERT_NO_FATAL_FAILURE(TypeRate(QString::fromLatin1(c.typed)));
  Click(IDC_SET_RATE);
  const std::vector<SwitchReport> received = switches.Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].bytes, Padded(c.fields, c.reportLength));
  EXPECT_EQ(received[0].status, HID_DEVICE_SUCCESS);
  EXPECT_TRUE(boxes->Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Frequencies, RateTest, ::testing::ValuesIn(kRateCases),
                         [](const auto& tc) {
                           return std::string(tc.param.typed) + "Hz_" +
                                  std::to_string(tc.param.reportLength) + "Bytes";
                         });

// The default frequency goes out without touching the field.
TEST_F(CommandTest, DefaultRateIsTenHertz) {
  ASSERT_NO_FATAL_FAILURE(OpenConnected());
  Click(IDC_SET_RATE);
  EXPECT_EQ(OutputReports(), (std::vector<Bytes>{Padded({0x03, 0x00, 0x30}, 9)}));
}

struct SwitchingCase {
  int button;
  uint16_t reportLength;
  Bytes fields;
  bool switchingAfter;
};
void PrintTo(const SwitchingCase& x, std::ostream* os) {
  *os << (x.button == IDC_RESET_J2 ? "Reset" : "Enable") << ", " << x.reportLength << " bytes";
}

class SwitchingTest : public CommandTest, public ::testing::WithParamInterface<SwitchingCase> {};

TEST_P(SwitchingTest, SendsSwitchingOnOrOff) {
  const SwitchingCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(OpenConnected(c.reportLength));
  // Start from the opposite state so the firmware visibly changes.
  Click(c.switchingAfter ? IDC_RESET_J2 : IDC_ENABLE_SWITCHING);
  ASSERT_EQ(switches.State(connectedPath)->switching, !c.switchingAfter);
  switches.ClearReceived();

  Click(c.button);
  EXPECT_EQ(OutputReports(), (std::vector<Bytes>{Padded(c.fields, c.reportLength)}));
  EXPECT_EQ(switches.State(connectedPath)->switching, c.switchingAfter);
  EXPECT_TRUE(boxes->Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, SwitchingTest,
    ::testing::Values(SwitchingCase{IDC_ENABLE_SWITCHING, 9, {0x02, 0x01}, true},
                      SwitchingCase{IDC_RESET_J2, 9, {0x02, 0x00}, false},
                      SwitchingCase{IDC_ENABLE_SWITCHING, 64, {0x02, 0x01}, true},
                      SwitchingCase{IDC_RESET_J2, 64, {0x02, 0x00}, false}),
    [](const auto& tc) {
      return std::string(tc.param.button == IDC_RESET_J2 ? "Reset_" : "Enable_") +
             std::to_string(tc.param.reportLength) + "Bytes";
    });

}  // namespace
