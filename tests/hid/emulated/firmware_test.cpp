// The emulated switch's firmware, driven by raw reports through the library.
#include <string>
#include <vector>

#include "tests/hid/emulated/bank_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Drives the emulated switch's firmware through the HID library calls and checks the state the
// bank records after each raw report. Byte 0 picks the meaning of an output report: 0x01 carries
// eight step bytes, 0x02 turns switching on or off, and 0x03 carries a big-endian rate value.
// Input report 0x05 answers with the duty-cycle percent and the number of steps in use. Each
// FirmwareTest attaches and opens one switch in SetUp and closes it in TearDown, so every test
// starts on a fresh device whose transfers, refused ones included, land in bank.Log().
Bytes Report(Bytes fields, size_t length = EmulatedSwitchBank::kDefaultOutputLength) {
  fields.resize(length, 0);
  return fields;
}

class FirmwareTest : public BankTest {
 protected:
  void SetUp() override {
    BankTest::SetUp();
    device_ = AttachAndOpen(&path_);
    ASSERT_NE(device_, nullptr);
  }
  void TearDown() override {
    HidDevice_Close(device_);
    BankTest::TearDown();
  }

  uint8_t Send(const Bytes& report) {
    return HidDevice_SetOutputReport_Interrupt(device_, report.data(),
                                               static_cast<uint32_t>(report.size()));
  }
  EmulatedSwitchState State() const { return *EmulatedSwitchBank::Instance().State(path_); }

  HID_DEVICE device_ = nullptr;
  std::string path_;
};

// ---- Output reports ----------------------------------------------------------------

TEST_F(FirmwareTest, StartsStoppedWithEightJ2StepsAtTenHertz) {
  // A fresh switch is not switching, has all eight steps zero and has rate value 48, which RateHz
  // turns into (2000/48 - 1)/4, about 10.17.
  const EmulatedSwitchState state = State();
  EXPECT_FALSE(state.switching);
  EXPECT_EQ(state.stepPattern, (std::array<uint8_t, 8>{}));
  EXPECT_EQ(state.rateValue, 48);
}

