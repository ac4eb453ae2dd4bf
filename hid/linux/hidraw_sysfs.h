// What sysfs tells about hidraw nodes: the report descriptor the kernel
// publishes for every HID device, and the hidraw devices there are now.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Descriptor of the node at devnode ("/dev/hidrawN"), read from
// <sysfsRoot>/class/hidraw/hidrawN/device/report_descriptor. nullopt when
// devnode does not name a hidraw node, the file cannot be read, or it holds
// more than kMaxReportDescriptorSize bytes.
std::optional<std::vector<uint8_t>> ReadHidrawReportDescriptor(
    const std::string& devnode, const std::string& sysfsRoot = "/sys");

// One hidraw device of the kernel: its name ("hidrawN") and the inode number
// of its entry in <sysfsRoot>/class/hidraw. A device that goes and another
// that comes under the same name get different inode numbers.
struct HidrawClassEntry {
  std::string name;
  uint64_t inode = 0;
  bool operator==(const HidrawClassEntry&) const = default;
};

// The hidraw devices there are now, sorted by name: one read of the class
// directory, far cheaper than an enumeration. Empty when the directory does
// not exist (no hidraw device has ever been there); nullopt when it cannot
// be read.
std::optional<std::vector<HidrawClassEntry>> ListHidrawClass(const std::string& sysfsRoot = "/sys");
