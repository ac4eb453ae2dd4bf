// The promises of the HID library, kept by the emulated implementation:
// enumeration, strings, handles, version, failure injection and reset.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/hid/emulated/bank_fixture.h"
#include "tests/support/hid_interface.h"

namespace {

// Checks the emulated HID library against what callers rely on: enumeration and generated paths,
// device strings, handle lifetime, GUID and version, injected failures, call counts, tracing and
// Reset. The BankTest fixture's bank both changes the emulated world (Attach, Detach,
// SetDeviceString, SetReportLengths) and observes it (OpenHandleCount, Log, CallCount, Trace). The
// HidDevice_ calls exercise it the way a program would. A recurring rule is that a failing call
// writes nothing, so buffers seeded with "untouched" or '#' must read back unchanged. The keyboard
// ids name a device that can be attached but is never enumerated or opened as a switch.
constexpr uint16_t kKeyboardVid = 0x046D;
constexpr uint16_t kKeyboardPid = 0xC31C;

// ---- Enumeration -------------------------------------------------------------

TEST_F(BankTest, EnumeratesOnlySwitchesInAttachOrder) {
  const std::string first = bank.Attach();
  bank.Attach("/dev/hidraw-keyboard", kKeyboardVid, kKeyboardPid);
  const std::string second = bank.Attach();

  // Counting filters by vendor and product id, so the keyboard is counted only under its own ids.
  EXPECT_EQ(HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID), 2u);
  EXPECT_EQ(HidDevice_GetNumHidDevices(kKeyboardVid, kKeyboardPid), 1u);
  char buffer[MAX_PATH_STRING];
  ASSERT_EQ(
      HidDevice_GetHidString(0, SWITCH_VID, SWITCH_PID, HID_STRING_PATH, buffer, MAX_PATH_STRING),
      HID_DEVICE_SUCCESS);
  // Indexes 0 and 1 follow attach order and skip the keyboard attached in between. Index 2 is past
  // the last switch and fails.
  EXPECT_EQ(std::string(buffer), first);
  ASSERT_EQ(
      HidDevice_GetHidString(1, SWITCH_VID, SWITCH_PID, HID_STRING_PATH, buffer, MAX_PATH_STRING),
      HID_DEVICE_SUCCESS);
  EXPECT_EQ(std::string(buffer), second);
  EXPECT_NE(
      HidDevice_GetHidString(2, SWITCH_VID, SWITCH_PID, HID_STRING_PATH, buffer, MAX_PATH_STRING),
      HID_DEVICE_SUCCESS);
  EXPECT_EQ(bank.AttachedPaths(), (std::vector<std::string>{first, second}));
}

TEST_F(BankTest, GeneratedPathsAlternateBothShapesAndAreDistinct) {
  const std::regex windowsPath(
      R"(\\\\\?\\HID#VID_10C4&PID_82CD#7&[0-9a-fA-F]{8}&0&[0-9a-f]{4}#\{4d1e55b2-f16f-11cf-88cb-001111000030\})");
  const std::regex hidrawPath(R"(/dev/hidraw[0-9]+)");
  std::set<std::string> seen;
  // Even attaches yield a Windows-style device path and odd ones a /dev/hidraw path, and no path
  // repeats an earlier one.
  for (int i = 0; i < 6; ++i) {
    const std::string path = bank.Attach();
    EXPECT_TRUE(std::regex_match(path, i % 2 == 0 ? windowsPath : hidrawPath)) << path;
    EXPECT_TRUE(seen.insert(path).second) << path;
    if (i % 2 == 0) {
      // Mixed case, so that case-insensitive comparison is exercised.
      EXPECT_NE(path.find_first_of("abcdef"), std::string::npos) << path;
      EXPECT_NE(path.find_first_of("ABCDEF"), std::string::npos) << path;
    }
  }
}

TEST_F(BankTest, GeneratedPathsAvoidOnesAlreadyAttached) {
  // The path attached by hand is taken, so the generated hidraw paths that follow must not reuse
  // it, leaving four switches attached.
  std::set<std::string> paths{bank.Attach("/dev/hidraw0")};
  for (int i = 0; i < 3; ++i) {
    const std::string path = bank.Attach();
    EXPECT_FALSE(path.empty());
    EXPECT_TRUE(paths.insert(path).second) << path;
  }
  EXPECT_EQ(HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID), 4u);
}

TEST_F(BankTest, AttachingAnAttachedPathIsRefused) {
  int events = 0;
  const int id = bank.AddListener([&](bool, const std::string&) { ++events; });
  // A second attach under the same path returns an empty string and raises no event, so the
  // listener counts one.
  EXPECT_EQ(bank.Attach("/dev/hidraw5"), "/dev/hidraw5");
  EXPECT_EQ(bank.Attach("/dev/hidraw5"), "");
  bank.RemoveListener(id);
  EXPECT_EQ(events, 1);
  EXPECT_EQ(HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID), 1u);
}

