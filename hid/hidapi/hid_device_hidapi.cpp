// The HID library over hidapi's hidraw backend. Devices are found with
// hid_enumerate and opened by path; report lengths come from the device's
// report descriptor, read once at open. All calls are made from one thread
// (the user-interface thread), as hidapi itself expects.

#include <hidapi.h>

#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "hid_device.h"
#include "hidapi_strings.h"
#include "hidraw_sysfs.h"
#include "report_descriptor.h"

namespace {

#ifdef NDEBUG
constexpr int32_t kLibraryRelease = 1;
#else
constexpr int32_t kLibraryRelease = 0;  // a debug build reports release 0
#endif

// One open device behind a handle.
struct OpenDevice {
  hid_device* device = nullptr;
  std::string path;
  ReportLengths lengths;  // all 0 when the descriptor could not be read or parsed
  uint32_t getReportTimeoutMs = 0;
  uint32_t setReportTimeoutMs = 0;

  OpenDevice() = default;
  OpenDevice(const OpenDevice&) = delete;
  OpenDevice& operator=(const OpenDevice&) = delete;
  ~OpenDevice() {
    if (device != nullptr) hid_close(device);
  }
};

// Live handles. A handle is an opaque number that is never reused, so a
// closed handle, or one that never came from Open, is always recognised
// and never reaches a freed device.
class HandleRegistry {
 public:
  HID_DEVICE Add(std::unique_ptr<OpenDevice> device) {
    const uintptr_t key = next_++;
    devices_.emplace(key, std::move(device));
    return reinterpret_cast<HID_DEVICE>(key);
  }

  OpenDevice* Find(HID_DEVICE handle) const {
    const auto it = devices_.find(reinterpret_cast<uintptr_t>(handle));
    return it == devices_.end() ? nullptr : it->second.get();
  }

  std::unique_ptr<OpenDevice> Remove(HID_DEVICE handle) {
    const auto it = devices_.find(reinterpret_cast<uintptr_t>(handle));
    if (it == devices_.end()) return nullptr;
    std::unique_ptr<OpenDevice> device = std::move(it->second);
    devices_.erase(it);
    return device;
  }

 private:
  std::map<uintptr_t, std::unique_ptr<OpenDevice>> devices_;
  uintptr_t next_ = 1;  // 0 would be the null handle
};

HandleRegistry& Handles() {
  static HandleRegistry registry;
  return registry;
}

// The attached devices with exactly this vendor and product, in hidapi's
// enumeration order. hidapi treats 0 as "any", so matches are checked here.
class Enumeration {
 public:
  Enumeration(uint16_t vid, uint16_t pid) : list_(hid_enumerate(vid, pid)) {
    for (const hid_device_info* info = list_; info != nullptr; info = info->next) {
      if (info->vendor_id == vid && info->product_id == pid) matches_.push_back(info);
    }
  }
  ~Enumeration() { hid_free_enumeration(list_); }
  Enumeration(const Enumeration&) = delete;
  Enumeration& operator=(const Enumeration&) = delete;

  uint32_t Count() const { return static_cast<uint32_t>(matches_.size()); }
  const hid_device_info* At(uint32_t index) const {
    return index < matches_.size() ? matches_[index] : nullptr;
  }

 private:
  hid_device_info* list_;
  std::vector<const hid_device_info*> matches_;
};

std::string FourHexDigits(unsigned short value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
  return text;
}

std::optional<std::string> Utf8(const wchar_t* text) {
  if (text == nullptr) return std::nullopt;
  return QString::fromWCharArray(text).toUtf8().toStdString();
}

// Lengths from the device's report descriptor; all 0 when it cannot be had.
ReportLengths ReadReportLengths(hid_device* device, const std::string& path) {
  ReportLengths lengths;
#if HID_API_VERSION >= HID_API_MAKE_VERSION(0, 14, 0)
  (void)path;
  std::vector<uint8_t> descriptor(HID_API_MAX_REPORT_DESCRIPTOR_SIZE);
  const int size = hid_get_report_descriptor(device, descriptor.data(), descriptor.size());
  if (size > 0) ParseReportDescriptor(descriptor.data(), static_cast<size_t>(size), &lengths);
#else
  (void)device;
  if (const auto descriptor = ReadHidrawReportDescriptor(path)) {
    ParseReportDescriptor(descriptor->data(), descriptor->size(), &lengths);
  }
#endif
  return lengths;
}

}  // namespace

