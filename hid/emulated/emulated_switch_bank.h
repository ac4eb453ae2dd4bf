// The emulated switches behind the emulated HID library: real software
// devices with the switch's firmware behaviour. Tests and the demo attach,
// detach and inspect them here; the program reaches them only through the
// HidDevice_* operations.
//
// The bank and the library over it may be used from several threads at once,
// as hid_device.h promises: every call here and every HidDevice_* call
// takes the bank's lock for as long as it looks at or changes the switches,
// and lets go of it while a transfer waits on a hung switch and while the
// listeners of an attach or detach run.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hid/emulated/emulated_firmware.h"
#include "hid/switch_identity.h"

// One library operation, for failure injection and call counting.
enum class HidOperation {
  GetNumHidDevices,
  GetHidString,
  Open,
  SetTimeouts,
  IsOpened,
  Close,
  GetString,
  GetHidGuid,
  GetHidLibraryVersion,
  GetOutputReportBufferLength,
  GetInputReportBufferLength,
  SetOutputReport_Interrupt,
  GetInputReport_Control,
  Count,  // not an operation: the number of those above, which sizes the bank's tables
};
constexpr int kHidOperationCount = static_cast<int>(HidOperation::Count);
const char* HidOperationName(HidOperation op);

// One report exchanged with an emulated device, as the library saw it.
struct ReportRecord {
  enum class Direction { Output, Input };
  Direction direction = Direction::Output;
  std::string path;            // the device it went to or came from
  std::vector<uint8_t> bytes;  // output: the buffer passed; input: the buffer returned
  uint8_t status = 0;          // status the library answered
};

class EmulatedSwitchBank {
 public:
  static constexpr uint16_t kDefaultOutputLength = 9;
  static constexpr uint16_t kDefaultInputLength = 3;

  // The bank behind the emulated library (one per process).
  static EmulatedSwitchBank& Instance();

  // No devices, no failures, empty log, call counts zero, default version;
  // open handles become invalid. Listeners stay registered.
  void Reset();

  // Attaches a device and raises an arrival event. An empty path picks a new
  // one, alternating Windows-style interface paths (mixed case) and
  // /dev/hidrawN. Devices enumerate in attach order. Returns the path, or an
  // empty string (and no event) when that path is attached already.
  std::string Attach(const std::string& path = {}, uint16_t vid = SWITCH_VID,
                     uint16_t pid = SWITCH_PID);
  // Detaches the device and raises a removal event; false if not attached.
  // Handles open on it stay open but every transfer on them fails.
  bool Detach(const std::string& path);
  bool IsAttached(const std::string& path) const;
  // Paths of attached devices with this identity, in enumeration order.
  std::vector<std::string> AttachedPaths(uint16_t vid = SWITCH_VID,
                                         uint16_t pid = SWITCH_PID) const;
  // Paths of attached switches whose path string can be read, in enumeration order.
  std::vector<std::string> ReadablePaths() const;

  // An unreadable path makes GetHidString fail for that device; it can still be opened.
  void SetPathReadable(const std::string& path, bool readable);
  // A USB string of the device (HID_STRING_SERIAL, _MANUFACTURER or _PRODUCT);
  // nullopt takes it away, so the library answers a failure for it. A switch
  // attaches with the serial number "TVX" and four digits counting attaches
  // since the last Reset (TVX0001 first), manufacturer kManufacturer and
  // product kProduct. Other types are ignored.
  void SetDeviceString(const std::string& path, uint8_t stringType,
                       std::optional<std::string> text);
  static constexpr const char* kManufacturer = "Orvane";
  static constexpr const char* kProduct = "Tavolix USB switch (emulated)";
  // Open of this device fails, with reason as the system's word for why
  // ("Permission denied"); nullopt lets it open again.
  void SetOpenRefused(const std::string& path, std::optional<std::string> reason);
  // Report lengths the library answers for handles on this device (ID byte included).
  void SetReportLengths(const std::string& path, uint16_t outputLength, uint16_t inputLength);
  // Byte 1 of the duty-cycle reply instead of the firmware's own figure; nullopt restores it.
  void SetDutyCycleReply(const std::string& path, std::optional<uint8_t> byte1);