TEST_F(BankTest, UnreadablePathIsSkippedByGetHidStringButOpens) {
  const std::string hidden = bank.Attach();
  const std::string shown = bank.Attach();
  // The unreadable switch still counts and still opens by index. GetHidString at its index fails
  // instead of answering for the next switch, and ReadablePaths leaves it out.
  bank.SetPathReadable(hidden, false);

  char buffer[MAX_PATH_STRING] = "untouched";
  EXPECT_NE(
      HidDevice_GetHidString(0, SWITCH_VID, SWITCH_PID, HID_STRING_PATH, buffer, MAX_PATH_STRING),
      HID_DEVICE_SUCCESS);
  EXPECT_STREQ(buffer, "untouched");
  EXPECT_EQ(bank.ReadablePaths(), std::vector<std::string>{shown});
  EXPECT_EQ(HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID), 2u);

  HID_DEVICE device = nullptr;
  ASSERT_EQ(HidDevice_Open(&device, 0, SWITCH_VID, SWITCH_PID, 512), HID_DEVICE_SUCCESS);
  // Open by index 0 reaches the unreadable switch, not the readable one.
  EXPECT_EQ(bank.PathOfHandle(device), hidden);
  EXPECT_EQ(HidDevice_Close(device), HID_DEVICE_SUCCESS);
}

