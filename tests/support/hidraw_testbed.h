// An emulated Linux kernel with USB HID devices on it, for tests of the code
// that talks to hidraw and udev. Built on a umockdev testbed: hidapi and
// libudev, unmodified, see each device in sysfs, open its /dev/hidrawN node
// and hear its add and remove uevents. Behind each switch's ioctl and write
// handlers runs the switch firmware of the emulated library, so a test can
// ask the switch what it received.
//
// The process must run with libumockdev-preload.so loaded (LD_PRELOAD, or
// umockdev-wrapper); ctest starts the tests that use this so. Only one
// testbed may live at a time. Its directory is removed when it is destroyed,
// also when the test that made it failed.
#pragma once

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hid/emulated/emulated_firmware.h"
#include "hid/switch_identity.h"

class HidrawTestbed {
 public:
  // The report descriptor a device publishes in sysfs and answers by ioctl.
  enum class Descriptor {
    Switch,            // output reports 1 (8 bytes), 2 (1), 3 (2); input report 5 (2): buffers
                       // of 9 and 3 bytes with the ID (other lengths: outputLength, inputLength)
    NestedCollection,  // the switch's reports inside a logical collection with its own usage
    Malformed,         // the switch's descriptor with its End Collection cut off
    Unreadable,        // no report_descriptor file in sysfs; the descriptor ioctls give no bytes
    Keyboard,          // a boot keyboard (usage page 1, usage 6)
  };

  // One USB HID device to plug in.
  struct Device {
    uint16_t vid = SWITCH_VID;
    uint16_t pid = SWITCH_PID;
    std::string serial;     // HID_UNIQ; empty picks "TVX-<n>", unless noSerial
    bool noSerial = false;  // reports no serial number: an empty HID_UNIQ
    std::string manufacturer = "Tavolix Test Bench";
    std::string product = "USB Signal Switch";
    Descriptor descriptor = Descriptor::Switch;
    // Buffer lengths, ID included, of a switch-shaped descriptor's longest
    // output report (report 1) and of its input report 5.
    uint16_t outputLength = 9;
    uint16_t inputLength = 3;
  };

  // A foreign device: a keyboard of another vendor.
  static Device Keyboard();

  // One transfer that reached a device, in the order the device saw them.
  struct Transfer {
    enum class Kind { Output, Input };
    std::string node;  // the device it reached
    Kind kind = Kind::Output;
    std::vector<uint8_t> bytes;  // output: the bytes written; input: the reply (empty if refused)
    int error = 0;               // 0 when answered, else the errno the caller got
  };

  // true when this process runs with libumockdev-preload loaded.
  static bool UnderPreload();

  HidrawTestbed();
  ~HidrawTestbed();
  HidrawTestbed(const HidrawTestbed&) = delete;
  HidrawTestbed& operator=(const HidrawTestbed&) = delete;

  // Plugs a device in and raises its add uevent; returns its node,
  // "/dev/hidrawN" with an N that no device of this process had before.
  std::string Plug(const Device& device);
  // A switch with this serial number (empty: a new one).
  std::string PlugSwitch(const std::string& serial = {});
  std::string PlugKeyboard() { return Plug(Keyboard()); }
  // Raises the remove uevent and takes the device out of sysfs and /dev;
  // handles still open on it answer ENODEV from then on. false if not plugged.
  bool Unplug(const std::string& node);
  // Plugs an unplugged device in again at the same node, with its firmware
  // restarted. Handles opened before the unplug stay dead. false if plugged.
  bool Replug(const std::string& node);
  bool IsPlugged(const std::string& node) const;
  // Nodes of plugged devices, in the order they were first plugged.
  std::vector<std::string> PluggedNodes() const;

  // Gives a switch a descriptor with these report lengths (see Device); a
  // handle opened from then on reads them.
  void SetReportLengths(const std::string& node, uint16_t outputLength, uint16_t inputLength);
  // While on, every write and input report request fails with `error`
  // (EIO as a switch that refuses; ETIMEDOUT as the kernel gives up on a
  // switch that does not answer).
  void RefuseTransfers(const std::string& node, bool refuse = true, int error = EIO);
  // Byte 1 of the duty-cycle reply instead of the firmware's own figure.
  void SetDutyCycleReply(const std::string& node, std::optional<uint8_t> byte1);
  // Raises the add uevent of a plugged device once more, as udev does on a trigger.
  void RepeatAddEvent(const std::string& node);

  // What reached the device behind node since it was first plugged or cleared.
  std::vector<Transfer> Transfers(const std::string& node) const;
  // What reached any device, in order.
  std::vector<Transfer> AllTransfers() const;
  // Bytes of the output reports the device accepted, in order.
  std::vector<std::vector<uint8_t>> OutputReports(const std::string& node) const;
  void ClearTransfers(const std::string& node);
  void ClearAllTransfers();
  // Handles this process holds open on the device behind node (on every
  // device when node is empty), whether it is plugged or not.
  size_t OpenHandles(const std::string& node = {}) const;
  // Firmware state of a switch known to the testbed (plugged or not).
  std::optional<EmulatedSwitchState> State(const std::string& node) const;

  // The testbed's root directory (holds sys/ and dev/).
  std::string RootDir() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A descriptor's bytes; outputLength and inputLength shape the switch's.
std::vector<uint8_t> HidrawTestbedDescriptor(HidrawTestbed::Descriptor descriptor,
                                             uint16_t outputLength = 9, uint16_t inputLength = 3);
