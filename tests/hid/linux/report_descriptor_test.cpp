// Report lengths from real-world descriptors, and rejection of malformed ones.

#include "hid/linux/report_descriptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Boot keyboard: 8-byte input report, 1-byte LED output report, no report IDs.
const Bytes kBootKeyboard = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01,                          // Generic Desktop, Keyboard
    0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,  // modifier keys
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02,                          //   8 x 1 bit input
    0x95, 0x01, 0x75, 0x08, 0x81, 0x01,                          //   reserved byte
    0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05,  // LEDs
    0x91, 0x02,                                                  //   5 x 1 bit output
    0x95, 0x01, 0x75, 0x03, 0x91, 0x01,                          //   3 bit padding
    0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x25, 0x65,              // key codes
    0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00,              //   6 x 8 bit input
    0xC0};

// Boot mouse: 3 buttons, padding, X and Y; 3-byte input report.
const Bytes kBootMouse = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1,
                          0x00, 0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15, 0x00,
                          0x25, 0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02,  // 3 buttons
                          0x95, 0x01, 0x75, 0x05, 0x81, 0x01,              // 5 bit padding
                          0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15, 0x81, 0x25,
                          0x7F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x06,  // X, Y
                          0xC0, 0xC0};

// Vendor-defined device shaped like the switch: output reports 1, 2, 3 of
// 8 data bytes each, input report 5 of 2 data bytes.
const Bytes kSwitchLike = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF,
    0x00, 0x85, 0x01, 0x95, 0x08, 0x75, 0x08, 0x09, 0x01, 0x91, 0x02,  // report 1 out
    0x85, 0x02, 0x95, 0x08, 0x75, 0x08, 0x09, 0x01, 0x91, 0x02,        // report 2 out
    0x85, 0x03, 0x95, 0x08, 0x75, 0x08, 0x09, 0x01, 0x91, 0x02,        // report 3 out
    0x85, 0x05, 0x95, 0x02, 0x75, 0x08, 0x09, 0x01, 0x81, 0x02,        // report 5 in
    0xC0};

// Mouse, consumer control and a vendor feature report behind report IDs of
// different sizes: input 4 and 6 bytes, feature 63 bytes (2-byte count).
const Bytes kSeveralIds = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09,
    0x19, 0x01, 0x29, 0x05, 0x15, 0x00, 0x25, 0x01, 0x95, 0x05, 0x75, 0x01, 0x81, 0x02,
    0x95, 0x01, 0x75, 0x03, 0x81, 0x01, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x09, 0x38,
    0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x03, 0x81, 0x06, 0xC0, 0xC0,  // report 1: 4 bytes in
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x02, 0x15, 0x00, 0x26, 0xFF, 0x03, 0x19,
    0x00, 0x2A, 0xFF, 0x03, 0x75, 0x10, 0x95, 0x03, 0x81, 0x00, 0xC0,  // report 2: 6 bytes in
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x03, 0x75, 0x08, 0x96, 0x3F, 0x00,
    0x15, 0x00, 0x26, 0xFF, 0x00, 0x09, 0x01, 0xB1, 0x02, 0xC0};  // report 3: 63 bytes feature

// Generic vendor device without report IDs: 32-byte input (4-byte count
// item) and 64-byte output.
const Bytes kNoIdsVendor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26,
                            0xFF, 0x00, 0x75, 0x08, 0x97, 0x20, 0x00, 0x00, 0x00, 0x09,
                            0x01, 0x81, 0x02, 0x95, 0x40, 0x09, 0x01, 0x91, 0x02, 0xC0};

// Push saves report ID 1 with 4 x 8 bits; report 2 is declared in between and
// Pop brings report 1's state back.
const Bytes kPushPop = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,
                        0x85, 0x01, 0x75, 0x08, 0x95, 0x04,
                        0xA4,                                // push
                        0x85, 0x02, 0x95, 0x10, 0x81, 0x02,  // report 2: 16 bytes in
                        0xB4,                                // pop
                        0x81, 0x02, 0x91, 0x02,              // report 1: 4 bytes in, 4 bytes out
                        0xC0};