// Every string type, by index and by open handle, as a switch attaches; a
// string taken away or an unknown type fails and leaves the buffer alone.
TEST_F(BankTest, StringTypesByIndexAndByHandle) {
  std::string path;
  HID_DEVICE device = AttachAndOpen(&path);
  ASSERT_NE(device, nullptr);
  // Once the manufacturer string is taken away, that type fails just like an unknown type.
  bank.SetDeviceString(path, HID_STRING_MANUFACTURER, std::nullopt);

  struct Case {
    uint8_t type;
    std::optional<std::string> want;
  };
  // Vendor and product ids come back as four uppercase hex digits, the serial counts attaches from
  // TVX0001, and types 0, 7 and 255 name no string.
  const Case cases[] = {
      {HID_STRING_VENDOR_ID, "10C4"},
      {HID_STRING_PRODUCT_ID, "82CD"},
      {HID_STRING_PATH, path},
      {HID_STRING_SERIAL, "TVX0001"},
      {HID_STRING_MANUFACTURER, std::nullopt},
      {HID_STRING_PRODUCT, EmulatedSwitchBank::kProduct},
      {0, std::nullopt},
      {7, std::nullopt},
      {255, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    char byIndex[MAX_PATH_STRING] = "untouched";
    char byHandle[MAX_PATH_STRING] = "untouched";
    // Lookup by enumeration index and lookup by open handle must agree on both status and text.
    const uint8_t indexStatus =
        HidDevice_GetHidString(0, SWITCH_VID, SWITCH_PID, c.type, byIndex, MAX_PATH_STRING);
    const uint8_t handleStatus = HidDevice_GetString(device, c.type, byHandle, MAX_PATH_STRING);
    if (c.want) {
      EXPECT_EQ(indexStatus, HID_DEVICE_SUCCESS);
      EXPECT_EQ(handleStatus, HID_DEVICE_SUCCESS);
      EXPECT_EQ(std::string(byIndex), *c.want);
      EXPECT_EQ(std::string(byHandle), *c.want);
    } else {
      EXPECT_NE(indexStatus, HID_DEVICE_SUCCESS);
      EXPECT_NE(handleStatus, HID_DEVICE_SUCCESS);
      EXPECT_STREQ(byIndex, "untouched");
      EXPECT_STREQ(byHandle, "untouched");
    }
  }
  HidDevice_Close(device);
}

TEST_F(BankTest, SerialNumbersCountAttachesAndStringsCanBeSetOrTakenAway) {
  const std::string first = bank.Attach();
  const std::string second = bank.Attach();
  bank.SetDeviceString(second, HID_STRING_PRODUCT, "Bench switch \xC3\xBC");
  bank.SetDeviceString(first, HID_STRING_SERIAL, std::nullopt);
  // Setting a string on a path that is not attached is ignored and must not create a device.
  bank.SetDeviceString("/dev/not-attached", HID_STRING_SERIAL, "ignored");

  char text[MAX_PATH_STRING] = "untouched";
  EXPECT_NE(
      HidDevice_GetHidString(0, SWITCH_VID, SWITCH_PID, HID_STRING_SERIAL, text, MAX_PATH_STRING),
      HID_DEVICE_SUCCESS);
  EXPECT_STREQ(text, "untouched");
  ASSERT_EQ(
      HidDevice_GetHidString(1, SWITCH_VID, SWITCH_PID, HID_STRING_SERIAL, text, MAX_PATH_STRING),
      HID_DEVICE_SUCCESS);
  // Serials number switches by attach order, so the second attach gets TVX0002 even though the
  // first one's serial was taken away.
  EXPECT_STREQ(text, "TVX0002");
  ASSERT_EQ(
      HidDevice_GetHidString(1, SWITCH_VID, SWITCH_PID, HID_STRING_PRODUCT, text, MAX_PATH_STRING),
      HID_DEVICE_SUCCESS);
  EXPECT_STREQ(text, "Bench switch \xC3\xBC");
  // A string that does not fit fails whole.
  char small[8] = "untouch";
  // The product text with its NUL is longer than eight bytes, so not even a truncated prefix may
  // be written.
  EXPECT_NE(
      HidDevice_GetHidString(1, SWITCH_VID, SWITCH_PID, HID_STRING_PRODUCT, small, sizeof small),
      HID_DEVICE_SUCCESS);
  EXPECT_STREQ(small, "untouch");

  // Reset restarts the serial counter, so the first switch attached afterwards is TVX0001 again.
  bank.Reset();
  EXPECT_EQ(bank.Attach().empty(), false);
  ASSERT_EQ(
      HidDevice_GetHidString(0, SWITCH_VID, SWITCH_PID, HID_STRING_SERIAL, text, MAX_PATH_STRING),
      HID_DEVICE_SUCCESS);
  EXPECT_STREQ(text, "TVX0001");
}

// A device made to refuse opening fails Open and leaves the handle alone.
TEST_F(BankTest, RefusedOpenFailsUntilAllowedAgain) {
  const std::string path = bank.Attach();
  // The refusal holds until nullopt lifts it. While it holds, Open neither writes the out-pointer
  // nor adds an open handle.
  bank.SetOpenRefused(path, "Permission denied");
  HID_DEVICE device = nullptr;
  EXPECT_NE(HidDevice_Open(&device, 0, SWITCH_VID, SWITCH_PID, 512), HID_DEVICE_SUCCESS);
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(bank.OpenHandleCount(), 0u);
  bank.SetOpenRefused(path, std::nullopt);
  EXPECT_EQ(HidDevice_Open(&device, 0, SWITCH_VID, SWITCH_PID, 512), HID_DEVICE_SUCCESS);
  HidDevice_Close(device);
}

TEST_F(BankTest, OpenFailsForMissingIndexAndLeavesHandleAlone) {
  bank.Attach();
  HID_DEVICE device = nullptr;
  // Index 1 is past the only switch, the keyboard ids match no switch, and a null out-pointer has
  // nowhere to put a handle. None of the three may leave a handle open.
  EXPECT_NE(HidDevice_Open(&device, 1, SWITCH_VID, SWITCH_PID, 512), HID_DEVICE_SUCCESS);
  EXPECT_NE(HidDevice_Open(&device, 0, kKeyboardVid, kKeyboardPid, 512), HID_DEVICE_SUCCESS);
  EXPECT_EQ(device, nullptr);
  EXPECT_NE(HidDevice_Open(nullptr, 0, SWITCH_VID, SWITCH_PID, 512), HID_DEVICE_SUCCESS);
  EXPECT_EQ(bank.OpenHandleCount(), 0u);
}

// ---- Strings: fit, NUL and nothing past bufferSize ----------------------------

// Both string operations, reading the path of the first switch.
struct StringOp {
  const char* name;
  std::function<uint8_t(HID_DEVICE, char*, uint32_t)> call;
};

// Both entries read the path of switch 0, one through enumeration and one through an open handle,
// so the parameterized tests below apply the same size rules to each.
const StringOp kStringOps[] = {
    {"GetHidString",
     [](HID_DEVICE, char* buffer, uint32_t size) {
       return HidDevice_GetHidString(0, SWITCH_VID, SWITCH_PID, HID_STRING_PATH, buffer, size);
     }},
    {"GetString",
     [](HID_DEVICE device, char* buffer, uint32_t size) {
       return HidDevice_GetString(device, HID_STRING_PATH, buffer, size);
     }},
};

void PrintTo(const StringOp& op, std::ostream* os) { *os << op.name; }

class StringTest : public BankTest, public ::testing::WithParamInterface<StringOp> {};

TEST_P(StringTest, FitsOnlyWithRoomForTheNul) {
  std::string path;
  HID_DEVICE device = AttachAndOpen(&path);
  // This is the path's length without its terminator, so a buffer of exactly this size is one byte
  // short.
  const auto length = static_cast<uint32_t>(path.size());

  const struct {
    uint32_t bufferSize;
    bool fits;
  } sizes[] = {
      {0, false}, {1, false}, {length, false}, {length + 1, true}, {MAX_PATH_STRING, true}};
  for (const auto& s : sizes) {
    // Guard bytes after bufferSize must survive whatever the outcome.
    std::vector<char> buffer(MAX_PATH_STRING + 8, '#');
    const uint8_t status = GetParam().call(device, buffer.data(), s.bufferSize);
    if (s.fits) {
      EXPECT_EQ(status, HID_DEVICE_SUCCESS) << s.bufferSize;
      EXPECT_EQ(std::string(buffer.data()), path);
    } else {
      EXPECT_NE(status, HID_DEVICE_SUCCESS) << s.bufferSize;
      EXPECT_EQ(buffer[0], '#') << "failure wrote into the buffer, size " << s.bufferSize;
    }
    // On success only the path and its NUL, length + 1 bytes, may change. On failure no byte may
    // change, so the scan starts at 0.
    for (size_t i = s.fits ? length + 1 : 0; i < buffer.size(); ++i) {
      ASSERT_EQ(buffer[i], '#') << "byte " << i << " written, bufferSize " << s.bufferSize;
    }
  }
  // A null buffer fails even with a size that would fit.
  EXPECT_NE(GetParam().call(device, nullptr, MAX_PATH_STRING), HID_DEVICE_SUCCESS);
  HidDevice_Close(device);
}

TEST_P(StringTest, PathLongerThanThePathBufferFails) {
  // Five bytes of prefix plus MAX_PATH_STRING x's cannot fit in a MAX_PATH_STRING buffer with its
  // NUL, yet attaching and opening the device still succeed.
  const std::string longPath = "/dev/" + std::string(MAX_PATH_STRING, 'x');
  bank.Attach(longPath);
  HID_DEVICE device = nullptr;
  ASSERT_EQ(HidDevice_Open(&device, 0, SWITCH_VID, SWITCH_PID, 512), HID_DEVICE_SUCCESS);
  std::vector<char> buffer(MAX_PATH_STRING + 8, '#');
  EXPECT_NE(GetParam().call(device, buffer.data(), MAX_PATH_STRING), HID_DEVICE_SUCCESS);
  // Every byte, the eight guard bytes included, must still hold '#'.
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), '#'),
            static_cast<std::ptrdiff_t>(buffer.size()));
  HidDevice_Close(device);
}

