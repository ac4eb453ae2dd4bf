// HidDevice_* over the emulated switch bank. Every call is counted, traced
// while the bank traces, and can be made to fail by the bank's failure
// injection; an injected failure changes nothing, except that HidDevice_Close
// still frees the handle.
#include <cstdio>
#include <cstring>

#include "emulated_bank_impl.h"
#include "hid_device.h"
#include "hid_failure.h"

namespace {

using namespace emulated_status;

EmulatedSwitchBank::Impl& Bank() { return EmulatedSwitchBank::Instance().impl(); }

// Copies text and its NUL into buffer, or fails without writing anything.
uint8_t CopyString(const std::string& text, char* buffer, uint32_t bufferSize) {
  if (buffer == nullptr) {
    return kInvalidArgument;
  }
  if (static_cast<uint64_t>(text.size()) + 1 > bufferSize) {
    return kStringTooLong;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return HID_DEVICE_SUCCESS;
}

std::vector<uint8_t> BytesOf(const uint8_t* buffer, uint32_t bufferSize) {
  if (buffer == nullptr) {
    return {};
  }
  return std::vector<uint8_t>(buffer, buffer + bufferSize);
}

// ---- Arguments as the trace shows them --------------------------------------

std::string Id(uint16_t id) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(id));
  return text;
}

std::string HandleText(const void* handle) {
  if (handle == nullptr) {
    return "null";
  }
  const OpenHandle* open = Bank().Lookup(handle);
  return open == nullptr ? "closed" : open->device->path;
}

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
std::string Text(uint32_t number) { return std::to_string(number); }

template <typename... Values>
std::string Arguments(const Values&... values) {
  std::string joined;
  ((joined += (joined.empty() ? "" : ", ") + Text(values)), ...);
  return joined;
}

}  // namespace

uint32_t HidDevice_GetNumHidDevices(uint16_t vid, uint16_t pid) {
  auto& bank = Bank();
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
  const auto arguments = [&] { return Arguments(index, Id(vid), Id(pid), stringType, bufferSize); };
  if (bank.Enter(HidOperation::GetHidString, arguments)) {
    return kInjected;
  }
  const auto device = bank.AttachedAt(index, vid, pid);
  if (!device || !device->pathReadable) {
    return kDeviceNotFound;
  }
  const auto text = DeviceString(*device, stringType);
  if (!text) {
    return kNoString;
  }
  return CopyString(*text, buffer, bufferSize);
}

// *device is written only on success.
uint8_t HidDevice_Open(HID_DEVICE* device, uint32_t index, uint16_t vid, uint16_t pid,
                       uint32_t inputBufferCount) {
  auto& bank = Bank();
  bank.lastFailureReason.clear();
  const auto arguments = [&] { return Arguments(index, Id(vid), Id(pid), inputBufferCount); };
  if (bank.Enter(HidOperation::Open, arguments)) {
    return kInjected;
  }
  if (device == nullptr) {
    return kInvalidArgument;
  }
  auto target = bank.AttachedAt(index, vid, pid);
  if (!target) {
    return kDeviceNotFound;
  }
  if (target->openRefusal) {
    bank.lastFailureReason = *target->openRefusal;
    return kOpenRefused;
  }
  const uintptr_t token = bank.nextHandleToken;
  bank.nextHandleToken += 0x10;
  bank.handles.emplace(token, OpenHandle{std::move(target), inputBufferCount});
  *device = reinterpret_cast<HID_DEVICE>(token);
  return HID_DEVICE_SUCCESS;
}

void HidDevice_SetTimeouts(HID_DEVICE device, uint32_t getReportTimeoutMs,
                           uint32_t setReportTimeoutMs) {
  auto& bank = Bank();
  const auto arguments = [&] {
    return Arguments(HandleText(device), getReportTimeoutMs, setReportTimeoutMs);
  };
  if (bank.Enter(HidOperation::SetTimeouts, arguments)) {
    return;
  }
  if (OpenHandle* open = bank.Lookup(device)) {
    open->device->state.timeoutGetMs = getReportTimeoutMs;
    open->device->state.timeoutSetMs = setReportTimeoutMs;
  }
}

bool HidDevice_IsOpened(HID_DEVICE device) {
  auto& bank = Bank();
  if (bank.Enter(HidOperation::IsOpened, [&] { return HandleText(device); })) {
    return false;
  }
  return bank.Lookup(device) != nullptr;
}

// The handle is freed whatever the status, an injected failure included.
uint8_t HidDevice_Close(HID_DEVICE device) {
  auto& bank = Bank();
  const bool injected = bank.Enter(HidOperation::Close, [&] { return HandleText(device); });
  const auto erased = bank.handles.erase(reinterpret_cast<uintptr_t>(device));
  if (erased == 0) {
    return kInvalidHandle;
  }
  return injected ? kInjected : HID_DEVICE_SUCCESS;
}