// The switch-like descriptor with a long item (3 data bytes) after its first item.
Bytes SwitchLikeWithLongItem() {
  Bytes bytes = kSwitchLike;
  const Bytes longItem = {0xFE, 0x03, 0x10, 0xAA, 0xBB, 0xCC};
  bytes.insert(bytes.begin() + 3, longItem.begin(), longItem.end());
  return bytes;
}

// descriptor padded with 1-byte Usage Page items to the given size.
Bytes PaddedTo(const Bytes& descriptor, size_t size) {
  Bytes bytes = descriptor;
  bytes.resize(size, 0x04);
  return bytes;
}

struct ValidCase {
  std::string name;
  Bytes bytes;
  uint16_t input;
  uint16_t output;
  uint16_t feature;
};

class ValidDescriptor : public testing::TestWithParam<ValidCase> {};

TEST_P(ValidDescriptor, GivesLargestReportPlusIdByte) {
  const ValidCase& c = GetParam();
  ReportLengths lengths;
  DescriptorFault fault = DescriptorFault::TooLarge;
  ASSERT_TRUE(ParseReportDescriptor(c.bytes.data(), c.bytes.size(), &lengths, &fault));
  EXPECT_EQ(fault, DescriptorFault::None);
  EXPECT_EQ(lengths.input, c.input);
  EXPECT_EQ(lengths.output, c.output);
  EXPECT_EQ(lengths.feature, c.feature);
}

INSTANTIATE_TEST_SUITE_P(
    RealWorld, ValidDescriptor,
    testing::Values(
        ValidCase{"BootKeyboard", kBootKeyboard, 9, 2, 0},
        ValidCase{"BootMouse", kBootMouse, 4, 0, 0}, ValidCase{"SwitchLike", kSwitchLike, 3, 9, 0},
        ValidCase{"SeveralIds", kSeveralIds, 7, 0, 64},
        ValidCase{"NoIdsVendor", kNoIdsVendor, 33, 65, 0},
        ValidCase{"PushPopRestoresState", kPushPop, 17, 5, 0},
        ValidCase{"LongItemSkipped", SwitchLikeWithLongItem(), 3, 9, 0},
        ValidCase{"LargestAllowedSize", PaddedTo(kBootKeyboard, 4096), 9, 2, 0},
        // 2 x 32767 bytes: the longest report whose length fits 16 bits.
        ValidCase{
            "LongestReport", {0x75, 0x08, 0x96, 0xFF, 0x7F, 0x81, 0x02, 0x81, 0x02}, 65535, 0, 0}),
    [](const testing::TestParamInfo<ValidCase>& param) { return param.param.name; });

struct MalformedCase {
  std::string name;
  Bytes bytes;
  DescriptorFault fault;
};

