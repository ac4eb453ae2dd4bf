#include "server/device_watch.h"

#ifdef _WIN32
#include <windows.h>

#include <future>
#include <thread>
#endif

#include "hid/device_notify.h"
#include "control/switch_access.h"

namespace server {

namespace {

// Turns a registration's callback into a call of the handler on io's
// thread, made only while the handler is still there.
hid::DeviceChangeHandler PostTo(asio::io_context& io,
                                const std::shared_ptr<DeviceWatch::Handler>& handler) {
  return [&io, weak = std::weak_ptr<DeviceWatch::Handler>(handler)](
             uint32_t type, const hid::DevBroadcastDeviceInterface* record) {
    if (record == nullptr || record->header.deviceType != hid::kDeviceTypeInterface) return;
    if (type != hid::kDeviceArrival && type != hid::kDeviceRemoveComplete) return;
    asio::post(io,
               [weak, arrived = type == hid::kDeviceArrival, path = control::EventPath(*record)] {
                 if (const std::shared_ptr<DeviceWatch::Handler> h = weak.lock())
                   (*h)(arrived, path);
               });
  };
}

#ifndef _WIN32

// The registration's descriptor (libudev's monitor) is watched by the loop;
// a registration without one (the emulated switches) delivers by itself.
class LoopDeviceWatch final : public DeviceWatch {
 public:
  LoopDeviceWatch(asio::io_context& io, Handler handler)
      : handler_(std::make_shared<Handler>(std::move(handler))), descriptor_(io) {
    registration_ = hid::RegisterDeviceEvents(control::HidInterfaceFilter(), PostTo(io, handler_));
  }

  ~LoopDeviceWatch() override {
    if (descriptor_.is_open()) {
      asio::error_code ignored;
      descriptor_.cancel(ignored);
      descriptor_.release();  // the registration closes its own descriptor
    }
  }

  bool Open() {
    if (!registration_) return false;
    if (registration_->Fd() >= 0) {
      descriptor_.assign(registration_->Fd());
      Wait();
    }
    return true;
  }

 private:
  // The completion holds the watch's lifetime, not the watch: one already
  // queued when the watch goes (a device event and SIGTERM in one pass of
  // the loop) is past what cancel() reaches, and must find it gone.
  void Wait() {
    descriptor_.async_wait(
        asio::posix::stream_descriptor::wait_read,
        [this, alive = std::weak_ptr<Handler>(handler_)](const asio::error_code& error) {
          if (error || alive.expired()) return;  // the watch is going or gone
          registration_->ReadPending();
          Wait();
        });
  }

  std::shared_ptr<Handler> handler_;
  std::unique_ptr<hid::DeviceNotification> registration_;
  asio::posix::stream_descriptor descriptor_;
};

}  // namespace

std::unique_ptr<DeviceWatch> DeviceWatch::Start(asio::io_context& io, Handler handler) {
  auto watch = std::make_unique<LoopDeviceWatch>(io, std::move(handler));
  if (!watch->Open()) return nullptr;
  return watch;
}

#else

// The registration's window belongs to the thread that made it, and hears
// of devices only while that thread takes its messages: a thread of its own
// does both, and posts each event to the loop.
class ThreadDeviceWatch final : public DeviceWatch {
 public:
  ThreadDeviceWatch(asio::io_context& io, Handler handler)
      : handler_(std::make_shared<Handler>(std::move(handler))) {
    std::promise<bool> registered;
    std::future<bool> result = registered.get_future();
    thread_ = std::thread([this, &io, &registered] {
      MSG message;
      PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // makes the queue
      std::unique_ptr<hid::DeviceNotification> registration =
          hid::RegisterDeviceEvents(control::HidInterfaceFilter(), PostTo(io, handler_));
      threadId_ = GetCurrentThreadId();
      registered.set_value(registration != nullptr);
      if (!registration) return;
      while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    });
    ok_ = result.get();
  }

  ~ThreadDeviceWatch() override {
    if (ok_) PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }

  bool ok() const { return ok_; }

 private:
  std::shared_ptr<Handler> handler_;
  std::thread thread_;
  DWORD threadId_ = 0;
  bool ok_ = false;
};

}  // namespace

std::unique_ptr<DeviceWatch> DeviceWatch::Start(asio::io_context& io, Handler handler) {
  auto watch = std::make_unique<ThreadDeviceWatch>(io, std::move(handler));
  if (!watch->ok()) return nullptr;
  return watch;
}

#endif

}  // namespace server
