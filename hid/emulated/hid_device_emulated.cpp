// HidDevice_* over the emulated switch bank. Every call is counted, traced
// while the bank traces, and can be made to fail by the bank's failure
// injection; an injected failure changes nothing, except that HidDevice_Close
// still frees the handle. Each call holds the bank's lock throughout, but
// for the wait of a transfer on a hung switch.
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "hid/emulated/emulated_bank_impl.h"
#include "hid/hid_common.h"
#include "hid/hid_device.h"

namespace {

using namespace emulated_status;

// Every call below reaches the bank's shared state through this and locks bank.mutex itself before
// it reads or changes anything.
EmulatedSwitchBank::Impl& Bank() { return EmulatedSwitchBank::Instance().impl(); }

// Copies a report for the log. A null buffer gives an empty record, so a call refused for a null
// buffer is still logged without reading through the null pointer.
std::vector<uint8_t> BytesOf(const uint8_t* buffer, uint32_t bufferSize) {
  if (buffer == nullptr) {
    return {};
  }
  return std::vector<uint8_t>(buffer, buffer + bufferSize);
}

// ---- Arguments as the trace shows them --------------------------------------

std::string Id(uint16_t id) {
  // Eight chars hold the four digits and the NUL, and a uint16_t never needs more than four:
  // 0x10C4 gives "10C4" and 0x0001 gives "0001".
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(id));
  return text;
}

// Runs inside the argument lambdas handed to Enter, where the calling function already holds the
// bank's lock.
std::string HandleText(const void* handle) {
  if (handle == nullptr) {
    return "null";
  }
  const std::shared_ptr<OpenHandle> open = Bank().Lookup(handle);
  return open == nullptr ? "closed" : open->device->path;
}

// Two hex digits per byte, space-separated: {0x01, 0xA0} gives "01 A0". hex[4] fits " A0" and its
// NUL, and a bufferSize of 0 gives an empty string.
std::string BytesText(const uint8_t* buffer, uint32_t bufferSize) {
  if (buffer == nullptr) {
    return "null";
  }
  std::string text;
  char hex[4];
  for (uint32_t i = 0; i < bufferSize; ++i) {
    std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : " %02X", static_cast<unsigned>(buffer[i]));
    text += hex;
  }
  return text;
}

std::string Text(const std::string& text) { return text; }
// Every number goes through this overload, the uint8_t string type included, so a string type of 3
// traces as "3".
std::string Text(uint32_t number) { return std::to_string(number); }

// The comma fold appends each value's text, with ", " before every one but the first: Arguments(0,
// Id(0x10C4)) gives "0, 10C4".
template <typename... Values>
std::string Arguments(const Values&... values) {
  std::string joined;
  ((joined += (joined.empty() ? "" : ", ") + Text(values)), ...);
  return joined;
}

}  // namespace

// An injected failure answers 0, the same count as no matching device attached.
uint32_t HidDevice_GetNumHidDevices(uint16_t vid, uint16_t pid) {
  auto& bank = Bank();
  std::unique_lock lock(bank.mutex);
  // A true result from Enter means this call is an injected failure. The call then returns before
  // looking at the devices, so nothing changes.
  if (bank.Enter(HidOperation::GetNumHidDevices, [&] { return Arguments(Id(vid), Id(pid)); })) {
    return 0;
  }
  uint32_t count = 0;
  for (const auto& device : bank.devices) {
    if (device->vid == vid && device->pid == pid) {
      ++count;
    }
  }
  return count;
}

uint8_t HidDevice_GetHidString(uint32_t index, uint16_t vid, uint16_t pid, uint8_t stringType,
                               char* buffer, uint32_t bufferSize) {
  auto& bank = Bank();
  std::unique_lock lock(bank.mutex);
  const auto arguments = [&] { return Arguments(index, Id(vid), Id(pid), stringType, bufferSize); };
  if (bank.Enter(HidOperation::GetHidString, arguments)) {
    return kInjected;
  }
  // The index counts only attached devices with this vid and pid, in attach order. A device whose
  // path is unreadable answers NO_DEVICE for every string type, not only the path.
  const auto device = bank.AttachedAt(index, vid, pid);
  if (!device || !device->pathReadable) {
    return HID_STATUS_NO_DEVICE;
  }
  const auto text = DeviceString(*device, stringType);
  if (!text) {
    return HID_STATUS_NO_STRING;
  }
  return hid::CopyString(*text, buffer, bufferSize);
}

