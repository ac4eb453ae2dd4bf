// How every build of the HID library hands a string to its caller: whole
// with its NUL inside the buffer, or not at all.

#include "hid/hid_common.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CopyCase {
  const char* name;
  std::string text;
  uint32_t bufferSize;
  bool fits;
};

class CopyString : public testing::TestWithParam<CopyCase> {};

// The buffer is one byte longer than bufferSize; that byte must never change.
TEST_P(CopyString, NulTerminatedInsideBufferOrFailsUntouched) {
  const CopyCase& c = GetParam();
  std::string buffer(c.bufferSize + 1, '#');
  const uint8_t status = hid::CopyString(c.text, buffer.data(), c.bufferSize);
  EXPECT_EQ(buffer.back(), '#');
  if (c.fits) {
    ASSERT_EQ(status, HID_DEVICE_SUCCESS);
    EXPECT_EQ(std::string(buffer.c_str()), c.text);
  } else {
    EXPECT_NE(status, HID_DEVICE_SUCCESS);
    EXPECT_EQ(buffer, std::string(c.bufferSize + 1, '#'));
  }
  EXPECT_NE(hid::CopyString(c.text, nullptr, c.bufferSize), HID_DEVICE_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CopyString,
    testing::Values(CopyCase{"Fits", "/dev/hidraw3", 260, true},
                    CopyCase{"ExactFit", "/dev/hidraw3", 13, true},
                    CopyCase{"NoRoomForNul", "/dev/hidraw3", 12, false},
                    CopyCase{"EmptyText", "", 1, true}, CopyCase{"ZeroSize", "", 0, false},
                    CopyCase{"LongestPath", std::string(259, 'p'), MAX_PATH_STRING, true},
                    CopyCase{"PathTooLong", std::string(260, 'p'), MAX_PATH_STRING, false}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