std::optional<std::string> DeviceInfoString(const hid_device_info& info, uint8_t stringType) {
  switch (stringType) {
    case HID_STRING_VENDOR_ID: return FourHexDigits(info.vendor_id);
    case HID_STRING_PRODUCT_ID: return FourHexDigits(info.product_id);
    case HID_STRING_PATH:
      if (info.path == nullptr) return std::nullopt;
      return std::string(info.path);
    case HID_STRING_SERIAL: return Utf8(info.serial_number);
    case HID_STRING_MANUFACTURER: return Utf8(info.manufacturer_string);
    case HID_STRING_PRODUCT: return Utf8(info.product_string);
    default: return std::nullopt;
  }
}

uint8_t CopyHidString(const std::string& text, char* buffer, uint32_t bufferSize) {
  if (buffer == nullptr || bufferSize == 0) return HID_STATUS_BAD_ARGUMENT;
  if (text.size() >= bufferSize) return HID_STATUS_STRING_TOO_LONG;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return HID_DEVICE_SUCCESS;
}

uint32_t HidDevice_GetNumHidDevices(uint16_t vid, uint16_t pid) {
  return Enumeration(vid, pid).Count();
}

uint8_t HidDevice_GetHidString(uint32_t index, uint16_t vid, uint16_t pid, uint8_t stringType,
                               char* buffer, uint32_t bufferSize) {
  if (buffer == nullptr || bufferSize == 0) return HID_STATUS_BAD_ARGUMENT;
  const Enumeration devices(vid, pid);
  const hid_device_info* info = devices.At(index);
  if (info == nullptr) return HID_STATUS_NO_DEVICE;
  const std::optional<std::string> text = DeviceInfoString(*info, stringType);
  if (!text) return HID_STATUS_NO_STRING;
  return CopyHidString(*text, buffer, bufferSize);
}

// inputBufferCount sizes the driver's queue of interrupt reports elsewhere;
// hidraw keeps a fixed queue and this library reads input reports by control
// transfer only, so it is not used.
uint8_t HidDevice_Open(HID_DEVICE* device, uint32_t index, uint16_t vid, uint16_t pid,
                       uint32_t /*inputBufferCount*/) {
  if (device == nullptr) return HID_STATUS_BAD_ARGUMENT;
  *device = nullptr;

  std::string path;
  {
    const Enumeration devices(vid, pid);
    const hid_device_info* info = devices.At(index);
    if (info == nullptr || info->path == nullptr) return HID_STATUS_NO_DEVICE;
    path = info->path;
  }

  auto open = std::make_unique<OpenDevice>();
  open->device = hid_open_path(path.c_str());
  if (open->device == nullptr) return HID_STATUS_OPEN_FAILED;
  open->path = path;
  open->lengths = ReadReportLengths(open->device, path);
  *device = Handles().Add(std::move(open));
  return HID_DEVICE_SUCCESS;
}

void HidDevice_SetTimeouts(HID_DEVICE device, uint32_t getReportTimeoutMs,
                           uint32_t setReportTimeoutMs) {
  if (OpenDevice* open = Handles().Find(device)) {
    open->getReportTimeoutMs = getReportTimeoutMs;
    open->setReportTimeoutMs = setReportTimeoutMs;
  }
}

bool HidDevice_IsOpened(HID_DEVICE device) {
  return Handles().Find(device) != nullptr;
}