// Works on a handle whose device has been detached: the strings are the handle's own.
uint8_t HidDevice_GetString(HID_DEVICE device, uint8_t stringType, char* buffer,
                            uint32_t bufferSize) {
  auto& bank = Bank();
  const auto arguments = [&] { return Arguments(HandleText(device), stringType, bufferSize); };
  if (bank.Enter(HidOperation::GetString, arguments)) {
    return kInjected;
  }
  const OpenHandle* open = bank.Lookup(device);
  if (open == nullptr) {
    return kInvalidHandle;
  }
  const auto text = DeviceString(*open->device, stringType);
  if (!text) {
    return kNoString;
  }
  return CopyString(*text, buffer, bufferSize);
}

void HidDevice_GetHidGuid(HidGuid* guid) {
  auto& bank = Bank();
  if (bank.Enter(HidOperation::GetHidGuid, [] { return std::string(); }) || guid == nullptr) {
    return;
  }
  *guid = kHidInterfaceGuid;
}

uint8_t HidDevice_GetHidLibraryVersion(uint8_t* major, uint8_t* minor, int32_t* release) {
  auto& bank = Bank();
  if (bank.Enter(HidOperation::GetHidLibraryVersion, [] { return std::string(); })) {
    return kInjected;
  }
  if (major == nullptr || minor == nullptr || release == nullptr) {
    return kInvalidArgument;
  }
  *major = bank.versionMajor;
  *minor = bank.versionMinor;
  *release = bank.versionRelease;
  return HID_DEVICE_SUCCESS;
}

uint16_t HidDevice_GetOutputReportBufferLength(HID_DEVICE device) {
  auto& bank = Bank();
  if (bank.Enter(HidOperation::GetOutputReportBufferLength, [&] { return HandleText(device); })) {
    return 0;
  }
  const OpenHandle* open = bank.Lookup(device);
  return open == nullptr ? 0 : open->device->outputLength;
}

uint16_t HidDevice_GetInputReportBufferLength(HID_DEVICE device) {
  auto& bank = Bank();
  if (bank.Enter(HidOperation::GetInputReportBufferLength, [&] { return HandleText(device); })) {
    return 0;
  }
  const OpenHandle* open = bank.Lookup(device);
  return open == nullptr ? 0 : open->device->inputLength;
}

// A transfer must be exactly the device's output report length, as a write to
// a HID device is on Windows; anything else is refused. Every call is logged
// with the bytes passed and the status answered.
uint8_t HidDevice_SetOutputReport_Interrupt(HID_DEVICE device, const uint8_t* buffer,
                                            uint32_t bufferSize) {
  auto& bank = Bank();
  bank.lastFailureReason.clear();
  const auto arguments = [&] {
    return Arguments(HandleText(device), BytesText(buffer, bufferSize), bufferSize);
  };
  const bool injected = bank.Enter(HidOperation::SetOutputReport_Interrupt, arguments);
  OpenHandle* open = bank.Lookup(device);

  uint8_t status = HID_DEVICE_SUCCESS;
  if (injected) {
    status = kInjected;
  } else if (open == nullptr) {
    status = kInvalidHandle;
  } else if (buffer == nullptr || bufferSize != open->device->outputLength) {
    status = kInvalidArgument;
  } else if (!open->device->attached || !FirmwareAcceptOutput(open->device->state, buffer, bufferSize)) {
    status = kTransferFailed;
  }

  bank.log.push_back(ReportRecord{ReportRecord::Direction::Output,
                                  open != nullptr ? open->device->path : std::string(),
                                  BytesOf(buffer, bufferSize), status});
  return status;
}

// Same length rule as output reports, against the input report length. The
// buffer is written only on success; the log holds what the caller got back.
uint8_t HidDevice_GetInputReport_Control(HID_DEVICE device, uint8_t* buffer,
                                         uint32_t bufferSize) {
  auto& bank = Bank();
  bank.lastFailureReason.clear();
  const auto arguments = [&] {
    return Arguments(HandleText(device), BytesText(buffer, bufferSize), bufferSize);
  };
  const bool injected = bank.Enter(HidOperation::GetInputReport_Control, arguments);
  OpenHandle* open = bank.Lookup(device);

  uint8_t status = HID_DEVICE_SUCCESS;
  if (injected) {
    status = kInjected;
  } else if (open == nullptr) {
    status = kInvalidHandle;
  } else if (buffer == nullptr || bufferSize == 0 || bufferSize != open->device->inputLength) {
    status = kInvalidArgument;
  } else if (!open->device->attached) {
    status = kTransferFailed;
  } else if (const auto reply = FirmwareInputReport(open->device->state, open->device->dutyCycleReply,
                                                   buffer[0], bufferSize)) {
    std::memcpy(buffer, reply->data(), reply->size());
  } else {
    status = kTransferFailed;
  }

  bank.log.push_back(ReportRecord{ReportRecord::Direction::Input,
                                  open != nullptr ? open->device->path : std::string(),
                                  BytesOf(buffer, bufferSize), status});
  return status;
}

std::string hid::LastFailureReason() { return Bank().lastFailureReason; }
