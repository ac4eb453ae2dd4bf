// The Windows HID library against what wine offers: no switch, and wine's
// own virtual HID mouse (845E:0001) and keyboard (845E:0002). Enumeration
// filters by vendor and product for real; every operation on a handle that
// is null, closed, or never came from Open fails without touching the
// caller's buffers.

#include <windows.h>
#include <setupapi.h>
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hid/hid_device.h"
#include "hid/hid_failure.h"
#include "tests/support/hid_interface.h"
#include "tests/hid/win32/import_hook.h"
#include "hid/switch_identity.h"
#include "hid/win32/win32_io.h"

namespace {

constexpr uint16_t kWineVid = 0x845E;
constexpr uint16_t kWineMousePid = 0x0001;
constexpr uint16_t kWineKeyboardPid = 0x0002;

constexpr uint8_t kStringTypes[] = {HID_STRING_VENDOR_ID,    HID_STRING_PRODUCT_ID,
                                    HID_STRING_PATH,         HID_STRING_SERIAL,
                                    HID_STRING_MANUFACTURER, HID_STRING_PRODUCT};

// The string of type at index, or "<failed>" when the call fails.
std::string HidString(uint32_t index, uint16_t vid, uint16_t pid, uint8_t type) {
  std::array<char, MAX_PATH_STRING> text{};
  if (HidDevice_GetHidString(index, vid, pid, type, text.data(), MAX_PATH_STRING) !=
      HID_DEVICE_SUCCESS) {
    return "<failed>";
  }
  return text.data();
}

std::string OpenString(HID_DEVICE device, uint8_t type) {
  std::array<char, MAX_PATH_STRING> text{};
  if (HidDevice_GetString(device, type, text.data(), MAX_PATH_STRING) != HID_DEVICE_SUCCESS) {
    return "<failed>";
  }
  return text.data();
}

TEST(NoSwitch, EnumerationFindsNoneAndEveryLookupByIndexFails) {
  EXPECT_EQ(HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID), 0u);
  for (uint8_t type : kStringTypes) {
    std::array<char, MAX_PATH_STRING> text;
    text.fill('#');
    EXPECT_NE(HidDevice_GetHidString(0, SWITCH_VID, SWITCH_PID, type, text.data(), MAX_PATH_STRING),
              HID_DEVICE_SUCCESS)
        << "string type " << int{type};
    EXPECT_EQ(text[0], '#');
  }

  int garbage = 0;
  HID_DEVICE device = &garbage;
  EXPECT_NE(HidDevice_Open(&device, 0, SWITCH_VID, SWITCH_PID, 512), HID_DEVICE_SUCCESS);
  EXPECT_EQ(device, nullptr);
  EXPECT_NE(HidDevice_Open(nullptr, 0, SWITCH_VID, SWITCH_PID, 512), HID_DEVICE_SUCCESS);
}

// Only vendor and product together select a device.
TEST(NoSwitch, VendorAndProductMustBothMatch) {
  const struct {
    uint16_t vid, pid;
  } cases[] = {{kWineVid, SWITCH_PID}, {SWITCH_VID, kWineMousePid}, {0, 0}, {0xFFFF, 0xFFFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.vid << ":" << c.pid);
    EXPECT_EQ(HidDevice_GetNumHidDevices(c.vid, c.pid), 0u);
    EXPECT_EQ(HidString(0, c.vid, c.pid, HID_STRING_PATH), "<failed>");
  }
}

TEST(Library, GuidIsTheHidInterfaceClassAndTheSystems) {
  HidGuid guid{};
  HidDevice_GetHidGuid(&guid);
  ExpectHidInterfaceClass(guid);

  GUID system{};
  HidD_GetHidGuid(&system);
  EXPECT_EQ(guid.data1, system.Data1);
  EXPECT_EQ(guid.data2, system.Data2);
  EXPECT_EQ(guid.data3, system.Data3);
  EXPECT_EQ(std::memcmp(guid.data4, system.Data4, sizeof guid.data4), 0);

  HidDevice_GetHidGuid(nullptr);  // no crash
}

