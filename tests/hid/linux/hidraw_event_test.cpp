// Translation of udev events on hidraw nodes into device-interface events,
// and registration of the udev-backed notification.

#include "hid/linux/hidraw_event.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "hid/device_notify.h"
#include "tests/support/hid_interface.h"

namespace {

struct EventCase {
  const char* name;
  const char* action;
  const char* subsystem;
  const char* devnode;
  std::optional<uint32_t> eventType;  // nullopt: the event is ignored
};

class TranslateEvent : public testing::TestWithParam<EventCase> {};

// Asserting presence first stops a case before event is dereferenced when an event is translated
// or ignored against expectation.
TEST_P(TranslateEvent, MapsAddAndRemoveOfHidrawNodesOnly) {
  const EventCase& c = GetParam();
  const std::optional<HidInterfaceEvent> event =
      TranslateHidrawEvent(c.action, c.subsystem, c.devnode);
  ASSERT_EQ(event.has_value(), c.eventType.has_value());
  if (!event) return;

  EXPECT_EQ(event->eventType, *c.eventType);
  // A translated event carries a header sized to the whole struct, the interface device type and a
  // zero reserved field, and names the node it came from.
  EXPECT_EQ(event->data.header.size, sizeof(hid::DevBroadcastDeviceInterface));
  EXPECT_EQ(event->data.header.deviceType, hid::kDeviceTypeInterface);
  EXPECT_EQ(event->data.header.reserved, 0u);
  EXPECT_EQ(event->data.name, c.devnode);
  HidGuid hid{};
  HidDevice_GetHidGuid(&hid);
  // The class GUID is compared byte for byte against the one HidDevice_GetHidGuid reports.
  EXPECT_EQ(std::memcmp(&event->data.classGuid, &hid, sizeof hid), 0);
}

// Only "add" and "remove" on the "hidraw" subsystem with a non-empty devnode translate, to
// kDeviceArrival and kDeviceRemoveComplete; every other action, another subsystem, or a null or
// empty field yields nullopt. Each case is named after its name field.
INSTANTIATE_TEST_SUITE_P(
    RecordedEvents, TranslateEvent,
    testing::Values(EventCase{"Add", "add", "hidraw", "/dev/hidraw4", hid::kDeviceArrival},
                    EventCase{"Remove", "remove", "hidraw", "/dev/hidraw4",
                              hid::kDeviceRemoveComplete},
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

// The udev source needs no event loop of any toolkit: its descriptor is a
// plain socket that a poll() loop watches, and reading it never blocks.
class Registration : public testing::Test {
 protected:
  // A handler that discards every event, since these tests only check registration.
  hid::DeviceChangeHandler ignore_ = [](uint32_t, const hid::DevBroadcastDeviceInterface*) {};
};

TEST_F(Registration, OffersADescriptorThatReadsWithoutBlocking) {
  const std::unique_ptr<hid::DeviceNotification> notify =
      hid::RegisterDeviceEvents(HidFilter(), ignore_);
  ASSERT_NE(notify, nullptr);
  const int fd = notify->Fd();
  ASSERT_GE(fd, 0);
  // A zero timeout makes poll return at once; only its failure (a negative result) fails the test,
  // not whether data is ready.
  pollfd ready{fd, POLLIN, 0};
  ASSERT_GE(poll(&ready, 1, 0), 0);
  // Nothing is plugged here, and reading what is pending returns at once.
  EXPECT_EQ(notify->ReadPending(), 0);
}

// Registration returns nullptr for a device type other than kDeviceTypeInterface, for a class GUID
// differing from the HID one by a single bit, and for a null handler.
TEST_F(Registration, RefusesFiltersItCannotServe) {
  hid::DevBroadcastDeviceInterface wrongType = HidFilter();
  wrongType.header.deviceType = 2;
  EXPECT_EQ(hid::RegisterDeviceEvents(wrongType, ignore_), nullptr);

  hid::DevBroadcastDeviceInterface otherClass = HidFilter();
  otherClass.classGuid.data1 ^= 1;
  EXPECT_EQ(hid::RegisterDeviceEvents(otherClass, ignore_), nullptr);

  EXPECT_EQ(hid::RegisterDeviceEvents(HidFilter(), nullptr), nullptr);
}

// Registering on a second thread must also succeed.
TEST_F(Registration, WorksOnAnyThread) {
  bool registered = false;
  std::thread worker(
      [&] { registered = hid::RegisterDeviceEvents(HidFilter(), ignore_) != nullptr; });
  // Joining before registered is read orders the worker's write before the check.
  worker.join();
  EXPECT_TRUE(registered);
}

}  // namespace