// *device is written only on success.
uint8_t HidDevice_Open(HID_DEVICE* device, uint32_t index, uint16_t vid, uint16_t pid,
                       uint32_t inputBufferCount) {
  auto& bank = Bank();
  std::unique_lock lock(bank.mutex);
  // Cleared first, so only a refused open leaves a reason behind. An injected failure, a bad
  // argument or a missing device leaves it empty.
  hid::SetLastFailureReason({});
  const auto arguments = [&] { return Arguments(index, Id(vid), Id(pid), inputBufferCount); };
  if (bank.Enter(HidOperation::Open, arguments)) {
    return kInjected;
  }
  // Checked after Enter, so a call with a null output pointer is still counted, traced and open to
  // injection.
  if (device == nullptr) {
    return HID_STATUS_BAD_ARGUMENT;
  }
  auto target = bank.AttachedAt(index, vid, pid);
  if (!target) {
    return HID_STATUS_NO_DEVICE;
  }
  if (target->openRefusal) {
    hid::SetLastFailureReason(*target->openRefusal);
    return HID_STATUS_OPEN_FAILED;
  }
  *device = bank.handles.Add(
      std::make_unique<OpenHandle>(OpenHandle{std::move(target), inputBufferCount}));
  return HID_DEVICE_SUCCESS;
}

void HidDevice_SetTimeouts(HID_DEVICE device, uint32_t getReportTimeoutMs,
                           uint32_t setReportTimeoutMs) {
  auto& bank = Bank();
  std::unique_lock lock(bank.mutex);
  const auto arguments = [&] {
    return Arguments(HandleText(device), getReportTimeoutMs, setReportTimeoutMs);
  };
  if (bank.Enter(HidOperation::SetTimeouts, arguments)) {
    return;
  }
  // The timeouts go into the device's firmware state, so every handle on one switch sees the last
  // pair set. A closed handle is silently ignored.
  if (const std::shared_ptr<OpenHandle> open = bank.Lookup(device)) {
    open->device->state.timeoutGetMs = getReportTimeoutMs;
    open->device->state.timeoutSetMs = setReportTimeoutMs;
  }
}

bool HidDevice_IsOpened(HID_DEVICE device) {
  auto& bank = Bank();
  std::unique_lock lock(bank.mutex);
  // An injected failure answers false even for a handle that is open.
  if (bank.Enter(HidOperation::IsOpened, [&] { return HandleText(device); })) {
    return false;
  }
  return bank.Lookup(device) != nullptr;
}

// The handle is freed whatever the status, an injected failure included.
uint8_t HidDevice_Close(HID_DEVICE device) {
  auto& bank = Bank();
  std::unique_lock lock(bank.mutex);
  const bool injected = bank.Enter(HidOperation::Close, [&] { return HandleText(device); });
  // CloseDevice runs even when the call is injected, so the handle is freed either way. The
  // injected status replaces only a success, so a bad handle still answers BAD_HANDLE.
  const uint8_t status = hid::CloseDevice(bank.handles, device);
  return injected && status == HID_DEVICE_SUCCESS ? kInjected : status;
}

// Works on a handle whose device has been detached: the strings are the handle's own.
uint8_t HidDevice_GetString(HID_DEVICE device, uint8_t stringType, char* buffer,
                            uint32_t bufferSize) {
  auto& bank = Bank();
  std::unique_lock lock(bank.mutex);
  const auto arguments = [&] { return Arguments(HandleText(device), stringType, bufferSize); };
  if (bank.Enter(HidOperation::GetString, arguments)) {
    return kInjected;
  }
  const std::shared_ptr<OpenHandle> open = bank.Lookup(device);
  if (open == nullptr) {
    return HID_STATUS_BAD_HANDLE;
  }
  // The strings come from the device the handle holds, attached or not, and pathReadable is not
  // consulted here, unlike in GetHidString.
  const auto text = DeviceString(*open->device, stringType);
  if (!text) {
    return HID_STATUS_NO_STRING;
  }
  return hid::CopyString(*text, buffer, bufferSize);
}

void HidDevice_GetHidGuid(HidGuid* guid) {
  auto& bank = Bank();
  std::unique_lock lock(bank.mutex);
  // The call has no status, so an injected failure and a null guid both leave *guid untouched.
  if (bank.Enter(HidOperation::GetHidGuid, [] { return std::string(); }) || guid == nullptr) {
    return;
  }
  *guid = hid::kHidInterfaceGuid;
}

uint8_t HidDevice_GetHidLibraryVersion(uint8_t* major, uint8_t* minor, int32_t* release) {
  auto& bank = Bank();
  std::unique_lock lock(bank.mutex);
  if (bank.Enter(HidOperation::GetHidLibraryVersion, [] { return std::string(); })) {
    return kInjected;
  }
  if (major == nullptr || minor == nullptr || release == nullptr) {
    return HID_STATUS_BAD_ARGUMENT;
  }
  *major = bank.versionMajor;
  *minor = bank.versionMinor;
  *release = bank.versionRelease;
  return HID_DEVICE_SUCCESS;
}

