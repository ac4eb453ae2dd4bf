/*
 * A process-wide bank of emulated HID devices, whose Impl holds the attached devices, live
 * handles, injected failures, call counts, report log, trace and listeners under one mutex. Each
 * public method takes that mutex, reads or changes Impl, and lets it go. Attach and Detach call
 * Notify only after unlocking, so listeners may call back into the bank. Devices are held by
 * shared_ptr, so a detached device stays reachable through a handle still open on it, and the
 * setters find it through FindKnown. A transfer to a hung switch parks in WaitOutHang until
 * EndHangWaits bumps that device's counter on a hang change, detach or reset.
 */
#include "hid/emulated/emulated_switch_bank.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

#include "hid/emulated/emulated_bank_impl.h"
#include "hid/hid_common.h"

// Gives the names that Enter writes into trace lines; HidOperation::Count, and any value outside
// the switch, gives "?".
const char* HidOperationName(HidOperation op) {
  switch (op) {
    case HidOperation::GetNumHidDevices: return "GetNumHidDevices";
    case HidOperation::GetHidString: return "GetHidString";
    case HidOperation::Open: return "Open";
    case HidOperation::SetTimeouts: return "SetTimeouts";
    case HidOperation::IsOpened: return "IsOpened";
    case HidOperation::Close: return "Close";
    case HidOperation::GetString: return "GetString";
    case HidOperation::GetHidGuid: return "GetHidGuid";
    case HidOperation::GetHidLibraryVersion: return "GetHidLibraryVersion";
    case HidOperation::GetOutputReportBufferLength: return "GetOutputReportBufferLength";
    case HidOperation::GetInputReportBufferLength: return "GetInputReportBufferLength";
    case HidOperation::SetOutputReport_Interrupt: return "SetOutputReport_Interrupt";
    case HidOperation::GetInputReport_Control: return "GetInputReport_Control";
    case HidOperation::Count: break;
  }
  return "?";
}

// Vendor and product IDs are formatted through hid::FourHexDigits and the path is always present;
// serial, manufacturer and product come back nullopt once a test has cleared them with
// SetDeviceString.
std::optional<std::string> DeviceString(const EmulatedDevice& device, uint8_t stringType) {
  switch (stringType) {
    case HID_STRING_VENDOR_ID: return hid::FourHexDigits(device.vid);
    case HID_STRING_PRODUCT_ID: return hid::FourHexDigits(device.pid);
    case HID_STRING_PATH: return device.path;
    case HID_STRING_SERIAL: return device.serial;
    case HID_STRING_MANUFACTURER: return device.manufacturer;
    case HID_STRING_PRODUCT: return device.product;
    default: return std::nullopt;
  }
}

// ---- Impl ------------------------------------------------------------------

bool EmulatedSwitchBank::Impl::Enter(HidOperation op) {
  // Returns true when the call must fail. Every call is counted, including failing ones.
  // FailAlways wins over everything; otherwise skip is used up only while failures are still
  // pending. Example: after FailNext(op, 2, 1) the calls go succeed, fail, fail, succeed. With
  // count 0, skip is ignored.
  const auto i = static_cast<size_t>(op);
  ++callCounts[i];
  FailureRule& rule = failures[i];
  if (rule.always) {
    return true;
  }
  if (rule.count > 0) {
    if (rule.skip > 0) {
      --rule.skip;
      return false;
    }
    --rule.count;
    return true;
  }
  return false;
}

std::shared_ptr<OpenHandle> EmulatedSwitchBank::Impl::Lookup(const void* handle) const {
  // The registry's Find takes a non-const pointer; the handle is only used as a key there, never
  // dereferenced.
  return handles.Find(const_cast<void*>(handle));
}

// index counts only devices with this vid/pid, in attach order. Example: attached A (switch), B
// (other pid), C (switch): index 1 with the switch IDs gives C, and index 2 gives null.
std::shared_ptr<EmulatedDevice> EmulatedSwitchBank::Impl::AttachedAt(uint32_t index, uint16_t vid,
                                                                     uint16_t pid) const {
  uint32_t position = 0;
  for (const auto& device : devices) {
    if (device->vid == vid && device->pid == pid) {
      if (position == index) {
        return device;
      }
      ++position;
    }
  }
  return nullptr;
}

