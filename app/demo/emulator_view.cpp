/*
 * Toolkit-free logic shared by the Qt and Win32 emulator windows. ActiveStep turns pattern, rate
 * and elapsed time into the step in force; PlaceBeside and PairLeft choose window positions on the
 * work area. SwitchStepping::Update keeps the last state it saw, so it can restart timing whenever
 * switching, pattern or rate change. It builds a SwitchPanelView whose texts both windows copy
 * verbatim.
 */
#include "app/demo/emulator_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr uint8_t kStepJ2 = 0x00;
constexpr uint8_t kStepNone = 0xFF;
constexpr int kSteps = 8;
constexpr double kNsPerSecond = 1e9;
// UTF-8 for the en dash shown for steps not in use and for unplugged facts.
constexpr const char* kDash = "\u2013";

std::string StepText(uint8_t step) {
  if (step == kStepNone) return kDash;
  return StepRoutesToJ3(step) ? "J3" : "J2";
}

std::string PatternText(const std::array<uint8_t, 8>& pattern) {
  std::string text;
  for (uint8_t b : pattern) {
    char hex[4];
    // Two uppercase hex digits and the terminator fit in hex[4].
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(b));
    if (!text.empty()) text += ' ';
    text += hex;
  }
  return text;
}

std::string RateText(uint16_t value, double hz) {
  char text[64];
  std::snprintf(text, sizeof text, "value %u = %.2f Hz", static_cast<unsigned>(value), hz);
  return text;
}

}  // namespace

// The indices of the steps in use are packed first. Example: pattern 01 01 00 FF FF FF FF FF gives
// {0, 1, 2} and count 3. At 10 Hz and 0.25 s, 2.5 mod 3 = 2.5 floors to 2, so index 2 is in force.
int ActiveStep(const std::array<uint8_t, 8>& pattern, double rateHz, double seconds) {
  std::array<int, 8> inUse{};
  int count = 0;
  for (int i = 0; i < kSteps; ++i) {
    if (pattern[static_cast<size_t>(i)] != kStepNone) inUse[static_cast<size_t>(count++)] = i;
  }
  if (count == 0) return -1;
  // A NaN or infinite rate fails these tests too; a time of 0 or less holds the first step in use.
  if (!(rateHz > 0.0) || !std::isfinite(rateHz) || !(seconds > 0.0)) return inUse[0];
  // Whole steps completed since the start; fmod keeps huge times in range.
  const double completed = std::floor(std::fmod(seconds * rateHz, static_cast<double>(count)));
  const int k = static_cast<int>(completed) % count;
  return inUse[static_cast<size_t>(k)];
}

void PlaceBeside(const ScreenRect& dialog, int width, int height, const ScreenRect& room, int& x,
                 int& y) {
  // To the right of the dialog by default: a dialog at left 100, 400 wide, puts x at 512.
  x = dialog.left + dialog.width + kEmulatorWindowGap;
  y = dialog.top;
  if (room.width <= 0 || room.height <= 0) return;
  const int roomRight = room.left + room.width;
  // Too wide for the right: tries the left side. If that also leaves the room, it aligns to the
  // room's right edge, overlapping the dialog.
  if (x + width > roomRight) {
    const int left = dialog.left - kEmulatorWindowGap - width;
    x = left >= room.left ? left : roomRight - width;
  }
  x = std::max(x, room.left);
  // The outer max keeps the upper bound at or above room.top, so a window taller than the room is
  // pinned to its top.
  y = std::clamp(y, room.top, std::max(room.top, room.top + room.height - height));
}

// Example on a 1024-wide room: dialog at 362, 300 wide, window 400. Right needs 1074 and left
// gives -50, so neither fits. Both need 712, so the dialog moves to (1024 - 712) / 2 = 156 and the
// window ends at 868.
int PairLeft(const ScreenRect& dialog, int width, const ScreenRect& room) {
  const int roomRight = room.left + room.width;
  const bool besideFits = dialog.left + dialog.width + kEmulatorWindowGap + width <= roomRight ||
                          dialog.left - kEmulatorWindowGap - width >= room.left;
  const int both = dialog.width + kEmulatorWindowGap + width;
  if (room.width <= 0 || besideFits || both > room.width) return dialog.left;
  return room.left + (room.width - both) / 2;
}

bool StepRoutesToJ3(uint8_t step) { return step != kStepJ2 && step != kStepNone; }

SwitchPanelView SwitchStepping::Update(const std::optional<EmulatedSwitchState>& state,
                                       int64_t nowNs) {
  SwitchPanelView view;
  if (!state) {
    // Forgetting the state makes a replugged switch start again from its first step.
    seen_.reset();
    view.state = "unplugged";
    view.pattern = view.rate = view.duty = kDash;
    return view;
  }
  view.attached = true;

  // Only these three fields restart the stepping; other changes to the state keep the running
  // time.
  const bool restarted = !seen_ || seen_->switching != state->switching ||
                         seen_->stepPattern != state->stepPattern ||
                         seen_->rateValue != state->rateValue;
  if (restarted) steppingSince_ = nowNs;
  seen_ = state;

  const double hz = state->RateHz();
  const double seconds = static_cast<double>(nowNs - steppingSince_) / kNsPerSecond;
  // A stopped switch has no step in force, so no cell is highlighted.
  view.activeStep = state->switching ? ActiveStep(state->stepPattern, hz, seconds) : -1;
  const bool j3 = view.activeStep >= 0 &&
                  StepRoutesToJ3(state->stepPattern[static_cast<size_t>(view.activeStep)]);
  // J2 is lit whenever J3 is not, which covers a stopped switch and a pattern with no step in use.
  view.lampJ2 = !j3;
  view.lampJ3 = j3;
  for (size_t i = 0; i < kSteps; ++i) {
    view.cells[i] = StepText(state->stepPattern[i]);
    view.inUse[i] = state->stepPattern[i] != kStepNone;
  }
  view.state = state->switching ? "on" : "stopped, J2 on";
  view.pattern = PatternText(state->stepPattern);
  view.rate = RateText(state->rateValue, hz);
  view.duty = std::to_string(state->DutyCycle()) + " %";
  // Only flagged while a step is actually stepping above the screen rate.
  view.fast = state->switching && view.activeStep >= 0 && hz > kEmulatorScreenRateHz;
  return view;
}
