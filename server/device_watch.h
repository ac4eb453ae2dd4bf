// Arrival and removal of HID devices, handed to the server on its own
// loop. The one place where the server meets the HID library's device
// events: the hidapi build's descriptor is watched by the loop itself, the
// Windows build's window gets a thread of its own with a message loop, and
// the emulated switches deliver as they are attached and detached.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <asio.hpp>

namespace server {

class DeviceWatch {
 public:
  using Handler = std::function<void(bool arrived, const std::string& path)>;

  virtual ~DeviceWatch() = default;

  // Follows HID device events until destroyed; handler runs on io's thread
  // and never after the watch is gone. nullptr when the system's device
  // events cannot be had.
  static std::unique_ptr<DeviceWatch> Start(asio::io_context& io, Handler handler);

 protected:
  DeviceWatch() = default;
  DeviceWatch(const DeviceWatch&) = delete;
  DeviceWatch& operator=(const DeviceWatch&) = delete;
};

}  // namespace server
