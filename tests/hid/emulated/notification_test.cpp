// Arrival and removal events of the emulated build: the bank's listeners and
// the device-interface notifications built on them.
#include <memory>
#include <string>
#include <vector>

#include "tests/hid/emulated/bank_fixture.h"
#include "hid/device_notify.h"
#include "tests/support/hid_interface.h"

namespace {

// Tests the arrival and removal events of the emulated build, from bank listeners up to
// device-interface registrations made with hid::RegisterDeviceEvents. Each Attach or Detach of any
// device, switch or not, runs the matching handlers at once. The handlers run after the library's
// view of devices has changed and receive the event type and a broadcast named by the device path.
// NotificationTest keeps every registration made through Record and drops them all in TearDown
// before the bank's own teardown.
constexpr uint16_t kKeyboardVid = 0x046D;
constexpr uint16_t kKeyboardPid = 0xC31C;

using hid::DevBroadcastDeviceInterface;
using hid::kDeviceArrival;
using hid::kDeviceRemoveComplete;
using Registration = std::unique_ptr<hid::DeviceNotification>;

struct Event {
  uint32_t type;
  std::string name;
  bool operator==(const Event&) const = default;
};

void PrintTo(const Event& e, std::ostream* os) { *os << std::hex << e.type << " " << e.name; }

class NotificationTest : public BankTest {
 protected:
  // Registrations are dropped first so that no handler writing into a test-local vector can run
  // once the test body has returned.
  void TearDown() override {
    registrations_.clear();
    BankTest::TearDown();
  }

  // Registers a handler that records every event it gets; the fixture keeps
  // the registration.
  hid::DeviceNotification* Record(std::vector<Event>& events,
                                  const DevBroadcastDeviceInterface& filter = HidFilter()) {
    // Each delivery is checked to be a device-interface broadcast big enough for its header and
    // GUID and to carry the HID class GUID before it is recorded. A refused registration returns
    // null and is not kept.
    Registration n = hid::RegisterDeviceEvents(
        filter, [&events](uint32_t type, const DevBroadcastDeviceInterface* data) {
          ASSERT_NE(data, nullptr);
          EXPECT_EQ(data->header.deviceType, hid::kDeviceTypeInterface);
          EXPECT_GE(data->header.size, sizeof(hid::DevBroadcastHeader) + sizeof(HidGuid));
          HidGuid hid{};
          HidDevice_GetHidGuid(&hid);
          EXPECT_EQ(data->classGuid.data1, hid.data1);
          events.push_back({type, data->name});
        });
    if (n == nullptr) return nullptr;
    registrations_.push_back(std::move(n));
    return registrations_.back().get();
  }

  std::vector<Registration> registrations_;
};

TEST_F(NotificationTest, AttachAndDetachRaiseEventsWithThePath) {
  std::vector<Event> events;
  ASSERT_NE(Record(events), nullptr);

  const std::string windows = bank.Attach();
  const std::string hidraw = bank.Attach();
  bank.Attach("/dev/hidraw-keyboard", kKeyboardVid, kKeyboardPid);
  // Only the first switch and the keyboard are detached, and detaching a path that was never
  // attached raises nothing.
  bank.Detach(windows);
  bank.Detach("/dev/hidraw-keyboard");
  bank.Detach("/dev/not-attached");

  const std::vector<Event> expected{
      {kDeviceArrival, windows},
      {kDeviceArrival, hidraw},
      {kDeviceArrival, "/dev/hidraw-keyboard"},
      {kDeviceRemoveComplete, windows},
      {kDeviceRemoveComplete, "/dev/hidraw-keyboard"},
  };
  EXPECT_EQ(events, expected);
  // Other devices raise events but are not switches.
  EXPECT_EQ(bank.AttachedPaths(), std::vector<std::string>{hidraw});
}

TEST_F(NotificationTest, HandlerSeesTheLibraryAlreadyChanged) {
  std::vector<uint32_t> countsSeen;
  Registration n =
      hid::RegisterDeviceEvents(HidFilter(), [&](uint32_t, const DevBroadcastDeviceInterface*) {
        countsSeen.push_back(HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID));
      });
  ASSERT_NE(n, nullptr);
  const std::string path = bank.Attach();
  bank.Detach(path);
  // The handler already sees one switch at arrival and none at removal.
  EXPECT_EQ(countsSeen, (std::vector<uint32_t>{1, 0}));
}

