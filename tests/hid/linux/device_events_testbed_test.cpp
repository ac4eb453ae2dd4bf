// Device events of the hidapi build on the hidraw testbed: the program's own
// registration (a libudev monitor on hidraw nodes), read on a Qt event loop
// through a socket notifier on its descriptor, as the dialog reads it.
#include <QCoreApplication>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "dialog/device_event_dialog.h"
#include "hid/device_notify.h"
#include "ui/dialog.h"
#include "ui/qt/dialog_widget.h"
#include "hid/hid_device.h"
#include "tests/support/hid_interface.h"
#include "dialog/hid_pellam_dlg.h"
#include "tests/support/hidraw_testbed.h"
#include "tests/support/message_box_watcher.h"
#include "res/resource.h"

namespace {

struct Event {
  uint32_t type = 0;
  std::string name;
  bool operator==(const Event&) const = default;
};
void PrintTo(const Event& e, std::ostream* os) {
  *os << (e.type == hid::kDeviceArrival          ? "arrival "
          : e.type == hid::kDeviceRemoveComplete ? "removal "
                                                 : "other ")
      << e.name;
}

Event Arrival(const std::string& node) { return {hid::kDeviceArrival, node}; }
Event Removal(const std::string& node) { return {hid::kDeviceRemoveComplete, node}; }

// The events as a person would tell them apart: a kernel may announce one
// device more than once (udev does on every trigger), so repeats in a row
// count once.
std::vector<Event> Distinct(const std::vector<Event>& events) {
  std::vector<Event> distinct;
  for (const Event& e : events) {
    if (distinct.empty() || !(distinct.back() == e)) distinct.push_back(e);
  }
  return distinct;
}

// One registration for HID interfaces, read when the event loop finds its
// descriptor ready.
class Listener {
 public:
  Listener() {
    registration_ = hid::RegisterDeviceEvents(
        HidFilter(), [this](uint32_t type, const hid::DevBroadcastDeviceInterface* record) {
          events.push_back({type, record != nullptr ? record->name : "<no record>"});
        });
    if (registration_ && registration_->Fd() >= 0) {
      watch_ = std::make_unique<QSocketNotifier>(registration_->Fd(), QSocketNotifier::Read);
      QObject::connect(watch_.get(), &QSocketNotifier::activated,
                       [this] { registration_->ReadPending(); });
    }
  }
  bool Registered() const { return registration_ != nullptr && watch_ != nullptr; }
  void Unregister() {
    watch_.reset();
    registration_.reset();
  }

  std::vector<Event> events;

 private:
  std::unique_ptr<hid::DeviceNotification> registration_;
  std::unique_ptr<QSocketNotifier> watch_;
};

// A dialog of its own that registers for device events as it is created,
// records them, and has no clean-up of its own: the base ends the
// registration and the watch on its descriptor.
class EventDialog : public DeviceEventDialog {
 public:
  explicit EventDialog(std::shared_ptr<std::vector<Event>> heard)
      : DeviceEventDialog(Template()), heard_(std::move(heard)) {}

  // Runs inside the handler, after the event is recorded.
  std::function<void()> onEvent;

 protected:
  bool OnInitDialog() override {
    ReceiveDeviceEvents(
        HidFilter(), [this](uint32_t type, const hid::DevBroadcastDeviceInterface* record) {
          heard_->push_back({type, record != nullptr ? record->name : "<no record>"});
          if (onEvent) onEvent();
        });
    return true;
  }

 private:
  static ui::DialogTemplate Template() {
    ui::DialogTemplate t;
    t.caption = "Device events";
    t.w = 100;
    t.h = 40;
    return t;
  }

