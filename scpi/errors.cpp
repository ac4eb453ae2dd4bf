/*
 * Turns Error values into their answer text and their status bit, and keeps a session's bounded
 * error queue. FormatError builds an entry's answer from ErrorText and the entry's detail. Push
 * and Pop keep the queue oldest first.
 */
#include "scpi/errors.h"

#include "scpi/text.h"

namespace scpi {

const char* ErrorText(Error e) {
  switch (e) {
    case Error::None: return "No error";
    case Error::Command: return "Command error";
    case Error::InvalidCharacter: return "Invalid character";
    case Error::Syntax: return "Syntax error";
    case Error::InvalidSeparator: return "Invalid separator";
    case Error::DataType: return "Data type error";
    case Error::ParameterNotAllowed: return "Parameter not allowed";
    case Error::MissingParameter: return "Missing parameter";
    case Error::MnemonicTooLong: return "Program mnemonic too long";
    case Error::UndefinedHeader: return "Undefined header";
    case Error::HeaderSuffixOutOfRange: return "Header suffix out of range";
    case Error::InvalidSuffix: return "Invalid suffix";
    case Error::CommandProtected: return "Command protected";
    case Error::SettingsConflict: return "Settings conflict";
    case Error::DataOutOfRange: return "Data out of range";
    case Error::TooMuchData: return "Too much data";
    case Error::IllegalParameterValue: return "Illegal parameter value";
    case Error::HardwareError: return "Hardware error";
    case Error::HardwareMissing: return "Hardware missing";
    case Error::DeviceSpecific: return "Device-specific error";
    case Error::SelfTestFailed: return "Self-test failed";
    case Error::QueueOverflow: return "Queue overflow";
    case Error::InputBufferOverrun: return "Input buffer overrun";
    case Error::SwitchCannotBeOpened: return "Switch cannot be opened";
    case Error::SwitchNoLongerAttached: return "Switch no longer attached";
    case Error::SwitchNotAnswering: return "Switch not answering";
  }
  // Reached only for a value outside the enumerators, e.g. one cast from another integer.
  return "Unknown error";
}

uint8_t EventBit(Error e) {
  const int code = Code(e);
  // The bands test the negative code, so -350 (queue overflow) falls in the -3xx band and sets 8.
  // Codes of -400 and below, and None, set no bit.
  if (code <= -100 && code > -200) return 32;  // CME
  if (code <= -200 && code > -300) return 16;  // EXE
  if (code <= -300 && code > -400) return 8;   // DDE
  if (code > 0) return 8;                      // DDE: this instrument's own
  return 0;
}

std::string FormatError(const ErrorEntry& entry) {
  std::string text = ErrorText(entry.error);
  // E.g. -113 with detail FOO gives -113, a comma, then the quoted text Undefined header;FOO.
  if (!entry.detail.empty()) text += ";" + entry.detail;
  return std::to_string(Code(entry.error)) + "," + QuotedString(text);
}

void ErrorQueue::Push(Error error, std::string detail) {
  // Below 16 entries the error is appended. When the queue is full, the newest entry is replaced
  // by -350 once; later pushes find -350 at the back and are dropped, so the queue stays at 16
  // until Pop makes room.
  if (entries_.size() < kCapacity) {
    entries_.push_back({error, std::move(detail)});
  } else if (entries_.back().error != Error::QueueOverflow) {
    entries_.back() = {Error::QueueOverflow, {}};
  }
}

std::optional<ErrorEntry> ErrorQueue::Pop() {
  // An empty queue gives nullopt rather than a None entry.
  if (entries_.empty()) return std::nullopt;
  ErrorEntry entry = std::move(entries_.front());
  entries_.pop_front();
  return entry;
}

}  // namespace scpi