std::shared_ptr<EmulatedDevice> EmulatedSwitchBank::Impl::FindAttached(
    const std::string& path) const {
  for (const auto& device : devices) {
    if (device->path == path) {
      return device;
    }
  }
  return nullptr;
}

std::shared_ptr<EmulatedDevice> EmulatedSwitchBank::Impl::FindKnown(const std::string& path) const {
  // Attached devices are searched first, so when a new device reuses the path of a detached one
  // still held open, the attached one is found.
  if (auto device = FindAttached(path)) {
    return device;
  }
  const std::shared_ptr<OpenHandle> open =
      handles.FindIf([&](const OpenHandle& handle) { return handle.device->path == path; });
  return open == nullptr ? nullptr : open->device;
}

// Generated paths alternate between the two shapes the program meets: a
// Windows device-interface path whose letters come in mixed case (paths are
// compared without regard to case), and a Linux hidraw node.
std::string EmulatedSwitchBank::Impl::NewPath(uint16_t vid, uint16_t pid) {
  // Each try uses up one n, so the shapes alternate even when a candidate is skipped. Example: n=0
  // gives a Windows path with k=0, n=1 gives /dev/hidraw0, n=2 gives a Windows path with k=1. If a
  // test has already attached /dev/hidraw0, the loop moves on to n=2.
  for (;;) {
    const uint32_t n = generatedPaths++;
    const uint32_t k = n / 2;
    std::string path;
    if (n % 2 == 0) {
      // Instance id: 8 hex digits, distinct for every k, letters alternating lower/upper.
      char hex[9];
      // The multiplier is odd, so multiplying and adding are one-to-one modulo 2^32, which keeps
      // the 8 digits distinct for every k.
      std::snprintf(hex, sizeof hex, "%08x", 0x1a2b3c4du + k * 0x9E3779B1u);
      bool upper = false;
      // Only the letters a to f flip the case flag; digits and the closing NUL are left alone.
      // Example: k=0 formats as 1a2b3c4d and becomes 1a2B3c4D.
      for (char& c : hex) {
        if (c >= 'a' && c <= 'f') {
          if (upper) {
            c = static_cast<char>(c - 'a' + 'A');
          }
          upper = !upper;
        }
      }
      char text[128];
      std::snprintf(text, sizeof text,
                    "\\\\?\\HID#VID_%04X&PID_%04X#7&%s&0&%04x#"
                    "{4d1e55b2-f16f-11cf-88cb-001111000030}",
                    static_cast<unsigned>(vid), static_cast<unsigned>(pid), hex, k & 0xFFFFu);
      path = text;
    } else {
      path = "/dev/hidraw" + std::to_string(k);
    }
    // FindKnown also covers detached devices still held open, so a new device never gets a path
    // that a live handle still refers to.
    if (!FindKnown(path)) {
      return path;
    }
  }
}

void EmulatedSwitchBank::Impl::EndHangWaits(EmulatedDevice& device) {
  // The changed counter breaks the wait predicate of every transfer waiting on this device. The
  // condition variable is shared by all devices, so waiters on other devices also wake, see their
  // own counter unchanged and wait again.
  ++device.hangChanges;
  hangChanged.notify_all();
}

uint8_t EmulatedSwitchBank::Impl::WaitOutHang(std::unique_lock<std::mutex>& lock,
                                              EmulatedDevice& device) {
  // The counter is taken before waiting; any later EndHangWaits on this device, even one made
  // while the lock is let go, ends the wait.
  const uint64_t changes = device.hangChanges;
  const auto deadline = std::chrono::steady_clock::now() + hangDuration;
  // wait_until lets go of the mutex, so WaitingTransfers() can see this transfer waiting, and a
  // test can lift the hang or detach the switch while it waits.
  ++waitingTransfers;
  hangChanged.wait_until(lock, deadline, [&] { return device.hangChanges != changes; });
  --waitingTransfers;
  // Whatever ended the wait, this transfer was lost. One that outlived its
  // switch fails as a transfer to an unplugged switch does.
  if (device.attached) hid::SetLastFailureReason(kTimedOutReason);
  return HID_STATUS_TRANSFER_FAILED;
}

