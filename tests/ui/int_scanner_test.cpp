// Integer fields are read like "%d": white space, sign, digits, the rest ignored,
// at most 63 characters looked at, 32-bit results saturating.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

#include "ui/int_scanner.h"

namespace {

struct ScanCase {
  const char* label;
  std::string text;  // UTF-8
  std::optional<int32_t> expected;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.label; }

class ScanIntTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanIntTest, ReadsLikeDecimalScan) {
  const ScanCase& c = GetParam();
  EXPECT_EQ(ui::ScanInt(c.text), c.expected) << c.label;
}

const std::optional<int32_t> kNone = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Table, ScanIntTest,
    ::testing::Values(
        // No digit: fails.
        ScanCase{"empty", "", kNone}, ScanCase{"blanks only", " \t ", kNone},
        ScanCase{"letters", "abc", kNone}, ScanCase{"sign only", "+", kNone},
        ScanCase{"minus only", "-", kNone}, ScanCase{"space after sign", "- 5", kNone},
        ScanCase{"two signs", "+-5", kNone}, ScanCase{"letter first", "x12", kNone},
        // Plain numbers and signs.
        ScanCase{"zero", "0", 0}, ScanCase{"minus zero", "-0", 0}, ScanCase{"plus", "+7", 7},
        ScanCase{"minus", "-5", -5}, ScanCase{"leading zeros are decimal", "010", 10},
        // Every white-space kind is skipped before the number.
        ScanCase{"space", " 1", 1}, ScanCase{"tab", "\t2", 2}, ScanCase{"newline", "\n3", 3},
        ScanCase{"vertical tab", "\v4", 4}, ScanCase{"form feed", "\f5", 5},
        ScanCase{"carriage return", "\r6", 6}, ScanCase{"mixed white space", " \t\n\v\f\r42", 42},
        // What follows the digits is ignored.
        ScanCase{"trailing letters", "12abc", 12}, ScanCase{"blanks and letters", "  12abc", 12},
        ScanCase{"second number", "12 34", 12}, ScanCase{"decimal point", "1.5", 1},
        ScanCase{"hex prefix", "0x10", 0}, ScanCase{"trailing sign", "8-", 8},
        // Characters outside ASCII stop the scan like any other.
        ScanCase{"letter after digits", "7\xc3\xa4", 7},
        ScanCase{"letter before digits",
                 "\xc3\xa4"
                 "7",
                 kNone},
        ScanCase{"no-break space is no blank",
                 "\xc2\xa0"
                 "7",
                 kNone},
        // 32-bit limits, and saturation beyond them in both directions.
        ScanCase{"largest", "2147483647", INT32_MAX},
        ScanCase{"smallest", "-2147483648", INT32_MIN},
        ScanCase{"one past largest", "2147483648", INT32_MAX},
        ScanCase{"one past smallest", "-2147483649", INT32_MIN},
        ScanCase{"eleven digits", "99999999999", INT32_MAX},
        ScanCase{"many digits", "123456789012345678901234567890", INT32_MAX},
        ScanCase{"many digits negative", "-123456789012345678901234567890", INT32_MIN},
        ScanCase{"digits that would wrap to a small value", "4294967306", INT32_MAX},
        // Only the first 63 characters count.
        ScanCase{"number cut at 63", std::string(62, ' ') + "75", 7},
        ScanCase{"number past 63", std::string(63, ' ') + "5", kNone},
        ScanCase{"sign at 63", std::string(62, ' ') + "-5", kNone},
        ScanCase{"negative cut at 63", std::string(61, ' ') + "-12", -1},
        ScanCase{"digits cut at 63", std::string(70, '0') + "1", 0},
        ScanCase{"exactly 63 characters", std::string(61, ' ') + "42", 42}));

}  // namespace