INSTANTIATE_TEST_SUITE_P(Ops, StringTest, ::testing::ValuesIn(kStringOps),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- Handles ----------------------------------------------------------------

// Every handle operation on a handle that is not open fails cleanly.
void ExpectHandleRejected(HID_DEVICE device) {
  // A rejected handle reports lengths of 0 and leaves the string and input buffers as seeded.
  // SetTimeouts must just return, and Close must fail.
  EXPECT_FALSE(HidDevice_IsOpened(device));
  EXPECT_EQ(HidDevice_GetOutputReportBufferLength(device), 0);
  EXPECT_EQ(HidDevice_GetInputReportBufferLength(device), 0);
  char text[MAX_PATH_STRING] = "untouched";
  EXPECT_NE(HidDevice_GetString(device, HID_STRING_PATH, text, MAX_PATH_STRING),
            HID_DEVICE_SUCCESS);
  EXPECT_STREQ(text, "untouched");
  const uint8_t out[9] = {0x02, 0x01};
  EXPECT_NE(HidDevice_SetOutputReport_Interrupt(device, out, sizeof out), HID_DEVICE_SUCCESS);
  uint8_t in[3] = {0x05, 0xAA, 0xBB};
  EXPECT_NE(HidDevice_GetInputReport_Control(device, in, sizeof in), HID_DEVICE_SUCCESS);
  EXPECT_EQ(in[1], 0xAA);
  EXPECT_EQ(in[2], 0xBB);
  HidDevice_SetTimeouts(device, 1, 2);
  EXPECT_NE(HidDevice_Close(device), HID_DEVICE_SUCCESS);
}

TEST_F(BankTest, NullHandleFailsCleanly) { ExpectHandleRejected(nullptr); }

TEST_F(BankTest, ClosedHandleFailsCleanlyAndIsNeverHandedOutAgain) {
  HID_DEVICE closed = AttachAndOpen();
  ASSERT_EQ(HidDevice_Close(closed), HID_DEVICE_SUCCESS);
  HID_DEVICE reopened = nullptr;
  ASSERT_EQ(HidDevice_Open(&reopened, 0, SWITCH_VID, SWITCH_PID, 512), HID_DEVICE_SUCCESS);
  // A new Open after Close must get a different handle, so the stale pointer can never reach the
  // new session.
  EXPECT_NE(reopened, closed);

  ExpectHandleRejected(closed);
  EXPECT_TRUE(HidDevice_IsOpened(reopened));
  EXPECT_EQ(HidDevice_Close(reopened), HID_DEVICE_SUCCESS);
}

TEST_F(BankTest, ForeignPointerIsNotAHandle) {
  AttachAndOpen();
  int notAHandle = 0;
  // The address of a local int is not a handle the bank gave out. Every call rejects it, and the
  // one real open handle stays counted.
  ExpectHandleRejected(&notAHandle);
  EXPECT_EQ(bank.OpenHandleCount(), 1u);
}

TEST_F(BankTest, CloseFreesTheHandleEvenWhenItReportsFailure) {
  HID_DEVICE first = AttachAndOpen();
  HID_DEVICE second = nullptr;
  ASSERT_EQ(HidDevice_Open(&second, 0, SWITCH_VID, SWITCH_PID, 512), HID_DEVICE_SUCCESS);
  ASSERT_EQ(bank.OpenHandleCount(), 2u);

  // Close with an injected failure still releases the handle: it no longer reads as open, the
  // other handle closes normally, the open count drops to zero, and a second Close of it fails.
  bank.FailNext(HidOperation::Close);
  EXPECT_NE(HidDevice_Close(first), HID_DEVICE_SUCCESS);
  EXPECT_FALSE(HidDevice_IsOpened(first));
  EXPECT_EQ(HidDevice_Close(second), HID_DEVICE_SUCCESS);
  EXPECT_EQ(bank.OpenHandleCount(), 0u);
  EXPECT_NE(HidDevice_Close(first), HID_DEVICE_SUCCESS);
}

TEST_F(BankTest, OpenHandleAnswersItsDevice) {
  std::string path;
  HID_DEVICE device = AttachAndOpen(&path);
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(HidDevice_IsOpened(device));
  EXPECT_EQ(bank.PathOfHandle(device), path);
  // The defaults are a nine-byte output and a three-byte input report. The lengths are read from
  // the device on each call, so SetReportLengths on the path shows through an already open handle.
  EXPECT_EQ(HidDevice_GetOutputReportBufferLength(device), 9);
  EXPECT_EQ(HidDevice_GetInputReportBufferLength(device), 3);
  bank.SetReportLengths(path, 64, 65);
  EXPECT_EQ(HidDevice_GetOutputReportBufferLength(device), 64);
  EXPECT_EQ(HidDevice_GetInputReportBufferLength(device), 65);

  // The first timeout is stored as timeoutGetMs and the second as timeoutSetMs.
  HidDevice_SetTimeouts(device, 0, 1000);
  EXPECT_EQ(bank.State(path)->timeoutGetMs, 0u);
  EXPECT_EQ(bank.State(path)->timeoutSetMs, 1000u);
  HidDevice_Close(device);
  // Once closed, the handle maps to no path.
  EXPECT_EQ(bank.PathOfHandle(device), "");
}

TEST_F(BankTest, DetachedDeviceKeepsItsHandleButRefusesTransfers) {
  std::string path;
  HID_DEVICE device = AttachAndOpen(&path);
  // Detach reports whether the path was attached, so a second Detach returns false.
  ASSERT_TRUE(bank.Detach(path));
  EXPECT_FALSE(bank.Detach(path));
  EXPECT_FALSE(bank.IsAttached(path));

  // Detaching keeps the handle open and its string and state readable; only transfers fail.
  EXPECT_TRUE(HidDevice_IsOpened(device));
  char text[MAX_PATH_STRING];
  ASSERT_EQ(HidDevice_GetString(device, HID_STRING_PATH, text, MAX_PATH_STRING),
            HID_DEVICE_SUCCESS);
  EXPECT_EQ(std::string(text), path);
  EXPECT_TRUE(bank.State(path).has_value());

  const uint8_t out[9] = {0x02, 0x01};
  EXPECT_NE(HidDevice_SetOutputReport_Interrupt(device, out, sizeof out), HID_DEVICE_SUCCESS);
  uint8_t in[3] = {0x05};
  EXPECT_NE(HidDevice_GetInputReport_Control(device, in, sizeof in), HID_DEVICE_SUCCESS);
  EXPECT_FALSE(bank.State(path)->switching);
  // Both refused transfers are logged against the detached path with a failing status, and
  // switching stays off.
  ASSERT_EQ(bank.Log().size(), 2u);
  for (const ReportRecord& record : bank.Log()) {
    EXPECT_EQ(record.path, path);
    EXPECT_NE(record.status, HID_DEVICE_SUCCESS);
  }

  // Plugged in again under the same path it is a new device; the old handle stays dead.
  ASSERT_EQ(bank.Attach(path), path);
  EXPECT_NE(HidDevice_SetOutputReport_Interrupt(device, out, sizeof out), HID_DEVICE_SUCCESS);
  // Closing the stale handle succeeds and does not touch the newly attached device, whose
  // switching stays off.
  EXPECT_EQ(HidDevice_Close(device), HID_DEVICE_SUCCESS);
  EXPECT_FALSE(bank.State(path)->switching);
}

TEST_F(BankTest, UnknownPathHasNoState) {
  EXPECT_FALSE(bank.State("/dev/hidraw9").has_value());
  bank.SetReportLengths("/dev/hidraw9", 1, 1);  // ignored, nothing to set
  EXPECT_FALSE(bank.IsAttached("/dev/hidraw9"));
}

// ---- GUID and version ---------------------------------------------------------

TEST_F(BankTest, GuidIsTheHidInterfaceClass) {
  HidGuid guid{};
  HidDevice_GetHidGuid(&guid);
  ExpectHidInterfaceClass(guid);
  // A null destination must be tolerated without a crash.
  HidDevice_GetHidGuid(nullptr);
}

TEST_F(BankTest, VersionIsSettableAndFailureLeavesOutputsAlone) {
  uint8_t major = 0xAA;
  uint8_t minor = 0xAA;
  int32_t release = -7;
  ASSERT_EQ(HidDevice_GetHidLibraryVersion(&major, &minor, &release), HID_DEVICE_SUCCESS);
  // The default version is 1.0 with a nonzero release.
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 0);
  EXPECT_NE(release, 0);

  bank.SetLibraryVersion(6, 14, 0);
  ASSERT_EQ(HidDevice_GetHidLibraryVersion(&major, &minor, &release), HID_DEVICE_SUCCESS);
  EXPECT_EQ(major, 6);
  EXPECT_EQ(minor, 14);
  EXPECT_EQ(release, 0);

  // The injected failure, like the null major pointer below, leaves all three outputs as seeded.
  bank.FailNext(HidOperation::GetHidLibraryVersion);
  major = minor = 0xAA;
  release = -7;
  EXPECT_NE(HidDevice_GetHidLibraryVersion(&major, &minor, &release), HID_DEVICE_SUCCESS);
  EXPECT_EQ(major, 0xAA);
  EXPECT_EQ(minor, 0xAA);
  EXPECT_EQ(release, -7);

  EXPECT_NE(HidDevice_GetHidLibraryVersion(nullptr, &minor, &release), HID_DEVICE_SUCCESS);
  EXPECT_EQ(minor, 0xAA);
}

