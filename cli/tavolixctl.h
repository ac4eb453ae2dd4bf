// tavolixctl as a function: arguments in, text out, an exit code back. The
// program's main() and the tests call the same Run over whichever HID
// library is linked.
#pragma once

#include <chrono>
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
// an interrupt (Ctrl+C), and a wait for device events. POSIX builds use
// signals and poll(); a Windows build its console handler and message loop.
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
};

// Runs tavolixctl with args (without the program name).
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        SystemPort& system);

}  // namespace cli
