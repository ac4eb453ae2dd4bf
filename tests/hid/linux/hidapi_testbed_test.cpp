// The hidapi library on emulated kernel devices: hidapi and libudev, as they
// are, find the testbed's switches in sysfs and reach them through their
// /dev/hidrawN nodes, where the switch firmware answers.
#include <hidapi.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "hid/hid_device.h"
#include "hid/hid_failure.h"
#include "tests/support/hidraw_testbed.h"
#include "hid/switch_identity.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Descriptor = HidrawTestbed::Descriptor;

// Reads a string of the index-th listed switch without opening it; any error gives "<failed>", so
// tests compare with one fixed text, and success gives the text up to its NUL.
std::string HidString(uint32_t index, uint8_t type) {
  std::array<char, MAX_PATH_STRING> text;
  text.fill('#');
  if (HidDevice_GetHidString(index, SWITCH_VID, SWITCH_PID, type, text.data(), MAX_PATH_STRING) !=
      HID_DEVICE_SUCCESS) {
    return "<failed>";
  }
  return text.data();
}

// Same as HidString but through a handle; null, foreign and closed handles all give "<failed>".
std::string OpenString(HID_DEVICE device, uint8_t type) {
  std::array<char, MAX_PATH_STRING> text;
  text.fill('#');
  if (HidDevice_GetString(device, type, text.data(), MAX_PATH_STRING) != HID_DEVICE_SUCCESS) {
    return "<failed>";
  }
  return text.data();
}

// The switch's output report: `fields`, then zeros up to its 9 bytes.
Bytes OutputReport(Bytes fields) {
  // resize pads with zeros, so {0x02, 0x01} becomes 02 01 followed by seven zeros; a longer vector
  // would be cut to 9 bytes.
  fields.resize(9, 0);
  return fields;
}

class HidapiOnTestbed : public testing::Test {
 protected:
  // Closes what Open recorded and Close did not remove, so a test stopped by an ASSERT still
  // releases its handles; TearDown runs before bed is destroyed, so the nodes still exist then.
  void TearDown() override {
    for (HID_DEVICE device : opened_) HidDevice_Close(device);
  }

  // Opens the switch at index; null (and a failure recorded) if it will not open.
  HID_DEVICE Open(uint32_t index) {
    // EXPECT rather than ASSERT, so the helper can return a value; callers assert on the null
    // themselves.
    HID_DEVICE device = nullptr;
    EXPECT_EQ(HidDevice_Open(&device, index, SWITCH_VID, SWITCH_PID, 512), HID_DEVICE_SUCCESS)
        << "open index " << index;
    // Only non-null handles are recorded, so TearDown never closes null.
    if (device != nullptr) opened_.push_back(device);
    return device;
  }
  void Close(HID_DEVICE device) {
    // Removed from opened_ first, so TearDown cannot close the same handle again, even when this
    // close fails.
    std::erase(opened_, device);
    EXPECT_EQ(HidDevice_Close(device), HID_DEVICE_SUCCESS);
  }

  static uint8_t Send(HID_DEVICE device, const Bytes& report) {
    return HidDevice_SetOutputReport_Interrupt(device, report.data(),
                                               static_cast<uint32_t>(report.size()));
  }

  // A fresh testbed for each test; every switch plugged into it is gone when the test ends.
  HidrawTestbed bed;

 private:
  std::vector<HID_DEVICE> opened_;
};

// ---- Listing -------------------------------------------------------------------------

struct Plugged {
  // The node the switch got and the serial it was plugged with.
  std::string node;
  std::string serial;
};

struct ListingCase {
  const char* name;
  // Plugs devices into the testbed; returns the switches, in the order listed.
  std::function<std::vector<Plugged>(HidrawTestbed&)> plug;
};

// Lets gtest print a case by its name rather than its bytes.
void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.name; }

class Listing : public HidapiOnTestbed, public testing::WithParamInterface<ListingCase> {};