// Listeners run synchronously, with the bank unlocked, and may call back
// into the library, attach, detach or remove listeners (themselves
// included): each is called through its own copy, and one removed during
// this round is not called any more.
void EmulatedSwitchBank::Impl::Notify(bool arrived, const std::string& path) {
  // The listeners are copied under the lock, so one added during this round is first called in the
  // next round, and removing a running listener from the map does not destroy the copy being run.
  std::vector<std::pair<int, Listener>> round;
  {
    const std::lock_guard lock(mutex);
    round.assign(listeners.begin(), listeners.end());
  }
  for (auto& [id, listener] : round) {
    bool registered = false;
    {
      const std::lock_guard lock(mutex);
      // This is checked again for each listener, so a listener removed by an earlier one in the
      // same round is skipped.
      registered = listeners.count(id) != 0;
    }
    if (registered) {
      listener(arrived, path);
    }
  }
}

// The caller holds the mutex. Listeners and nextListenerId are kept, so registrations outlive a
// reset, and no removal event is sent for the devices dropped here. Transfers still waiting lower
// waitingTransfers themselves when they wake.
void EmulatedSwitchBank::Impl::ResetToDefaults() {
  // The switches go; a transfer still waiting on one of them ends now (on
  // a detached one, it ended with the detach).
  for (const auto& device : devices) {
    device->attached = false;
    EndHangWaits(*device);
  }
  devices.clear();
  handles.Clear();
  generatedPaths = 0;
  attachedSerials = 0;
  hid::SetLastFailureReason({});
  versionMajor = 1;
  versionMinor = 0;
  versionRelease = 1;
  for (auto& rule : failures) {
    rule = FailureRule{};
  }
  std::fill(std::begin(callCounts), std::end(callCounts), 0);
  log.clear();
  tracing = false;
  trace.clear();
  hangDuration = kDefaultHangDuration;
}

// ---- EmulatedSwitchBank ----------------------------------------------------

// Created on first use and never destroyed, so library calls made while the
// process shuts down still find it.
EmulatedSwitchBank& EmulatedSwitchBank::Instance() {
  static EmulatedSwitchBank* const bank = new EmulatedSwitchBank();
  return *bank;
}

EmulatedSwitchBank::EmulatedSwitchBank() : impl_(std::make_unique<Impl>()) {}
EmulatedSwitchBank::~EmulatedSwitchBank() = default;

EmulatedSwitchBank::Impl& EmulatedSwitchBank::impl() { return *impl_; }

void EmulatedSwitchBank::Reset() {
  const std::lock_guard lock(impl_->mutex);
  impl_->ResetToDefaults();
}

// A path that is already attached is refused: nothing changes, no event, and
// the result is empty.
std::string EmulatedSwitchBank::Attach(const std::string& path, uint16_t vid, uint16_t pid) {
  std::string attached;
  {
    const std::lock_guard lock(impl_->mutex);
    auto device = std::make_shared<EmulatedDevice>();
    // NewPath already avoids every known path, so the check below can refuse only a path the
    // caller gave. A path held only by a detached device that is still open is accepted.
    device->path = path.empty() ? impl_->NewPath(vid, pid) : path;
    if (impl_->FindAttached(device->path)) {
      return {};
    }
    device->vid = vid;
    device->pid = pid;
    char serial[16];
    // The counter moves only for an accepted device, and the modulo keeps four digits: the first
    // device gets TVX0001 and the 10000th gets TVX0000.
    ++impl_->attachedSerials;
    std::snprintf(serial, sizeof serial, "TVX%04u",
                  static_cast<unsigned>(impl_->attachedSerials % 10000));
    device->serial = serial;
    device->manufacturer = kManufacturer;
    device->product = kProduct;
    impl_->devices.push_back(device);
    attached = device->path;
  }
  impl_->Notify(true, attached);
  return attached;
}

