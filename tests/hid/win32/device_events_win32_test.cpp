// Device events on Windows under wine: a registration owns a message-only
// window registered with the system for the HID interface class; every
// WM_DEVICECHANGE that window gets is filtered and becomes exactly the events
// it should. Wine cannot plug a device, so the messages are sent to the
// window as the system would send them. Wine may also announce its own
// virtual devices at any time: the handlers here keep only the names the
// tests send, which all belong to switches (vendor 10C4, product 82CD).

#include <windows.h>
#include <dbt.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hid/win32/device_events_win32.h"
#include "hid/device_notify.h"
#include "hid/win32/guid_win32.h"
#include "hid/hid_device.h"

namespace {

using hid::win32::DeviceEventWindow;
using hid::win32::TranslateDeviceChange;

// A class other than HID: USB devices.
constexpr GUID kUsbDeviceClass = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

GUID HidClass() {
  HidGuid ours{};
  HidDevice_GetHidGuid(&ours);
  return hid::win32::ToSystemGuid(ours);
}

// A broadcast record as the system builds it: a device-interface record with
// its name and NUL, or, for other device types, a bare header.
class Record {
 public:
  Record(DWORD deviceType, const GUID& classGuid, const std::wstring& name) {
    const size_t size =
        offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (name.size() + 1) * sizeof(wchar_t);
    storage_.assign((size + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
    auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(storage_.data());
    record->dbcc_size = static_cast<DWORD>(size);
    record->dbcc_devicetype = deviceType;
    record->dbcc_classguid = classGuid;
    std::memcpy(record->dbcc_name, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
  }
  LPARAM lParam() { return reinterpret_cast<LPARAM>(storage_.data()); }
  DEV_BROADCAST_DEVICEINTERFACE_W* get() {
    return reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(storage_.data());
  }

 private:
  std::vector<DWORD> storage_;  // DWORD-aligned, as the system's records are
};

constexpr wchar_t kSwitchPath[] =
    L"\\\\?\\HID#VID_10C4&PID_82CD#7&2a5e3c1&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
constexpr char kSwitchPathUtf8[] =
    "\\\\?\\HID#VID_10C4&PID_82CD#7&2a5e3c1&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";

// Sends WM_DEVICECHANGE messages to a window from another thread, one after
// the other, as the system does.
class OtherThread {
 public:
  OtherThread(HWND window, std::vector<std::pair<WPARAM, LPARAM>> messages)
      : thread_([window, messages] {
          for (const auto& [type, record] : messages) {
            SendMessageW(window, WM_DEVICECHANGE, type, record);
          }
        }) {}
  ~OtherThread() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

// Waits until a message sent by another thread waits for this one; false
// after ten seconds (the sender is stuck).
bool WaitForSentMessage() {
  for (int i = 0; i < 10000; ++i) {
    if (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) return true;
    Sleep(1);
  }
  return false;
}

// Names the tests send: switches, which wine never has.
bool SentByTest(const std::string& name) {
  return name.rfind("\\\\?\\HID#VID_10C4&PID_82CD#", 0) == 0 ||
         name.rfind("\\\\?\\hid#vid_10c4&pid_82cd#", 0) == 0 || name == "usb";
}

struct Event {
  uint32_t type;
  std::string name;
  uint32_t deviceType;
  bool hidClass;
};

// What the handler heard, for failure messages.
std::string Describe(const std::vector<Event>& events) {
  std::string text;
  for (const Event& event : events) {
    text += "\n  " + std::to_string(event.type) + " " + event.name;
  }
  return text.empty() ? "nothing" : text;
}

// A registration for the HID class that records what its handler hears.
class Registered : public testing::Test {
 protected:
  void SetUp() override {
    hid::DevBroadcastDeviceInterface filter;
    filter.header.size = 32;
    filter.header.deviceType = hid::kDeviceTypeInterface;
    HidDevice_GetHidGuid(&filter.classGuid);
    notification_ = hid::RegisterDeviceEvents(
        filter, [this](uint32_t type, const hid::DevBroadcastDeviceInterface* data) {
          ++calls_;
          ASSERT_NE(data, nullptr);
          if (!SentByTest(data->name)) return;
          HidGuid hid{};
          HidDevice_GetHidGuid(&hid);
          events_.push_back({type, data->name, data->header.deviceType,
                             std::memcmp(&data->classGuid, &hid, sizeof hid) == 0});
        });
    ASSERT_NE(notification_, nullptr) << "system error " << GetLastError();
    window_ = DeviceEventWindow(*notification_);
    ASSERT_NE(window_, nullptr);
  }

  LRESULT Send(WPARAM type, LPARAM record) {
    return SendMessageW(window_, WM_DEVICECHANGE, type, record);
  }

  std::unique_ptr<hid::DeviceNotification> notification_;
  HWND window_ = nullptr;
  std::vector<Event> events_;  // the tests' own
  size_t calls_ = 0;           // every call of the handler
};

TEST_F(Registered, OwnsAWindowAsLongAsItLives) {
  EXPECT_TRUE(IsWindow(window_));
  EXPECT_EQ(notification_->Fd(), -1);  // delivered by the message loop
  const size_t callsBefore = calls_;
  const int delivered = notification_->ReadPending();
  EXPECT_EQ(delivered, static_cast<int>(calls_ - callsBefore));
  notification_.reset();
  EXPECT_FALSE(IsWindow(window_));
  EXPECT_EQ(SendMessageW(window_, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0), 0);
  EXPECT_TRUE(events_.empty());
}

TEST_F(Registered, ArrivalAndRemovalOfAHidInterfaceBecomeEventsWithThePath) {
  Record record(DBT_DEVTYP_DEVICEINTERFACE, HidClass(), kSwitchPath);
  EXPECT_EQ(Send(DBT_DEVICEARRIVAL, record.lParam()), TRUE);
  EXPECT_EQ(Send(DBT_DEVICEREMOVECOMPLETE, record.lParam()), TRUE);
  ASSERT_EQ(events_.size(), 2u) << Describe(events_);
  EXPECT_EQ(events_[0].type, hid::kDeviceArrival);
  EXPECT_EQ(events_[1].type, hid::kDeviceRemoveComplete);
  for (const Event& event : events_) {
    EXPECT_EQ(event.name, kSwitchPathUtf8);
    EXPECT_EQ(event.deviceType, hid::kDeviceTypeInterface);
    EXPECT_TRUE(event.hidClass);
  }
}

// Every other message is answered and ignored.
TEST_F(Registered, EverythingElseIsIgnored) {
  Record hid(DBT_DEVTYP_DEVICEINTERFACE, HidClass(), kSwitchPath);
  Record usb(DBT_DEVTYP_DEVICEINTERFACE, kUsbDeviceClass, L"\\\\?\\USB#VID_10C4&PID_82CD#1");
  Record volume(DBT_DEVTYP_VOLUME, HidClass(), L"");
  Record handle(DBT_DEVTYP_HANDLE, HidClass(), kSwitchPath);
  Record truncated(DBT_DEVTYP_DEVICEINTERFACE, HidClass(), kSwitchPath);
  truncated.get()->dbcc_size = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);

  const struct {
    const char* what;
    WPARAM type;
    LPARAM record;
  } cases[] = {
      {"another class", DBT_DEVICEARRIVAL, usb.lParam()},
      {"another class, removal", DBT_DEVICEREMOVECOMPLETE, usb.lParam()},
      {"a volume", DBT_DEVICEARRIVAL, volume.lParam()},
      {"a handle record", DBT_DEVICEREMOVECOMPLETE, handle.lParam()},
      {"no record", DBT_DEVICEARRIVAL, 0},
      {"no room for the name", DBT_DEVICEARRIVAL, truncated.lParam()},
      {"query remove", DBT_DEVICEQUERYREMOVE, hid.lParam()},
      {"remove pending", DBT_DEVICEREMOVEPENDING, hid.lParam()},
      {"nodes changed", DBT_DEVNODES_CHANGED, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Send(c.type, c.record), TRUE);
    EXPECT_TRUE(events_.empty()) << Describe(events_);
  }
}

// Names are read only inside the record's size, and reach the handler in UTF-8.
TEST_F(Registered, NameIsBoundedByTheRecordAndConvertedToUtf8) {
  Record unterminated(DBT_DEVTYP_DEVICEINTERFACE, HidClass(),
                      L"\\\\?\\hid#vid_10c4&pid_82cd#ab\u00E9cd");
  // Cut the record after "...#ab": the rest, NUL included, lies outside it.
  unterminated.get()->dbcc_size = static_cast<DWORD>(
      offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + 28 * sizeof(wchar_t));
  Send(DBT_DEVICEARRIVAL, unterminated.lParam());
  Record accented(DBT_DEVTYP_DEVICEINTERFACE, HidClass(),
                  L"\\\\?\\hid#vid_10c4&pid_82cd#ab\u00E9cd");
  Send(DBT_DEVICEARRIVAL, accented.lParam());
  ASSERT_EQ(events_.size(), 2u) << Describe(events_);
  EXPECT_EQ(events_[0].name, "\\\\?\\hid#vid_10c4&pid_82cd#ab");
  EXPECT_EQ(events_[1].name,
            "\\\\?\\hid#vid_10c4&pid_82cd#ab\xC3\xA9"
            "cd");
}

// The system sends WM_DEVICECHANGE from another thread (a record is never
// posted): the message waits until this thread's loop runs, here
// ReadPending, which delivers it and counts the events.
TEST_F(Registered, ReadPendingRunsWhatWaits) {
  Record record(DBT_DEVTYP_DEVICEINTERFACE, HidClass(), kSwitchPath);
  const struct {
    WPARAM type;
    LPARAM record;
    int delivered;
  } messages[] = {{DBT_DEVICEARRIVAL, record.lParam(), 1},
                  {DBT_DEVNODES_CHANGED, 0, 0},
                  {DBT_DEVICEREMOVECOMPLETE, record.lParam(), 1}};
  size_t heard = 0;
  for (const auto& message : messages) {
    OtherThread sender(window_, {{message.type, message.record}});
    ASSERT_TRUE(WaitForSentMessage());
    EXPECT_EQ(events_.size(), heard) << "delivered before the loop ran: " << Describe(events_);
    const size_t callsBefore = calls_;
    const int delivered = notification_->ReadPending();
    EXPECT_EQ(delivered, static_cast<int>(calls_ - callsBefore));
    EXPECT_EQ(events_.size(), heard + static_cast<size_t>(message.delivered)) << Describe(events_);
    sender.Join();
    heard += static_cast<size_t>(message.delivered);
  }
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[0].type, hid::kDeviceArrival);
  EXPECT_EQ(events_[1].type, hid::kDeviceRemoveComplete);
}

TEST(Registration, RefusesWhatCannotBeWatched) {
  hid::DevBroadcastDeviceInterface filter;
  filter.header.deviceType = hid::kDeviceTypeInterface;
  HidDevice_GetHidGuid(&filter.classGuid);
  EXPECT_EQ(hid::RegisterDeviceEvents(filter, nullptr), nullptr);

  filter.header.deviceType = DBT_DEVTYP_VOLUME;
  EXPECT_EQ(hid::RegisterDeviceEvents(filter, [](uint32_t, const auto*) {}), nullptr);
}

// Another class registers, and hears only its own class.
TEST(Registration, AnotherClassHearsOnlyItself) {
  hid::DevBroadcastDeviceInterface filter;
  filter.header.deviceType = hid::kDeviceTypeInterface;
  filter.classGuid = hid::win32::FromSystemGuid(kUsbDeviceClass);
  std::vector<std::string> heard;
  auto notification = hid::RegisterDeviceEvents(
      filter, [&](uint32_t, const hid::DevBroadcastDeviceInterface* data) {
        if (SentByTest(data->name)) heard.push_back(data->name);
      });
  ASSERT_NE(notification, nullptr);
  const HWND window = DeviceEventWindow(*notification);
  Record hid(DBT_DEVTYP_DEVICEINTERFACE, HidClass(), kSwitchPath);
  Record usb(DBT_DEVTYP_DEVICEINTERFACE, kUsbDeviceClass, L"usb");
  SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, hid.lParam());
  SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, usb.lParam());
  EXPECT_EQ(heard, std::vector<std::string>{"usb"});
}

// Two registrations each hear their own window; ending one leaves the other.
TEST(Registration, RegistrationsAreIndependent) {
  hid::DevBroadcastDeviceInterface filter;
  filter.header.deviceType = hid::kDeviceTypeInterface;
  HidDevice_GetHidGuid(&filter.classGuid);
  int first = 0, second = 0;
  auto one = hid::RegisterDeviceEvents(filter, [&](uint32_t, const auto* data) {
    if (SentByTest(data->name)) ++first;
  });
  auto two = hid::RegisterDeviceEvents(filter, [&](uint32_t, const auto* data) {
    if (SentByTest(data->name)) ++second;
  });
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  const HWND windowTwo = DeviceEventWindow(*two);
  EXPECT_NE(DeviceEventWindow(*one), windowTwo);
  one.reset();
  Record record(DBT_DEVTYP_DEVICEINTERFACE, HidClass(), kSwitchPath);
  SendMessageW(windowTwo, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, record.lParam());
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

// A handler may end its own registration; nothing reaches it afterwards.
TEST(Registration, HandlerMayEndItsRegistration) {
  hid::DevBroadcastDeviceInterface filter;
  filter.header.deviceType = hid::kDeviceTypeInterface;
  HidDevice_GetHidGuid(&filter.classGuid);
  std::unique_ptr<hid::DeviceNotification> notification;
  int heard = 0;
  notification = hid::RegisterDeviceEvents(filter, [&](uint32_t, const auto* data) {
    if (!SentByTest(data->name)) return;
    ++heard;
    notification.reset();
  });
  ASSERT_NE(notification, nullptr);
  const HWND window = DeviceEventWindow(*notification);
  Record record(DBT_DEVTYP_DEVICEINTERFACE, HidClass(), kSwitchPath);
  OtherThread sender(
      window, {{DBT_DEVICEARRIVAL, record.lParam()}, {DBT_DEVICEREMOVECOMPLETE, record.lParam()}});
  ASSERT_TRUE(WaitForSentMessage());
  hid::DeviceNotification* raw = notification.get();
  EXPECT_GE(raw->ReadPending(), 1);
  sender.Join();  // its second message finds no window
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(notification, nullptr);
  EXPECT_FALSE(IsWindow(window));
}

// The translation alone, as a dialog's own window procedure would use it.
TEST(Translate, SameRulesWithoutAWindow) {
  Record record(DBT_DEVTYP_DEVICEINTERFACE, HidClass(), kSwitchPath);
  const auto change = TranslateDeviceChange(DBT_DEVICEREMOVECOMPLETE, record.lParam(),
                                            hid::win32::FromSystemGuid(HidClass()));
  ASSERT_TRUE(change.has_value());
  EXPECT_EQ(change->eventType, hid::kDeviceRemoveComplete);
  EXPECT_EQ(change->record.name, kSwitchPathUtf8);
  EXPECT_EQ(change->record.header.size, record.get()->dbcc_size);
  EXPECT_FALSE(TranslateDeviceChange(DBT_DEVICEARRIVAL, record.lParam(),
                                     hid::win32::FromSystemGuid(kUsbDeviceClass))
                   .has_value());
  EXPECT_FALSE(TranslateDeviceChange(DBT_DEVICEARRIVAL, 0, hid::win32::FromSystemGuid(HidClass()))
                   .has_value());
}

}  // namespace