// Indexes follow plug order; each switch must give the same strings from the listing and from its
// open handle, and the index one past the last must fail.
TEST_P(Listing, CountPathsAndStringsOfEachSwitch) {
  const std::vector<Plugged> switches = GetParam().plug(bed);
  // Only devices with the switch's vendor and product count; keyboards in the cases add nothing.
  ASSERT_EQ(HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID), switches.size());
  for (uint32_t i = 0; i < switches.size(); ++i) {
    SCOPED_TRACE("index " + std::to_string(i));
    EXPECT_EQ(HidString(i, HID_STRING_PATH), switches[i].node);
    EXPECT_EQ(HidString(i, HID_STRING_SERIAL), switches[i].serial);
    EXPECT_EQ(HidString(i, HID_STRING_MANUFACTURER), "Tavolix Test Bench");
    EXPECT_EQ(HidString(i, HID_STRING_PRODUCT), "USB Signal Switch");
    EXPECT_EQ(HidString(i, HID_STRING_VENDOR_ID), "10C4");
    EXPECT_EQ(HidString(i, HID_STRING_PRODUCT_ID), "82CD");

    // The same strings from the open device.
    HID_DEVICE device = Open(i);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(OpenString(device, HID_STRING_PATH), switches[i].node);
    EXPECT_EQ(OpenString(device, HID_STRING_SERIAL), switches[i].serial);
    EXPECT_EQ(OpenString(device, HID_STRING_MANUFACTURER), "Tavolix Test Bench");
    EXPECT_EQ(OpenString(device, HID_STRING_PRODUCT), "USB Signal Switch");
    // Closed at once, so the next index opens with no other handle outstanding.
    Close(device);
  }
  EXPECT_EQ(HidString(static_cast<uint32_t>(switches.size()), HID_STRING_PATH), "<failed>");
}

INSTANTIATE_TEST_SUITE_P(
    Switches, Listing,
    testing::Values(ListingCase{"None", [](HidrawTestbed&) { return std::vector<Plugged>{}; }},
                    ListingCase{"NoneBesideAKeyboard",
                                [](HidrawTestbed& bed) {
                                  // The keyboard is on the testbed but not listed, so no switches
                                  // are returned.
                                  bed.PlugKeyboard();
                                  return std::vector<Plugged>{};
                                }},
                    ListingCase{"One",
                                [](HidrawTestbed& bed) {
                                  return std::vector<Plugged>{{bed.PlugSwitch("SW-ONE"), "SW-ONE"}};
                                }},
                    ListingCase{"TwoBesideAKeyboard",
                                [](HidrawTestbed& bed) {
                                  const std::string a = bed.PlugSwitch("SW-A");
                                  bed.PlugKeyboard();
                                  const std::string b = bed.PlugSwitch("SW-B");
                                  return std::vector<Plugged>{{a, "SW-A"}, {b, "SW-B"}};
                                }},
                    ListingCase{"OneLeftOfTwo",
                                [](HidrawTestbed& bed) {
                                  const std::string a = bed.PlugSwitch("SW-A");
                                  bed.PlugKeyboard();
                                  const std::string b = bed.PlugSwitch("SW-B");
                                  // With a unplugged, b is the only switch and moves to index 0.
                                  bed.Unplug(a);
                                  return std::vector<Plugged>{{b, "SW-B"}};
                                }}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(HidapiOnTestbed, ForeignDeviceWithTheSwitchVendorIsNotListed) {
  HidrawTestbed::Device other;
  // Listed only when that product ID is asked for, as the last check shows.
  other.pid = 0xEA60;  // same vendor, another product
  bed.Plug(other);
  const std::string sw = bed.PlugSwitch();
  ASSERT_EQ(HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID), 1u);
  EXPECT_EQ(HidString(0, HID_STRING_PATH), sw);
  EXPECT_EQ(HidDevice_GetNumHidDevices(SWITCH_VID, 0xEA60), 1u);
}

// hidapi lists a switch whose descriptor nests a collection with its own
// usage once per collection; the library lists its path once, in place.
TEST_F(HidapiOnTestbed, NestedCollectionSwitchIsListedOnce) {
  const std::string first = bed.PlugSwitch("SW-FIRST");
  HidrawTestbed::Device nested;
  nested.serial = "SW-NESTED";
  nested.descriptor = Descriptor::NestedCollection;
  const std::string middle = bed.Plug(nested);
  const std::string last = bed.PlugSwitch("SW-LAST");

  // Counts hidapi's own records for the nested switch's path, to show the library has something to
  // fold together.
  int records = 0;
  hid_device_info* list = hid_enumerate(SWITCH_VID, SWITCH_PID);
  for (const hid_device_info* info = list; info != nullptr; info = info->next) {
    if (info->path == middle) ++records;
  }
  hid_free_enumeration(list);
  // Two records for one path are the precondition; with one the checks below would pass without
  // showing the folding.
  ASSERT_EQ(records, 2) << "hidapi no longer repeats nested collections; this test shows nothing";

  // Three switches although hidapi gives four records; the nested one keeps its place at index 1
  // between first and last.
  ASSERT_EQ(HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID), 3u);
  EXPECT_EQ(HidString(0, HID_STRING_PATH), first);
  EXPECT_EQ(HidString(1, HID_STRING_PATH), middle);
  EXPECT_EQ(HidString(1, HID_STRING_SERIAL), "SW-NESTED");
  EXPECT_EQ(HidString(2, HID_STRING_PATH), last);

  HID_DEVICE device = Open(1);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(OpenString(device, HID_STRING_PATH), middle);
  // The nested switch opens with the same lengths as a plain switch, 9 and 3.
  EXPECT_EQ(HidDevice_GetOutputReportBufferLength(device), 9);
  EXPECT_EQ(HidDevice_GetInputReportBufferLength(device), 3);
}

