/*
 * Reads hidraw facts from sysfs under a root path that can be swapped for tests. The report
 * descriptor read turns a node path into a class-directory name, refusing any other shape, then
 * reads the whole file. The listing takes one pass over the class directory and returns names with
 * their inode numbers.
 */
#include "hid/linux/hidraw_sysfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "hid/linux/report_descriptor.h"

namespace {

// "hidrawN" from "/dev/hidrawN"; empty when the name is anything else, so a
// path can never lead the read outside the hidraw class directory.
std::string HidrawNodeName(const std::string& devnode) {
  const size_t slash = devnode.rfind('/');
  std::string name = slash == std::string::npos ? devnode : devnode.substr(slash + 1);
  constexpr std::string_view kPrefix = "hidraw";
  // "hidraw" alone, "hidrawx" or "hidraw1a" give empty; "hidraw12" passes.
  if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) return {};
  for (size_t i = kPrefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return {};
  }
  return name;
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadHidrawReportDescriptor(const std::string& devnode,
                                                               const std::string& sysfsRoot) {
  const std::string node = HidrawNodeName(devnode);
  if (node.empty()) return std::nullopt;
  const std::string file = sysfsRoot + "/class/hidraw/" + node + "/device/report_descriptor";

  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;

  // One byte more than allowed, to tell a full-size descriptor from an oversized one.
  std::vector<uint8_t> bytes(kMaxReportDescriptorSize + 1);
  size_t used = 0;
  bool ok = true;
  // Short reads accumulate until end of file or a full buffer; the loop stops at 4097 bytes at
  // most.
  while (used < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n == 0) break;
    if (n < 0) {
      // An interrupted read is retried rather than treated as failure.
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    used += static_cast<size_t>(n);
  }
  ::close(fd);
  // A used count of 4097 means the file holds more than the limit, so it is refused.
  if (!ok || used > kMaxReportDescriptorSize) return std::nullopt;
  bytes.resize(used);
  return bytes;
}

std::optional<std::vector<HidrawClassEntry>> ListHidrawClass(const std::string& sysfsRoot) {
  const std::string dir = sysfsRoot + "/class/hidraw";
  DIR* stream = ::opendir(dir.c_str());
  if (stream == nullptr) {
    // A missing class directory means no hidraw devices, not an error.
    if (errno == ENOENT) return std::vector<HidrawClassEntry>{};
    return std::nullopt;
  }
  std::vector<HidrawClassEntry> entries;
  bool ok = true;
  for (;;) {
    // readdir returns null both at the end and on error, so errno is cleared first to tell them
    // apart.
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) {
      ok = errno == 0;
      break;
    }
    // Skips "." and "..", and any other name starting with a dot.
    if (entry->d_name[0] == '.') continue;
    entries.push_back(HidrawClassEntry{entry->d_name, static_cast<uint64_t>(entry->d_ino)});
  }
  ::closedir(stream);
  if (!ok) return std::nullopt;
  // readdir order is unspecified, so sorting by name makes two listings directly comparable.
  std::sort(entries.begin(), entries.end(),
            [](const HidrawClassEntry& a, const HidrawClassEntry& b) { return a.name < b.name; });
  return entries;
}
