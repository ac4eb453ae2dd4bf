// The demo's emulator window on Win32: one group per emulated switch with its
// path, a button that plugs it in or unplugs it, and a live view of the
// switch's output: the J2/J3 lamps and the step cells stepping through the
// pattern at the set rate, the pattern and rate the switch holds, and the J2
// duty cycle it would report. The same view as the Qt window's
// (emulator_view.h); Tab, Shift+Tab and the buttons' mnemonics work in it
// while the main dialog runs modally.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/demo/emulator_view.h"

class EmulatedSwitchBank;

class EmulatorWindow32 {
 public:
  // Monotonic time in nanoseconds. Tests pass their own clock.
  using Clock = std::function<int64_t()>;

  // Period of the view's refresh (about 60 frames per second).
  static constexpr UINT kRefreshMs = 16;

  // The parts of a switch's group, by control number: ControlId(switch, part).
  enum Part {
    kPath = 1,  // the path, read-only
    kPlug,      // "Unplug &1" while plugged in, "Plug in &1" while unplugged
    kLampJ2,    // lamps: text "J2" / "J3"; lit when its Look is kLit
    kLampJ3,
    kState,    // "on", "stopped, J2 on", "unplugged"
    kRate,     // "value 48 = 10.17 Hz"
    kPattern,  // "01 01 00 FF FF FF FF FF"
    kDuty,     // "100 %"
    kFast,     // shown while stepping faster than a screen can show
    kStep1,    // step cells kStep1 .. kStep1 + 7: "J2", "J3", "–"
  };
  static int ControlId(int index, int part) { return 1000 + 100 * index + part; }

  // How a lamp or step cell looks; each keeps its look as its window's user
  // data (GWLP_USERDATA), which its painting follows.
  enum Look { kOff = 0, kLit = 1, kInUse = 2, kActive = 3 };

  // One group for each switch attached to `bank` now, in enumeration order.
  // The window is created hidden.
  explicit EmulatorWindow32(EmulatedSwitchBank& bank, Clock clock = {});
  ~EmulatorWindow32();
  EmulatorWindow32(const EmulatorWindow32&) = delete;
  EmulatorWindow32& operator=(const EmulatorWindow32&) = delete;

  HWND Hwnd() const { return hwnd_; }
  int SwitchCount() const { return static_cast<int>(switches_.size()); }
  // A part of switch `index`'s group; null when there is none.
  HWND Control(int index, int part) const { return GetDlgItem(hwnd_, ControlId(index, part)); }

  // Shows the window beside `main` (to its right when the screen has room,
  // else to its left), without taking the focus from it. With a null or
  // hidden `main` the window is just shown.
  void ShowBeside(HWND main);

  // Reads every switch from the bank and updates the view.
  void Refresh();

 private:
  struct SwitchView;

  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK KeyboardHook(int code, WPARAM wp, LPARAM lp);
  LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp);
  HWND AddControl(const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h,
                  int id);
  int BuildGroup(SwitchView& view, int index, int top);
  void TogglePlug(SwitchView& view);
  void RefreshSwitch(SwitchView& view, int64_t now);
  bool Paint(const DRAWITEMSTRUCT& item);

  EmulatedSwitchBank& bank_;
  Clock clock_;
  HWND hwnd_ = nullptr;
  HFONT font_ = nullptr;
  int dpi_ = 96;
  std::vector<std::unique_ptr<SwitchView>> switches_;
  int listenerId_ = 0;
  HHOOK hook_ = nullptr;
};