// The list follows the kernel at once, without waiting for a device event:
// the enumeration reused between calls is never older than the devices.
TEST_F(HidapiOnTestbed, ListFollowsEveryPlugAndUnplugAtOnce) {
  const std::string a = bed.PlugSwitch();
  // Each count is asked right after the plug or unplug, with no event loop run between.
  ASSERT_EQ(HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID), 1u);
  EXPECT_EQ(HidString(0, HID_STRING_PATH), a);

  const std::string b = bed.PlugSwitch();
  ASSERT_EQ(HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID), 2u);
  EXPECT_EQ(HidString(1, HID_STRING_PATH), b);

  bed.Unplug(a);
  // Even before the count is asked again, a string query sees the unplug: b has moved to index 0
  // and index 1 fails.
  EXPECT_EQ(HidString(0, HID_STRING_PATH), b);
  EXPECT_EQ(HidString(1, HID_STRING_PATH), "<failed>");
  ASSERT_EQ(HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID), 1u);

  bed.PlugKeyboard();
  bed.Unplug(b);
  EXPECT_EQ(HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID), 0u);
  HID_DEVICE none = nullptr;
  // With no switch listed, Open at index 0 fails although a keyboard is present.
  EXPECT_NE(HidDevice_Open(&none, 0, SWITCH_VID, SWITCH_PID, 512), HID_DEVICE_SUCCESS);

  // Replugged at the same node, a is found and opens again.
  bed.Replug(a);
  ASSERT_EQ(HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID), 1u);
  HID_DEVICE device = Open(0);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(OpenString(device, HID_STRING_PATH), a);
}

// A switch whose report lengths cannot be known is listed but does not
// open: connected, it would send nothing.
struct DescriptorCase {
  const char* name;
  Descriptor descriptor;
  const char* printed;  // in the line TAVOLIX_DEBUG=1 prints
  const char* reason;   // the reason kept for the caller
};
void PrintTo(const DescriptorCase& c, std::ostream* os) { *os << c.name; }

class UnusableDescriptor : public HidapiOnTestbed,
                           public testing::WithParamInterface<DescriptorCase> {};

