// A dialog's device events and routed notifications end with its window, and
// at the latest with the dialog itself, whatever the derived dialog does: the
// dialogs here leave all clean-up to the base. The switches are the emulated
// library's, which calls handlers as a switch is attached or detached, so a
// handler that should not run would have run by the time Attach returns.
// What the handlers heard lives outside the dialogs; the handlers also touch
// the dialog's own members, which the sanitizer build checks.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "dialog/device_event_dialog.h"
#include "hid/device_notify.h"
#include "ui/dialog.h"
#include "hid/emulated/emulated_switch_bank.h"
#include "hid/hid_device.h"
#include "tests/support/hid_interface.h"

#ifdef _WIN32
#include <windows.h>

#include "ui/win32/dialog_window_win32.h"
#else
#include <QPushButton>
#include <QTest>

#include "ui/qt/dialog_widget.h"
#endif

namespace {

constexpr int kButton = 1000;

ui::DialogTemplate EventTemplate() {
  ui::DialogTemplate t;
  t.caption = "Device events";
  t.w = 120;
  t.h = 40;
  t.fontFamily = "MS Shell Dlg";
  ui::ControlTemplate button;
  button.id = kButton;
  button.name = "IDC_BUTTON";
  button.kind = ui::ControlKind::PushButton;
  button.style = ui::kTabStop;
  button.text = "Button";
  button.x = 10;
  button.y = 10;
  button.w = 60;
  button.h = 14;
  t.controls.push_back(button);
  return t;
}

// What the handlers of a dialog did, kept past the dialog's end.
struct Heard {
  std::vector<std::string> events;  // "+path" on arrival, "-path" on removal
  int clicks = 0;                   // routed handlers that ran
};

// Registers for device events at initialisation, routes two handlers to its
// button, and has no OnDestroy of its own.
class EventDialog : public DeviceEventDialog {
 public:
  explicit EventDialog(std::shared_ptr<Heard> heard)
      : DeviceEventDialog(EventTemplate()), heard_(std::move(heard)) {}

  bool Register() {
    return ReceiveDeviceEvents(
        HidFilter(), [this](uint32_t type, const hid::DevBroadcastDeviceInterface* record) {
          heard_->events.push_back((type == hid::kDeviceArrival ? "+" : "-") + record->name);
          if (onEvent) onEvent();
        });
  }

  // Runs inside the device-event handler, after the event is recorded.
  std::function<void()> onEvent;
  // The first routed handler destroys the window when this is set.
  bool destroyOnClick = false;

 protected:
  bool OnInitDialog() override {
    ui::Dialog::OnInitDialog();
    static const Route<EventDialog> kRoutes[] = {
        {ui::Notification::Clicked, kButton, &EventDialog::OnFirstClick},
        {ui::Notification::Clicked, kButton, &EventDialog::OnSecondClick},
    };
    ConnectRoutes(this, kRoutes);
    Register();
    return true;
  }

 private:
  void OnFirstClick() {
    ++heard_->clicks;
    if (destroyOnClick) DestroyWindow();
  }
  void OnSecondClick() { ++heard_->clicks; }

