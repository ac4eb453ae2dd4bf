// The switch's reports, checked byte by byte as the emulated switch received
// them, and the encoders behind them.
#include "protocol/switch_reports.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "hid/emulated/emulated_switch_bank.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Every test shares one emulated bank, so the fixture resets it before and after each test to
// clear switches, logs and queued failures.
EmulatedSwitchBank& Bank() { return EmulatedSwitchBank::Instance(); }

// Fills with zeros up to length (a three-byte rate layout at length 9 gains six zero bytes); a
// shorter length would cut the bytes off instead.
Bytes Padded(Bytes bytes, size_t length) {
  bytes.resize(length, 0);
  return bytes;
}

// ---- Encoders -------------------------------------------------------------

TEST(EncodeSwitchRate, FollowsTheFormulaOverTheWholeRange) {
  // Collects each encoded value so the count shows how many frequencies collapse onto the same
  // value at the top of the range.
  std::set<uint16_t> distinct;
  for (int hz = 1; hz <= 250; ++hz) {
    const uint16_t value = EncodeSwitchRate(hz);
    // Integer division, so the result is floored: 10 Hz gives 2000 / 41 = 48.
    EXPECT_EQ(value, 2000 / (4 * hz + 1)) << hz << " Hz";
    distinct.insert(value);
  }
  EXPECT_EQ(distinct.size(), 43u);
}

TEST(EncodeSwitchRate, MatchesTheKnownValues) {
  const struct {
    int hz;
    uint16_t value;
  } rows[] = {{1, 400}, {2, 222}, {5, 95}, {10, 48}, {50, 9}, {100, 4}, {125, 3}, {250, 1}};
  for (const auto& row : rows) {
    EXPECT_EQ(EncodeSwitchRate(row.hz), row.value) << row.hz << " Hz";
  }
  // The widest run of one value: 167 Hz gives 2000 / 669 = 2 and 249 Hz gives 2000 / 997 = 2,
  // while 166 Hz gives 2000 / 665 = 3.
  for (int hz = 167; hz <= 249; ++hz) {
    EXPECT_EQ(EncodeSwitchRate(hz), 2) << hz << " Hz";
  }
  EXPECT_EQ(EncodeSwitchRate(166), 3);
}

// The frequency a value stands for: exact where the division leaves nothing,
// never below the frequency that was encoded, and 0 for the value 0.
TEST(SwitchRateHz, InvertsTheEncoding) {
  EXPECT_DOUBLE_EQ(SwitchRateHz(400), 1.0);
  EXPECT_DOUBLE_EQ(SwitchRateHz(48), (2000.0 / 48 - 1) / 4);
  // 25 Hz encodes as 2000 / 101 = 19, and (2000 / 19 - 1) / 4 is about 26.07.
  EXPECT_NEAR(SwitchRateHz(EncodeSwitchRate(25)), 26.07, 0.005);
  EXPECT_DOUBLE_EQ(SwitchRateHz(1), 499.75);
  EXPECT_DOUBLE_EQ(SwitchRateHz(0), 0.0);
  // Because the encoding floors, 2000 / value is at least 4 * hz + 1, so the decoded frequency
  // cannot fall below hz.
  for (int hz = 1; hz <= 250; ++hz) {
    EXPECT_GE(SwitchRateHz(EncodeSwitchRate(hz)), hz) << hz << " Hz";
  }
}

// One parameter row: how many steps are in use, the per-step check values, and the pattern
// expected back.
struct PatternCase {
  const char* name;
  int count;
  std::array<int, MAX_STEPS> checks;
  StepPattern expected;
};

// Lets gtest name a failing case by its name rather than printing its arrays.
void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }

class BuildStepPatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(BuildStepPatternTest, GivesOneBytePerStep) {
  const PatternCase& c = GetParam();
  EXPECT_EQ(BuildStepPattern(c.count, c.checks.data()), c.expected);
}

// Short name for the byte that marks a step beyond the count.
constexpr uint8_t N = STEP_NONE;

