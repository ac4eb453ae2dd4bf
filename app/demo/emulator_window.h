// The demo's emulator window: one panel per emulated switch with its path, a
// button that plugs it in or unplugs it, and a live view of the switch's
// output: the J2/J3 lamps stepping through the pattern at the set rate, the
// pattern and rate the switch holds, and the J2 duty cycle it would report.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/demo/emulator_view.h"

class EmulatedSwitchBank;

class EmulatorWindow : public QWidget {
 public:
  // Monotonic time in nanoseconds. Tests pass their own clock.
  using Clock = std::function<int64_t()>;

  // Switching above this rate is more than a screen can show step by step;
  // the view keeps stepping and says so.
  static constexpr double kScreenRateHz = kEmulatorScreenRateHz;
  // Period of the view's refresh (about 60 frames per second).
  static constexpr int kRefreshMs = 16;

  // One panel for each switch attached to `bank` now, in enumeration order.
  explicit EmulatorWindow(EmulatedSwitchBank& bank, Clock clock = {}, QWidget* parent = nullptr);
  ~EmulatorWindow() override;
  EmulatorWindow(const EmulatorWindow&) = delete;
  EmulatorWindow& operator=(const EmulatorWindow&) = delete;

  // Shows this window beside `main` (to its right when the screen has room,
  // else to its left) and keeps it usable while `main` runs modally: the
  // window becomes a transient of `main`, which a modal window does not block.
  // With a null or hidden `main` the window is just shown.
  void ShowBeside(QWidget* main);

  // Reads every switch from the bank and updates the view.
  void Refresh();

  int SwitchCount() const { return static_cast<int>(switches_.size()); }
  // Panel of switch `index` (objectName "switch1", "switch2" ...); its
  // children are named "path", "plug", "lampJ2", "lampJ3", "step1".."step8",
  // "state", "pattern", "rate", "duty" and "fast".
  QWidget* Panel(int index) const;

 private:
  struct SwitchView;

  void BuildPanel(SwitchView& view, int number);
  void TogglePlug(SwitchView& view);
  void RefreshSwitch(SwitchView& view, int64_t now);

  EmulatedSwitchBank& bank_;
  Clock clock_;
  std::vector<std::unique_ptr<SwitchView>> switches_;
  int listenerId_ = 0;
};