// ---- Failure injection and call counts -------------------------------------------

TEST_F(BankTest, FailNextSkipsThenFailsCountTimes) {
  bank.Attach();
  // The arguments after the operation mean fail two calls after letting one pass, and a failed
  // count returns 0. The five calls therefore give 1, 0, 0, 1, 1, and all five are counted,
  // failures included.
  bank.FailNext(HidOperation::GetNumHidDevices, 2, 1);
  std::vector<uint32_t> counts;
  for (int i = 0; i < 5; ++i) {
    counts.push_back(HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID));
  }
  EXPECT_EQ(counts, (std::vector<uint32_t>{1, 0, 0, 1, 1}));
  EXPECT_EQ(bank.CallCount(HidOperation::GetNumHidDevices), 5);
}

TEST_F(BankTest, FailAlwaysHoldsUntilCleared) {
  HID_DEVICE device = AttachAndOpen();
  bank.FailAlways(HidOperation::IsOpened);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(HidDevice_IsOpened(device));
  }
  // Passing false lifts the standing failure, while a failed IsOpened answers false.
  bank.FailAlways(HidOperation::IsOpened, false);
  EXPECT_TRUE(HidDevice_IsOpened(device));

  bank.FailAlways(HidOperation::GetOutputReportBufferLength);
  bank.FailNext(HidOperation::GetInputReportBufferLength, 3);
  // ClearFailures drops both the standing failure and the three pending ones, so both lengths read
  // their defaults, 9 and 3.
  bank.ClearFailures();
  EXPECT_EQ(HidDevice_GetOutputReportBufferLength(device), 9);
  EXPECT_EQ(HidDevice_GetInputReportBufferLength(device), 3);
  HidDevice_Close(device);
}

