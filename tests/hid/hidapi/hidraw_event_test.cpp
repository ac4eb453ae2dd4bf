// Translation of udev events on hidraw nodes into device-interface events,
// and registration of the udev-backed notification.

#include "hidraw_event.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstring>
#include <optional>
#include <thread>

#include "device_notify.h"

namespace {

// One recorded udev event: action, subsystem and devnode as udev reports them, any of which may be
// null, plus the event type the translation must give; name becomes the test name through the
// lambda at the instantiation.
struct EventCase {
  const char* name;
  const char* action;
  const char* subsystem;
  const char* devnode;
  std::optional<uint32_t> eventType;  // nullopt: the event is ignored
};

class TranslateEvent : public testing::TestWithParam<EventCase> {};

// A translation counts only when an event is present exactly when the table expects one, and then
// every field of the record matches.
TEST_P(TranslateEvent, MapsAddAndRemoveOfHidrawNodesOnly) {
  const EventCase& c = GetParam();
  const std::optional<HidInterfaceEvent> event =
      TranslateHidrawEvent(c.action, c.subsystem, c.devnode);
  // Presence is compared first, so that an unexpected or missing event stops the test before the
  // optional is dereferenced; when both are empty the early return ends a passing case.
  ASSERT_EQ(event.has_value(), c.eventType.has_value());
  if (!event) return;

  EXPECT_EQ(event->eventType, *c.eventType);
  // The header must be filled as a device-interface record: size of the whole record, the
  // interface device type, reserved zero, and the node path as the name.
  EXPECT_EQ(event->data.header.size, sizeof(DevBroadcastDeviceInterface));
  EXPECT_EQ(event->data.header.deviceType, DBT_DEVTYP_DEVICEINTERFACE);
  EXPECT_EQ(event->data.header.reserved, 0u);
  EXPECT_EQ(event->data.name, QString::fromLatin1(c.devnode));
  HidGuid hid{};
  HidDevice_GetHidGuid(&hid);
  // Compared byte for byte, so the class GUID must equal the one HidDevice_GetHidGuid gives in
  // every byte.
  EXPECT_EQ(std::memcmp(&event->data.classGuid, &hid, sizeof hid), 0);
}

// Only add and remove on hidraw with a non-empty node yield events; change, bind and unbind on
// hidraw, other subsystems even on add or remove, and a null or empty field are all dropped.
INSTANTIATE_TEST_SUITE_P(
    RecordedEvents, TranslateEvent,
    testing::Values(
        EventCase{"Add", "add", "hidraw", "/dev/hidraw4", DBT_DEVICEARRIVAL},
        EventCase{"Remove", "remove", "hidraw", "/dev/hidraw4", DBT_DEVICEREMOVECOMPLETE},
        EventCase{"Change", "change", "hidraw", "/dev/hidraw4", std::nullopt},
        EventCase{"Bind", "bind", "hidraw", "/dev/hidraw4", std::nullopt},
        EventCase{"Unbind", "unbind", "hidraw", "/dev/hidraw4", std::nullopt},
        EventCase{"OtherSubsystem", "add", "input", "/dev/input/event5", std::nullopt},
        EventCase{"UsbParent", "remove", "usb", "/dev/bus/usb/001/007", std::nullopt},
        EventCase{"NoDevnode", "add", "hidraw", nullptr, std::nullopt},
        EventCase{"EmptyDevnode", "remove", "hidraw", "", std::nullopt},
        EventCase{"NoAction", nullptr, "hidraw", "/dev/hidraw4", std::nullopt},
        EventCase{"NoSubsystem", "add", nullptr, "/dev/hidraw4", std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

// Starts from the HID class GUID; the Registration tests change one field of this filter at a
// time.
DevBroadcastDeviceInterface HidFilter() {
  DevBroadcastDeviceInterface filter;
  filter.header = {32, DBT_DEVTYP_DEVICEINTERFACE, 0};
  HidDevice_GetHidGuid(&filter.classGuid);
  return filter;
}

// Registration needs the thread's event loop, as delivery goes through it.
class Registration : public testing::Test {
 protected:
  // Qt allows one application object per process, so one is made only if none exists, and it is
  // static so it lives to the end of the program; argc and argv are static because Qt requires
  // them to stay valid as long as the application.
  static void SetUpTestSuite() {
    if (QCoreApplication::instance() == nullptr) {
      static int argc = 1;
      static char name[] = "hid_hidapi_test";
      static char* argv[] = {name, nullptr};
      static QCoreApplication app(argc, argv);
    }
  }
  // A handler that does nothing: these tests look only at what registration returns.
  DeviceChangeHandler ignore_ = [](uint32_t, const DevBroadcastDeviceInterface*) {};
};

TEST_F(Registration, RegisterAndUnregisterOnce) {
  const HDEVNOTIFY notify = RegisterDeviceNotification(HidFilter(), ignore_);
  ASSERT_NE(notify, nullptr);
  EXPECT_TRUE(UnregisterDeviceNotification(notify));
  // Once unregistered, the handle is refused, as is null.
  EXPECT_FALSE(UnregisterDeviceNotification(notify));
  EXPECT_FALSE(UnregisterDeviceNotification(nullptr));
}

TEST_F(Registration, RefusesFiltersItCannotServe) {
  DevBroadcastDeviceInterface wrongType = HidFilter();
  wrongType.header.deviceType = 2;
  EXPECT_EQ(RegisterDeviceNotification(wrongType, ignore_), nullptr);

  DevBroadcastDeviceInterface otherClass = HidFilter();
  // Flipping the lowest bit of data1 gives a GUID one bit away from the HID class; it must be
  // refused like the wrong device type.
  otherClass.classGuid.data1 ^= 1;
  EXPECT_EQ(RegisterDeviceNotification(otherClass, ignore_), nullptr);
}

TEST_F(Registration, RefusedOnAThreadWithoutEventLoop) {
  // notify starts non-null (its own address), so the expectation below passes only if the worker
  // really stored null.
  HDEVNOTIFY notify = reinterpret_cast<HDEVNOTIFY>(&notify);
  // A plain std::thread runs no Qt event loop.
  std::thread worker([&] { notify = RegisterDeviceNotification(HidFilter(), ignore_); });
  // Joined before notify is read, so the worker's write is complete and visible.
  worker.join();
  EXPECT_EQ(notify, nullptr);
}

}  // namespace