  // A switch whose firmware hung: from now on every transfer to it (output
  // report writes and input report reads) reaches nothing, waits
  // HangDuration as a hidraw transfer waits for the kernel's USB time-out,
  // and then fails as the hidapi build fails it then (HID_STATUS_TRANSFER_FAILED,
  // reason kTimedOutReason). Opening it and reading its strings work as
  // before, as they do on hidraw. A transfer still waiting when the hang is
  // lifted, or when the switch is detached or the bank reset, ends at once,
  // failed. Transfers to other switches never wait for it. Applies to the
  // attached switch with this serial number, else to a detached one still
  // held open; false, and nothing changes, when there is none. A switch
  // attached anew starts without a hang, as a switch plugged in again does.
  bool SetHanging(const std::string& serial, bool hanging = true);
  // How long a transfer to a hung switch waits, for transfers starting from
  // now on; kDefaultHangDuration after Reset.
  void SetHangDuration(std::chrono::milliseconds duration);
  static constexpr std::chrono::milliseconds kDefaultHangDuration{5000};
  // The reason a transfer to a hung switch fails with: the system's text for
  // ETIMEDOUT, which the kernel answers when a USB transfer times out.
  static constexpr const char* kTimedOutReason = "Connection timed out";
  // Transfers waiting on a hung switch now, on any thread.
  size_t WaitingTransfers() const;
  // Firmware state of an attached (or detached but still open) device.
  std::optional<EmulatedSwitchState> State(const std::string& path) const;

  // Version the library reports.
  void SetLibraryVersion(uint8_t major, uint8_t minor, int32_t release);

  // Failure injection. FailAlways makes every call of op fail until cleared;
  // FailNext makes the next `count` calls fail after `skip` calls succeed.
  // A failing call answers a failure status (or null/0/false) and changes nothing.
  void FailAlways(HidOperation op, bool on = true);
  void FailNext(HidOperation op, int count = 1, int skip = 0);
  void ClearFailures();
  // Calls of op since the last Reset.
  int CallCount(HidOperation op) const;

  // Every report exchanged since the last Reset or ClearLog, as it stands
  // now (a copy: other threads may go on adding to it).
  std::vector<ReportRecord> Log() const;
  void ClearLog();

  // The library calls made while tracing, in order, each as its name and
  // arguments: "GetHidString(0, 10C4, 82CD, 3, 260)". A handle reads as the
  // path of the device behind it ("null", or "closed" when it is not open),
  // vendor and product as four hex digits, a report's bytes in hex; buffers
  // to be filled show only their size, and output pointers are left out.
  // Tracing is off after Reset, so a long demo run keeps nothing.
  void SetTracing(bool on);
  std::vector<std::string> Trace() const;  // a copy, as Log()
  void ClearTrace();

  // Handles opened and not yet closed.
  size_t OpenHandleCount() const;
  // Path of the device behind an open handle, empty if not a live handle.
  std::string PathOfHandle(void* handle) const;

  // Attach and detach events, delivered synchronously in registration order
  // on the thread that attaches or detaches, with the bank unlocked.
  using Listener = std::function<void(bool arrived, const std::string& path)>;
  int AddListener(Listener listener);
  void RemoveListener(int id);

  // Used by the library implementation.
  struct Impl;
  Impl& impl();

 private:
  EmulatedSwitchBank();
  ~EmulatedSwitchBank();
  EmulatedSwitchBank(const EmulatedSwitchBank&) = delete;
  EmulatedSwitchBank& operator=(const EmulatedSwitchBank&) = delete;
  std::unique_ptr<Impl> impl_;
};
