// Which step of the pattern the emulator shows at a given time.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "hid/emulated/emulated_switch_bank.h"
#include "app/demo/emulator_window.h"

namespace {

constexpr uint8_t J2 = 0x00;
constexpr uint8_t J3 = 0x01;
constexpr uint8_t NO = 0xFF;
using Pattern = std::array<uint8_t, 8>;

const Pattern kFourSteps = {J3, J2, J2, J2, NO, NO, NO, NO};
const Pattern kGaps = {NO, J3, NO, J2, NO, NO, NO, NO};
const Pattern kEight = {J3, J3, J3, J3, J2, J2, J2, J2};

struct StepCase {
  const char* name;
  Pattern pattern;
  double rateHz;
  double seconds;
  int expected;
};
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class ActiveStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(ActiveStepTest, PicksTheStepInForce) {
  const StepCase& c = GetParam();
  EXPECT_EQ(ActiveStep(c.pattern, c.rateHz, c.seconds), c.expected);
}

// Rates of 1, 4 and 500 Hz give step boundaries that are exact in binary, so
// the cases can sit right on them.
const StepCase kStepCases[] = {
    {"StartsOnFirstStep", kFourSteps, 4.0, 0.0, 0},
    {"HoldsUntilThePeriodEnds", kFourSteps, 4.0, 0.2499, 0},
    {"NextStepOnTheBoundary", kFourSteps, 4.0, 0.25, 1},
    {"ThirdStep", kFourSteps, 4.0, 0.5, 2},
    {"LastStepInUse", kFourSteps, 4.0, 0.99, 3},
    {"WrapsAfterTheLastStepInUse", kFourSteps, 4.0, 1.0, 0},
    {"SecondRound", kFourSteps, 4.0, 1.3, 1},
    {"UnusedStepsAreSkipped", kGaps, 1.0, 0.5, 1},
    {"JumpsOverAGap", kGaps, 1.0, 1.5, 3},
    {"GapsWrapToFirstInUse", kGaps, 1.0, 2.5, 1},
    {"SingleStepStays", {J2, NO, NO, NO, NO, NO, NO, NO}, 100.0, 12.345, 0},
    {"NoStepInUse", {NO, NO, NO, NO, NO, NO, NO, NO}, 10.0, 3.0, -1},
    {"FastRate", kEight, 500.0, 0.011, 5},
    {"ZeroRateHoldsFirstInUse", kGaps, 0.0, 5.0, 1},
    {"NegativeRateHoldsFirstInUse", kGaps, -3.0, 5.0, 1},
    {"NaNRateHoldsFirstInUse", kGaps, std::numeric_limits<double>::quiet_NaN(), 5.0, 1},
    {"TimeBeforeStartIsTheStart", kFourSteps, 4.0, -0.6, 0},
    {"LongRunStaysInRange", kEight, 1.0, 1e12 + 3.5, 3},
    // The rate the switch derives from value 48 (the 10 Hz default).
    {"DefaultRateValue", kEight, (2000.0 / 48 - 1) / 4, 7.5 / ((2000.0 / 48 - 1) / 4), 7},
};

INSTANTIATE_TEST_SUITE_P(Table, ActiveStepTest, ::testing::ValuesIn(kStepCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(StepRoutesToJ3Test, OnlyUsedStepsOtherThanJ2RouteToJ3) {
  EXPECT_FALSE(StepRoutesToJ3(J2));
  EXPECT_TRUE(StepRoutesToJ3(J3));
  EXPECT_FALSE(StepRoutesToJ3(NO));
  EXPECT_TRUE(StepRoutesToJ3(0x02));  // in use and not J2, as the switch counts it
}

// Over one full round, the share of time the view shows J2 on is the duty
// cycle the switch reports, so the lamps and the figure never disagree.
struct PatternCase {
  const char* name;
  Pattern pattern;
};
void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }

class LampShareTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(LampShareTest, MatchesReportedDutyCycle) {
  const Pattern& pattern = GetParam().pattern;
  constexpr double kRate = 2.0;
  EmulatedSwitchState state;
  state.stepPattern = pattern;
  state.switching = true;
  int inUse = 0;
  for (uint8_t b : pattern) inUse += b != NO ? 1 : 0;
  int j2 = 0;
  for (int k = 0; k < inUse; ++k) {
    const int step = ActiveStep(pattern, kRate, (k + 0.5) / kRate);
    ASSERT_GE(step, 0) << "period " << k;
    j2 += StepRoutesToJ3(pattern[static_cast<size_t>(step)]) ? 0 : 1;
  }
  EXPECT_EQ(j2 * 100 / inUse, state.DutyCycle());
}

const PatternCase kPatternCases[] = {
    {"FourSteps", kFourSteps},
    {"Gaps", kGaps},
    {"EightSteps", kEight},
    {"ThreeSteps", {J3, J2, J2, NO, NO, NO, NO, NO}},
    {"AllJ2", {J2, J2, J2, J2, J2, J2, J2, J2}},
    {"AllJ3", {J3, J3, J3, J3, J3, J3, J3, J3}},
    {"OtherValueAndGaps", {J2, 0x07, NO, J3, J2, NO, J2, NO}},
};

INSTANTIATE_TEST_SUITE_P(Patterns, LampShareTest, ::testing::ValuesIn(kPatternCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
