// The switches behind a dialog under test, seen from the test: plug and
// unplug them, and read back what they were sent. The implementation is
// chosen at link time, as the HID backends are: the emulated switches here
// (test_switches_emulated); others can stand behind the same calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One report a switch exchanged with the library.
struct SwitchReport {
  bool output = true;           // false: an input report read from the switch
  std::string path;             // the switch it went to or came from
  std::vector<uint8_t> bytes;   // output: the buffer sent; input: the buffer returned
  uint8_t status = 0;           // the library's status for the transfer
};

class SwitchSide {
 public:
  virtual ~SwitchSide() = default;

  // No switches attached, nothing received, no handle open.
  virtual void Reset() = 0;
  // Attaches a switch (a new path when none is given) and raises its arrival
  // event; returns its path, empty when that path is attached already.
  virtual std::string Plug(const std::string& path = {}) = 0;
  // Detaches a switch and raises its removal event; false if it was not attached.
  virtual bool Unplug(const std::string& path) = 0;
  // Paths of the attached switches whose path can be read, in enumeration order.
  virtual std::vector<std::string> Listed() const = 0;

  // Every report exchanged since the last Reset or ClearReceived.
  virtual std::vector<SwitchReport> Received() const = 0;
  virtual void ClearReceived() = 0;

  // Handles opened and not yet closed.
  virtual size_t OpenHandleCount() const = 0;
  // The switch behind an open handle; empty when the handle is not open.
  virtual std::string PathOfHandle(void* handle) const = 0;
};

// The switch side the test program was linked with.
SwitchSide& TheSwitches();