TEST_P(UnusableDescriptor, SwitchIsListedButRefusedAtOpen) {
  HidrawTestbed::Device setup;
  setup.descriptor = GetParam().descriptor;
  // A switch with default fields except its descriptor.
  const std::string node = bed.Plug(setup);
  ASSERT_EQ(HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID), 1u);
  EXPECT_EQ(HidString(0, HID_STRING_PATH), node);

  int garbage = 0;
  // A non-null sentinel, so the later check shows a refused Open writes null.
  HID_DEVICE device = &garbage;
  // Set before the capture and unset right after the call, so only this Open's line is captured
  // and later failures in the test print nothing.
  setenv("TAVOLIX_DEBUG", "1", 1);
  testing::internal::CaptureStderr();
  EXPECT_NE(HidDevice_Open(&device, 0, SWITCH_VID, SWITCH_PID, 512), HID_DEVICE_SUCCESS);
  const std::string printed = testing::internal::GetCapturedStderr();
  unsetenv("TAVOLIX_DEBUG");
  EXPECT_EQ(device, nullptr);
  // The printed line names the node and the cause; the kept reason is the system text for errno 2,
  // or the parser's message for a malformed descriptor.
  EXPECT_NE(printed.find(node), std::string::npos) << printed;
  EXPECT_NE(printed.find(GetParam().printed), std::string::npos) << printed;
  EXPECT_EQ(hid::LastFailureReason(), GetParam().reason);
  // Refused before any transfer, and the node is not left open.
  EXPECT_TRUE(bed.Transfers(node).empty());
  EXPECT_EQ(bed.OpenHandles(node), 0u);  // not left open by the refusal

  // A good switch beside it still opens.
  bed.PlugSwitch();
  EXPECT_NE(Open(1), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, UnusableDescriptor,
                         testing::Values(DescriptorCase{"Unreadable", Descriptor::Unreadable,
                                                        "errno 2", "No such file or directory"},
                                         DescriptorCase{"Malformed", Descriptor::Malformed,
                                                        "malformed", "collections do not balance"}),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- Transfers -----------------------------------------------------------------------

struct LengthCase {
  // Buffer length for output reports, ID byte included.
  uint16_t output;
  // Buffer length for input reports, ID byte included; 2 leaves room for the ID and one data byte
  // only.
  uint16_t input;
};
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.output << "/" << c.input; }

class ReportLengths : public HidapiOnTestbed, public testing::WithParamInterface<LengthCase> {};

// Buffer lengths are the longest report of each kind plus its ID byte.
TEST_P(ReportLengths, ComeFromTheDescriptor) {
  const std::string node = bed.PlugSwitch();
  // Set after plugging but before Open, since the lengths are taken when the switch is opened.
  bed.SetReportLengths(node, GetParam().output, GetParam().input);
  HID_DEVICE device = Open(0);
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(HidDevice_IsOpened(device));
  EXPECT_EQ(HidDevice_GetOutputReportBufferLength(device), GetParam().output);
  EXPECT_EQ(HidDevice_GetInputReportBufferLength(device), GetParam().input);

  // A full-length duty-cycle request gets the whole report back.
  std::vector<uint8_t> reply(GetParam().input, 0xEE);
  // Every byte but the report ID starts as 0xEE, so a byte the transfer left unwritten would show.
  reply[0] = 0x05;
  ASSERT_EQ(
      HidDevice_GetInputReport_Control(device, reply.data(), static_cast<uint32_t>(reply.size())),
      HID_DEVICE_SUCCESS);
  // The reply is the ID, 100 and 8, then zeros up to the input length; for 20/9 that is 05 64 08
  // followed by six zeros.
  std::vector<uint8_t> expected(GetParam().input, 0);
  expected[0] = 0x05;
  expected[1] = 100;                         // stopped: J2 all the time
  // Guarded because a 2-byte input report, as in 300/2, holds only the ID and the duty byte.
  if (expected.size() > 2) expected[2] = 8;  // steps in use
  EXPECT_EQ(reply, expected);
}

INSTANTIATE_TEST_SUITE_P(Switches, ReportLengths,
                         testing::Values(LengthCase{9, 3}, LengthCase{64, 3}, LengthCase{20, 9},
                                         LengthCase{300, 2}),
                         [](const auto& param) {
                           // Test names such as "9_3" and "300_2".
                           return std::to_string(param.param.output) + "_" +
                                  std::to_string(param.param.input);
                         });

