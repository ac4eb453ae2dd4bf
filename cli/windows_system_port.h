// The command line's system port on Windows: Ctrl+C, Ctrl+Break and the
// console closing set the interrupt flag and wake the wait, which is a
// message loop (device events come to a window as WM_DEVICECHANGE).
#pragma once

#include "cli/tavolixctl.h"

namespace cli {

class WindowsSystemPort final : public SystemPort {
 public:
  // Installs the console control handler; one instance per process.
  WindowsSystemPort();
  ~WindowsSystemPort() override;
  WindowsSystemPort(const WindowsSystemPort&) = delete;
  WindowsSystemPort& operator=(const WindowsSystemPort&) = delete;

  bool Interrupted() override;
  // Waits for messages of this thread (device events among them) or an
  // interrupt; true when messages wait, which source.ReadPending() then runs.
  bool WaitForEvents(hid::DeviceNotification& source) override;
  std::optional<std::string> Environment(const char* name) override {
    return ProcessEnvironment(name);
  }

  // What the console control handler does, callable directly (tests).
  static void Interrupt();
};

}  // namespace cli
