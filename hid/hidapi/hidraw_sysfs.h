// Reads the report descriptor of a hidraw node from sysfs, where the kernel
// publishes it for every HID device.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Descriptor of the node at devnode ("/dev/hidrawN"), read from
// <sysfsRoot>/class/hidraw/hidrawN/device/report_descriptor. nullopt when
// devnode does not name a hidraw node, the file cannot be read, or it holds
// more than kMaxReportDescriptorSize bytes.
std::optional<std::vector<uint8_t>> ReadHidrawReportDescriptor(const std::string& devnode,
                                                               const std::string& sysfsRoot = "/sys");