TEST_F(HidapiOnTestbed, OutputReportsArriveByteForByte) {
  // The keyboard comes first, yet Open(0) reaches the switch, since indexes count switches only.
  bed.PlugKeyboard();
  const std::string node = bed.PlugSwitch();
  HID_DEVICE device = Open(0);
  ASSERT_NE(device, nullptr);

  const std::vector<Bytes> reports = {
      OutputReport({0x01, 0x00, 0x01, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}),
      OutputReport({0x03, 0x00, 0x13}),
      OutputReport({0x02, 0x01}),
  };
  for (const Bytes& report : reports) EXPECT_EQ(Send(device, report), HID_DEVICE_SUCCESS);

  // The testbed keeps every report as sent, in order and all nine bytes long.
  EXPECT_EQ(bed.OutputReports(node), reports);
  // Traced from the reports: bytes 1 to 8 of report 0x01 are the step pattern, byte 2 of report
  // 0x03 gives rate 0x13, and report 0x02 with 0x01 turns switching on.
  const EmulatedSwitchState state = *bed.State(node);
  EXPECT_EQ(state.stepPattern,
            (std::array<uint8_t, 8>{0x00, 0x01, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(state.rateValue, 0x13);
  EXPECT_TRUE(state.switching);
}

TEST_F(HidapiOnTestbed, InputReportIsAnsweredByTheFirmware) {
  const std::string node = bed.PlugSwitch();
  HID_DEVICE device = Open(0);
  ASSERT_NE(device, nullptr);
  // Step bytes 00 01 01, then 0xFF in the rest.
  ASSERT_EQ(Send(device, OutputReport({0x01, 0x00, 0x01, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})),
            HID_DEVICE_SUCCESS);
  ASSERT_EQ(Send(device, OutputReport({0x02, 0x01})), HID_DEVICE_SUCCESS);

  // Data bytes start as 0xEE so the check shows the firmware wrote both; 33 is a third of the 100
  // a stopped switch reports.
  std::array<uint8_t, 3> reply = {0x05, 0xEE, 0xEE};
  ASSERT_EQ(HidDevice_GetInputReport_Control(device, reply.data(), reply.size()),
            HID_DEVICE_SUCCESS);
  EXPECT_EQ(reply, (std::array<uint8_t, 3>{0x05, 33, 3}));  // one J2 step of three

  // Sets the duty value the firmware answers with, in place of the one it works out; the next
  // request returns it in byte 1.
  bed.SetDutyCycleReply(node, 77);
  reply = {0x05, 0xEE, 0xEE};
  ASSERT_EQ(HidDevice_GetInputReport_Control(device, reply.data(), reply.size()),
            HID_DEVICE_SUCCESS);
  EXPECT_EQ(reply[1], 77);
}

// A refused transfer fails and leaves the caller's buffer as it was.
struct RefusalCase {
  const char* name;
  // Runs after the switch is opened, so Open itself succeeds in every case.
  std::function<void(HidrawTestbed&, const std::string& node)> refuse;
  // The ID the input request asks for; kept in the buffer after the refusal.
  uint8_t inputReportId;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusal : public HidapiOnTestbed, public testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, TransfersFailAndBufferIsUntouched) {
  const std::string node = bed.PlugSwitch();
  HID_DEVICE device = Open(0);
  ASSERT_NE(device, nullptr);
  GetParam().refuse(bed, node);

  std::array<uint8_t, 3> reply = {GetParam().inputReportId, 0xAA, 0xBB};
  EXPECT_NE(HidDevice_GetInputReport_Control(device, reply.data(), reply.size()),
            HID_DEVICE_SUCCESS);
  // The whole buffer is compared: ID and both data bytes unchanged.
  EXPECT_EQ(reply, (std::array<uint8_t, 3>{GetParam().inputReportId, 0xAA, 0xBB}));

  EXPECT_NE(Send(device, OutputReport({0x02, 0x01})), HID_DEVICE_SUCCESS);
  // The refused output report reached nothing: no report recorded and switching still off.
  EXPECT_TRUE(bed.OutputReports(node).empty());
  EXPECT_FALSE(bed.State(node)->switching);
  // Failed transfers do not close the handle.
  EXPECT_TRUE(HidDevice_IsOpened(device));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    testing::Values(
        RefusalCase{"ByTheDevice",
                    [](HidrawTestbed& bed, const std::string& node) { bed.RefuseTransfers(node); },
                    0x05},
        RefusalCase{"Unplugged",
                    [](HidrawTestbed& bed, const std::string& node) { bed.Unplug(node); }, 0x05},
        RefusalCase{"UnpluggedAndBackAgain",
                    [](HidrawTestbed& bed, const std::string& node) {
                      bed.Unplug(node);
                      // Back at the same node, transfers through the handle opened before the
                      // unplug are still refused.
                      bed.Replug(node);
                    },
                    0x05}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(HidapiOnTestbed, UnknownInputReportIsRefusedByTheFirmware) {
  bed.PlugSwitch();
  HID_DEVICE device = Open(0);
  ASSERT_NE(device, nullptr);
  // 0x04 is not an input report the firmware answers; the request fails and the buffer keeps its
  // bytes.
  std::array<uint8_t, 3> reply = {0x04, 0xAA, 0xBB};
  EXPECT_NE(HidDevice_GetInputReport_Control(device, reply.data(), reply.size()),
            HID_DEVICE_SUCCESS);
  EXPECT_EQ(reply, (std::array<uint8_t, 3>{0x04, 0xAA, 0xBB}));
}

// ---- Diagnostics -------------------------------------------------------------------

// Each failure keeps the system's reason; TAVOLIX_DEBUG=1 prints it with
// hidapi's text and the errno.
struct FailureCase {
  const char* name;
  // Makes the next transfer fail; runs after the switch is opened.
  std::function<void(HidrawTestbed&, const std::string& node)> arrange;
  bool output;           // an output report, else an input report
  const char* expected;  // in the printed line
  const char* reason;    // the reason kept for the caller
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailureText : public HidapiOnTestbed, public testing::WithParamInterface<FailureCase> {
 protected:
  void TearDown() override {
    // Unset before the base closes the handles, so closing prints nothing and no later test sees
    // the variable.
    unsetenv("TAVOLIX_DEBUG");
    HidapiOnTestbed::TearDown();
  }
  // Runs the failing transfer; returns what it printed to stderr.
  std::string FailOnce(HID_DEVICE device) {
    // Captures only the transfer, so the printed text holds just its line.
    testing::internal::CaptureStderr();
    if (GetParam().output) {
      EXPECT_NE(Send(device, OutputReport({0x02, 0x01})), HID_DEVICE_SUCCESS);
    } else {
      std::array<uint8_t, 3> reply = {0x05, 0, 0};
      EXPECT_NE(HidDevice_GetInputReport_Control(device, reply.data(), reply.size()),
                HID_DEVICE_SUCCESS);
    }
    return testing::internal::GetCapturedStderr();
  }
};

// Each case fails twice: silently without the debug variable, then with one printed line; the kept
// reason is the same both times.
TEST_P(FailureText, KeptAndPrintedOnlyWhenAsked) {
  const std::string node = bed.PlugSwitch();
  HID_DEVICE device = Open(0);
  ASSERT_NE(device, nullptr);
  GetParam().arrange(bed, node);

  // Unset explicitly in case the variable came from the environment the tests run in.
  unsetenv("TAVOLIX_DEBUG");
  EXPECT_EQ(FailOnce(device), "");
  EXPECT_EQ(hid::LastFailureReason(), GetParam().reason);

  setenv("TAVOLIX_DEBUG", "1", 1);
  const std::string printed = FailOnce(device);
  // rfind from position 0 is a prefix test: the line must start with the library's prefix.
  EXPECT_EQ(printed.rfind("tavolix: ", 0), 0u) << printed;
  // The first newline is the last character, so exactly one line is printed.
  EXPECT_EQ(printed.find('\n'), printed.size() - 1) << "one line: " << printed;
  EXPECT_NE(printed.find(node), std::string::npos) << printed;
  EXPECT_NE(printed.find(GetParam().expected), std::string::npos) << printed;
  EXPECT_EQ(hid::LastFailureReason(), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, FailureText,
    testing::Values(
        FailureCase{"OutputRefused",
                    [](HidrawTestbed& bed, const std::string& node) { bed.RefuseTransfers(node); },
                    true, "errno 5, Input/output error", "Input/output error"},
        FailureCase{"InputRefused",
                    [](HidrawTestbed& bed, const std::string& node) { bed.RefuseTransfers(node); },
                    false, "errno 5, Input/output error", "Input/output error"},
        // What the kernel answers when a switch does not answer in time: the
        // emulated library's hung switch fails with the same reason.
        FailureCase{"OutputTimedOut",
                    [](HidrawTestbed& bed, const std::string& node) {
                      // Refused with ETIMEDOUT, which the line prints as errno 110.
                      bed.RefuseTransfers(node, true, ETIMEDOUT);
                    },
                    true, "errno 110, Connection timed out", "Connection timed out"},
        FailureCase{"InputTimedOut",
                    [](HidrawTestbed& bed, const std::string& node) {
                      bed.RefuseTransfers(node, true, ETIMEDOUT);
                    },
                    false, "errno 110, Connection timed out", "Connection timed out"},
        FailureCase{"OutputUnplugged",
                    [](HidrawTestbed& bed, const std::string& node) { bed.Unplug(node); }, true,
                    "errno 19, No such device", "No such device"},
        FailureCase{"InputUnplugged",
                    [](HidrawTestbed& bed, const std::string& node) { bed.Unplug(node); }, false,
                    "errno 19, No such device", "No such device"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(HidapiOnTestbed, FailedOpenIsPrintedWithTheDebugSwitch) {
  HidrawTestbed::Device setup;
  setup.descriptor = Descriptor::Malformed;
  const std::string node = bed.Plug(setup);
  setenv("TAVOLIX_DEBUG", "1", 1);
  testing::internal::CaptureStderr();
  HID_DEVICE device = nullptr;
  EXPECT_NE(HidDevice_Open(&device, 0, SWITCH_VID, SWITCH_PID, 512), HID_DEVICE_SUCCESS);
  const std::string printed = testing::internal::GetCapturedStderr();
  unsetenv("TAVOLIX_DEBUG");
  // The whole line is fixed: prefix, node and the parser's reason, ending in one newline.
  EXPECT_EQ(printed, "tavolix: the report descriptor of " + node +
                         " is malformed: collections do not balance\n");
}

// ---- Handles -------------------------------------------------------------------------

// A null handle reaches no switch, with switches plugged and one open.
TEST_F(HidapiOnTestbed, NullHandleReachesNoSwitch) {
  // A real handle stays open while null is tried, so null must not fall through to it.
  const std::string node = bed.PlugSwitch();
  ASSERT_NE(Open(0), nullptr);
  EXPECT_FALSE(HidDevice_IsOpened(nullptr));
  EXPECT_EQ(HidDevice_GetOutputReportBufferLength(nullptr), 0);
  EXPECT_EQ(HidDevice_GetInputReportBufferLength(nullptr), 0);
  EXPECT_EQ(OpenString(nullptr, HID_STRING_PATH), "<failed>");
  EXPECT_NE(Send(nullptr, OutputReport({0x02, 0x01})), HID_DEVICE_SUCCESS);
  std::array<uint8_t, 3> reply = {0x05, 0xAA, 0xBB};
  EXPECT_NE(HidDevice_GetInputReport_Control(nullptr, reply.data(), reply.size()),
            HID_DEVICE_SUCCESS);
  EXPECT_EQ(reply, (std::array<uint8_t, 3>{0x05, 0xAA, 0xBB}));
  EXPECT_NE(HidDevice_Close(nullptr), HID_DEVICE_SUCCESS);
  EXPECT_TRUE(bed.Transfers(node).empty());
  // Still one handle open: Close(nullptr) did not close the real one.
  EXPECT_EQ(bed.OpenHandles(node), 1u);
}

TEST_F(HidapiOnTestbed, ClosedHandleIsRefusedEverywhere) {
  const std::string node = bed.PlugSwitch();
  HID_DEVICE device = Open(0);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(bed.OpenHandles(node), 1u);
  Close(device);
  // Closing releases the node at once.
  EXPECT_EQ(bed.OpenHandles(node), 0u);

  // The handle's value was once valid; once closed it is refused like a foreign pointer.
  EXPECT_FALSE(HidDevice_IsOpened(device));
  EXPECT_EQ(HidDevice_GetOutputReportBufferLength(device), 0);
  EXPECT_EQ(HidDevice_GetInputReportBufferLength(device), 0);
  EXPECT_EQ(OpenString(device, HID_STRING_PATH), "<failed>");
  EXPECT_NE(Send(device, OutputReport({0x02, 0x01})), HID_DEVICE_SUCCESS);
  std::array<uint8_t, 3> reply = {0x05, 0xAA, 0xBB};
  EXPECT_NE(HidDevice_GetInputReport_Control(device, reply.data(), reply.size()),
            HID_DEVICE_SUCCESS);
  EXPECT_EQ(reply, (std::array<uint8_t, 3>{0x05, 0xAA, 0xBB}));
  // A second close fails.
  EXPECT_NE(HidDevice_Close(device), HID_DEVICE_SUCCESS);
  EXPECT_TRUE(bed.Transfers(node).empty());
}

// The library keeps an unplugged switch's handle open until it is closed;
// the switch, plugged in again, opens afresh.
TEST_F(HidapiOnTestbed, ReplugOpensAfreshWhileTheOldHandleStaysDead) {
  const std::string node = bed.PlugSwitch();
  HID_DEVICE old = Open(0);
  ASSERT_NE(old, nullptr);
  ASSERT_TRUE(bed.Unplug(node));
  // The old handle is still open, yet the listing has nothing.
  EXPECT_EQ(HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID), 0u);
  HID_DEVICE none = nullptr;
  EXPECT_NE(HidDevice_Open(&none, 0, SWITCH_VID, SWITCH_PID, 512), HID_DEVICE_SUCCESS);
  // The failed Open leaves null in its out-pointer.
  EXPECT_EQ(none, nullptr);

  ASSERT_TRUE(bed.Replug(node));
  ASSERT_EQ(HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID), 1u);
  HID_DEVICE fresh = Open(0);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(Send(fresh, OutputReport({0x02, 0x01})), HID_DEVICE_SUCCESS);
  // The node is back, but the old handle still reaches nothing.
  EXPECT_NE(Send(old, OutputReport({0x02, 0x00})), HID_DEVICE_SUCCESS);
  EXPECT_TRUE(bed.State(node)->switching);
  // Only the fresh handle's report arrived; the old one's was never recorded.
  EXPECT_EQ(bed.OutputReports(node), (std::vector<Bytes>{OutputReport({0x02, 0x01})}));
  // Two handles on the node: the old one is kept open until it is closed.
  EXPECT_EQ(bed.OpenHandles(node), 2u);
  Close(old);
  // After the old handle is closed, one handle remains open on the testbed.
  EXPECT_EQ(bed.OpenHandles(), 1u);
  EXPECT_TRUE(HidDevice_IsOpened(fresh));
}

// ---- The testbed itself ----------------------------------------------------------

std::string g_failedTestbedRoot;

// Returns void because a fatal assertion returns from its function; bed is destroyed on that
// return, after its root is stored for the caller.
void FailWithATestbed() {
  HidrawTestbed bed;
  bed.PlugSwitch();
  // Stored in a global because EXPECT_FATAL_FAILURE's statement may not use local variables of the
  // test.
  g_failedTestbedRoot = bed.RootDir();
  ASSERT_TRUE(false) << "a failing test";
}

TEST(HidrawTestbed, RemovesItsDirectoryAlsoWhenTheTestFails) {
  std::string root;
  {
    HidrawTestbed bed;
    // The node is gone but the testbed's directory remains until bed is destroyed.
    bed.Unplug(bed.PlugSwitch());
    root = bed.RootDir();
    ASSERT_TRUE(std::filesystem::exists(root + "/sys"));
  }
  // Leaving the scope removes the whole directory.
  EXPECT_FALSE(std::filesystem::exists(root));

  // The fatal failure is caught here, so this test passes while the helper's testbed still had to
  // clean up on its failing path.
  EXPECT_FATAL_FAILURE(FailWithATestbed(), "a failing test");
  ASSERT_FALSE(g_failedTestbedRoot.empty());
  EXPECT_FALSE(std::filesystem::exists(g_failedTestbedRoot));
}

}  // namespace