uint8_t HidDevice_Close(HID_DEVICE device) {
  // The device is closed and freed as it leaves the registry.
  return Handles().Remove(device) != nullptr ? HID_DEVICE_SUCCESS : HID_STATUS_BAD_HANDLE;
}

uint8_t HidDevice_GetString(HID_DEVICE device, uint8_t stringType, char* buffer,
                            uint32_t bufferSize) {
  const OpenDevice* open = Handles().Find(device);
  if (open == nullptr) return HID_STATUS_BAD_HANDLE;
  if (buffer == nullptr || bufferSize == 0) return HID_STATUS_BAD_ARGUMENT;
  if (stringType == HID_STRING_PATH) return CopyHidString(open->path, buffer, bufferSize);

  const hid_device_info* info = hid_get_device_info(open->device);
  if (info == nullptr) return HID_STATUS_NO_STRING;
  const std::optional<std::string> text = DeviceInfoString(*info, stringType);
  if (!text) return HID_STATUS_NO_STRING;
  return CopyHidString(*text, buffer, bufferSize);
}

void HidDevice_GetHidGuid(HidGuid* guid) {
  if (guid == nullptr) return;
  *guid = HidGuid{0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
}

uint8_t HidDevice_GetHidLibraryVersion(uint8_t* major, uint8_t* minor, int32_t* release) {
  if (major == nullptr || minor == nullptr || release == nullptr) return HID_STATUS_BAD_ARGUMENT;
  *major = TAVOLIX_LIBRARY_VERSION_MAJOR;
  *minor = TAVOLIX_LIBRARY_VERSION_MINOR;
  *release = kLibraryRelease;
  return HID_DEVICE_SUCCESS;
}

uint16_t HidDevice_GetOutputReportBufferLength(HID_DEVICE device) {
  const OpenDevice* open = Handles().Find(device);
  return open == nullptr ? 0 : open->lengths.output;
}

uint16_t HidDevice_GetInputReportBufferLength(HID_DEVICE device) {
  const OpenDevice* open = Handles().Find(device);
  return open == nullptr ? 0 : open->lengths.input;
}

// hidraw writes synchronously: the kernel finishes or abandons the transfer
// under its own USB timeout, and hidapi offers no way to wait less. The
// stored set-report timeout therefore cannot shorten a stalled write.
uint8_t HidDevice_SetOutputReport_Interrupt(HID_DEVICE device, const uint8_t* buffer,
                                            uint32_t bufferSize) {
  const OpenDevice* open = Handles().Find(device);
  if (open == nullptr) return HID_STATUS_BAD_HANDLE;
  if (buffer == nullptr || bufferSize == 0) return HID_STATUS_BAD_ARGUMENT;
  const int written = hid_write(open->device, buffer, bufferSize);
  return written >= 0 && static_cast<uint32_t>(written) == bufferSize ? HID_DEVICE_SUCCESS
                                                                      : HID_STATUS_TRANSFER_FAILED;
}

// The reply goes to a scratch buffer first, so the caller's buffer changes
// only on success; bytes after a short reply are 0.
uint8_t HidDevice_GetInputReport_Control(HID_DEVICE device, uint8_t* buffer,
                                         uint32_t bufferSize) {
  const OpenDevice* open = Handles().Find(device);
  if (open == nullptr) return HID_STATUS_BAD_HANDLE;
  if (buffer == nullptr || bufferSize == 0) return HID_STATUS_BAD_ARGUMENT;
  std::vector<uint8_t> reply(bufferSize, 0);
  reply[0] = buffer[0];
  const int got = hid_get_input_report(open->device, reply.data(), reply.size());
  if (got <= 0 || static_cast<uint32_t>(got) > bufferSize) return HID_STATUS_TRANSFER_FAILED;
  std::fill(reply.begin() + got, reply.end(), uint8_t{0});
  std::memcpy(buffer, reply.data(), bufferSize);
  return HID_DEVICE_SUCCESS;
}