// Any non-zero check gives 1, zero gives 0, and every position at or past count gives N, including
// all eight when count is 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildStepPatternTest,
    ::testing::Values(
        PatternCase{"OneStepChecked", 1, {1, 0, 0, 0, 0, 0, 0, 0}, {1, N, N, N, N, N, N, N}},
        PatternCase{"EightStepsNoneChecked", 8, {}, {0, 0, 0, 0, 0, 0, 0, 0}},
        PatternCase{"Defaults", 8, {1, 1, 1, 1, 0, 0, 0, 0}, {1, 1, 1, 1, 0, 0, 0, 0}},
        PatternCase{
            "ThreeStepsFirstAndThird", 3, {1, 0, 1, 0, 0, 0, 0, 0}, {1, 0, 1, N, N, N, N, N}},
        PatternCase{
            "ChecksBeyondCountIgnored", 2, {0, 1, 1, 1, 1, 1, 1, 1}, {0, 1, N, N, N, N, N, N}},
        PatternCase{"AnyNonZeroIsChecked", 3, {-1, 2, 0, 0, 0, 0, 0, 0}, {1, 1, 0, N, N, N, N, N}},
        PatternCase{"CountZero", 0, {1, 1, 1, 1, 1, 1, 1, 1}, {N, N, N, N, N, N, N, N}}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- Reports on an emulated switch -----------------------------------------

class SwitchReportsTest : public ::testing::Test {
 protected:
  // Attaches one emulated switch and opens it by the switch's vendor and product IDs; a failed
  // open stops the test before any report is sent.
  void SetUp() override {
    Bank().Reset();
    path_ = Bank().Attach();
    ASSERT_EQ(HidDevice_Open(&device_, 0, SWITCH_VID, SWITCH_PID, 512), HID_DEVICE_SUCCESS);
  }
  // Closing before the reset releases the handle while the switch it names still exists.
  void TearDown() override {
    HidDevice_Close(device_);
    Bank().Reset();
  }

  std::string path_;
  HID_DEVICE device_ = nullptr;
};

struct OutputCase {
  const char* name;
  std::function<bool(HID_DEVICE)> send;
  Bytes layout;  // the report's fields; the rest of the report is zero
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

// The same checks as the Defaults pattern case: the first four steps on.
const int kDefaultChecks[MAX_STEPS] = {1, 1, 1, 1, 0, 0, 0, 0};
const int kFirstAndThird[MAX_STEPS] = {1, 0, 1, 0, 0, 0, 0, 0};

// Each layout starts with the report's ID byte; the rate is big-endian (1 Hz is 400 = 0x0190), and
// in the step pattern the N steps appear as 0xFF.
const OutputCase kOutputCases[] = {
    {"StepPatternDefaults",
     [](HID_DEVICE d) { return SendStepPattern(d, BuildStepPattern(8, kDefaultChecks)); },
     {0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00}},
    {"StepPatternThreeSteps",
     [](HID_DEVICE d) { return SendStepPattern(d, BuildStepPattern(3, kFirstAndThird)); },
     {0x01, 0x01, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"Rate1Hz", [](HID_DEVICE d) { return SendSwitchRate(d, 1); }, {0x03, 0x01, 0x90}},
    {"Rate2Hz", [](HID_DEVICE d) { return SendSwitchRate(d, 2); }, {0x03, 0x00, 0xDE}},
    {"Rate10Hz", [](HID_DEVICE d) { return SendSwitchRate(d, 10); }, {0x03, 0x00, 0x30}},
    {"Rate250Hz", [](HID_DEVICE d) { return SendSwitchRate(d, 250); }, {0x03, 0x00, 0x01}},
    {"SwitchingOn", [](HID_DEVICE d) { return SendSwitching(d, true); }, {0x02, 0x01}},
    {"SwitchingOff", [](HID_DEVICE d) { return SendSwitching(d, false); }, {0x02, 0x00}},
};

// Each output case runs at lengths 9 and 64: 9 is exactly the step pattern's nine bytes, 64 checks
// the zero padding.
class OutputReportTest : public SwitchReportsTest,
                         public ::testing::WithParamInterface<std::tuple<OutputCase, uint16_t>> {};

TEST_P(OutputReportTest, WritesItsLayoutZeroPaddedToTheReportLength) {
  const auto& [c, length] = GetParam();
  Bank().SetReportLengths(path_, length, EmulatedSwitchBank::kDefaultInputLength);

  EXPECT_TRUE(c.send(device_));

  // One logged record means one transfer per call, with no retry.
  ASSERT_EQ(Bank().Log().size(), 1u);
  const ReportRecord record = Bank().Log()[0];
  EXPECT_EQ(record.direction, ReportRecord::Direction::Output);
  EXPECT_EQ(record.path, path_);
  EXPECT_EQ(record.bytes, Padded(c.layout, length));
  EXPECT_EQ(record.status, HID_DEVICE_SUCCESS);
}

TEST_P(OutputReportTest, FailingTransferGivesFalse) {
  const auto& c = std::get<0>(GetParam());
  // Only the next interrupt output transfer fails; the attempt is still logged, with a non-success
  // status.
  Bank().FailNext(HidOperation::SetOutputReport_Interrupt);

  EXPECT_FALSE(c.send(device_));
  ASSERT_EQ(Bank().Log().size(), 1u);
  EXPECT_NE(Bank().Log()[0].status, HID_DEVICE_SUCCESS);
}

TEST_P(OutputReportTest, UnpluggedSwitchGivesFalse) {
  const auto& c = std::get<0>(GetParam());
  // The open handle now names a switch that is gone.
  Bank().Detach(path_);

  EXPECT_FALSE(c.send(device_));
}

INSTANTIATE_TEST_SUITE_P(Reports, OutputReportTest,
                         ::testing::Combine(::testing::ValuesIn(kOutputCases),
                                            ::testing::Values<uint16_t>(9, 64)),
                         [](const auto& p) {
                           // Test names read like Rate1Hz_9 or SwitchingOn_64.
                           return std::string(std::get<0>(p.param).name) + "_" +
                                  std::to_string(std::get<1>(p.param));
                         });

TEST_F(SwitchReportsTest, SwitchReachesTheStateTheReportsDescribe) {
  ASSERT_TRUE(SendStepPattern(device_, BuildStepPattern(3, kFirstAndThird)));
  ASSERT_TRUE(SendSwitchRate(device_, 1));
  ASSERT_TRUE(SendSwitching(device_, true));

  // rateValue is the encoded value, so 400 stands for 1 Hz.
  const auto state = Bank().State(path_);
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->stepPattern, (StepPattern{1, 0, 1, N, N, N, N, N}));
  EXPECT_EQ(state->rateValue, 400);
  EXPECT_TRUE(state->switching);

  ASSERT_TRUE(SendSwitching(device_, false));
  EXPECT_FALSE(Bank().State(path_)->switching);
}

// A null device must fail before reaching the bank, so the log stays empty and percent keeps its
// sentinel.
TEST_F(SwitchReportsTest, NoDeviceSendsNothing) {
  int percent = -1;
  EXPECT_FALSE(SendStepPattern(nullptr, BuildStepPattern(8, kDefaultChecks)));
  EXPECT_FALSE(SendSwitchRate(nullptr, 10));
  EXPECT_FALSE(SendSwitching(nullptr, true));
  EXPECT_FALSE(ReadDutyCycle(nullptr, percent));
  EXPECT_EQ(percent, -1);
  EXPECT_TRUE(Bank().Log().empty());
}

// ---- Duty cycle -------------------------------------------------------------

TEST_F(SwitchReportsTest, DutyCycleRequestNamesReportFiveAndTakesByteOne) {
  // Byte 1 of the emulated reply; the logged request's byte 0 carries the report ID the read asked
  // for.
  Bank().SetDutyCycleReply(path_, 37);
  int percent = -1;

  EXPECT_TRUE(ReadDutyCycle(device_, percent));
  EXPECT_EQ(percent, 37);
  ASSERT_EQ(Bank().Log().size(), 1u);
  EXPECT_EQ(Bank().Log()[0].direction, ReportRecord::Direction::Input);
  EXPECT_EQ(Bank().Log()[0].bytes[0], REPORT_DUTY_CYCLE);
}

// Byte 1 is read as an unsigned byte with no cap at 100, and length 2 (ID plus one byte) is enough
// to read it.
TEST_F(SwitchReportsTest, DutyCycleIsTakenUnclampedAtEveryInputLength) {
  const struct {
    uint8_t byte1;
    int percent;
  } replies[] = {{0xC8, 200}, {37, 37}, {0, 0}, {0xFF, 255}};
  for (const uint16_t length : std::initializer_list<uint16_t>{2, 3, 64}) {
    Bank().SetReportLengths(path_, EmulatedSwitchBank::kDefaultOutputLength, length);
    for (const auto& reply : replies) {
      Bank().SetDutyCycleReply(path_, reply.byte1);
      int percent = -1;
      EXPECT_TRUE(ReadDutyCycle(device_, percent)) << "length " << length;
      EXPECT_EQ(percent, reply.percent) << "length " << length;
    }
  }
}

// The emulated firmware reports the share of zero steps, truncated: three steps with one zero
// gives 33, the default eight with four zeros gives 50.
TEST_F(SwitchReportsTest, DutyCycleReadsTheFirmwareFigure) {
  int percent = -1;
  ASSERT_TRUE(ReadDutyCycle(device_, percent));
  EXPECT_EQ(percent, 100);  // stopped: J2 on

  ASSERT_TRUE(SendStepPattern(device_, BuildStepPattern(3, kFirstAndThird)));
  ASSERT_TRUE(SendSwitching(device_, true));
  ASSERT_TRUE(ReadDutyCycle(device_, percent));
  EXPECT_EQ(percent, 33);  // one J2 step of three

  // A new pattern changes the figure while switching stays on, without switching being sent again.
  ASSERT_TRUE(SendStepPattern(device_, BuildStepPattern(8, kDefaultChecks)));
  ASSERT_TRUE(ReadDutyCycle(device_, percent));
  EXPECT_EQ(percent, 50);
}

TEST_F(SwitchReportsTest, FailedDutyCycleReadLeavesPercentAlone) {
  // Makes only the next control input read fail; the detach below covers a switch that has gone.
  Bank().FailNext(HidOperation::GetInputReport_Control);
  int percent = -1;
  EXPECT_FALSE(ReadDutyCycle(device_, percent));
  EXPECT_EQ(percent, -1);

  Bank().Detach(path_);
  EXPECT_FALSE(ReadDutyCycle(device_, percent));
  EXPECT_EQ(percent, -1);
}

// ---- Report lengths too short for the fields ------------------------------

TEST_F(SwitchReportsTest, ShortOutputReportSendsNothing) {
  // Every length here is below the nine bytes the longest layout needs, and 0 and 1 cannot hold
  // even the ID and first field.
  for (const uint16_t length : std::initializer_list<uint16_t>{8, 1, 0}) {
    Bank().SetReportLengths(path_, length, EmulatedSwitchBank::kDefaultInputLength);
    for (const OutputCase& c : kOutputCases) {
      EXPECT_FALSE(c.send(device_)) << c.name << ", length " << length;
    }
  }
  EXPECT_TRUE(Bank().Log().empty());
  // Zero calls shows the length is checked before any transfer starts, not after one fails.
  EXPECT_EQ(Bank().CallCount(HidOperation::SetOutputReport_Interrupt), 0);
}

TEST_F(SwitchReportsTest, ShortInputReportReadsNothing) {
  // Neither length can hold byte 1, where the duty cycle is read from.
  for (const uint16_t length : std::initializer_list<uint16_t>{1, 0}) {
    Bank().SetReportLengths(path_, EmulatedSwitchBank::kDefaultOutputLength, length);
    int percent = -1;
    EXPECT_FALSE(ReadDutyCycle(device_, percent)) << "length " << length;
    EXPECT_EQ(percent, -1);
  }
  EXPECT_TRUE(Bank().Log().empty());
  EXPECT_EQ(Bank().CallCount(HidOperation::GetInputReport_Control), 0);
}

}  // namespace
