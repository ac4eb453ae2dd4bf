// The switch under control of a program: finding attached switches by
// identity, opening the one that was asked for, and the six operations with
// results. Plain C++ over the HID library and the report encoders; no
// toolkit, so every front end (dialog, command line) can use it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hid/hid_device.h"
#include "control/switch_access.h"
#include "protocol/switch_reports.h"

namespace control {

// One attached switch as the library lists it. Texts are UTF-8 (the path as
// the library gives it); a string the switch does not report is empty.
struct SwitchIdentity {
  uint32_t index = 0;  // position in the library's enumeration when listed
  std::string path;
  std::string serial;
  std::string manufacturer;
  std::string product;
};

// Every attached switch whose path can be read, in enumeration order, each
// path once (the first index wins).
std::vector<SwitchIdentity> ListSwitches();

// What went wrong; the command line turns each into its exit code.
enum class Failure {
  None,
  NoSuchSwitch,    // nothing matches, or none or several attached with no selector
  Ambiguous,       // several switches match the selector
  CannotOpen,      // the library refused to open it
  TransferFailed,  // a report was not written or read
};

// How a switch is chosen.
struct Selector {
  enum class By { OnlyOne, Path, Serial, Index };
  By by = By::OnlyOne;
  std::string text;    // the path or serial number
  uint32_t index = 0;  // the library index, as ListSwitches reports it
};

struct Pick {
  Failure failure = Failure::None;
  std::string message;                     // says what did not match, when failed
                                           // (in terms of switches: a front end adds
                                           // how its person chooses one)
  std::optional<SwitchIdentity> chosen;    // set when failure is None
  std::vector<SwitchIdentity> candidates;  // the switches in question when none or several fit
};

// Picks from switches (a ListSwitches result). Path: ASCII letters compared
// without case; serial: exact; index: the listed index. OnlyOne: the one
// switch when exactly one is attached.
Pick PickSwitch(const std::vector<SwitchIdentity>& switches, const Selector& selector);

// An open switch; closes it when destroyed. Move-only.
class SwitchHandle {
 public:
  SwitchHandle() = default;
  explicit SwitchHandle(HID_DEVICE device) : device_(device) {}
  SwitchHandle(SwitchHandle&& other) noexcept : device_(other.Release()) {}
  SwitchHandle& operator=(SwitchHandle&& other) noexcept;
  SwitchHandle(const SwitchHandle&) = delete;
  SwitchHandle& operator=(const SwitchHandle&) = delete;
  ~SwitchHandle();

  HID_DEVICE get() const { return device_; }
  explicit operator bool() const { return device_ != nullptr; }
  HID_DEVICE Release();

 private:
  HID_DEVICE device_ = nullptr;
};

struct Opened {
  Failure failure = Failure::None;
  std::string message;  // when failed
  std::string reason;   // the system's reason for CannotOpen, when it gave one
  SwitchHandle handle;  // open when failure is None
};

// Opens `wanted` by its index, as every front end opens (OpenAt), and checks
// that the device opened has wanted.path: a switch plugged in or out since
// the listing shifts indices. On a mismatch (or a failed open at an index
// that no longer has that path) it closes what it opened, looks the path up
// again and tries once more; then it gives up (OpenByPosition).
Opened OpenSwitch(const SwitchIdentity& wanted);

// How one try at a position went.
enum class OpenTry {
  Opened,  // the switch there is the one wanted: done
  Failed,  // it could not be opened, or the way to the switches failed: done
  Moved,   // the switch there is another one, or none: look for the path again
};

// The open-then-check-the-path retry of every way of opening a switch by the
// position it was listed at (this machine's, a tavolixd's). tryAt(index,
// last) opens what is at index and says how that went, `last` on the final
// try; on Moved, list() lists the switches again (nullopt when they cannot
// be listed, which ends the opening as Failed) and the path's new position
// is tried once more. Returns NoSuchSwitch with a message when the path is
// gone or the switches kept moving; None when a try (or the listing) ended
// it, having said itself how.
struct Reopening {
  Failure failure = Failure::None;
  std::string message;
};
Reopening OpenByPosition(const SwitchIdentity& wanted,
                         const std::function<std::optional<std::vector<SwitchIdentity>>()>& list,
                         const std::function<OpenTry(uint32_t index, bool last)>& tryAt);

// ---- Operations ------------------------------------------------------------

// The result of one operation. detail: the system's reason of a failure,
// when it gave one.
struct Result {
  Failure failure = Failure::None;
  std::string detail;
  bool ok() const { return failure == Failure::None; }
};

// A step pattern of 1 to 8 steps, step 1 first; true = J3, false = J2.
using Steps = std::vector<bool>;

struct PatternResult : Result {
  StepPattern sent{};  // the eight pattern bytes as sent
};
// Sends the step pattern. steps must hold 1 to MAX_STEPS entries.
PatternResult SendPattern(HID_DEVICE device, const Steps& steps);

struct RateResult : Result {
  int hz = 0;              // as asked
  uint16_t value = 0;      // the rate value sent
  double effectiveHz = 0;  // the frequency that value stands for
};
// Sends the switching rate. hz must be MIN_RATE_HZ to MAX_RATE_HZ (1 to 250).
RateResult SendRate(HID_DEVICE device, int hz);

// Switching on; switching off with J2 on.
Result Start(HID_DEVICE device);
Result Stop(HID_DEVICE device);

struct DutyResult : Result {
  int percent = 0;  // J2 duty cycle as the switch reports it, 0 to 255
};
DutyResult ReadDuty(HID_DEVICE device);

struct InfoResult : Result {
  SwitchIdentity identity;  // read from the open device (index not set)
  uint16_t outputReportLength = 0;
  uint16_t inputReportLength = 0;
};
// What the open switch says about itself. Fails when its path cannot be read.
InfoResult ReadInfo(HID_DEVICE device);

}  // namespace control