TEST_F(FirmwareTest, StoresWhatEachReportCarries) {
  ASSERT_EQ(Send(Report({0x01, 0x01, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})),
            HID_DEVICE_SUCCESS);
  ASSERT_EQ(Send(Report({0x03, 0x01, 0x90})), HID_DEVICE_SUCCESS);
  ASSERT_EQ(Send(Report({0x02, 0x01})), HID_DEVICE_SUCCESS);

  EmulatedSwitchState state = State();
  EXPECT_EQ(state.stepPattern,
            (std::array<uint8_t, 8>{0x01, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  // Bytes 0x01, 0x90 read high byte first give 0x0190 = 400, and RateHz gives (2000/400 - 1)/4 =
  // 1.0.
  EXPECT_EQ(state.rateValue, 0x0190);  // big-endian
  EXPECT_DOUBLE_EQ(state.RateHz(), 1.0);
  EXPECT_TRUE(state.switching);

  // A switching byte other than 0 or 1 is accepted but leaves the flag as it was.
  ASSERT_EQ(Send(Report({0x02, 0x07})), HID_DEVICE_SUCCESS);  // neither on nor off
  EXPECT_TRUE(State().switching);
  ASSERT_EQ(Send(Report({0x02, 0x00})), HID_DEVICE_SUCCESS);
  EXPECT_FALSE(State().switching);
}

TEST_F(FirmwareTest, RefusesUnknownReportIds) {
  for (const uint8_t id : std::initializer_list<uint8_t>{0x00, 0x04, 0x05, 0x06, 0xFF}) {
    EXPECT_NE(Send(Report({id, 0x01, 0x01})), HID_DEVICE_SUCCESS) << int{id};
  }
  EXPECT_EQ(bank.Log().size(), 5u);
  EXPECT_FALSE(State().switching);
}

TEST_F(FirmwareTest, OutputMustBeExactlyTheReportLength) {
  // With the default nine-byte output report, both shorter and longer transfers fail, even though
  // their first two bytes would turn switching on.
  for (const size_t length : {1, 8, 10, 64}) {
    EXPECT_NE(Send(Report({0x02, 0x01}, length)), HID_DEVICE_SUCCESS) << length;
  }
  EXPECT_FALSE(State().switching);
  ASSERT_EQ(bank.Log().size(), 4u);
  // The log keeps every byte the caller passed, here ten, not a copy cut to the report length.
  EXPECT_EQ(bank.Log()[2].bytes, Report({0x02, 0x01}, 10));  // logged as passed

  bank.SetReportLengths(path_, 64, 3);
  EXPECT_NE(Send(Report({0x02, 0x01})), HID_DEVICE_SUCCESS);
  EXPECT_EQ(Send(Report({0x02, 0x01}, 64)), HID_DEVICE_SUCCESS);
  EXPECT_TRUE(State().switching);
}

TEST_F(FirmwareTest, ReportShorterThanItsFieldsIsRefused) {
  // A four-byte output report cannot hold report 0x01's id and eight steps, so the pattern stays
  // zero. Report 0x03 needs only the id and two rate bytes, and 0x00, 0x01 give rate value 1.
  bank.SetReportLengths(path_, 4, 3);
  EXPECT_NE(Send(Report({0x01, 0x01, 0x01, 0x01}, 4)), HID_DEVICE_SUCCESS);
  EXPECT_EQ(State().stepPattern, (std::array<uint8_t, 8>{}));
  EXPECT_EQ(Send(Report({0x03, 0x00, 0x01}, 4)), HID_DEVICE_SUCCESS);
  EXPECT_EQ(State().rateValue, 1);

  bank.SetReportLengths(path_, 2, 3);
  // At two bytes the rate report no longer fits, but report 0x02, which is an id plus one byte,
  // still does.
  EXPECT_NE(Send(Report({0x03, 0x00}, 2)), HID_DEVICE_SUCCESS);
  EXPECT_EQ(Send(Report({0x02, 0x01}, 2)), HID_DEVICE_SUCCESS);
}

TEST_F(FirmwareTest, NullOrEmptyBufferIsRefused) {
  // A null buffer fails but is still logged with an empty byte list, and so are the two refused
  // reads that follow.
  EXPECT_NE(HidDevice_SetOutputReport_Interrupt(device_, nullptr, 9), HID_DEVICE_SUCCESS);
  uint8_t in[3] = {0x05};
  EXPECT_NE(HidDevice_GetInputReport_Control(device_, nullptr, 3), HID_DEVICE_SUCCESS);
  EXPECT_NE(HidDevice_GetInputReport_Control(device_, in, 0), HID_DEVICE_SUCCESS);
  ASSERT_EQ(bank.Log().size(), 3u);
  EXPECT_TRUE(bank.Log()[0].bytes.empty());
}

// ---- Duty-cycle report -------------------------------------------------------------

struct DutyCase {
  const char* name;
  Bytes pattern;
  bool switching;
  uint8_t percent;
  uint8_t stepsInUse;
};

void PrintTo(const DutyCase& c, std::ostream* os) { *os << c.name; }

class DutyCycleTest : public FirmwareTest, public ::testing::WithParamInterface<DutyCase> {
 protected:
  // Puts report id 0x05 in byte 0, because the firmware refuses any other id, and expects the read
  // to succeed at the given length, which is three unless one is passed.
  Bytes Read(uint32_t length = EmulatedSwitchBank::kDefaultInputLength) {
    Bytes buffer(length, 0);
    buffer[0] = 0x05;
    EXPECT_EQ(HidDevice_GetInputReport_Control(device_, buffer.data(), length), HID_DEVICE_SUCCESS);
    return buffer;
  }
};

TEST_P(DutyCycleTest, ReportsTheShareOfJ2AndTheStepsInUse) {
  const DutyCase& c = GetParam();
  Bytes report{0x01};
  report.insert(report.end(), c.pattern.begin(), c.pattern.end());
  ASSERT_EQ(Send(Report(report)), HID_DEVICE_SUCCESS);
  ASSERT_EQ(Send(Report({0x02, uint8_t{c.switching}})), HID_DEVICE_SUCCESS);

  EXPECT_EQ(State().DutyCycle(), c.percent);
  EXPECT_EQ(Read(), (Bytes{0x05, c.percent, c.stepsInUse}));
  EXPECT_EQ(bank.Log().back().bytes, (Bytes{0x05, c.percent, c.stepsInUse}));
}

// In the patterns below this byte marks a step as not in use, 0 counts as J2 and 1 as J3.
constexpr uint8_t N = 0xFF;

// The percent is the J2 share of the steps in use, rounded down: one 0 among three steps gives
// 100*1/3 = 33, two give 66, and one among seven gives 14. While stopped, or with no step in use,
// the percent is 100 whatever the pattern.
INSTANTIATE_TEST_SUITE_P(
    Patterns, DutyCycleTest,
    ::testing::Values(DutyCase{"StoppedIsAllJ2", {1, 1, 1, 1, 1, 1, 1, 1}, false, 100, 8},
                      DutyCase{"StoppedOneStep", {1, N, N, N, N, N, N, N}, false, 100, 1},
                      DutyCase{"AllJ2", {0, 0, 0, 0, 0, 0, 0, 0}, true, 100, 8},
                      DutyCase{"AllJ3", {1, 1, 1, 1, 1, 1, 1, 1}, true, 0, 8},
                      DutyCase{"Half", {1, 1, 1, 1, 0, 0, 0, 0}, true, 50, 8},
                      DutyCase{"OneOfThree", {1, 0, 1, N, N, N, N, N}, true, 33, 3},
                      DutyCase{"TwoOfThreeRoundsDown", {0, 0, 1, N, N, N, N, N}, true, 66, 3},
                      DutyCase{"OneOfSeven", {0, 1, 1, 1, 1, 1, 1, N}, true, 14, 7},
                      DutyCase{"NoStepInUse", {N, N, N, N, N, N, N, N}, true, 100, 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(DutyCycleTest, ReplyFillsTheWholeInputReport) {
  // With a 64-byte input report, the id, percent and step count come first and the remaining bytes
  // read back as zero. With two bytes, the reply is cut after the percent.
  bank.SetReportLengths(path_, 9, 64);
  Bytes expected(64, 0);
  expected[0] = 0x05;
  expected[1] = 100;
  expected[2] = 8;
  EXPECT_EQ(Read(64), expected);

  bank.SetReportLengths(path_, 9, 2);
  EXPECT_EQ(Read(2), (Bytes{0x05, 100}));
}

TEST_F(DutyCycleTest, SetReplyOverridesTheFirmwareUntilRestored) {
  // The override is returned as given, even outside 0..100, until nullopt hands the reply back to
  // the firmware.
  bank.SetDutyCycleReply(path_, 0xC8);
  EXPECT_EQ(Read()[1], 0xC8);
  bank.SetDutyCycleReply(path_, std::nullopt);
  EXPECT_EQ(Read()[1], 100);
}

TEST_F(DutyCycleTest, RefusedRequestLeavesTheBufferAlone) {
  const struct {
    const char* name;
    Bytes request;
  } requests[] = {
      {"other report id", {0x01, 0xAA, 0xBB}},
      {"output report id", {0x03, 0xAA, 0xBB}},
      {"too long", {0x05, 0xAA, 0xBB, 0xCC}},
      {"too short", {0x05, 0xAA}},
  };
  // A read must carry id 0x05 and be exactly the three-byte input length. Any failure leaves the
  // caller's bytes untouched and is logged with the request as sent and a failing status.
  for (const auto& r : requests) {
    Bytes buffer = r.request;
    EXPECT_NE(HidDevice_GetInputReport_Control(device_, buffer.data(),
                                               static_cast<uint32_t>(buffer.size())),
              HID_DEVICE_SUCCESS)
        << r.name;
    EXPECT_EQ(buffer, r.request) << r.name;
    EXPECT_EQ(bank.Log().back().bytes, r.request) << r.name;
    EXPECT_NE(bank.Log().back().status, HID_DEVICE_SUCCESS) << r.name;
  }
}

TEST(EmulatedSwitchState, RateHzInvertsTheRateValue) {
  EmulatedSwitchState state;
  const struct {
    uint16_t value;
    double hz;
  } rows[] = {{400, 1.0}, {48, (2000.0 / 48 - 1) / 4}, {1, 499.75}, {0, 0.0}};
  for (const auto& row : rows) {
    state.rateValue = row.value;
    EXPECT_DOUBLE_EQ(state.RateHz(), row.hz) << row.value;
  }
}

}  // namespace
