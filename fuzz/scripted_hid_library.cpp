#include "fuzz/scripted_hid_library.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "hid/switch_identity.h"

namespace scripted_hid {

namespace {

// A registration delivers only when the script raises an event.
class ScriptedNotification final : public hid::DeviceNotification {
 public:
  explicit ScriptedNotification(hid::DeviceChangeHandler handler);
  ~ScriptedNotification() override;
  int Fd() const override { return -1; }
  int ReadPending() override { return 0; }
  void Deliver(uint32_t eventType, const hid::DevBroadcastDeviceInterface* record) {
    // A copy: the handler may drop this registration while it runs.
    const hid::DeviceChangeHandler handler = handler_;
    handler(eventType, record);
  }

 private:
  hid::DeviceChangeHandler handler_;
};

constexpr uint8_t kFailure = 0x42;

struct Handle {
  uint16_t outputLength = 0;  // the last lengths the program was told
  uint16_t inputLength = 0;
};

struct State {
  Script* script = nullptr;
  std::map<uintptr_t, Handle> handles;
  uintptr_t nextToken = 0x5000;
  std::set<ScriptedNotification*> registrations;
};

State& Lib() {
  static auto* const state = new State();
  return *state;
}

uint8_t Byte() { return Lib().script ? Lib().script->Byte() : 0; }

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// One status byte: odd answers fail.
bool Fails() { return (Byte() & 1) != 0; }

Handle* Lookup(HID_DEVICE device) {
  const auto it = Lib().handles.find(reinterpret_cast<uintptr_t>(device));
  return it == Lib().handles.end() ? nullptr : &it->second;
}

volatile uint8_t touchSink = 0;

// Touches every byte the caller says it owns: ASan reports a buffer shorter
// than bufferSize.
void TouchAll(const void* buffer, uint32_t bufferSize) {
  if (bufferSize == 0) return;
  const auto* bytes = static_cast<const volatile uint8_t*>(buffer);
  uint8_t sum = 0;
  for (uint32_t i = 0; i < bufferSize; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  touchSink = sum;
}

// Writes a path into buffer: the script's bytes, NUL-ended when they fit; or
// (one answer in four) bufferSize bytes with no NUL at all.
void WritePath(char* buffer, uint32_t bufferSize) {
  if (buffer == nullptr || bufferSize == 0) return;
  TouchAll(buffer, bufferSize);
  if ((Byte() & 3) == 3) {
    std::memset(buffer, 'Z', bufferSize);
    return;
  }
  const std::string path = Lib().script ? Lib().script->Path() : std::string();
  const size_t n = std::min<size_t>(path.size(), bufferSize);
  std::memcpy(buffer, path.data(), n);
  if (n < bufferSize) buffer[n] = '\0';
}

// A report length: the edges most of the time, any 16-bit value otherwise.
uint16_t Length() {
  static constexpr uint16_t kEdges[] = {0, 1, 2, 3, 8, 9, 10, 64, 65, 65535};
  const uint8_t pick = Byte();
  if (pick < 200) return kEdges[pick % std::size(kEdges)];
  return Lib().script ? Lib().script->Word() : 0;
}

}  // namespace

std::string Script::Path() {
  static const char* const kKnown[] = {
      "/dev/hidraw0",
      "/dev/hidraw1",
      "\\\\?\\HID#VID_10C4&PID_82CD#7&1a2B3c4D&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}",
      "\\\\?\\hid#vid_10c4&pid_82cd#7&1A2b3C4d&0&0000#{4D1E55B2-F16F-11CF-88CB-001111000030}",
  };
  const uint8_t pick = Byte();
  if (pick < 128) return kKnown[pick % std::size(kKnown)];
  const size_t length = Byte() + (pick & 0x40 ? 256u : 0u);
  std::string path;
  for (size_t i = 0; i < length && !Empty(); ++i) path.push_back(static_cast<char>(Byte()));
  return path;
}

void Begin(Script* script) {
  Lib().script = script;
  Lib().handles.clear();
}

size_t OpenHandles() { return Lib().handles.size(); }
bool IsLive(HID_DEVICE device) { return Lookup(device) != nullptr; }
size_t Registrations() { return Lib().registrations.size(); }

void RaiseDeviceEvent(uint32_t eventType, const hid::DevBroadcastDeviceInterface* record) {
  // A copy: a handler may drop its registration while it runs.
  const std::set<ScriptedNotification*> live = Lib().registrations;
  for (ScriptedNotification* n : live) {
    if (Lib().registrations.count(n) != 0) n->Deliver(eventType, record);
  }
}

}  // namespace scripted_hid

using namespace scripted_hid;

// Any count, 0 to 255 or (rarely) close to 2^32: the loops that ask for the
// count before every pass end when the script does.
uint32_t HidDevice_GetNumHidDevices(uint16_t vid, uint16_t pid) {
  Require(vid == SWITCH_VID && pid == SWITCH_PID);
  const uint8_t n = Byte();
  return n == 0xFF ? 0xFFFFFFF0u : n % 8;
}

uint8_t HidDevice_GetHidString(uint32_t, uint16_t vid, uint16_t pid, uint8_t stringType,
                               char* buffer, uint32_t bufferSize) {
  Require(vid == SWITCH_VID && pid == SWITCH_PID && stringType == HID_STRING_PATH);
  if (Fails()) {
    // A failing call may still have scribbled on the buffer.
    if (buffer != nullptr && bufferSize > 0) std::memset(buffer, 'Q', bufferSize);
    return kFailure;
  }
  WritePath(buffer, bufferSize);
  return HID_DEVICE_SUCCESS;
}

// A failed open sometimes leaves junk in *device: the caller must not keep it.
uint8_t HidDevice_Open(HID_DEVICE* device, uint32_t, uint16_t vid, uint16_t pid, uint32_t) {
  Require(device != nullptr && vid == SWITCH_VID && pid == SWITCH_PID);
  if (Fails()) {
    if (Byte() & 1) *device = reinterpret_cast<HID_DEVICE>(uintptr_t{0xDEAD0});
    return kFailure;
  }
  const uintptr_t token = Lib().nextToken;
  Lib().nextToken += 0x10;
  Lib().handles.emplace(token, Handle{});
  *device = reinterpret_cast<HID_DEVICE>(token);
  return HID_DEVICE_SUCCESS;
}

void HidDevice_SetTimeouts(HID_DEVICE device, uint32_t, uint32_t) {
  Require(IsLive(device));  // only ever after a successful open
}

bool HidDevice_IsOpened(HID_DEVICE device) {
  // A live handle is reported open unless the script makes the call fail.
  return IsLive(device) && (Byte() & 7) != 7;
}

uint8_t HidDevice_Close(HID_DEVICE device) {
  const bool known = Lib().handles.erase(reinterpret_cast<uintptr_t>(device)) != 0;
  return (!known || Fails()) ? kFailure : HID_DEVICE_SUCCESS;
}

uint8_t HidDevice_GetString(HID_DEVICE device, uint8_t stringType, char* buffer,
                            uint32_t bufferSize) {
  Require(stringType == HID_STRING_PATH);
  if (!IsLive(device) || Fails()) return kFailure;
  WritePath(buffer, bufferSize);
  return HID_DEVICE_SUCCESS;
}

void HidDevice_GetHidGuid(HidGuid* guid) {
  if (guid == nullptr || Fails()) return;
  *guid = HidGuid{0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
}

uint8_t HidDevice_GetHidLibraryVersion(uint8_t* major, uint8_t* minor, int32_t* release) {
  if (Fails()) return kFailure;
  *major = Byte();
  *minor = Byte();
  *release = Byte();
  return HID_DEVICE_SUCCESS;
}

uint16_t HidDevice_GetOutputReportBufferLength(HID_DEVICE device) {
  Handle* handle = Lookup(device);
  if (handle == nullptr) return 0;
  handle->outputLength = Length();
  return handle->outputLength;
}

uint16_t HidDevice_GetInputReportBufferLength(HID_DEVICE device) {
  Handle* handle = Lookup(device);
  if (handle == nullptr) return 0;
  handle->inputLength = Length();
  return handle->inputLength;
}

// The report must be one of the three output reports, as long as the device
// said, long enough for every field, and zero past its fields.
uint8_t HidDevice_SetOutputReport_Interrupt(HID_DEVICE device, const uint8_t* buffer,
                                            uint32_t bufferSize) {
  Handle* handle = Lookup(device);
  Require(handle != nullptr && buffer != nullptr);
  Require(bufferSize == handle->outputLength && bufferSize >= 9);
  TouchAll(buffer, bufferSize);
  size_t fields = 0;
  switch (buffer[0]) {
    case 0x01: fields = 9; break;
    case 0x02:
      fields = 2;
      Require(buffer[1] <= 1);
      break;
    case 0x03: fields = 3; break;
    default: Require(false);
  }
  for (size_t i = fields; i < bufferSize; ++i) Require(buffer[i] == 0);
  return Fails() ? kFailure : HID_DEVICE_SUCCESS;
}

// The request names report 5, is as long as the device said and zero after
// the ID; a reply
// fills the whole buffer from the script.
uint8_t HidDevice_GetInputReport_Control(HID_DEVICE device, uint8_t* buffer, uint32_t bufferSize) {
  Handle* handle = Lookup(device);
  Require(handle != nullptr && buffer != nullptr);
  Require(bufferSize == handle->inputLength && bufferSize >= 2 && buffer[0] == 0x05);
  for (uint32_t i = 1; i < bufferSize; ++i) Require(buffer[i] == 0);
  if (Fails()) return kFailure;
  for (uint32_t i = 1; i < bufferSize; ++i) buffer[i] = Byte();
  return HID_DEVICE_SUCCESS;
}

namespace scripted_hid {
namespace {
ScriptedNotification::ScriptedNotification(hid::DeviceChangeHandler handler)
    : handler_(std::move(handler)) {
  Lib().registrations.insert(this);
}
ScriptedNotification::~ScriptedNotification() { Lib().registrations.erase(this); }
}  // namespace
}  // namespace scripted_hid

std::unique_ptr<hid::DeviceNotification> hid::RegisterDeviceEvents(
    const DevBroadcastDeviceInterface& filter, DeviceChangeHandler handler) {
  Require(filter.header.deviceType == kDeviceTypeInterface);
  if (!handler || Fails()) return nullptr;
  return std::make_unique<ScriptedNotification>(std::move(handler));
}
