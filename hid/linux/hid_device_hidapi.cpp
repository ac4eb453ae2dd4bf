// The HID library over hidapi's hidraw backend. Devices are found with
// hid_enumerate and opened by path; report lengths come from the device's
// report descriptor, read once at open, and a device whose descriptor cannot
// be read or parsed does not open.
//
// Threads (hid_device.h): hidapi keeps one error text for the whole library
// (hid_init, hid_enumerate, hid_open_path, hid_error(NULL)) and one per
// device (every call on a hid_device). So enumerating and opening take the
// library's lock, and the calls on one device take that device's lock;
// calls on different devices run at once.

#include <hidapi.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "hid/enumeration_cache.h"
#include "hid/handle_registry.h"
#include "hid/hid_common.h"
#include "hid/hid_device.h"
#include "hid/linux/hidapi_strings.h"
#include "hid/linux/hidraw_sysfs.h"
#include "hid/linux/report_descriptor.h"

namespace {

// Guards what hidapi keeps for the whole library: its initialisation and
// the error text of hid_enumerate and hid_open_path.
std::mutex& HidapiGlobal() {
  static std::mutex mutex;
  return mutex;
}

// One open device behind a handle. `io` keeps hidapi's calls on it one at a
// time; the timeouts are read without it.
struct OpenDevice {
  std::mutex io;
  hid_device* device = nullptr;
  std::string path;
  ReportLengths lengths;
  std::atomic<uint32_t> getReportTimeoutMs = 0;
  std::atomic<uint32_t> setReportTimeoutMs = 0;

  OpenDevice() = default;
  OpenDevice(const OpenDevice&) = delete;
  OpenDevice& operator=(const OpenDevice&) = delete;
  ~OpenDevice() {
    if (device != nullptr) hid_close(device);  // no call is running: its caller held this device
  }
};

using HandleRegistry = hid::HandleRegistry<OpenDevice>;

// The attached devices with exactly this vendor and product, in hidapi's
// enumeration order, each path once: hidapi gives one record per top-level
// and nested collection with a usage, all with the same path, and the library
// promises one entry per device interface. hidapi treats 0 as "any", so
// matches are checked here.
class Enumeration {
 public:
  Enumeration(uint16_t vid, uint16_t pid) : list_(EnumerateLocked(vid, pid)) {
    std::set<std::string> seen;
    for (const hid_device_info* info = list_; info != nullptr; info = info->next) {
      if (info->vendor_id != vid || info->product_id != pid || info->path == nullptr) continue;
      if (seen.insert(info->path).second) matches_.push_back(info);
    }
  }
  ~Enumeration() { hid_free_enumeration(list_); }  // touches nothing but the list
  Enumeration(const Enumeration&) = delete;
  Enumeration& operator=(const Enumeration&) = delete;

  uint32_t Count() const { return static_cast<uint32_t>(matches_.size()); }
  const hid_device_info* At(uint32_t index) const {
    return index < matches_.size() ? matches_[index] : nullptr;
  }

 private:
  static hid_device_info* EnumerateLocked(uint16_t vid, uint16_t pid) {
    const std::lock_guard lock(HidapiGlobal());
    return hid_enumerate(vid, pid);
  }

  hid_device_info* list_;
  std::vector<const hid_device_info*> matches_;
};

// One enumeration serves every call for as long as the kernel has the same
// hidraw devices (enumeration_cache.h): whether it does is told by one read
// of the hidraw class directory, far cheaper than walking sysfs again.
using EnumerationCache = hid::EnumerationCache<Enumeration, std::vector<HidrawClassEntry>>;

// hidapi's state and everything this library holds on it. hidapi is shut
// down with hid_exit() when the program ends, after every device still open
// has been closed.
class HidapiLibrary {
 public:
  HidapiLibrary() {
    const std::lock_guard lock(HidapiGlobal());
    hid_init();
  }
  ~HidapiLibrary() {
    handles.Clear();
    enumerations.Clear();
    const std::lock_guard lock(HidapiGlobal());
    hid_exit();
  }
  HidapiLibrary(const HidapiLibrary&) = delete;
  HidapiLibrary& operator=(const HidapiLibrary&) = delete;

