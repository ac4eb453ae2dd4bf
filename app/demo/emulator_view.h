// What the demo's emulator window shows of one switch, worked out without a
// toolkit, so that the Qt and the Win32 window show the same: the step in
// force as the switch steps through its pattern, and the texts of its lamps,
// step cells and facts. Texts are UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "hid/emulated/emulated_firmware.h"

// Index (0-7) of the pattern byte in force `seconds` after stepping began at
// `rateHz`: the steps in use (every byte but STEP_NONE) follow one another in
// pattern order, each for 1/rateHz seconds, round and round. -1 when no step
// is in use. A rate that is not above 0 holds the first step in use; a time
// before the start counts as the start.
int ActiveStep(const std::array<uint8_t, 8>& pattern, double rateHz, double seconds);

// True when a step routes the signal to J3: any step in use but STEP_J2,
// which is how the switch counts J2's share too.
bool StepRoutesToJ3(uint8_t step);

// A rectangle on the screen, in pixels.
struct ScreenRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Pixels between the main dialog and the emulator window.
constexpr int kEmulatorWindowGap = 12;

// Top-left corner of a window frame of `width` x `height` placed beside the
// `dialog`'s frame: to its right when `room` (the screen's work area) has
// space, else to its left, else overlapping it; never off `room`. An empty
// `room` places it to the right.
void PlaceBeside(const ScreenRect& dialog, int width, int height, const ScreenRect& room, int& x,
                 int& y);

// Where the `dialog`'s frame should start so that a window `width` wide
// fits beside it on `room`: where it is when it already fits on one side,
// or when the screen is too narrow for the two side by side; else the left
// edge that centres the two together.
int PairLeft(const ScreenRect& dialog, int width, const ScreenRect& room);

// Switching above this rate is more than a screen can show step by step;
// the view keeps stepping and says so.
constexpr double kEmulatorScreenRateHz = 30.0;

// One switch's panel at one moment.
struct SwitchPanelView {
  bool attached = false;
  bool lampJ2 = false;  // lit
  bool lampJ3 = false;
  std::array<std::string, 8> cells;  // "J2", "J3", "–" for a step not in use; empty unplugged
  std::array<bool, 8> inUse{};
  int activeStep = -1;  // the cell in force while switching, else -1
  std::string state;    // "on", "stopped, J2 on", "unplugged"
  std::string pattern;  // the bytes in hex: "01 01 00 FF FF FF FF FF"
  std::string rate;     // the value received and its frequency: "value 48 = 10.17 Hz"
  std::string duty;     // the J2 duty cycle the switch reports: "100 %"
  bool fast = false;    // stepping faster than kEmulatorScreenRateHz
};

// Follows one switch over time. Stepping restarts from the first step
// whenever the switch starts switching or gets a new pattern or rate.
class SwitchStepping {
 public:
  // The panel at monotonic time `nowNs` for the switch's state now; nullopt
  // for a switch that is unplugged (no power: lamps off, nothing held).
  SwitchPanelView Update(const std::optional<EmulatedSwitchState>& state, int64_t nowNs);

 private:
  std::optional<EmulatedSwitchState> seen_;
  int64_t steppingSince_ = 0;
};