uint16_t HidDevice_GetOutputReportBufferLength(HID_DEVICE device) {
  auto& bank = Bank();
  std::unique_lock lock(bank.mutex);
  if (bank.Enter(HidOperation::GetOutputReportBufferLength, [&] { return HandleText(device); })) {
    return 0;
  }
  const std::shared_ptr<OpenHandle> open = bank.Lookup(device);
  // Per device, from SetReportLengths. A closed handle and an injected failure both answer 0.
  return open == nullptr ? 0 : open->device->outputLength;
}

uint16_t HidDevice_GetInputReportBufferLength(HID_DEVICE device) {
  auto& bank = Bank();
  std::unique_lock lock(bank.mutex);
  if (bank.Enter(HidOperation::GetInputReportBufferLength, [&] { return HandleText(device); })) {
    return 0;
  }
  const std::shared_ptr<OpenHandle> open = bank.Lookup(device);
  return open == nullptr ? 0 : open->device->inputLength;
}

// A transfer must be exactly the device's output report length, as a write to
// a HID device is on Windows; anything else is refused. Every call is logged
// with the bytes passed and the status answered.
uint8_t HidDevice_SetOutputReport_Interrupt(HID_DEVICE device, const uint8_t* buffer,
                                            uint32_t bufferSize) {
  auto& bank = Bank();
  std::unique_lock lock(bank.mutex);
  hid::SetLastFailureReason({});
  const auto arguments = [&] {
    return Arguments(HandleText(device), BytesText(buffer, bufferSize), bufferSize);
  };
  const bool injected = bank.Enter(HidOperation::SetOutputReport_Interrupt, arguments);
  // The lookup runs even for an injected failure, so the log still records the device's path.
  const std::shared_ptr<OpenHandle> open = bank.Lookup(device);

  uint8_t status = HID_DEVICE_SUCCESS;
  if (injected) {
    status = kInjected;
  } else if (open == nullptr) {
    status = HID_STATUS_BAD_HANDLE;
  } else if (buffer == nullptr || bufferSize != open->device->outputLength) {
    status = HID_STATUS_BAD_ARGUMENT;
  } else if (open->device->attached && open->device->hanging) {
    // A hang only delays a switch that is still attached; a detached one fails at once in the next
    // branch. WaitOutHang gives up the lock while it waits, and open keeps the handle's device
    // alive until it returns.
    status = bank.WaitOutHang(lock, *open->device);
  } else if (!open->device->attached ||
             !FirmwareAcceptOutput(open->device->state, buffer, bufferSize)) {
    status = HID_STATUS_TRANSFER_FAILED;
  }

  // Every outcome is logged after its status is settled. Bad-handle calls are logged with an empty
  // path.
  bank.log.push_back(ReportRecord{ReportRecord::Direction::Output,
                                  open != nullptr ? open->device->path : std::string(),
                                  BytesOf(buffer, bufferSize), status});
  return status;
}

// Same length rule as output reports, against the input report length. The
// buffer is written only on success; the log holds what the caller got back.
uint8_t HidDevice_GetInputReport_Control(HID_DEVICE device, uint8_t* buffer, uint32_t bufferSize) {
  auto& bank = Bank();
  std::unique_lock lock(bank.mutex);
  hid::SetLastFailureReason({});
  const auto arguments = [&] {
    return Arguments(HandleText(device), BytesText(buffer, bufferSize), bufferSize);
  };
  const bool injected = bank.Enter(HidOperation::GetInputReport_Control, arguments);
  const std::shared_ptr<OpenHandle> open = bank.Lookup(device);

  uint8_t status = HID_DEVICE_SUCCESS;
  if (injected) {
    status = kInjected;
  } else if (open == nullptr) {
    status = HID_STATUS_BAD_HANDLE;
  } else if (buffer == nullptr || bufferSize == 0 || bufferSize != open->device->inputLength) {
    status = HID_STATUS_BAD_ARGUMENT;
  } else if (!open->device->attached) {
    status = HID_STATUS_TRANSFER_FAILED;
  } else if (open->device->hanging) {
    // A detached switch fails above, before its hang is considered, so it never waits.
    status = bank.WaitOutHang(lock, *open->device);
  } else if (const auto reply = FirmwareInputReport(
                 open->device->state, open->device->dutyCycleReply, buffer[0], bufferSize)) {
    std::memcpy(buffer, reply->data(), reply->size());
  } else {
    status = HID_STATUS_TRANSFER_FAILED;
  }

  // After a failure the logged bytes are the buffer as the caller passed it, report ID included,
  // since it was not written.
  bank.log.push_back(ReportRecord{ReportRecord::Direction::Input,
                                  open != nullptr ? open->device->path : std::string(),
                                  BytesOf(buffer, bufferSize), status});
  return status;
}