  std::shared_ptr<std::vector<Event>> heard_;
};

// Runs the event loop until `done` holds, or a second has passed.
bool RunUntil(const std::function<bool()>& done) { return QTest::qWaitFor(done, 1000); }

// Runs the event loop for a while, for events that must not come.
void RunAWhile() {
  QTest::qWait(150);
  QCoreApplication::processEvents();
}

class DeviceEventsOnTestbed : public testing::Test {
 protected:
  HidrawTestbed bed;  // before the listener: its monitor is bound to this testbed
};

TEST_F(DeviceEventsOnTestbed, ArrivalAndRemovalCarryTheNodePath) {
  Listener listener;
  ASSERT_TRUE(listener.Registered());

  const std::string node = bed.PlugSwitch();
  ASSERT_TRUE(RunUntil([&] { return !listener.events.empty(); }));
  RunAWhile();  // the announcement may come twice
  EXPECT_EQ(Distinct(listener.events), std::vector<Event>{Arrival(node)});

  listener.events.clear();
  bed.Unplug(node);
  ASSERT_TRUE(RunUntil([&] { return !listener.events.empty(); }));
  RunAWhile();
  EXPECT_EQ(listener.events, std::vector<Event>{Removal(node)});

  // Back at the same node.
  listener.events.clear();
  bed.Replug(node);
  ASSERT_TRUE(RunUntil([&] { return !listener.events.empty(); }));
  EXPECT_EQ(Distinct(listener.events), std::vector<Event>{Arrival(node)});
}

TEST_F(DeviceEventsOnTestbed, ForeignDevicesAreHidInterfacesToo) {
  Listener listener;
  ASSERT_TRUE(listener.Registered());
  const std::string keyboard = bed.PlugKeyboard();
  const std::string sw = bed.PlugSwitch();
  bed.Unplug(keyboard);
  ASSERT_TRUE(RunUntil([&] { return Distinct(listener.events).size() >= 3; }));
  RunAWhile();
  EXPECT_EQ(Distinct(listener.events),
            (std::vector<Event>{Arrival(keyboard), Arrival(sw), Removal(keyboard)}));
}

TEST_F(DeviceEventsOnTestbed, NoneAfterUnregistering) {
  Listener listener;
  Listener other;  // still registered: shows that events were sent
  ASSERT_TRUE(listener.Registered());
  listener.Unregister();

  const std::string node = bed.PlugSwitch();
  bed.Unplug(node);
  ASSERT_TRUE(RunUntil([&] { return Distinct(other.events).size() >= 2; }));
  RunAWhile();
  EXPECT_TRUE(listener.events.empty());
}

// A dialog's handler that destroys the window ends the registration and its
// watch while the watch is reading; nothing reaches the dialog afterwards,
// nor once it is deleted.
TEST_F(DeviceEventsOnTestbed, DialogHandlerMayDestroyItsWindow) {
  Listener witness;  // shows that events were sent
  auto heard = std::make_shared<std::vector<Event>>();
  auto dlg = std::make_unique<EventDialog>(heard);
  EventDialog* self = dlg.get();
  dlg->onEvent = [self] { self->DestroyWindow(); };
  dlg->Create();
  ASSERT_TRUE(dlg->IsRegisteredForDeviceEvents());

  const std::string node = bed.PlugSwitch();
  ASSERT_TRUE(RunUntil([&] { return !heard->empty(); }));
  EXPECT_TRUE(dlg->IsDestroyed());
  EXPECT_FALSE(dlg->IsRegisteredForDeviceEvents());
  bed.RepeatAddEvent(node);
  bed.Unplug(node);
  ASSERT_TRUE(RunUntil([&] { return Distinct(witness.events).size() >= 2; }));
  dlg.reset();
  bed.Replug(node);
  ASSERT_TRUE(RunUntil([&] { return Distinct(witness.events).size() >= 3; }));
  RunAWhile();
  EXPECT_EQ(*heard, std::vector<Event>{Arrival(node)});
}

// A dialog deleted with its window still up hears nothing more.
TEST_F(DeviceEventsOnTestbed, DeletedDialogHearsNothing) {
  Listener witness;
  auto heard = std::make_shared<std::vector<Event>>();
  auto dlg = std::make_unique<EventDialog>(heard);
  dlg->Create();
  const std::string node = bed.PlugSwitch();
  ASSERT_TRUE(RunUntil([&] { return !heard->empty(); }));
  RunAWhile();  // the announcement may come twice

  dlg.reset();
  heard->clear();
  bed.Unplug(node);
  ASSERT_TRUE(RunUntil([&] { return Distinct(witness.events).size() >= 2; }));
  RunAWhile();
  EXPECT_TRUE(heard->empty());
}

// The dialog rebuilds its list on every HID event, and a foreign device's
// events change nothing of what it shows or holds.
TEST_F(DeviceEventsOnTestbed, ForeignDeviceChangesNothingInTheDialog) {
  const std::string a = bed.PlugSwitch();
  const std::string b = bed.PlugSwitch();
  MessageBoxWatcher boxes;
  Listener listener;
  auto dlg = std::make_unique<CHID_PellamDlg>();
  dlg->Create();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(ui::qt::Widget(*dlg)));
  QCoreApplication::processEvents();
  auto* list = ui::qt::Item<ui::qt::ComboBox>(*dlg, IDC_DEVICE_LIST);
  ASSERT_EQ(list->count(), 2);
  list->setCurrentIndex(1);
  auto* connect = ui::qt::Item<QPushButton>(*dlg, IDC_CONNECT);
  QTest::mouseClick(connect, Qt::LeftButton);
  ASSERT_TRUE(connect->isChecked());