// The count that closes the list of operations names none: arming it, or
// anything past it, reaches no table and makes nothing fail.
TEST_F(BankTest, OperationCountIsNoOperation) {
  HID_DEVICE device = AttachAndOpen();
  for (const int beyond : {kHidOperationCount, kHidOperationCount + 5}) {
    SCOPED_TRACE(beyond);
    const auto op = static_cast<HidOperation>(beyond);
    bank.FailAlways(op);
    bank.FailNext(op, 3);
    EXPECT_EQ(bank.CallCount(op), 0);
  }
  // Real operations are unaffected by arming the out-of-range values above.
  EXPECT_TRUE(HidDevice_IsOpened(device));
  EXPECT_EQ(HidDevice_GetOutputReportBufferLength(device), 9);
  EXPECT_EQ(HidDevice_Close(device), HID_DEVICE_SUCCESS);
}

TEST_F(BankTest, InjectedFailureChangesNothing) {
  std::string path;
  HID_DEVICE device = AttachAndOpen(&path);

  // Each injected failure covers the next call only and leaves unchanged what that call would have
  // changed: no second handle, a zero GUID, no stored timeout, switching off, and input bytes as
  // seeded.
  bank.FailNext(HidOperation::Open);
  HID_DEVICE second = nullptr;
  EXPECT_NE(HidDevice_Open(&second, 0, SWITCH_VID, SWITCH_PID, 512), HID_DEVICE_SUCCESS);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(bank.OpenHandleCount(), 1u);

  bank.FailNext(HidOperation::GetHidGuid);
  HidGuid guid{};
  HidDevice_GetHidGuid(&guid);
  EXPECT_EQ(guid.data1, 0u);

  bank.FailNext(HidOperation::SetTimeouts);
  HidDevice_SetTimeouts(device, 7, 8);
  EXPECT_EQ(bank.State(path)->timeoutSetMs, 0u);

  bank.FailNext(HidOperation::SetOutputReport_Interrupt);
  const uint8_t on[9] = {0x02, 0x01};
  EXPECT_NE(HidDevice_SetOutputReport_Interrupt(device, on, sizeof on), HID_DEVICE_SUCCESS);
  EXPECT_FALSE(bank.State(path)->switching);

  bank.FailNext(HidOperation::GetInputReport_Control);
  uint8_t in[3] = {0x05, 0xAA, 0xBB};
  EXPECT_NE(HidDevice_GetInputReport_Control(device, in, sizeof in), HID_DEVICE_SUCCESS);
  EXPECT_EQ(in[1], 0xAA);

  // Failed transfers are in the log too.
  ASSERT_EQ(bank.Log().size(), 2u);
  // Only the two transfers reach the log, in call order, and the output entry holds its nine bytes
  // as sent.
  EXPECT_EQ(bank.Log()[0].bytes, std::vector<uint8_t>(on, on + 9));
  EXPECT_NE(bank.Log()[0].status, HID_DEVICE_SUCCESS);
  EXPECT_EQ(bank.Log()[1].direction, ReportRecord::Direction::Input);
  EXPECT_NE(bank.Log()[1].status, HID_DEVICE_SUCCESS);
  HidDevice_Close(device);
}