class MalformedDescriptor : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedDescriptor, FailsWithZeroLengths) {
  const MalformedCase& c = GetParam();
  ReportLengths lengths{7, 7, 7};
  DescriptorFault fault = DescriptorFault::None;
  // An exact-size heap copy, so a read past the end is caught by the sanitizer.
  const std::unique_ptr<uint8_t[]> copy(new uint8_t[c.bytes.size() + (c.bytes.empty() ? 1 : 0)]);
  std::copy(c.bytes.begin(), c.bytes.end(), copy.get());
  EXPECT_FALSE(ParseReportDescriptor(copy.get(), c.bytes.size(), &lengths, &fault));
  EXPECT_EQ(fault, c.fault);
  EXPECT_EQ(lengths.input, 0);
  EXPECT_EQ(lengths.output, 0);
  EXPECT_EQ(lengths.feature, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rejected, MalformedDescriptor,
    testing::Values(
        MalformedCase{"Empty", {}, DescriptorFault::Empty},
        MalformedCase{"TruncatedOneByteItem", {0x05, 0x01, 0x09}, DescriptorFault::TruncatedItem},
        MalformedCase{"TruncatedTwoByteItem", {0x06, 0x00}, DescriptorFault::TruncatedItem},
        MalformedCase{"TruncatedFourByteItem", {0x27, 0xFF, 0xFF}, DescriptorFault::TruncatedItem},
        MalformedCase{
            "LongItemPastEnd", {0xFE, 0x10, 0x00, 0x01, 0x02}, DescriptorFault::TruncatedItem},
        MalformedCase{
            "LongItemHeaderCut", {0x05, 0x01, 0xFE, 0x01}, DescriptorFault::TruncatedItem},
        MalformedCase{"Oversized", PaddedTo(kBootKeyboard, 4097), DescriptorFault::TooLarge},
        MalformedCase{"SizeTimesCountOverflow",
                      {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02},
                      DescriptorFault::ReportTooLong},
        MalformedCase{"ReportOneByteTooLong",
                      {0x75, 0x08, 0x96, 0xFF, 0x7F, 0x81, 0x02, 0x96, 0x00, 0x80, 0x81, 0x02},
                      DescriptorFault::ReportTooLong},
        MalformedCase{"PopWithoutPush", {0x75, 0x08, 0xB4}, DescriptorFault::PopWithoutPush},
        MalformedCase{"PushTooDeep", Bytes(17, 0xA4), DescriptorFault::PushOverflow},
        MalformedCase{"ReportIdZero",
                      {0x85, 0x00, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02},
                      DescriptorFault::InvalidReportId},
        MalformedCase{"ReportIdOver255", {0x86, 0x00, 0x01}, DescriptorFault::InvalidReportId},
        MalformedCase{
            "EndCollectionWithoutCollection", {0xC0}, DescriptorFault::UnbalancedCollection},
        MalformedCase{"CollectionLeftOpen",
                      {0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02},
                      DescriptorFault::UnbalancedCollection}),
    [](const testing::TestParamInfo<MalformedCase>& param) { return param.param.name; });

TEST(ReportDescriptor, NullDataOrOutputIsHandled) {
  ReportLengths lengths{7, 7, 7};
  EXPECT_FALSE(ParseReportDescriptor(nullptr, 10, &lengths));
  EXPECT_EQ(lengths.input, 0);
  // A caller that only wants to know whether a descriptor is sound.
  EXPECT_TRUE(ParseReportDescriptor(kSwitchLike.data(), kSwitchLike.size(), nullptr));
  EXPECT_FALSE(ParseReportDescriptor(kSwitchLike.data(), kSwitchLike.size() - 1, nullptr));
}

// Every cut and every single-byte change of real descriptors: the parser
// either succeeds or fails with zero lengths, and never reads past the end
// (each input lives in an exact-size heap block).
TEST(ReportDescriptor, CutsAndByteChangesNeverReadPastTheEnd) {
  for (const Bytes* descriptor : {&kBootKeyboard, &kSwitchLike, &kSeveralIds}) {
    auto check = [](const Bytes& bytes) {
      const std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
      std::copy(bytes.begin(), bytes.end(), copy.get());
      ReportLengths lengths{7, 7, 7};
      if (!ParseReportDescriptor(copy.get(), bytes.size(), &lengths)) {
        ASSERT_EQ(lengths.input, 0);
        ASSERT_EQ(lengths.output, 0);
        ASSERT_EQ(lengths.feature, 0);
      }
    };
    for (size_t cut = 1; cut < descriptor->size(); ++cut) {
      check(Bytes(descriptor->begin(), descriptor->begin() + static_cast<std::ptrdiff_t>(cut)));
    }
    for (size_t pos = 0; pos < descriptor->size(); ++pos) {
      for (int value = 0; value < 256; ++value) {
        Bytes changed = *descriptor;
        changed[pos] = static_cast<uint8_t>(value);
        check(changed);
      }
    }
  }
}

}  // namespace
