// The errors a session reports, with their standard codes and texts, and the
// error queue each session keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace scpi {

enum class Error : int16_t {
  None = 0,
  // Command errors: the rest of the line is skipped.
  Command = -100,
  InvalidCharacter = -101,
  Syntax = -102,
  InvalidSeparator = -103,
  DataType = -104,
  ParameterNotAllowed = -108,
  MissingParameter = -109,
  MnemonicTooLong = -112,
  UndefinedHeader = -113,
  HeaderSuffixOutOfRange = -114,
  InvalidSuffix = -131,
  // Execution errors: the line goes on.
  CommandProtected = -203,
  SettingsConflict = -221,
  DataOutOfRange = -222,
  TooMuchData = -223,
  IllegalParameterValue = -224,
  HardwareError = -240,
  HardwareMissing = -241,
  // Device-specific errors.
  DeviceSpecific = -300,
  SelfTestFailed = -330,
  QueueOverflow = -350,
  InputBufferOverrun = -363,
  // This instrument's own (positive, device-specific): a switch the command
  // went to could not be opened, or was gone when it was to be opened.
  SwitchCannotBeOpened = 1,
  SwitchNoLongerAttached = 2,
  SwitchNotAnswering = 3,
};

constexpr int Code(Error e) { return static_cast<int>(e); }
constexpr bool IsCommandError(Error e) { return Code(e) <= -100 && Code(e) > -200; }

// The standard text of the code ("Undefined header").
const char* ErrorText(Error e);

// The standard event register bit an error sets: command 32, execution 16,
// device-specific 8 (the positive codes too); 0 for None.
uint8_t EventBit(Error e);

// One queue entry, answered as <code>,"<text>[;<detail>]".
struct ErrorEntry {
  Error error = Error::None;
  std::string detail;
};
std::string FormatError(const ErrorEntry& entry);

// Oldest first. When full, the newest entry becomes -350 and later errors
// are dropped until an entry is read.
class ErrorQueue {
 public:
  static constexpr size_t kCapacity = 16;

  void Push(Error error, std::string detail);
  std::optional<ErrorEntry> Pop();
  size_t Count() const { return entries_.size(); }
  void Clear() { entries_.clear(); }

 private:
  std::deque<ErrorEntry> entries_;
};

}  // namespace scpi
