// Input waiting on a file descriptor, noticed by the toolkit's event loop.
// Provided by the toolkit's implementation of this layer.
#pragma once

#include <functional>
#include <memory>

namespace ui {

// Destroying it stops the watch.
class DescriptorWatch {
 public:
  virtual ~DescriptorWatch() = default;
};

// Calls onReadable from the event loop whenever fd has input waiting. Null
// where the platform's events come through its message loop instead
// (Windows) or fd is negative.
std::unique_ptr<DescriptorWatch> WatchDescriptor(int fd, std::function<void()> onReadable);

}  // namespace ui
