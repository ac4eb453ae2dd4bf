// The switches behind a dialog under test, seen from the test: plug and
// unplug them, and read back what they were sent. The implementation is
// chosen at link time, as the HID backends are: the emulated switches of the
// emulated library (test_dialog_fixture), or the switches of the hidraw
// testbed reached through the hidapi library (test_dialog_fixture_hidraw).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hid/emulated/emulated_firmware.h"

// One report a switch exchanged with the library.
struct SwitchReport {
  bool output = true;          // false: an input report read from the switch
  std::string path;            // the switch it went to or came from
  std::vector<uint8_t> bytes;  // output: the buffer sent; input: the buffer returned
  uint8_t status = 0;          // the library's status for the transfer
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

  // Report lengths (ID byte included) the switch has from its next open on;
  // false if it cannot have them.
  virtual bool SetReportLengths(const std::string& path, uint16_t outputLength,
                                uint16_t inputLength) = 0;
  // Byte 1 of the switch's duty-cycle reply instead of its firmware's own figure.
  virtual void SetDutyCycleReply(const std::string& path, std::optional<uint8_t> byte1) = 0;
  // What the switch's firmware holds; nullopt for an unknown path.
  virtual std::optional<EmulatedSwitchState> State(const std::string& path) const = 0;

  // Handles opened and not yet closed.
  virtual size_t OpenHandleCount() const = 0;
  // The switch behind an open handle; empty when the handle is not open.
  virtual std::string PathOfHandle(void* handle) const = 0;
};

// The switch side the test program was linked with.
SwitchSide& TheSwitches();
