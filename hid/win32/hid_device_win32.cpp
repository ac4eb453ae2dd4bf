// The HID library on Windows, over SetupAPI and hid.dll. Devices are the
// present interfaces of the HID class with the vendor and product asked for,
// in SetupAPI's order, with their strings as the enumeration read them; they
// are opened by interface path for overlapped I/O. Report lengths come from
// the device's capabilities (HidP_GetCaps). The system's calls may come from
// any thread; what this library keeps (the enumeration, the open devices)
// is shared safely (hid_device.h), and a device's timeouts are atomic, as a
// transfer on one thread reads them while another may set them.

#include <windows.h>
#include <setupapi.h>
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hid/enumeration_cache.h"
#include "hid/win32/guid_win32.h"
#include "hid/handle_registry.h"
#include "hid/hid_common.h"
#include "hid/hid_device.h"
#include "hid/hid_status.h"
#include "hid/win32/win32_io.h"

using hid::win32::SameTextIgnoringAsciiCase;
using hid::win32::SystemErrorText;
using hid::win32::Utf8FromWide;

namespace {

// Until HidDevice_SetTimeouts says otherwise, a write waits this long.
constexpr uint32_t kDefaultSetReportTimeoutMs = 1000;

// A Win32 handle closed when it goes.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(FileHandle&& other) noexcept : handle_(other.handle_) {
    other.handle_ = INVALID_HANDLE_VALUE;
  }
  FileHandle& operator=(FileHandle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~FileHandle() {
    if (valid()) CloseHandle(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Opens an interface for queries only (attributes, strings): this works
// even where another program or the system holds the device, as for
// keyboards and mice.
FileHandle OpenForQuery(const std::wstring& path) {
  return FileHandle(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
}

// A USB string of the device behind handle, through one of the HidD_Get*String calls.
using HidStringCall = BOOLEAN(__stdcall*)(HANDLE, PVOID, ULONG);
std::optional<std::string> UsbString(HANDLE handle, HidStringCall call) {
  // A USB string descriptor holds at most 126 UTF-16 units; one more for the NUL.
  wchar_t text[127] = {};
  if (!call(handle, text, sizeof text - sizeof(wchar_t))) return std::nullopt;
  return Utf8FromWide(text);
}

// A present HID interface as the enumeration found it; a USB string is
// nullopt where the device has none.
struct Interface {
  std::wstring path;
  uint16_t vid = 0;
  uint16_t pid = 0;
  std::optional<std::string> serial;
  std::optional<std::string> manufacturer;
  std::optional<std::string> product;
};

// The string of the given type; nullopt for an unknown type or a string the device lacks.
std::optional<std::string> InterfaceString(const Interface& device, uint8_t stringType) {
  switch (stringType) {
    case HID_STRING_VENDOR_ID: return hid::FourHexDigits(device.vid);
    case HID_STRING_PRODUCT_ID: return hid::FourHexDigits(device.pid);
    case HID_STRING_PATH: return Utf8FromWide(device.path);
    case HID_STRING_SERIAL: return device.serial;
    case HID_STRING_MANUFACTURER: return device.manufacturer;
    case HID_STRING_PRODUCT: return device.product;
    default: return std::nullopt;
  }
}

// The present HID interfaces with exactly this vendor and product, each
// interface path once, in SetupAPI's order: one SetupAPI enumeration, each
// interface opened once for its vendor and product, and a matching one
// asked for its strings while it is open.
class Enumeration {
 public:
  Enumeration(uint16_t vid, uint16_t pid) {
    GUID hidClass = hid::win32::ToSystemGuid(hid::kHidInterfaceGuid);
    HDEVINFO list =
        SetupDiGetClassDevsW(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (list == INVALID_HANDLE_VALUE) return;
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(list, nullptr, &hidClass, i, &interfaceData);
         ++i) {
      std::optional<std::wstring> path = InterfacePath(list, interfaceData);
      if (!path || Listed(*path)) continue;
      const FileHandle query = OpenForQuery(*path);
      if (!query.valid()) continue;
      HIDD_ATTRIBUTES attributes{};
      attributes.Size = sizeof attributes;
      if (!HidD_GetAttributes(query.get(), &attributes)) continue;
      if (attributes.VendorID != vid || attributes.ProductID != pid) continue;
      matches_.push_back(Interface{std::move(*path), vid, pid,
                                   UsbString(query.get(), HidD_GetSerialNumberString),
                                   UsbString(query.get(), HidD_GetManufacturerString),
                                   UsbString(query.get(), HidD_GetProductString)});
    }
    SetupDiDestroyDeviceInfoList(list);
  }

  uint32_t Count() const { return static_cast<uint32_t>(matches_.size()); }
  const Interface* At(uint32_t index) const {
    return index < matches_.size() ? &matches_[index] : nullptr;
  }

 private:
  static std::optional<std::wstring> InterfacePath(HDEVINFO list,
                                                   SP_DEVICE_INTERFACE_DATA& interfaceData) {
    DWORD needed = 0;
    SetupDiGetDeviceInterfaceDetailW(list, &interfaceData, nullptr, 0, &needed, nullptr);
    if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return std::nullopt;
    // DWORD-aligned storage for the variable-length detail record.
    std::vector<DWORD> storage((needed + sizeof(DWORD) - 1) / sizeof(DWORD));
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(list, &interfaceData, detail, needed, nullptr, nullptr)) {
      return std::nullopt;
    }
    // The path is NUL-terminated inside the record; never read past it.
    const size_t maxChars =
        (needed - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(wchar_t);
    return std::wstring(detail->DevicePath, wcsnlen(detail->DevicePath, maxChars));
  }

  bool Listed(const std::wstring& path) const {
    return std::any_of(matches_.begin(), matches_.end(), [&](const Interface& known) {
      return SameTextIgnoringAsciiCase(known.path, path);
    });
  }

  std::vector<Interface> matches_;
};

// The enumeration that answers a call (enumeration_cache.h). Whether the
// devices stayed the same is told by the system's list of device names,
// which holds one name per device interface there is: one call, and no
// device opened.
std::shared_ptr<const Enumeration> Devices(uint16_t vid, uint16_t pid) {
  static hid::EnumerationCache<Enumeration, std::wstring> cache;
  return cache.Current(vid, pid, hid::win32::DeviceNameList());
}

struct ReportLengths {
  uint16_t output = 0;  // report ID byte included; 0 when the device has none
  uint16_t input = 0;
};

// The device's report lengths from its capabilities; nullopt, with the
// reason kept, when they cannot be read.
std::optional<ReportLengths> ReadReportLengths(HANDLE handle) {
  PHIDP_PREPARSED_DATA preparsed = nullptr;
  if (!HidD_GetPreparsedData(handle, &preparsed)) {
    hid::SetLastFailureReason("its report lengths cannot be read: " +
                              SystemErrorText(GetLastError()));
    return std::nullopt;
  }
  HIDP_CAPS caps{};
  const NTSTATUS status = HidP_GetCaps(preparsed, &caps);
  HidD_FreePreparsedData(preparsed);
  if (status != HIDP_STATUS_SUCCESS) {
    hid::SetLastFailureReason("its report lengths cannot be read: its capabilities are invalid");
    return std::nullopt;
  }
  return ReportLengths{caps.OutputReportByteLength, caps.InputReportByteLength};
}

// One open device behind a handle, with what the enumeration found of it.
struct OpenDevice {
  Interface device;
  FileHandle file;
  ReportLengths lengths;
  std::atomic<uint32_t> getReportTimeoutMs = 0;
  std::atomic<uint32_t> setReportTimeoutMs = kDefaultSetReportTimeoutMs;
};

// Handles are odd numbers: never the value of a pointer or of a Win32
// HANDLE, both even, so neither is taken for an open device.
hid::HandleRegistry<OpenDevice>& Handles() {
  static hid::HandleRegistry<OpenDevice> registry(0x7A10001, 0x10);
  return registry;
}

}  // namespace

uint32_t HidDevice_GetNumHidDevices(uint16_t vid, uint16_t pid) {
  return Devices(vid, pid)->Count();
}

uint8_t HidDevice_GetHidString(uint32_t index, uint16_t vid, uint16_t pid, uint8_t stringType,
                               char* buffer, uint32_t bufferSize) {
  if (buffer == nullptr || bufferSize == 0) return HID_STATUS_BAD_ARGUMENT;
  const std::shared_ptr<const Enumeration> devices = Devices(vid, pid);
  const Interface* device = devices->At(index);
  if (device == nullptr) return HID_STATUS_NO_DEVICE;
  const std::optional<std::string> text = InterfaceString(*device, stringType);
  if (!text) return HID_STATUS_NO_STRING;
  return hid::CopyString(*text, buffer, bufferSize);
}

// On failure GetLastError() holds the system's reason (for instance
// ERROR_ACCESS_DENIED when another program holds the device).
uint8_t HidDevice_Open(HID_DEVICE* device, uint32_t index, uint16_t vid, uint16_t pid,
                       uint32_t inputBufferCount) {
  hid::SetLastFailureReason({});
  if (device == nullptr) return HID_STATUS_BAD_ARGUMENT;
  *device = nullptr;
  const std::shared_ptr<const Enumeration> devices = Devices(vid, pid);
  const Interface* listed = devices->At(index);
  if (listed == nullptr) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return HID_STATUS_NO_DEVICE;
  }

  auto open = std::make_shared<OpenDevice>();
  open->device = *listed;
  open->file = FileHandle(CreateFileW(open->device.path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OVERLAPPED, nullptr));
  if (!open->file.valid()) {
    const DWORD error = GetLastError();
    hid::SetLastFailureReason(SystemErrorText(error));
    SetLastError(error);
    return HID_STATUS_OPEN_FAILED;
  }
  // Sizes the driver's queue of interrupt input reports. This library reads
  // input reports by control transfer only, so a count the system refuses
  // (Windows takes 2 to 512) leaves its default queue and is no failure.
  HidD_SetNumInputBuffers(open->file.get(), inputBufferCount);
  // Without its report lengths every command would send nothing: refuse the
  // device rather than connect to it silently.
  const std::optional<ReportLengths> lengths = ReadReportLengths(open->file.get());
  if (!lengths) {
    open.reset();  // closes the file
    SetLastError(ERROR_INVALID_DATA);
    return HID_STATUS_OPEN_FAILED;
  }
  open->lengths = *lengths;
  *device = Handles().Add(std::move(open));
  return HID_DEVICE_SUCCESS;
}

// The set-report time-out bounds every output report (0 waits without limit).
// Input reports are read with HidD_GetInputReport, which has no time-out of
// its own, so the get-report time-out is kept but not used.
void HidDevice_SetTimeouts(HID_DEVICE device, uint32_t getReportTimeoutMs,
                           uint32_t setReportTimeoutMs) {
  hid::StoreTimeouts(Handles(), device, getReportTimeoutMs, setReportTimeoutMs);
}

bool HidDevice_IsOpened(HID_DEVICE device) { return Handles().Find(device) != nullptr; }

uint8_t HidDevice_Close(HID_DEVICE device) {
  // The file handle is closed and the device freed as it leaves the registry.
  return hid::CloseDevice(Handles(), device);
}

uint8_t HidDevice_GetString(HID_DEVICE device, uint8_t stringType, char* buffer,
                            uint32_t bufferSize) {
  const auto [open, status] = hid::FindForBuffer(Handles(), device, buffer, bufferSize);
  if (open == nullptr) return status;
  const std::optional<std::string> text = InterfaceString(open->device, stringType);
  if (!text) return HID_STATUS_NO_STRING;
  return hid::CopyString(*text, buffer, bufferSize);
}

uint16_t HidDevice_GetOutputReportBufferLength(HID_DEVICE device) {
  const std::shared_ptr<OpenDevice> open = Handles().Find(device);
  return open == nullptr ? 0 : open->lengths.output;
}

uint16_t HidDevice_GetInputReportBufferLength(HID_DEVICE device) {
  const std::shared_ptr<OpenDevice> open = Handles().Find(device);
  return open == nullptr ? 0 : open->lengths.input;
}

// Windows takes output reports of exactly the device's output length: a
// shorter buffer goes out padded with zeros. A transfer that does not finish
// within the set-report time-out is cancelled and fails.
uint8_t HidDevice_SetOutputReport_Interrupt(HID_DEVICE device, const uint8_t* buffer,
                                            uint32_t bufferSize) {
  hid::SetLastFailureReason({});
  const auto [open, status] = hid::FindForBuffer(Handles(), device, buffer, bufferSize);
  if (open == nullptr) return status;
  std::vector<uint8_t> report(std::max<size_t>(bufferSize, open->lengths.output), 0);
  std::memcpy(report.data(), buffer, bufferSize);
  const uint32_t timeoutMs = open->setReportTimeoutMs;
  const auto outcome = hid::win32::WriteWithTimeout(open->file.get(), report.data(),
                                                    static_cast<DWORD>(report.size()), timeoutMs);
  switch (outcome) {
    case hid::win32::WriteOutcome::Written: return HID_DEVICE_SUCCESS;
    case hid::win32::WriteOutcome::TimedOut:
      hid::SetLastFailureReason("no answer within " + std::to_string(timeoutMs) + " ms");
      return HID_STATUS_TIMED_OUT;
    case hid::win32::WriteOutcome::Short:
      hid::SetLastFailureReason("the report was sent in part");
      return HID_STATUS_TRANSFER_FAILED;
    case hid::win32::WriteOutcome::Failed: break;
  }
  hid::SetLastFailureReason(SystemErrorText(GetLastError()));
  return HID_STATUS_TRANSFER_FAILED;
}

// The reply goes to a scratch buffer first, so the caller's buffer changes
// only on success.
uint8_t HidDevice_GetInputReport_Control(HID_DEVICE device, uint8_t* buffer, uint32_t bufferSize) {
  hid::SetLastFailureReason({});
  const auto [open, status] = hid::FindForBuffer(Handles(), device, buffer, bufferSize);
  if (open == nullptr) return status;
  std::vector<uint8_t> reply(bufferSize, 0);
  reply[0] = buffer[0];
  if (!HidD_GetInputReport(open->file.get(), reply.data(), bufferSize)) {
    hid::SetLastFailureReason(SystemErrorText(GetLastError()));
    return HID_STATUS_TRANSFER_FAILED;
  }
  std::memcpy(buffer, reply.data(), bufferSize);
  return HID_DEVICE_SUCCESS;
}