TEST_F(BankTest, EveryOperationIsCounted) {
  HID_DEVICE device = AttachAndOpen();  // one Open
  char text[MAX_PATH_STRING];
  HidGuid guid{};
  uint8_t major = 0;
  uint8_t minor = 0;
  int32_t release = 0;
  uint8_t report[9] = {0x05};
  HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID);
  HidDevice_GetHidString(0, SWITCH_VID, SWITCH_PID, HID_STRING_PATH, text, MAX_PATH_STRING);
  HidDevice_SetTimeouts(device, 0, 1000);
  HidDevice_IsOpened(device);
  HidDevice_GetString(device, HID_STRING_PATH, text, MAX_PATH_STRING);
  HidDevice_GetHidGuid(&guid);
  HidDevice_GetHidLibraryVersion(&major, &minor, &release);
  HidDevice_GetOutputReportBufferLength(device);
  HidDevice_GetInputReportBufferLength(device);
  HidDevice_SetOutputReport_Interrupt(device, report, 9);
  HidDevice_GetInputReport_Control(device, report, 3);
  HidDevice_Close(device);
  // Each operation below kHidOperationCount must have been called exactly once above, so a new
  // operation needs its own call here.
  for (int op = 0; op < kHidOperationCount; ++op) {
    EXPECT_EQ(bank.CallCount(static_cast<HidOperation>(op)), 1)
        << HidOperationName(static_cast<HidOperation>(op));
  }
}