  std::string keyboard;
  for (const bool plug : {true, false}) {
    SCOPED_TRACE(plug ? "keyboard plugged in" : "keyboard unplugged");
    listener.events.clear();
    if (plug) {
      keyboard = bed.PlugKeyboard();
    } else {
      bed.Unplug(keyboard);
    }
    ASSERT_TRUE(RunUntil([&] { return !listener.events.empty(); }));
    RunAWhile();
    EXPECT_EQ(Distinct(listener.events).front().name, keyboard);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(0).toStdString(), a);
    EXPECT_EQ(list->itemText(1).toStdString(), b);
    EXPECT_EQ(list->currentIndex(), 1);
    EXPECT_TRUE(connect->isChecked());
    EXPECT_TRUE(HidDevice_IsOpened(dlg->m_hidDevice));
    EXPECT_TRUE(boxes.Shown().empty());
  }

  // A switch's arrival, in contrast, shows in the list.
  const std::string c = bed.PlugSwitch();
  ASSERT_TRUE(RunUntil([&] { return list->count() == 3; }));
  EXPECT_EQ(list->itemText(2).toStdString(), c);
  EXPECT_EQ(list->currentIndex(), 1);
  dlg.reset();
}

// A switch whose report descriptor cannot be used is not connected to: the
// dialog says so as for any failed open, and stays disconnected.
TEST_F(DeviceEventsOnTestbed, UnusableDescriptorFailsToConnect) {
  for (const auto descriptor :
       {HidrawTestbed::Descriptor::Malformed, HidrawTestbed::Descriptor::Unreadable}) {
    HidrawTestbed::Device setup;
    setup.descriptor = descriptor;
    const std::string node = bed.Plug(setup);
    SCOPED_TRACE(node);
    MessageBoxWatcher boxes;
    auto dlg = std::make_unique<CHID_PellamDlg>();
    dlg->Create();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ui::qt::Widget(*dlg)));
    ASSERT_EQ(dlg->m_deviceList->GetCount(), 1);
    auto* connect = ui::qt::Item<QPushButton>(*dlg, IDC_CONNECT);
    QTest::mouseClick(connect, Qt::LeftButton);

    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0].toStdString(), "Failed to connect to " + node + ".");
    EXPECT_FALSE(connect->isChecked());
    EXPECT_EQ(dlg->m_hidDevice, nullptr);
    EXPECT_EQ(bed.OpenHandles(node), 0u);
    EXPECT_TRUE(bed.Transfers(node).empty());
    dlg.reset();
    bed.Unplug(node);
  }
}

}  // namespace
