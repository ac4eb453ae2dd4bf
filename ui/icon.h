// An icon loaded from the program's resources, shared by value. What it
// holds is the toolkit's own icon; null when nothing was loaded.
#pragma once

#include <memory>

namespace ui {

class Icon {
 public:
  Icon() = default;
  Icon(std::shared_ptr<const void> handle, int size) : handle_(std::move(handle)), size_(size) {}

  bool IsNull() const { return handle_ == nullptr; }
  // Width and height in pixels it was loaded at.
  int Size() const { return size_; }
  const void* Handle() const { return handle_.get(); }

 private:
  std::shared_ptr<const void> handle_;
  int size_ = 0;
};

// The icon resource with this number at size x size pixels; null if there is none.
// Provided by the toolkit's implementation of this layer.
Icon LoadIconResource(int resourceId, int size);

}  // namespace ui