  std::shared_ptr<Heard> heard_;
};

// A click on the dialog's button as a person makes it.
void ClickButton(EventDialog& dlg) {
#ifdef _WIN32
  SendMessageW(GetDlgItem(ui::win32::Window(dlg)->Hwnd(), kButton), BM_CLICK, 0, 0);
#else
  QTest::mouseClick(ui::qt::Item<QPushButton>(dlg, kButton), Qt::LeftButton);
#endif
}

class DialogDeviceEventsTest : public testing::Test {
 protected:
  void SetUp() override { bank.Reset(); }
  void TearDown() override { bank.Reset(); }

  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
  std::shared_ptr<Heard> heard = std::make_shared<Heard>();
};

TEST_F(DialogDeviceEventsTest, EventsReachTheHandlerWhileTheWindowIsUp) {
  auto dlg = std::make_unique<EventDialog>(heard);
  EXPECT_FALSE(dlg->IsRegisteredForDeviceEvents());
  ASSERT_TRUE(dlg->Create());
  EXPECT_TRUE(dlg->IsRegisteredForDeviceEvents());

  const std::string a = bank.Attach();
  const std::string b = bank.Attach();
  bank.Detach(a);
  EXPECT_EQ(heard->events, (std::vector<std::string>{"+" + a, "+" + b, "-" + a}));

  // Registering again replaces the registration: each event comes once.
  ASSERT_TRUE(dlg->Register());
  heard->events.clear();
  bank.Detach(b);
  EXPECT_EQ(heard->events, std::vector<std::string>{"-" + b});
}

// However the dialog ends, nothing reaches it afterwards.
struct Ending {
  const char* name;
  std::function<void(EventDialog&)> before;  // what happens before the dialog is deleted
};
void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class DialogEndingTest : public DialogDeviceEventsTest,
                         public testing::WithParamInterface<Ending> {};

TEST_P(DialogEndingTest, NothingReachesADeletedDialog) {
  auto dlg = std::make_unique<EventDialog>(heard);
  GetParam().before(*dlg);
  ASSERT_TRUE(dlg->IsRegisteredForDeviceEvents());
  const std::string a = bank.Attach();
  ASSERT_EQ(heard->events, std::vector<std::string>{"+" + a});

  dlg.reset();
  heard->events.clear();
  bank.Attach();
  bank.Detach(a);
  EXPECT_TRUE(heard->events.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Endings, DialogEndingTest,
    testing::Values(Ending{"never_created", [](EventDialog& d) { d.Register(); }},
                    Ending{"window_left_up", [](EventDialog& d) { d.Create(); }}),
    [](const testing::TestParamInfo<Ending>& param) { return std::string(param.param.name); });

// The window goes first, the dialog stays: neither device events nor routed
// notifications reach it, and deleting it later is quiet too.
TEST_F(DialogDeviceEventsTest, NothingReachesTheDialogOnceItsWindowIsGone) {
  auto dlg = std::make_unique<EventDialog>(heard);
  ASSERT_TRUE(dlg->Create());
  dlg->HandleNotification(ui::Notification::Clicked, kButton);
  ASSERT_EQ(heard->clicks, 2);

  dlg->DestroyWindow();
  EXPECT_TRUE(dlg->IsDestroyed());
  EXPECT_FALSE(dlg->IsRegisteredForDeviceEvents());
  const std::string a = bank.Attach();
  bank.Detach(a);
  dlg->HandleNotification(ui::Notification::Clicked, kButton);
  EXPECT_TRUE(heard->events.empty());
  EXPECT_EQ(heard->clicks, 2);

  dlg.reset();
  bank.Attach();
  EXPECT_TRUE(heard->events.empty());
}

// A device-event handler that takes the window down ends its own
// registration while it runs; the event it was handling completes, the next
// one is not heard, and a second dialog's registration carries on.
TEST_F(DialogDeviceEventsTest, HandlerMayDestroyTheWindow) {
  auto witness = std::make_shared<Heard>();
  EventDialog other(witness);
  ASSERT_TRUE(other.Create());
  auto dlg = std::make_unique<EventDialog>(heard);
  ASSERT_TRUE(dlg->Create());
  EventDialog* self = dlg.get();
  dlg->onEvent = [self] { self->DestroyWindow(); };

  const std::string a = bank.Attach();
  EXPECT_TRUE(dlg->IsDestroyed());
  EXPECT_FALSE(dlg->IsRegisteredForDeviceEvents());
  const std::string b = bank.Attach();
  EXPECT_EQ(heard->events, std::vector<std::string>{"+" + a});
  EXPECT_EQ(witness->events, (std::vector<std::string>{"+" + a, "+" + b}));

  dlg.reset();
  bank.Detach(a);
  EXPECT_EQ(witness->events.size(), 3u);
  EXPECT_EQ(heard->events.size(), 1u);
  other.DestroyWindow();
}

// A routed handler that takes the window down ends the routes while they
// are being walked: the handlers after it do not run.
TEST_F(DialogDeviceEventsTest, RoutedHandlerMayDestroyTheWindow) {
  EventDialog dlg(heard);
  dlg.destroyOnClick = true;
  ASSERT_TRUE(dlg.Create());
  ClickButton(dlg);
  EXPECT_TRUE(dlg.IsDestroyed());
  EXPECT_EQ(heard->clicks, 1);
  EXPECT_FALSE(dlg.IsRegisteredForDeviceEvents());
}

}  // namespace