// Delivery happens as the device comes and goes: there is no descriptor to
// watch and nothing left to read.
TEST_F(NotificationTest, DeliversAtOnceWithNothingPending) {
  std::vector<Event> events;
  hid::DeviceNotification* n = Record(events);
  ASSERT_NE(n, nullptr);
  // There is no descriptor, so Fd is -1, and ReadPending finds nothing because the event was
  // handed over during Attach.
  EXPECT_EQ(n->Fd(), -1);
  bank.Attach();
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(n->ReadPending(), 0);
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(NotificationTest, OnlyDeviceInterfaceFiltersRegister) {
  std::vector<Event> events;
  DevBroadcastDeviceInterface filter = HidFilter();
  // Only hid::kDeviceTypeInterface registers. These other types and a null handler are refused, so
  // the attach below reaches no one.
  for (const uint32_t type : {0u, 2u, 3u, 6u}) {
    filter.header.deviceType = type;
    EXPECT_EQ(Record(events, filter), nullptr) << type;
  }
  EXPECT_EQ(hid::RegisterDeviceEvents(HidFilter(), nullptr), nullptr);
  bank.Attach();
  EXPECT_TRUE(events.empty());
}

TEST_F(NotificationTest, OtherInterfaceClassHearsNothing) {
  std::vector<Event> events;
  DevBroadcastDeviceInterface filter = HidFilter();
  // Flipping one bit of the class GUID gives a filter that registers but matches no HID event.
  filter.classGuid.data1 ^= 1;
  ASSERT_NE(Record(events, filter), nullptr);
  bank.Attach();
  EXPECT_TRUE(events.empty());
}

TEST_F(NotificationTest, DroppingTheRegistrationStopsDelivery) {
  std::vector<Event> events;
  Registration n = hid::RegisterDeviceEvents(
      HidFilter(), [&](uint32_t type, const DevBroadcastDeviceInterface* data) {
        events.push_back({type, data->name});
      });
  ASSERT_NE(n, nullptr);
  const std::string path = bank.Attach();
  // Once the registration is dropped, neither the removal nor the second arrival is recorded.
  n.reset();
  bank.Detach(path);
  bank.Attach();

  EXPECT_EQ(events.size(), 1u);
}

TEST_F(NotificationTest, HandlerMayUnregisterItselfWhileRunning) {
  Registration self;
  int selfCalls = 0;
  self = hid::RegisterDeviceEvents(HidFilter(), [&](uint32_t, const DevBroadcastDeviceInterface*) {
    ++selfCalls;
    // A handler may reset its own registration during the call. It then gets no second event,
    // while the other registration gets both.
    self.reset();
  });
  ASSERT_NE(self, nullptr);
  std::vector<Event> later;
  ASSERT_NE(Record(later), nullptr);

  bank.Attach();
  bank.Attach();
  EXPECT_EQ(selfCalls, 1);
  EXPECT_EQ(later.size(), 2u);
}

TEST_F(NotificationTest, RegistrationsOutliveReset) {
  std::vector<Event> events;
  ASSERT_NE(Record(events), nullptr);
  bank.Reset();
  bank.Attach();
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(NotificationTest, ListenerRemovedDuringARoundIsNotCalled) {
  std::vector<int> calls;
  int second = 0;
  const int first = bank.AddListener([&](bool, const std::string&) {
    calls.push_back(1);
    // The second listener, removed here during the same round, must not run in it.
    bank.RemoveListener(second);
  });
  second = bank.AddListener([&](bool, const std::string&) { calls.push_back(2); });
  bank.Attach();
  bank.RemoveListener(first);
  EXPECT_EQ(calls, std::vector<int>{1});
}

TEST_F(NotificationTest, UnpluggingTheOpenSwitchLetsTheHandlerCloseIt) {
  std::string path;
  HID_DEVICE device = AttachAndOpen(&path);
  Registration n = hid::RegisterDeviceEvents(
      HidFilter(), [&](uint32_t type, const DevBroadcastDeviceInterface* data) {
        char open[MAX_PATH_STRING];
        // The handle is closed only on removal of the device it was opened on, matched by path.
        // GetString still works on a detached device.
        if (type == kDeviceRemoveComplete &&
            HidDevice_GetString(device, HID_STRING_PATH, open, MAX_PATH_STRING) ==
                HID_DEVICE_SUCCESS &&
            data->name == open) {
          EXPECT_EQ(HidDevice_Close(device), HID_DEVICE_SUCCESS);
          device = nullptr;
        }
      });
  ASSERT_NE(n, nullptr);
  bank.Detach(path);
  // Closing from inside the handler succeeds and leaves no open handle.
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(bank.OpenHandleCount(), 0u);
}

}  // namespace