bool EmulatedSwitchBank::Detach(const std::string& path) {
  {
    const std::lock_guard lock(impl_->mutex);
    auto& devices = impl_->devices;
    const auto it = std::find_if(devices.begin(), devices.end(),
                                 [&](const auto& device) { return device->path == path; });
    if (it == devices.end()) {
      return false;
    }
    (*it)->attached = false;
    impl_->EndHangWaits(**it);
    devices.erase(it);
  }
  // The event carries the caller's path, which equals the removed device's path.
  impl_->Notify(false, path);
  return true;
}

bool EmulatedSwitchBank::IsAttached(const std::string& path) const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->FindAttached(path) != nullptr;
}

std::vector<std::string> EmulatedSwitchBank::AttachedPaths(uint16_t vid, uint16_t pid) const {
  const std::lock_guard lock(impl_->mutex);
  std::vector<std::string> paths;
  for (const auto& device : impl_->devices) {
    if (device->vid == vid && device->pid == pid) {
      paths.push_back(device->path);
    }
  }
  return paths;
}

std::vector<std::string> EmulatedSwitchBank::ReadablePaths() const {
  const std::lock_guard lock(impl_->mutex);
  std::vector<std::string> paths;
  for (const auto& device : impl_->devices) {
    // Only devices with the switch's IDs are listed here, and only those whose path is set
    // readable.
    if (device->vid == SWITCH_VID && device->pid == SWITCH_PID && device->pathReadable) {
      paths.push_back(device->path);
    }
  }
  return paths;
}

// The settings below apply to an attached device, or to a detached one still
// held open; a path the bank does not know is ignored.
void EmulatedSwitchBank::SetPathReadable(const std::string& path, bool readable) {
  const std::lock_guard lock(impl_->mutex);
  if (auto device = impl_->FindKnown(path)) {
    device->pathReadable = readable;
  }
}

void EmulatedSwitchBank::SetDeviceString(const std::string& path, uint8_t stringType,
                                         std::optional<std::string> text) {
  const std::lock_guard lock(impl_->mutex);
  auto device = impl_->FindKnown(path);
  if (!device) {
    return;
  }
  switch (stringType) {
    case HID_STRING_SERIAL: device->serial = std::move(text); break;
    case HID_STRING_MANUFACTURER: device->manufacturer = std::move(text); break;
    case HID_STRING_PRODUCT: device->product = std::move(text); break;
    default: break;
  }
}

void EmulatedSwitchBank::SetOpenRefused(const std::string& path,
                                        std::optional<std::string> reason) {
  const std::lock_guard lock(impl_->mutex);
  if (auto device = impl_->FindKnown(path)) {
    device->openRefusal = std::move(reason);
  }
}

void EmulatedSwitchBank::SetReportLengths(const std::string& path, uint16_t outputLength,
                                          uint16_t inputLength) {
  const std::lock_guard lock(impl_->mutex);
  if (auto device = impl_->FindKnown(path)) {
    device->outputLength = outputLength;
    device->inputLength = inputLength;
  }
}

void EmulatedSwitchBank::SetDutyCycleReply(const std::string& path, std::optional<uint8_t> byte1) {
  const std::lock_guard lock(impl_->mutex);
  if (auto device = impl_->FindKnown(path)) {
    device->dutyCycleReply = byte1;
  }
}

// The device is found by serial number: among attached devices first, then among detached devices
// still held open. Waits end only when the value really changes, so setting the same value again
// leaves waiting transfers alone.
bool EmulatedSwitchBank::SetHanging(const std::string& serial, bool hanging) {
  const std::lock_guard lock(impl_->mutex);
  const auto hasSerial = [&](const EmulatedDevice& device) { return device.serial == serial; };
  std::shared_ptr<EmulatedDevice> device;
  for (const auto& attached : impl_->devices) {
    if (hasSerial(*attached)) {
      device = attached;
      break;
    }
  }
  if (!device) {
    const std::shared_ptr<OpenHandle> open =
        impl_->handles.FindIf([&](const OpenHandle& handle) { return hasSerial(*handle.device); });
    if (!open) {
      return false;
    }
    device = open->device;
  }
  if (device->hanging != hanging) {
    device->hanging = hanging;
    impl_->EndHangWaits(*device);
  }
  return true;
}

