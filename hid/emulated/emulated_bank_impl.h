// Inside of the emulated switch bank, shared by the bank's own API, the
// HidDevice_* operations and the notification source. Not part of the
// interface that tests and the demo use. Everything in it is guarded by
// `mutex`: the members below are used only with it held, and whoever calls
// them holds it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hid/emulated/emulated_switch_bank.h"
#include "hid/handle_registry.h"
#include "hid/hid_device.h"
#include "hid/hid_status.h"

// The emulated library answers the statuses of every build (hid_status.h),
// and one of its own for a failure a test injected, so that a log tells the
// two apart.
namespace emulated_status {
constexpr uint8_t kInjected = 0xFF;
}  // namespace emulated_status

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
  bool hanging = false;  // the firmware hung: transfers wait and fail
  // Counts changes that end a transfer's wait on this hung switch: the hang
  // lifted or set again, the switch detached or forgotten by a reset.
  uint64_t hangChanges = 0;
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
  mutable std::mutex mutex;
  std::condition_variable hangChanged;                   // notified with every hangChanges step
  std::vector<std::shared_ptr<EmulatedDevice>> devices;  // attached, in attach order
  // Live handles. They are never reused, not even across Reset, so a closed
  // handle can never reach another device; and a handle is looked up here
  // before anything is done with it, never dereferenced.
  hid::HandleRegistry<OpenHandle> handles{0x1000, 0x10};
  uint32_t generatedPaths = 0;
  uint32_t attachedSerials = 0;  // serial numbers handed out since the last reset

  uint8_t versionMajor = 1;
  uint8_t versionMinor = 0;
  int32_t versionRelease = 1;  // non-zero: a release build

  FailureRule failures[kHidOperationCount];
  int callCounts[kHidOperationCount] = {};
  std::vector<ReportRecord> log;
  bool tracing = false;
  std::vector<std::string> trace;
  std::chrono::milliseconds hangDuration = kDefaultHangDuration;
  size_t waitingTransfers = 0;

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
  std::shared_ptr<OpenHandle> Lookup(const void* handle) const;
  // The attached device at `index` among those with vid/pid, or null.
  std::shared_ptr<EmulatedDevice> AttachedAt(uint32_t index, uint16_t vid, uint16_t pid) const;
  std::shared_ptr<EmulatedDevice> FindAttached(const std::string& path) const;
  // An attached device with this path, else a detached one still held open.
  std::shared_ptr<EmulatedDevice> FindKnown(const std::string& path) const;
  std::string NewPath(uint16_t vid, uint16_t pid);
  // Ends the wait of every transfer on this hung switch.
  void EndHangWaits(EmulatedDevice& device);
  // A transfer to a hung switch: waits, with `lock` (on mutex) let go, until
  // the hang duration has passed or EndHangWaits, then answers the failure.
  uint8_t WaitOutHang(std::unique_lock<std::mutex>& lock, EmulatedDevice& device);
  // Runs the listeners; called with the mutex NOT held.
  void Notify(bool arrived, const std::string& path);
  void ResetToDefaults();
};
