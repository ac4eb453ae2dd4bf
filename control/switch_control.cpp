/*
 * Finds, picks, opens and drives switches. ListSwitches enumerates them, PickSwitch narrows the
 * list by a Selector and explains a miss, and OpenSwitch opens the chosen switch by index while
 * checking that the index still leads to its path. Each operation wraps one library call on the
 * open HID_DEVICE and turns a false return into TransferFailed with the library's failure reason.
 * SwitchHandle owns an open device and closes it when destroyed.
 */
#include "control/switch_control.h"

#include <algorithm>
#include <utility>

#include "hid/hid_failure.h"
#include "protocol/plain_text.h"
#include "hid/switch_identity.h"

namespace control {

namespace {

Failure TransferResult(bool sent, std::string& detail) {
  if (sent) return Failure::None;
  detail = hid::LastFailureReason();
  return Failure::TransferFailed;
}

// true when the device at index still has path.
bool StillAt(const std::string& path, uint32_t index) {
  // A path that cannot be read counts as not there, so an index that the enumeration no longer has
  // reads as moved.
  const std::optional<std::string> now = ListedString(index, HID_STRING_PATH);
  return now && protocol::SamePath(*now, path);
}

}  // namespace

// Indices without a readable path are skipped, and a repeated path is dropped by exact comparison,
// so identity.index can have gaps. For example, with index 1 unreadable out of 0 to 2, the list
// holds indices 0 and 2.
std::vector<SwitchIdentity> ListSwitches() {
  std::vector<SwitchIdentity> switches;
  // The count is asked again before every pass: switches may come and go.
  for (uint32_t i = 0; i < HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID); ++i) {
    std::optional<std::string> path = ListedString(i, HID_STRING_PATH);
    if (!path) continue;
    const bool seen = std::any_of(switches.begin(), switches.end(),
                                  [&](const SwitchIdentity& s) { return s.path == *path; });
    if (seen) continue;
    SwitchIdentity identity;
    identity.index = i;
    identity.path = std::move(*path);
    identity.serial = ListedString(i, HID_STRING_SERIAL).value_or("");
    identity.manufacturer = ListedString(i, HID_STRING_MANUFACTURER).value_or("");
    identity.product = ListedString(i, HID_STRING_PRODUCT).value_or("");
    switches.push_back(std::move(identity));
  }
  return switches;
}

// Exactly one match succeeds for every selector kind. Otherwise the failure is NoSuchSwitch for
// none and Ambiguous for several, except OnlyOne, which always gives NoSuchSwitch. candidates
// holds the matches, or every switch when nothing matched.
Pick PickSwitch(const std::vector<SwitchIdentity>& switches, const Selector& selector) {
  Pick pick;
  std::vector<SwitchIdentity> matches;
  for (const SwitchIdentity& s : switches) {
    switch (selector.by) {
      case Selector::By::OnlyOne: matches.push_back(s); break;
      case Selector::By::Path:
        if (protocol::SamePath(s.path, selector.text)) matches.push_back(s);
        break;
      case Selector::By::Serial:
        if (s.serial == selector.text) matches.push_back(s);
        break;
      case Selector::By::Index:
        if (s.index == selector.index) matches.push_back(s);
        break;
    }
  }
  if (matches.size() == 1) {
    pick.chosen = matches.front();
    return pick;
  }

  switch (selector.by) {
    case Selector::By::OnlyOne:
      pick.failure = Failure::NoSuchSwitch;
      pick.message = matches.empty() ? "no switch is attached"
                                     : std::to_string(matches.size()) + " switches are attached";
      pick.candidates = matches;
      return pick;
    case Selector::By::Path:
      // Two paths that differ only in letter case both match.
      pick.message = matches.empty()
                         ? "no switch with path " + protocol::Quoted(selector.text)
                         : std::to_string(matches.size()) + " switches have path " +
                               protocol::Quoted(selector.text) + " (letters compared without case)";
      break;
    case Selector::By::Serial:
      pick.message = matches.empty()
                         ? "no switch with serial number " + protocol::Quoted(selector.text)
                         : std::to_string(matches.size()) + " switches have serial number " +
                               protocol::Quoted(selector.text);
      break;
    case Selector::By::Index:
      pick.message = "no switch at index " + std::to_string(selector.index);
      break;
  }
  pick.failure = matches.empty() ? Failure::NoSuchSwitch : Failure::Ambiguous;
  pick.candidates = matches.empty() ? switches : matches;
  return pick;
}

// ---- SwitchHandle --------------------------------------------------------------

SwitchHandle& SwitchHandle::operator=(SwitchHandle&& other) noexcept {
  if (this != &other) {
    // Takes other's device and moves the old one into a temporary handle, which closes it at the
    // end of this block.
    SwitchHandle old(std::exchange(device_, other.Release()));
  }
  return *this;
}

SwitchHandle::~SwitchHandle() {
  // The library frees the handle whatever Close answers.
  if (device_ != nullptr) HidDevice_Close(device_);
}

HID_DEVICE SwitchHandle::Release() { return std::exchange(device_, nullptr); }

// ---- Open ----------------------------------------------------------------------