TEST(Library, VersionIsOurOwnAndNullOutputsFail) {
  uint8_t major = 0xEE, minor = 0xEE;
  int32_t release = -7;
  ASSERT_EQ(HidDevice_GetHidLibraryVersion(&major, &minor, &release), HID_DEVICE_SUCCESS);
  EXPECT_EQ(major, TAVOLIX_TEST_VERSION_MAJOR);
  EXPECT_EQ(minor, TAVOLIX_TEST_VERSION_MINOR);
  EXPECT_TRUE(release == 0 || release == 1);

  major = minor = 0xEE;
  EXPECT_NE(HidDevice_GetHidLibraryVersion(&major, &minor, nullptr), HID_DEVICE_SUCCESS);
  EXPECT_NE(HidDevice_GetHidLibraryVersion(nullptr, &minor, &release), HID_DEVICE_SUCCESS);
  EXPECT_EQ(major, 0xEE);
  EXPECT_EQ(minor, 0xEE);
}

// One of wine's virtual devices, found through the library.
struct WineDevice {
  const char* name;
  uint16_t pid;
  const char* pidText;
  const char* product;
};

class WineDeviceTest : public testing::TestWithParam<WineDevice> {
 protected:
  void SetUp() override {
    if (HidDevice_GetNumHidDevices(kWineVid, GetParam().pid) == 0) {
      GTEST_SKIP() << "wine's virtual HID devices are not listed here";
    }
  }
  void TearDown() override {
    if (device_ != nullptr) HidDevice_Close(device_);
  }
  HID_DEVICE device_ = nullptr;
};

TEST_P(WineDeviceTest, ListedOnceWithItsStrings) {
  const WineDevice& wine = GetParam();
  EXPECT_EQ(HidDevice_GetNumHidDevices(kWineVid, wine.pid), 1u);
  EXPECT_EQ(HidString(0, kWineVid, wine.pid, HID_STRING_VENDOR_ID), "845E");
  EXPECT_EQ(HidString(0, kWineVid, wine.pid, HID_STRING_PRODUCT_ID), wine.pidText);
  EXPECT_EQ(HidString(0, kWineVid, wine.pid, HID_STRING_PRODUCT), wine.product);

  // The interface path as the system gives it.
  const std::string path = HidString(0, kWineVid, wine.pid, HID_STRING_PATH);
  const std::string prefix = std::string("\\\\?\\hid#vid_845e&pid_") + wine.pidText + "#";
  EXPECT_EQ(_strnicmp(path.c_str(), prefix.c_str(), prefix.size()), 0) << path;
  EXPECT_NE(path.find("{4d1e55b2-f16f-11cf-88cb-001111000030}"), std::string::npos) << path;

  EXPECT_EQ(HidString(1, kWineVid, wine.pid, HID_STRING_PATH), "<failed>");
  EXPECT_EQ(HidString(0, kWineVid, wine.pid, 0), "<failed>");  // unknown type
  EXPECT_EQ(HidString(0, kWineVid, wine.pid, 99), "<failed>");
}

// A string fits only with room for its NUL; a failure leaves the buffer as it was.
TEST_P(WineDeviceTest, StringsFitOnlyWithTheirNul) {
  const WineDevice& wine = GetParam();
  for (uint8_t type : {HID_STRING_PATH, HID_STRING_PRODUCT, HID_STRING_VENDOR_ID}) {
    SCOPED_TRACE(testing::Message() << "string type " << int{type});
    const std::string text = HidString(0, kWineVid, wine.pid, type);
    ASSERT_NE(text, "<failed>");
    const auto size = static_cast<uint32_t>(text.size());

    std::array<char, MAX_PATH_STRING + 1> buffer;
    buffer.fill('#');
    EXPECT_NE(HidDevice_GetHidString(0, kWineVid, wine.pid, type, buffer.data(), size),
              HID_DEVICE_SUCCESS);
    EXPECT_EQ(buffer[0], '#');
    ASSERT_EQ(HidDevice_GetHidString(0, kWineVid, wine.pid, type, buffer.data(), size + 1),
              HID_DEVICE_SUCCESS);
    EXPECT_EQ(std::string(buffer.data()), text);
    EXPECT_EQ(buffer[size + 1], '#') << "written past the buffer";

    EXPECT_NE(HidDevice_GetHidString(0, kWineVid, wine.pid, type, nullptr, 260),
              HID_DEVICE_SUCCESS);
    EXPECT_NE(HidDevice_GetHidString(0, kWineVid, wine.pid, type, buffer.data(), 0),
              HID_DEVICE_SUCCESS);
  }
}