  HandleRegistry handles;
  EnumerationCache enumerations;
};

HidapiLibrary& Library() {
  static HidapiLibrary library;
  return library;
}

HandleRegistry& Handles() { return Library().handles; }

std::shared_ptr<const Enumeration> Devices(uint16_t vid, uint16_t pid) {
  return Library().enumerations.Current(vid, pid, ListHidrawClass());
}

// ---- Why an open or a transfer failed ---------------------------------------------

// true when TAVOLIX_DEBUG is "1"; read at each failure.
bool DebugEnabled() {
  const char* debug = std::getenv("TAVOLIX_DEBUG");
  return debug != nullptr && std::strcmp(debug, "1") == 0;
}

// Keeps the failure's reason for hid::LastFailureReason; with TAVOLIX_DEBUG=1
// also prints the whole failure, hidapi's text and the errno, to stderr.
// `error` is the errno the failing call left, 0 when there is none.
void Failed(const std::string& what, const std::string& detail, int error) {
  hid::SetLastFailureReason(error != 0 ? std::strerror(error) : detail.empty() ? what : detail);
  if (!DebugEnabled()) return;
  std::string text = what;
  if (!detail.empty()) text += ": " + detail;
  if (error != 0) text += " (errno " + std::to_string(error) + ", " + std::strerror(error) + ")";
  std::fprintf(stderr, "tavolix: %s\n", text.c_str());
}

const char* FaultName(DescriptorFault fault) {
  switch (fault) {
    case DescriptorFault::None: return "no fault";
    case DescriptorFault::Empty: return "empty";
    case DescriptorFault::TooLarge: return "too large";
    case DescriptorFault::TruncatedItem: return "an item runs past the end";
    case DescriptorFault::InvalidReportId: return "invalid report ID";
    case DescriptorFault::PushOverflow: return "too many nested Push items";
    case DescriptorFault::PopWithoutPush: return "Pop without Push";
    case DescriptorFault::UnbalancedCollection: return "collections do not balance";
    case DescriptorFault::ReportTooLong: return "a report is too long";
  }
  return "unknown fault";
}

// hidapi's wide strings hold one code point per wchar_t (32 bits here). A
// value that is no code point (a surrogate, or beyond U+10FFFF) becomes U+FFFD.
std::optional<std::string> Utf8(const wchar_t* text) {
  if (text == nullptr) return std::nullopt;
  std::string utf8;
  for (; *text != L'\0'; ++text) {
    auto c = static_cast<uint32_t>(*text);
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (c >> 18));
      utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

// hidapi's error text, empty when it has none.
std::string Narrow(const wchar_t* text) { return Utf8(text).value_or(std::string()); }

// Lengths from the device's report descriptor; nullopt, with the reason
// kept, when it cannot be read or parsed.
std::optional<ReportLengths> ReadReportLengths(hid_device* device, const std::string& path) {
  std::vector<uint8_t> descriptor;
#if HID_API_VERSION >= HID_API_MAKE_VERSION(0, 14, 0)
  descriptor.resize(HID_API_MAX_REPORT_DESCRIPTOR_SIZE);
  errno = 0;
  const int size = hid_get_report_descriptor(device, descriptor.data(), descriptor.size());
  if (size <= 0) {
    Failed("cannot read the report descriptor of " + path, Narrow(hid_error(device)), errno);
    return std::nullopt;
  }
  descriptor.resize(static_cast<size_t>(size));
#else
  (void)device;
  errno = 0;
  std::optional<std::vector<uint8_t>> bytes = ReadHidrawReportDescriptor(path);
  if (!bytes) {
    Failed("cannot read the report descriptor of " + path, {}, errno);
    return std::nullopt;
  }
  descriptor = std::move(*bytes);
#endif
  ReportLengths lengths;
  DescriptorFault fault = DescriptorFault::None;
  if (!ParseReportDescriptor(descriptor.data(), descriptor.size(), &lengths, &fault)) {
    Failed("the report descriptor of " + path + " is malformed", FaultName(fault), 0);
    return std::nullopt;
  }
  return lengths;
}

}  // namespace

std::optional<std::string> DeviceInfoString(const hid_device_info& info, uint8_t stringType) {
  switch (stringType) {
    case HID_STRING_VENDOR_ID: return hid::FourHexDigits(info.vendor_id);
    case HID_STRING_PRODUCT_ID: return hid::FourHexDigits(info.product_id);
    case HID_STRING_PATH:
      if (info.path == nullptr) return std::nullopt;
      return std::string(info.path);
    case HID_STRING_SERIAL: return Utf8(info.serial_number);
    case HID_STRING_MANUFACTURER: return Utf8(info.manufacturer_string);
    case HID_STRING_PRODUCT: return Utf8(info.product_string);
    default: return std::nullopt;
  }
}

uint32_t HidDevice_GetNumHidDevices(uint16_t vid, uint16_t pid) {
  return Devices(vid, pid)->Count();
}

uint8_t HidDevice_GetHidString(uint32_t index, uint16_t vid, uint16_t pid, uint8_t stringType,
                               char* buffer, uint32_t bufferSize) {
  if (buffer == nullptr || bufferSize == 0) return HID_STATUS_BAD_ARGUMENT;
  const std::shared_ptr<const Enumeration> devices = Devices(vid, pid);
  const hid_device_info* info = devices->At(index);
  if (info == nullptr) return HID_STATUS_NO_DEVICE;
  const std::optional<std::string> text = DeviceInfoString(*info, stringType);
  if (!text) return HID_STATUS_NO_STRING;
  return hid::CopyString(*text, buffer, bufferSize);
}

// inputBufferCount sizes the driver's queue of interrupt reports elsewhere;
// hidraw keeps a fixed queue and this library reads input reports by control
// transfer only, so it is not used.
uint8_t HidDevice_Open(HID_DEVICE* device, uint32_t index, uint16_t vid, uint16_t pid,
                       uint32_t /*inputBufferCount*/) {
  hid::SetLastFailureReason({});
  if (device == nullptr) return HID_STATUS_BAD_ARGUMENT;
  *device = nullptr;

  std::string path;
  {
    const std::shared_ptr<const Enumeration> devices = Devices(vid, pid);
    const hid_device_info* info = devices->At(index);
    if (info == nullptr || info->path == nullptr) return HID_STATUS_NO_DEVICE;
    path = info->path;
  }

  auto open = std::make_shared<OpenDevice>();
  {
    const std::lock_guard lock(HidapiGlobal());
    errno = 0;
    open->device = hid_open_path(path.c_str());
    if (open->device == nullptr) {
      const int error = errno;
      Failed("cannot open " + path, Narrow(hid_error(nullptr)), error);
      return HID_STATUS_OPEN_FAILED;
    }
  }
  open->path = path;
  // Without its report lengths every command would send nothing: refuse
  // the device rather than connect to it silently.
  const std::optional<ReportLengths> lengths = ReadReportLengths(open->device, path);
  if (!lengths) return HID_STATUS_OPEN_FAILED;  // the device closes with `open`
  open->lengths = *lengths;
  *device = Handles().Add(std::move(open));
  return HID_DEVICE_SUCCESS;
}

void HidDevice_SetTimeouts(HID_DEVICE device, uint32_t getReportTimeoutMs,
                           uint32_t setReportTimeoutMs) {
  hid::StoreTimeouts(Handles(), device, getReportTimeoutMs, setReportTimeoutMs);
}

bool HidDevice_IsOpened(HID_DEVICE device) { return Handles().Find(device) != nullptr; }

uint8_t HidDevice_Close(HID_DEVICE device) { return hid::CloseDevice(Handles(), device); }

uint8_t HidDevice_GetString(HID_DEVICE device, uint8_t stringType, char* buffer,
                            uint32_t bufferSize) {
  const auto [open, status] = hid::FindForBuffer(Handles(), device, buffer, bufferSize);
  if (open == nullptr) return status;
  if (stringType == HID_STRING_PATH) return hid::CopyString(open->path, buffer, bufferSize);

  const std::lock_guard lock(open->io);
  const hid_device_info* info = hid_get_device_info(open->device);
  if (info == nullptr) return HID_STATUS_NO_STRING;
  const std::optional<std::string> text = DeviceInfoString(*info, stringType);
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

// hidraw writes synchronously: the kernel finishes or abandons the transfer
// under its own USB timeout, and hidapi offers no way to wait less. The
// stored set-report timeout therefore cannot shorten a stalled write.
uint8_t HidDevice_SetOutputReport_Interrupt(HID_DEVICE device, const uint8_t* buffer,
                                            uint32_t bufferSize) {
  hid::SetLastFailureReason({});
  const auto [open, status] = hid::FindForBuffer(Handles(), device, buffer, bufferSize);
  if (open == nullptr) return status;
  const std::lock_guard lock(open->io);
  errno = 0;
  const int written = hid_write(open->device, buffer, bufferSize);
  if (written >= 0 && static_cast<uint32_t>(written) == bufferSize) return HID_DEVICE_SUCCESS;
  const int error = written < 0 ? errno : 0;
  Failed("output report " + std::to_string(buffer[0]) + " to " + open->path + " failed",
         written < 0
             ? Narrow(hid_error(open->device))
             : std::to_string(written) + " of " + std::to_string(bufferSize) + " bytes written",
         error);
  return HID_STATUS_TRANSFER_FAILED;
}

// The reply goes to a scratch buffer first, so the caller's buffer changes
// only on success; bytes after a short reply are 0.
uint8_t HidDevice_GetInputReport_Control(HID_DEVICE device, uint8_t* buffer, uint32_t bufferSize) {
  hid::SetLastFailureReason({});
  const auto [open, status] = hid::FindForBuffer(Handles(), device, buffer, bufferSize);
  if (open == nullptr) return status;
  std::vector<uint8_t> reply(bufferSize, 0);
  reply[0] = buffer[0];
  const std::lock_guard lock(open->io);
  errno = 0;
  const int got = hid_get_input_report(open->device, reply.data(), reply.size());
  if (got <= 0 || static_cast<uint32_t>(got) > bufferSize) {
    const int error = got < 0 ? errno : 0;
    Failed("input report " + std::to_string(buffer[0]) + " from " + open->path + " failed",
           got < 0 ? Narrow(hid_error(open->device)) : std::to_string(got) + " bytes answered",
           error);
    return HID_STATUS_TRANSFER_FAILED;
  }
  std::fill(reply.begin() + got, reply.end(), uint8_t{0});
  std::memcpy(buffer, reply.data(), bufferSize);
  return HID_DEVICE_SUCCESS;
}