Reopening OpenByPosition(const SwitchIdentity& wanted,
                         const std::function<std::optional<std::vector<SwitchIdentity>>()>& list,
                         const std::function<OpenTry(uint32_t index, bool last)>& tryAt) {
  // Makes at most two tries. The first is at wanted.index. If it answers Moved, the list is read
  // again, the path is found with SamePath, and one last try is made at the new index.
  Reopening reopening;
  uint32_t index = wanted.index;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0) {
      // Another switch took the position: find where the path is now.
      const std::optional<std::vector<SwitchIdentity>> now = list();
      if (!now) return reopening;
      const auto it = std::find_if(now->begin(), now->end(), [&](const SwitchIdentity& s) {
        return protocol::SamePath(s.path, wanted.path);
      });
      if (it == now->end()) {
        reopening.failure = Failure::NoSuchSwitch;
        reopening.message = "switch " + wanted.path + " is no longer attached";
        return reopening;
      }
      index = it->index;
    }
    if (tryAt(index, attempt == 1) != OpenTry::Moved) return reopening;
  }
  // Reached only when the last try also answered Moved.
  reopening.failure = Failure::NoSuchSwitch;
  reopening.message =
      "switches were plugged or unplugged while " + wanted.path + " was being opened; try again";
  return reopening;
}

Opened OpenSwitch(const SwitchIdentity& wanted) {
  Opened opened;
  // Answers Moved when the open fails and the path has left index (only before the last try), or
  // when the opened device reports a different or unreadable path. On success it stores the handle
  // in opened.
  const auto tryAt = [&](uint32_t index, bool last) {
    HID_DEVICE device = OpenAt(index);
    if (device == nullptr) {
      const std::string reason = hid::LastFailureReason();
      // The index may have gone with an unplugged device: look again once.
      if (!last && !StillAt(wanted.path, index)) return OpenTry::Moved;
      opened.failure = Failure::CannotOpen;
      opened.reason = reason;
      opened.message = "cannot open " + wanted.path;
      return OpenTry::Failed;
    }
    SwitchHandle handle(device);
    const std::optional<std::string> path = OpenString(device, HID_STRING_PATH);
    if (!path || !protocol::SamePath(*path, wanted.path))
      return OpenTry::Moved;  // `handle` closes it
    opened.handle = std::move(handle);
    return OpenTry::Opened;
  };
  Reopening reopening = OpenByPosition(
      wanted, [] { return std::optional(ListSwitches()); }, tryAt);
  if (reopening.failure != Failure::None) {
    opened.failure = reopening.failure;
    opened.message = std::move(reopening.message);
  }
  return opened;
}

// ---- Operations ----------------------------------------------------------------

PatternResult SendPattern(HID_DEVICE device, const Steps& steps) {
  PatternResult result;
  // Steps past MAX_STEPS are dropped. For example, steps true, false, true give checks 1, 0, 1
  // with count 3, and the rest stay 0.
  int checks[MAX_STEPS] = {};
  const int count = static_cast<int>(std::min<size_t>(steps.size(), MAX_STEPS));
  for (int i = 0; i < count; ++i) checks[i] = steps[static_cast<size_t>(i)] ? 1 : 0;
  result.sent = BuildStepPattern(count, checks);
  result.failure = TransferResult(SendStepPattern(device, result.sent), result.detail);
  return result;
}

RateResult SendRate(HID_DEVICE device, int hz) {
  RateResult result;
  result.hz = hz;
  // The encoded value and the rate it stands for are kept next to the requested hz, so the caller
  // can show all three.
  result.value = EncodeSwitchRate(hz);
  result.effectiveHz = SwitchRateHz(result.value);
  result.failure = TransferResult(SendSwitchRate(device, hz), result.detail);
  return result;
}

Result Start(HID_DEVICE device) {
  Result result;
  result.failure = TransferResult(SendSwitching(device, true), result.detail);
  return result;
}

Result Stop(HID_DEVICE device) {
  Result result;
  result.failure = TransferResult(SendSwitching(device, false), result.detail);
  return result;
}

DutyResult ReadDuty(HID_DEVICE device) {
  DutyResult result;
  result.failure = TransferResult(ReadDutyCycle(device, result.percent), result.detail);
  return result;
}

InfoResult ReadInfo(HID_DEVICE device) {
  InfoResult result;
  // A path that cannot be read fails the whole read, while the other strings fall back to empty.
  const std::optional<std::string> path = OpenString(device, HID_STRING_PATH);
  if (!path) {
    result.failure = Failure::TransferFailed;
    result.detail = "the switch's path cannot be read";
    return result;
  }
  result.identity.path = *path;
  result.identity.serial = OpenString(device, HID_STRING_SERIAL).value_or("");
  result.identity.manufacturer = OpenString(device, HID_STRING_MANUFACTURER).value_or("");
  result.identity.product = OpenString(device, HID_STRING_PRODUCT).value_or("");
  result.outputReportLength = HidDevice_GetOutputReportBufferLength(device);
  result.inputReportLength = HidDevice_GetInputReportBufferLength(device);
  return result;
}

}  // namespace control