TEST_P(WineDeviceTest, OpensByIndexWithCapsLengthsAndTheSamePath) {
  const WineDevice& wine = GetParam();
  ASSERT_EQ(HidDevice_Open(&device_, 0, kWineVid, wine.pid, 512), HID_DEVICE_SUCCESS);
  ASSERT_NE(device_, nullptr);
  EXPECT_TRUE(HidDevice_IsOpened(device_));
  HidDevice_SetTimeouts(device_, 0, 1000);

  EXPECT_EQ(OpenString(device_, HID_STRING_PATH),
            HidString(0, kWineVid, wine.pid, HID_STRING_PATH));
  EXPECT_EQ(OpenString(device_, HID_STRING_PRODUCT), wine.product);
  EXPECT_EQ(OpenString(device_, HID_STRING_PRODUCT_ID), wine.pidText);

  // Lengths are the device's capabilities, read by the system from its descriptor.
  EXPECT_GT(HidDevice_GetInputReportBufferLength(device_), 1);
  EXPECT_EQ(HidDevice_GetOutputReportBufferLength(device_), 0);  // wine's devices take none

  // An input report by control transfer; the buffer is the caller's length.
  std::array<uint8_t, 64> input;
  input.fill(0xAA);
  input[0] = 0;  // these devices have no report IDs
  EXPECT_EQ(HidDevice_GetInputReport_Control(device_, input.data(),
                                             HidDevice_GetInputReportBufferLength(device_)),
            HID_DEVICE_SUCCESS);
  EXPECT_EQ(input[HidDevice_GetInputReportBufferLength(device_)], 0xAA)
      << "written past the buffer";

  EXPECT_EQ(hid::LastFailureReason(), "");

  // A device without output reports refuses one, and the system's reason is kept.
  const std::array<uint8_t, 9> report = {0x02, 0x01};
  EXPECT_NE(HidDevice_SetOutputReport_Interrupt(device_, report.data(), report.size()),
            HID_DEVICE_SUCCESS);
  EXPECT_TRUE(HidDevice_IsOpened(device_));
  const std::string reason = hid::LastFailureReason();
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << reason;
  // The next transfer that succeeds forgets it.
  EXPECT_EQ(HidDevice_GetInputReport_Control(device_, input.data(),
                                             HidDevice_GetInputReportBufferLength(device_)),
            HID_DEVICE_SUCCESS);
  EXPECT_EQ(hid::LastFailureReason(), "");

  EXPECT_EQ(HidDevice_Close(device_), HID_DEVICE_SUCCESS);
  EXPECT_FALSE(HidDevice_IsOpened(device_));
  EXPECT_NE(HidDevice_Close(device_), HID_DEVICE_SUCCESS);
  device_ = nullptr;
}

