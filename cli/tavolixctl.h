// tavolixctl as a function: arguments in, text out, an exit code back. The
// program's main() and the tests call the same Run over whichever HID
// library is linked.
#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "hid/device_notify.h"

namespace cli {

// Exit codes.
constexpr int kExitDone = 0;
constexpr int kExitUsage = 2;
constexpr int kExitNoSwitch = 3;  // no such switch, or the choice is ambiguous
constexpr int kExitCannotOpen = 4;
constexpr int kExitTransfer = 5;
constexpr int kExitUnreachable = 6;  // --connect: the server refused, lost or timed out
constexpr int kExitOutput = 7;       // stdout could not be written (a full disk, a closed pipe)
constexpr int kExitInterrupted = 130;

// What the command line needs of the system besides the HID library: word of
// an interrupt (Ctrl+C), a wait for device events, and the environment.
// POSIX builds use signals and poll(); a Windows build its console handler
// and message loop.
class SystemPort {
 public:
  virtual ~SystemPort() = default;
  // true once the person asked the program to stop.
  virtual bool Interrupted() = 0;
  // Waits until `source` has events to read (or delivers them by itself)
  // or an interrupt comes; false on interrupt.
  virtual bool WaitForEvents(hid::DeviceNotification& source) = 0;
  // Waits `time`, or less when an interrupt comes; false on interrupt.
  virtual bool Sleep(std::chrono::milliseconds time);
  // The environment variable `name`; nullopt when it is not set. This
  // default has none, so a run inside a test sees nothing of the machine's.
  virtual std::optional<std::string> Environment(const char* name);

 protected:
  // The process's environment variable, as the C library gives it (on
  // Windows in the ANSI code page: the variables read hold ASCII).
  static std::optional<std::string> ProcessEnvironment(const char* name);
};

// Runs tavolixctl with args (without the program name).
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        SystemPort& system);

}  // namespace cli