void EmulatedSwitchBank::SetHangDuration(std::chrono::milliseconds duration) {
  const std::lock_guard lock(impl_->mutex);
  impl_->hangDuration = duration;
}

size_t EmulatedSwitchBank::WaitingTransfers() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->waitingTransfers;
}

// Returns a copy of the firmware state, taken under the lock.
std::optional<EmulatedSwitchState> EmulatedSwitchBank::State(const std::string& path) const {
  const std::lock_guard lock(impl_->mutex);
  if (auto device = impl_->FindKnown(path)) {
    return device->state;
  }
  return std::nullopt;
}

void EmulatedSwitchBank::SetLibraryVersion(uint8_t major, uint8_t minor, int32_t release) {
  const std::lock_guard lock(impl_->mutex);
  impl_->versionMajor = major;
  impl_->versionMinor = minor;
  impl_->versionRelease = release;
}

namespace {
// HidOperation::Count, or anything cast beyond it, names no operation.
bool IsOperation(HidOperation op) {
  return static_cast<int>(op) >= 0 && static_cast<int>(op) < kHidOperationCount;
}
}  // namespace

void EmulatedSwitchBank::FailAlways(HidOperation op, bool on) {
  // The operation is checked before it is used to index failures, so an out-of-range value changes
  // nothing.
  if (!IsOperation(op)) return;
  const std::lock_guard lock(impl_->mutex);
  impl_->failures[static_cast<size_t>(op)].always = on;
}

void EmulatedSwitchBank::FailNext(HidOperation op, int count, int skip) {
  if (!IsOperation(op)) return;
  const std::lock_guard lock(impl_->mutex);
  FailureRule& rule = impl_->failures[static_cast<size_t>(op)];
  // Negative numbers count as 0. A new FailNext replaces the pending numbers but leaves FailAlways
  // as it is.
  rule.count = std::max(count, 0);
  rule.skip = std::max(skip, 0);
}

void EmulatedSwitchBank::ClearFailures() {
  const std::lock_guard lock(impl_->mutex);
  for (auto& rule : impl_->failures) {
    rule = FailureRule{};
  }
}

int EmulatedSwitchBank::CallCount(HidOperation op) const {
  if (!IsOperation(op)) return 0;
  const std::lock_guard lock(impl_->mutex);
  return impl_->callCounts[static_cast<size_t>(op)];
}

std::vector<ReportRecord> EmulatedSwitchBank::Log() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

void EmulatedSwitchBank::ClearLog() {
  const std::lock_guard lock(impl_->mutex);
  impl_->log.clear();
}

void EmulatedSwitchBank::SetTracing(bool on) {
  const std::lock_guard lock(impl_->mutex);
  impl_->tracing = on;
}

std::vector<std::string> EmulatedSwitchBank::Trace() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->trace;
}

void EmulatedSwitchBank::ClearTrace() {
  const std::lock_guard lock(impl_->mutex);
  impl_->trace.clear();
}

size_t EmulatedSwitchBank::OpenHandleCount() const { return impl_->handles.Size(); }

std::string EmulatedSwitchBank::PathOfHandle(void* handle) const {
  const std::lock_guard lock(impl_->mutex);
  if (const std::shared_ptr<OpenHandle> open = impl_->Lookup(handle)) {
    return open->device->path;
  }
  return {};
}

int EmulatedSwitchBank::AddListener(Listener listener) {
  const std::lock_guard lock(impl_->mutex);
  // Ids start at 1 and only grow, even across Reset, so a removed id is never given to a new
  // listener.
  const int id = impl_->nextListenerId++;
  impl_->listeners.emplace(id, std::move(listener));
  return id;
}

void EmulatedSwitchBank::RemoveListener(int id) {
  const std::lock_guard lock(impl_->mutex);
  impl_->listeners.erase(id);
}