// Each call in order, with the arguments that tell one call from another;
// a handle as the switch behind it, before and after it is closed.
TEST_F(BankTest, TraceNamesEachCallWithItsArguments) {
  const std::string path = bank.Attach("/dev/hidraw4");
  char text[MAX_PATH_STRING];
  HidGuid guid{};
  uint8_t major = 0;
  uint8_t minor = 0;
  int32_t release = 0;
  uint8_t report[9] = {0x02, 0x01};
  uint8_t reply[3] = {0x05};
  // Tracing is off until SetTracing(true), so this call does not appear in the trace.
  HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID);  // not traced yet
  bank.SetTracing(true);

  HidDevice_GetNumHidDevices(SWITCH_VID, 0x00AB);
  HidDevice_GetHidString(0, SWITCH_VID, SWITCH_PID, HID_STRING_SERIAL, text, 100);
  HID_DEVICE device = nullptr;
  HidDevice_Open(&device, 0, SWITCH_VID, SWITCH_PID, 64);
  HidDevice_SetTimeouts(device, 5, 1000);
  HidDevice_IsOpened(nullptr);
  HidDevice_GetString(device, HID_STRING_PATH, text, MAX_PATH_STRING);
  HidDevice_GetHidGuid(&guid);
  HidDevice_GetHidLibraryVersion(&major, &minor, &release);
  HidDevice_GetOutputReportBufferLength(device);
  HidDevice_GetInputReportBufferLength(device);
  bank.FailNext(HidOperation::SetOutputReport_Interrupt);  // failed calls are traced too
  HidDevice_SetOutputReport_Interrupt(device, report, 9);
  HidDevice_GetInputReport_Control(device, reply, 3);
  HidDevice_Close(device);
  HidDevice_IsOpened(device);

  // Ids print as four uppercase hex digits, an open handle as its device path, a null handle as
  // null and a closed one as closed. Report buffers print as two-digit hex bytes of what they held
  // at the call, so the input buffer shows its contents before the reply.
  EXPECT_EQ(bank.Trace(),
            (std::vector<std::string>{
                "GetNumHidDevices(10C4, 00AB)",
                "GetHidString(0, 10C4, 82CD, 4, 100)",
                "Open(0, 10C4, 82CD, 64)",
                "SetTimeouts(" + path + ", 5, 1000)",
                "IsOpened(null)",
                "GetString(" + path + ", 3, 260)",
                "GetHidGuid()",
                "GetHidLibraryVersion()",
                "GetOutputReportBufferLength(" + path + ")",
                "GetInputReportBufferLength(" + path + ")",
                "SetOutputReport_Interrupt(" + path + ", 02 01 00 00 00 00 00 00 00, 9)",
                "GetInputReport_Control(" + path + ", 05 00 00, 3)",
                "Close(" + path + ")",
                "IsOpened(closed)",
            }));

  // ClearTrace empties the list but leaves tracing on, so the next call is recorded.
  bank.ClearTrace();
  EXPECT_TRUE(bank.Trace().empty());
  HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID);
  EXPECT_EQ(bank.Trace().size(), 1u);
  bank.Reset();  // forgets the trace and stops tracing
  EXPECT_TRUE(bank.Trace().empty());
  HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID);
  EXPECT_TRUE(bank.Trace().empty());
}

// ---- Reset ------------------------------------------------------------------

TEST_F(BankTest, ResetForgetsEverythingButListeners) {
  int events = 0;
  const int id = bank.AddListener([&](bool, const std::string&) { ++events; });
  HID_DEVICE device = AttachAndOpen();
  const uint8_t report[9] = {0x02, 0x01};
  HidDevice_SetOutputReport_Interrupt(device, report, 9);
  bank.FailAlways(HidOperation::GetNumHidDevices);
  bank.SetLibraryVersion(9, 9, 0);

  // Reset drops open handles, attached switches, call counts, the log, armed failures and the set
  // version, while listeners stay registered.
  bank.Reset();

  EXPECT_EQ(bank.OpenHandleCount(), 0u);
  EXPECT_FALSE(HidDevice_IsOpened(device));
  EXPECT_TRUE(bank.AttachedPaths().empty());
  EXPECT_EQ(bank.CallCount(HidOperation::SetOutputReport_Interrupt), 0);
  EXPECT_TRUE(bank.Log().empty());
  uint8_t major = 0;
  uint8_t minor = 0;
  int32_t release = 0;
  ASSERT_EQ(HidDevice_GetHidLibraryVersion(&major, &minor, &release), HID_DEVICE_SUCCESS);
  EXPECT_EQ(major, 1);

  bank.Attach();
  EXPECT_EQ(HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID), 1u);
  EXPECT_EQ(events, 2);  // attach before and after the reset
  bank.RemoveListener(id);
}

}  // namespace
