// Device-interface notifications on Windows: one message-only window per
// registration, registered with RegisterDeviceNotificationW for the filter's
// interface class. Delivery happens on the thread that registered, whenever
// its message loop runs.

#include "hid/win32/device_events_win32.h"

#include <dbt.h>

#include <cstddef>
#include <cstring>
#include <memory>

#include "hid/win32/guid_win32.h"
#include "hid/hid_common.h"
#include "hid/win32/win32_io.h"

namespace hid::win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"TavolixDeviceEvents";

class Win32DeviceNotification final : public DeviceNotification {
 public:
  Win32DeviceNotification(const HidGuid& classGuid, DeviceChangeHandler handler)
      : classGuid_(classGuid), handler_(std::move(handler)) {}

  ~Win32DeviceNotification() override {
    *alive_ = false;
    if (notify_ != nullptr) UnregisterDeviceNotification(notify_);
    if (window_ != nullptr) {
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      DestroyWindow(window_);
    }
  }

  // Creates the window and registers it; false if the system refuses either.
  bool Start() {
    if (!RegisterWindowClass()) return false;
    window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (window_ == nullptr) return false;
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = ToSystemGuid(classGuid_);
    notify_ = RegisterDeviceNotificationW(window_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    return notify_ != nullptr;
  }

  int Fd() const override { return -1; }

  // Runs this thread's pending messages for the window (sent ones, such as
  // WM_DEVICECHANGE, are delivered by the peek itself). A handler may end
  // this registration, so the loop watches a flag that outlives it.
  int ReadPending() override {
    const std::shared_ptr<bool> alive = alive_;
    const std::shared_ptr<int> delivered = delivered_;
    const int before = *delivered;
    const HWND window = window_;
    MSG message;
    while (*alive && PeekMessageW(&message, window, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    return *delivered - before;
  }

  HWND window() const { return window_; }

 private:
  static bool RegisterWindowClass() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_DEVICECHANGE) return DefWindowProcW(window, message, wParam, lParam);
    auto* self =
        reinterpret_cast<Win32DeviceNotification*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) self->Deliver(wParam, lParam);
    return TRUE;
  }

  void Deliver(WPARAM wParam, LPARAM lParam) {
    const std::optional<DeviceChange> change = TranslateDeviceChange(wParam, lParam, classGuid_);
    if (!change) return;
    ++*delivered_;
    // The handler may destroy this registration: nothing of it is touched
    // once the handler runs.
    const DeviceChangeHandler handler = handler_;
    handler(change->eventType, &change->record);
  }

  HidGuid classGuid_;
  DeviceChangeHandler handler_;
  HWND window_ = nullptr;
  HDEVNOTIFY notify_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<int> delivered_ = std::make_shared<int>(0);
};

}  // namespace

std::optional<DeviceChange> TranslateDeviceChange(WPARAM wParam, LPARAM lParam,
                                                  const HidGuid& classGuid) {
  if (wParam != DBT_DEVICEARRIVAL && wParam != DBT_DEVICEREMOVECOMPLETE) return std::nullopt;
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
  if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) {
    return std::nullopt;
  }
  // The record must hold its class and at least the name's NUL; the name is
  // read only inside the size the record gives.
  constexpr size_t kNameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
  if (header->dbch_size < kNameOffset + sizeof(wchar_t)) return std::nullopt;
  const auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam);
  if (!SameGuid(FromSystemGuid(record->dbcc_classguid), classGuid)) return std::nullopt;

  const size_t maxChars = (header->dbch_size - kNameOffset) / sizeof(wchar_t);
  DeviceChange change;
  change.eventType = wParam == DBT_DEVICEARRIVAL ? kDeviceArrival : kDeviceRemoveComplete;
  change.record.header.size = header->dbch_size;
  change.record.header.deviceType = kDeviceTypeInterface;
  change.record.header.reserved = 0;
  change.record.classGuid = classGuid;
  change.record.name = Utf8FromWide({record->dbcc_name, wcsnlen(record->dbcc_name, maxChars)});
  return change;
}

HWND DeviceEventWindow(const DeviceNotification& notification) {
  const auto* ours = dynamic_cast<const Win32DeviceNotification*>(&notification);
  return ours == nullptr ? nullptr : ours->window();
}

}  // namespace hid::win32

namespace hid {

std::unique_ptr<DeviceNotification> RegisterDeviceEvents(const DevBroadcastDeviceInterface& filter,
                                                         DeviceChangeHandler handler) {
  if (filter.header.deviceType != kDeviceTypeInterface || !handler) return nullptr;
  auto notification =
      std::make_unique<win32::Win32DeviceNotification>(filter.classGuid, std::move(handler));
  if (!notification->Start()) return nullptr;
  return notification;
}

}  // namespace hid
