// Inside of the emulated switch bank, shared by the bank's own API, the
// HidDevice_* operations and the notification source. Not part of the
// interface that tests and the demo use. Like the program, it is used from
// one thread only (the user-interface thread), so it holds no lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulated_switch_bank.h"
#include "hid_device.h"

// Failure statuses of the emulated library. Callers only tell 0 from non-zero;
// distinct values make a failing call easier to read in a debugger or log.
namespace emulated_status {
constexpr uint8_t kDeviceNotFound  = 0x01;  // no device at that index, or its path is unreadable
constexpr uint8_t kInvalidHandle   = 0x02;  // null, closed or stale handle
constexpr uint8_t kInvalidArgument = 0x03;  // null pointer, wrong length
constexpr uint8_t kStringTooLong   = 0x04;  // string and its NUL do not fit in bufferSize
constexpr uint8_t kTransferFailed  = 0x05;  // device detached, or the firmware refused the report
constexpr uint8_t kNoString        = 0x06;  // unknown string type, or a string the device lacks
constexpr uint8_t kOpenRefused     = 0x07;  // the device was made to refuse opening
constexpr uint8_t kInjected        = 0xFF;  // failure injected by a test
}  // namespace emulated_status

// HID device-interface class GUID {4D1E55B2-F16F-11CF-88CB-001111000030}.
constexpr HidGuid kHidInterfaceGuid{
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

bool SameGuid(const HidGuid& a, const HidGuid& b);

struct EmulatedDevice;
// The string of the given type (HID_STRING_*), nullopt for an unknown type or
// one the device lacks.
std::optional<std::string> DeviceString(const EmulatedDevice& device, uint8_t stringType);

// One emulated switch (or other HID device). Shared between the bank's list
// of attached devices and the handles open on it, so a detached device lives
// on while a handle still refers to it.
struct EmulatedDevice {
  std::string path;
  uint16_t vid = SWITCH_VID;
  uint16_t pid = SWITCH_PID;
  bool attached = true;
  bool pathReadable = true;
  // USB strings; nullopt when the device has none.
  std::optional<std::string> serial;
  std::optional<std::string> manufacturer;
  std::optional<std::string> product;
  std::optional<std::string> openRefusal;  // set: Open fails, for this reason
  uint16_t outputLength = EmulatedSwitchBank::kDefaultOutputLength;
  uint16_t inputLength = EmulatedSwitchBank::kDefaultInputLength;
  std::optional<uint8_t> dutyCycleReply;
  EmulatedSwitchState state;
};

struct OpenHandle {
  std::shared_ptr<EmulatedDevice> device;
  uint32_t inputBufferCount = 0;
};

struct FailureRule {
  bool always = false;
  int skip = 0;   // calls that still succeed before `count` failures
  int count = 0;  // failures still to come
};

struct EmulatedSwitchBank::Impl {
  std::vector<std::shared_ptr<EmulatedDevice>> devices;  // attached, in attach order
  // Live handles by token. Tokens are never reused, not even across Reset, so
  // a closed handle can never reach another device; and a handle is looked
  // up here before anything is done with it, never dereferenced.
  std::map<uintptr_t, OpenHandle> handles;
  uintptr_t nextHandleToken = 0x1000;
  uint32_t generatedPaths = 0;
  uint32_t attachedSerials = 0;   // serial numbers handed out since the last reset
  std::string lastFailureReason;  // the system's reason for the last refused open

  uint8_t versionMajor = 1;
  uint8_t versionMinor = 0;
  int32_t versionRelease = 1;  // non-zero: a release build

  FailureRule failures[kHidOperationCount];
  int callCounts[kHidOperationCount] = {};
  std::vector<ReportRecord> log;
  bool tracing = false;
  std::vector<std::string> trace;

  std::map<int, Listener> listeners;  // by id; ids grow, so map order = registration order
  int nextListenerId = 1;

  // Counts a call of op and says whether it must fail by injection.
  bool Enter(HidOperation op);
  // The same, and while tracing records the call with the text that
  // arguments() gives (formatted only then).
  template <typename Arguments>
  bool Enter(HidOperation op, Arguments&& arguments) {
    if (tracing) trace.push_back(std::string(HidOperationName(op)) + "(" + arguments() + ")");
    return Enter(op);
  }
  // The open handle behind `handle`, or null when it is not a live handle.
  OpenHandle* Lookup(const void* handle);
  // The attached device at `index` among those with vid/pid, or null.
  std::shared_ptr<EmulatedDevice> AttachedAt(uint32_t index, uint16_t vid, uint16_t pid) const;
  std::shared_ptr<EmulatedDevice> FindAttached(const std::string& path) const;
  // An attached device with this path, else a detached one still held open.
  std::shared_ptr<EmulatedDevice> FindKnown(const std::string& path) const;
  std::string NewPath(uint16_t vid, uint16_t pid);
  void Notify(bool arrived, const std::string& path);
  void ResetToDefaults();
};