// Two opens of one device are two handles; closing one leaves the other.
TEST_P(WineDeviceTest, HandlesAreIndependentAndNeverReused) {
  const WineDevice& wine = GetParam();
  HID_DEVICE first = nullptr;
  ASSERT_EQ(HidDevice_Open(&first, 0, kWineVid, wine.pid, 512), HID_DEVICE_SUCCESS);
  ASSERT_EQ(HidDevice_Open(&device_, 0, kWineVid, wine.pid, 512), HID_DEVICE_SUCCESS);
  EXPECT_NE(first, device_);
  EXPECT_EQ(HidDevice_Close(first), HID_DEVICE_SUCCESS);
  EXPECT_FALSE(HidDevice_IsOpened(first));
  EXPECT_TRUE(HidDevice_IsOpened(device_));

  HID_DEVICE again = nullptr;
  ASSERT_EQ(HidDevice_Open(&again, 0, kWineVid, wine.pid, 512), HID_DEVICE_SUCCESS);
  EXPECT_NE(again, first);
  EXPECT_FALSE(HidDevice_IsOpened(first));
  EXPECT_EQ(HidDevice_Close(again), HID_DEVICE_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    Wine, WineDeviceTest,
    testing::Values(WineDevice{"Mouse", kWineMousePid, "0001", "Wine HID mouse"},
                    WineDevice{"Keyboard", kWineKeyboardPid, "0002", "Wine HID keyboard"}),
    [](const auto& param) { return std::string(param.param.name); });

// ---- System calls ------------------------------------------------------------------

// The system calls the library makes while a SystemCallLog lives: SetupAPI
// enumerations, reads of the device-name list, and the files it opens and
// closes.
struct SystemCallLog {
  SystemCallLog() { current = this; }
  ~SystemCallLog() { current = nullptr; }
  SystemCallLog(const SystemCallLog&) = delete;
  SystemCallLog& operator=(const SystemCallLog&) = delete;

  bool active() const {
    return enumerate.active() && nameList.active() && create.active() && close.active();
  }

  static HDEVINFO WINAPI Enumerate(const GUID* classGuid, PCWSTR enumerator, HWND parent,
                                   DWORD flags) {
    ++current->enumerations;
    return current->enumerate.original<decltype(SetupDiGetClassDevsW)>()(classGuid, enumerator,
                                                                         parent, flags);
  }
  static DWORD WINAPI NameList(LPCWSTR device, LPWSTR names, DWORD size) {
    ++current->nameLists;
    return current->nameList.original<decltype(QueryDosDeviceW)>()(device, names, size);
  }
  static HANDLE WINAPI CreateFile(LPCWSTR name, DWORD access, DWORD share,
                                  LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                  HANDLE source) {
    const HANDLE file = current->create.original<decltype(CreateFileW)>()(
        name, access, share, security, disposition, flags, source);
    if (file != INVALID_HANDLE_VALUE) current->opened.push_back(file);
    return file;
  }
  static BOOL WINAPI Close(HANDLE handle) {
    current->closed.push_back(handle);
    return current->close.original<decltype(CloseHandle)>()(handle);
  }

  static inline SystemCallLog* current = nullptr;
  ImportHook enumerate{"SETUPAPI.dll", "SetupDiGetClassDevsW", &Enumerate};
  ImportHook nameList{"KERNEL32.dll", "QueryDosDeviceW", &NameList};
  ImportHook create{"KERNEL32.dll", "CreateFileW", &CreateFile};
  ImportHook close{"KERNEL32.dll", "CloseHandle", &Close};
  int enumerations = 0;
  int nameLists = 0;
  std::vector<HANDLE> opened;
  std::vector<HANDLE> closed;
};

// ---- One enumeration per refresh -------------------------------------------------

// The system's list of device names in UTF-8 with ASCII letters in lower
// case, each name between NULs.
std::string FoldedDeviceNames() {
  std::string names = '\0' + hid::win32::Utf8FromWide(hid::win32::DeviceNameList().value_or(L""));
  for (char& c : names) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return names;
}

// HID interfaces there are now, by that list.
int HidInterfacesPresent() {
  const std::string names = FoldedDeviceNames();
  const std::string hidClass = "#{4d1e55b2-f16f-11cf-88cb-001111000030}";
  int count = 0;
  for (size_t at = names.find(hidClass); at != std::string::npos;
       at = names.find(hidClass, at + 1)) {
    ++count;
  }
  return count;
}

// The list that tells the library whether the devices stayed the same names
// each interface it lists, by its path without the leading "\\?\".
TEST(DeviceNameList, NamesEveryListedInterface) {
  ASSERT_TRUE(hid::win32::DeviceNameList().has_value());
  const std::string names = FoldedDeviceNames();
  for (uint16_t pid : {kWineMousePid, kWineKeyboardPid}) {
    if (HidDevice_GetNumHidDevices(kWineVid, pid) == 0) continue;
    std::string path = HidString(0, kWineVid, pid, HID_STRING_PATH);
    ASSERT_EQ(path.rfind("\\\\?\\", 0), 0u) << path;
    for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(names.find('\0' + path.substr(4) + '\0'), std::string::npos) << path;
  }
}

// A refresh of the dialog's list: the count asked before every index, and
// each string of that index (the path for the list, the others for its
// tooltip).
void Refresh(uint16_t vid, uint16_t pid) {
  for (uint32_t i = 0; i < HidDevice_GetNumHidDevices(vid, pid); ++i) {
    for (uint8_t type : kStringTypes) HidString(i, vid, pid, type);
  }
}

// Under wine a vendor and product pair lists 0 or 1 device. A refresh after
// another pair was asked for enumerates once and opens each HID interface
// there is once, whatever the number of devices listed; a refresh while the
// devices stay the same enumerates and opens nothing. Each call reads the
// system's list of device names once.
TEST(Refresh, SystemCallsDoNotGrowWithTheDevicesListed) {
  if (HidDevice_GetNumHidDevices(kWineVid, kWineMousePid) == 0) {
    GTEST_SKIP() << "wine's virtual HID devices are not listed here";
  }
  const struct {
    const char* name;
    uint16_t vid;
    uint16_t pid;
    int devices;
  } refreshes[] = {{"Switches", SWITCH_VID, SWITCH_PID, 0},
                   {"WineMouse", kWineVid, kWineMousePid, 1},
                   {"WineKeyboard", kWineVid, kWineKeyboardPid, 1}};
  const int interfaces = HidInterfacesPresent();
  ASSERT_GE(interfaces, 2);
  HidDevice_GetNumHidDevices(0, 0);  // the first refresh below asks for other devices
  for (const auto& refresh : refreshes) {
    SCOPED_TRACE(refresh.name);
    const int calls = 1 + refresh.devices * (1 + static_cast<int>(std::size(kStringTypes)));
    {
      SystemCallLog cold;
      ASSERT_TRUE(cold.active());
      Refresh(refresh.vid, refresh.pid);
      EXPECT_EQ(cold.enumerations, 1);
      EXPECT_EQ(static_cast<int>(cold.opened.size()), interfaces);
      EXPECT_EQ(cold.closed.size(), cold.opened.size());
      EXPECT_EQ(cold.nameLists, calls);
    }
    {
      SystemCallLog warm;
      Refresh(refresh.vid, refresh.pid);
      EXPECT_EQ(warm.enumerations, 0);
      EXPECT_EQ(warm.opened.size(), 0u);
      EXPECT_EQ(warm.nameLists, calls);
    }
    EXPECT_EQ(HidDevice_GetNumHidDevices(refresh.vid, refresh.pid),
              static_cast<uint32_t>(refresh.devices));
  }
}

// ---- A device whose report lengths cannot be read -------------------------------

// What wine's devices never answer: their preparsed data refused, or
// capabilities that cannot be read from it.
BOOLEAN __stdcall RefusePreparsedData(HANDLE, PHIDP_PREPARSED_DATA*) {
  SetLastError(ERROR_INVALID_FUNCTION);
  return FALSE;
}
NTSTATUS __stdcall RefuseCaps(PHIDP_PREPARSED_DATA, PHIDP_CAPS) {
  return HIDP_STATUS_INVALID_PREPARSED_DATA;
}

struct LengthFault {
  const char* name;
  const char* function;
  uintptr_t replacement;
  std::string reason;
};
void PrintTo(const LengthFault& fault, std::ostream* os) { *os << fault.name; }

class UnreadableLengths : public testing::TestWithParam<LengthFault> {
 protected:
  void SetUp() override {
    if (HidDevice_GetNumHidDevices(kWineVid, kWineMousePid) == 0) {
      GTEST_SKIP() << "wine's virtual HID mouse is not listed here";
    }
  }
};

// Connected, such a device would send nothing: it is refused, with the
// reason, and its file is closed again.
TEST_P(UnreadableLengths, DeviceIsRefusedAtOpenWithItsReason) {
  {
    SystemCallLog files;
    const ImportHook fault("HID.DLL", GetParam().function, GetParam().replacement);
    ASSERT_TRUE(files.active() && fault.active());
    int garbage = 0;
    HID_DEVICE device = &garbage;
    EXPECT_NE(HidDevice_Open(&device, 0, kWineVid, kWineMousePid, 512), HID_DEVICE_SUCCESS);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(hid::LastFailureReason(), GetParam().reason);
    EXPECT_FALSE(files.opened.empty());
    std::sort(files.opened.begin(), files.opened.end());
    std::sort(files.closed.begin(), files.closed.end());
    EXPECT_EQ(files.closed, files.opened) << "a file was left open";
  }
  HID_DEVICE device = nullptr;
  ASSERT_EQ(HidDevice_Open(&device, 0, kWineVid, kWineMousePid, 512), HID_DEVICE_SUCCESS);
  EXPECT_EQ(hid::LastFailureReason(), "");
  EXPECT_EQ(HidDevice_Close(device), HID_DEVICE_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnreadableLengths,
    testing::Values(LengthFault{"PreparsedDataRefused", "HidD_GetPreparsedData",
                                reinterpret_cast<uintptr_t>(&RefusePreparsedData),
                                "its report lengths cannot be read: " +
                                    hid::win32::SystemErrorText(ERROR_INVALID_FUNCTION)},
                    LengthFault{"CapabilitiesInvalid", "HidP_GetCaps",
                                reinterpret_cast<uintptr_t>(&RefuseCaps),
                                "its report lengths cannot be read: its capabilities are invalid"}),
    [](const auto& param) { return std::string(param.param.name); });

// Every path listed for wine's vendor is listed once.
TEST(Enumeration, EachInterfacePathOnce) {
  std::set<std::string> paths;
  uint32_t total = 0;
  for (uint16_t pid : {kWineMousePid, kWineKeyboardPid}) {
    const uint32_t count = HidDevice_GetNumHidDevices(kWineVid, pid);
    for (uint32_t i = 0; i < count; ++i) {
      paths.insert(HidString(i, kWineVid, pid, HID_STRING_PATH));
      ++total;
    }
  }
  EXPECT_EQ(paths.size(), total);
  EXPECT_EQ(paths.count("<failed>"), 0u);
}

// Handles that must be refused: null, a pointer and a Win32 handle that never
// came from Open, and a handle already closed.
enum class Refused { Null, ForeignPointer, Win32Handle, Closed };

class RefusedHandle : public testing::TestWithParam<Refused> {
 protected:
  void SetUp() override {
    switch (GetParam()) {
      case Refused::Null: handle_ = nullptr; break;
      case Refused::ForeignPointer: handle_ = &foreign_; break;
      case Refused::Win32Handle:
        event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(event_, nullptr);
        handle_ = event_;
        break;
      case Refused::Closed:
        if (HidDevice_GetNumHidDevices(kWineVid, kWineMousePid) == 0) {
          GTEST_SKIP() << "no device to open and close here";
        }
        ASSERT_EQ(HidDevice_Open(&handle_, 0, kWineVid, kWineMousePid, 512), HID_DEVICE_SUCCESS);
        ASSERT_EQ(HidDevice_Close(handle_), HID_DEVICE_SUCCESS);
        break;
    }
  }
  void TearDown() override {
    if (event_ != nullptr) CloseHandle(event_);
  }
  HID_DEVICE handle_ = nullptr;
  HANDLE event_ = nullptr;
  int foreign_ = 0;
};

TEST_P(RefusedHandle, EveryOperationFailsAndLeavesBuffersAlone) {
  EXPECT_FALSE(HidDevice_IsOpened(handle_));
  EXPECT_EQ(HidDevice_GetOutputReportBufferLength(handle_), 0);
  EXPECT_EQ(HidDevice_GetInputReportBufferLength(handle_), 0);
  HidDevice_SetTimeouts(handle_, 0, 1000);

  for (uint8_t type : kStringTypes) {
    std::array<char, MAX_PATH_STRING> text;
    text.fill('#');
    EXPECT_NE(HidDevice_GetString(handle_, type, text.data(), MAX_PATH_STRING), HID_DEVICE_SUCCESS)
        << "string type " << int{type};
    EXPECT_EQ(text[0], '#');
  }

  const std::array<uint8_t, 9> report = {0x02, 0x01};
  EXPECT_NE(HidDevice_SetOutputReport_Interrupt(handle_, report.data(), report.size()),
            HID_DEVICE_SUCCESS);
  std::array<uint8_t, 3> input = {0x05, 0xAA, 0xAA};
  EXPECT_NE(HidDevice_GetInputReport_Control(handle_, input.data(), input.size()),
            HID_DEVICE_SUCCESS);
  EXPECT_EQ(input, (std::array<uint8_t, 3>{0x05, 0xAA, 0xAA}));

  EXPECT_NE(HidDevice_Close(handle_), HID_DEVICE_SUCCESS);
  if (event_ != nullptr) {
    // The foreign Win32 handle was not closed behind its owner's back.
    EXPECT_TRUE(SetEvent(event_));
  }
}

INSTANTIATE_TEST_SUITE_P(Handles, RefusedHandle,
                         testing::Values(Refused::Null, Refused::ForeignPointer,
                                         Refused::Win32Handle, Refused::Closed),
                         [](const auto& param) {
                           switch (param.param) {
                             case Refused::Null: return "Null";
                             case Refused::ForeignPointer: return "ForeignPointer";
                             case Refused::Win32Handle: return "Win32Handle";
                             case Refused::Closed: return "Closed";
                           }
                           return "Unknown";
                         });

// Threads at once on wine's two devices (hid_device.h): each enumerates
// its device (the other vendor and product in between makes the library
// enumerate again and again), opens it, reads it and closes it; half of them
// also send an output report, which these devices refuse, so their reason is
// theirs alone and the others' stays empty.
TEST(Threads, EachThreadReachesItsDeviceAndKeepsItsOwnReason) {
  if (HidDevice_GetNumHidDevices(kWineVid, kWineMousePid) == 0 ||
      HidDevice_GetNumHidDevices(kWineVid, kWineKeyboardPid) == 0) {
    GTEST_SKIP() << "wine's virtual HID devices are not listed here";
  }
  constexpr int kThreads = 4;
  constexpr int kRounds = 8;
  std::vector<std::vector<std::string>> faults(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&faults, t] {
      const uint16_t pid = t % 2 == 0 ? kWineMousePid : kWineKeyboardPid;
      const bool sends = t < kThreads / 2;
      const auto fault = [&faults, t](const std::string& what, int round) {
        faults[t].push_back("thread " + std::to_string(t) + ", round " + std::to_string(round) +
                            ": " + what);
      };
      for (int round = 0; round < kRounds; ++round) {
        HID_DEVICE device = nullptr;
        if (HidDevice_GetNumHidDevices(kWineVid, pid) != 1 ||
            HidDevice_Open(&device, 0, kWineVid, pid, 512) != HID_DEVICE_SUCCESS) {
          fault("cannot open: " + hid::LastFailureReason(), round);
          continue;
        }
        if (OpenString(device, HID_STRING_PRODUCT_ID) != (pid == kWineMousePid ? "0001" : "0002")) {
          fault("opened another device", round);
        }
        if (sends) {
          const std::array<uint8_t, 9> report = {0x02, 0x01};
          if (HidDevice_SetOutputReport_Interrupt(device, report.data(), report.size()) ==
                  HID_DEVICE_SUCCESS ||
              hid::LastFailureReason().empty()) {
            fault("output report not refused with a reason", round);
          }
        }
        std::array<uint8_t, 64> input{};
        if (HidDevice_GetInputReport_Control(device, input.data(),
                                             HidDevice_GetInputReportBufferLength(device)) !=
                HID_DEVICE_SUCCESS ||
            !hid::LastFailureReason().empty()) {
          fault("input report: \"" + hid::LastFailureReason() + "\"", round);
        }
        if (HidDevice_Close(device) != HID_DEVICE_SUCCESS) fault("close", round);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const auto& thread : faults) {
    for (const std::string& fault : thread) ADD_FAILURE() << fault;
  }
}

}  // namespace
