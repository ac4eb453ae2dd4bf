// A long random run of plugging and unplugging (switches and a foreign HID
// device, fresh paths and reused hidraw-style ones), interleaved with real
// clicks on Connect and on the commands, list drop-downs, and switches whose
// path becomes unreadable. The seed is fixed, so a failure repeats.
#include <algorithm>
#include <random>
#include <vector>

#include "tests/support/dialog_test.h"

namespace {

constexpr uint16_t kForeignVid = 0x046D;  // some other HID device, e.g. a keyboard
constexpr uint16_t kForeignPid = 0xC31C;
constexpr size_t kMaxAttached = 10;

// First bytes of the report each command hands to the library.
std::vector<uint8_t> ReportStart(int id) {
  switch (id) {
    case IDC_PATH_MODE:
    case IDC_SET_PATH: return {0x01};
    case IDC_SET_RATE: return {0x03};
    case IDC_ENABLE_SWITCHING: return {0x02, 0x01};
    case IDC_RESET_J2: return {0x02, 0x00};
    case IDC_CALC_DUTY: return {0x05};
  }
  return {};
}

class HotPlugStorm : public DialogTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  std::mt19937 rng{GetParam()};
  std::vector<std::string> detached;  // paths that may come back, as hidraw nodes do
  bool foreignAttached = false;
  bool listCurrent = true;  // no readability change since the list was last rebuilt
  int events = 0;
  int clicks = 0;

  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }

  void Attach() {
    if (!detached.empty() && Pick(2) == 0) {
      const size_t i = Pick(detached.size());
      bank.Attach(detached[i]);
      detached.erase(detached.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      bank.Attach();
    }
    ++events;
    listCurrent = true;
  }

  void Detach() {
    const auto attached = bank.AttachedPaths();
    if (attached.empty()) return Attach();
    const std::string path = attached[Pick(attached.size())];
    const bool wasOpen = IsConnected() && bank.PathOfHandle(dlg->m_hidDevice) == path;
    ASSERT_TRUE(bank.Detach(path));
    detached.push_back(path);
    ++events;
    listCurrent = true;
    if (wasOpen) {
      EXPECT_FALSE(IsConnected()) << "the unplugged open switch stayed open";
    }
  }

  void ToggleForeign() {
    static const std::string kForeignPath = "/dev/hidraw-foreign";
    if (foreignAttached) {
      bank.Detach(kForeignPath);
    } else {
      bank.Attach(kForeignPath, kForeignVid, kForeignPid);
    }
    foreignAttached = !foreignAttached;
    ++events;
    listCurrent = true;
  }

  void ToggleReadable() {
    const auto attached = bank.AttachedPaths();
    if (attached.empty()) return;
    const std::string path = attached[Pick(attached.size())];
    const auto readable = bank.ReadablePaths();
    const bool isReadable = std::find(readable.begin(), readable.end(), path) != readable.end();
    bank.SetPathReadable(path, !isReadable);
    listCurrent = false;  // no event: the list learns of it at its next rebuild
  }

  void ClickConnectCounted() {
    const bool wasConnected = IsConnected();
    ClickConnect();
    ++clicks;
    if (wasConnected) {
      EXPECT_FALSE(IsConnected());
    }
  }

  // Connected: the click hands exactly one report, of the command's kind, to
  // the open switch and it succeeds. Disconnected: the button is disabled and
  // nothing reaches the library.
  void ClickCommand() {
    const int id = kCommandButtonIds[Pick(std::size(kCommandButtonIds))];
    const bool connected = IsConnected();
    const std::string openPath = connected ? bank.PathOfHandle(dlg->m_hidDevice) : "";
    bank.ClearLog();
    Click(id);
    ++clicks;
    if (!connected) {
      EXPECT_TRUE(bank.Log().empty()) << "a disabled command reached the library";
      return;
    }
    ASSERT_EQ(bank.Log().size(), 1u) << "command " << id;
    const ReportRecord report = bank.Log()[0];
    EXPECT_EQ(report.path, openPath);
    EXPECT_EQ(report.status, HID_DEVICE_SUCCESS);
    const std::vector<uint8_t> start = ReportStart(id);
    ASSERT_GE(report.bytes.size(), start.size());
    EXPECT_TRUE(std::equal(start.begin(), start.end(), report.bytes.begin())) << "command " << id;
  }

  void DropDownAndClose() {
    DropDown();
    if (!List()->IsDroppedDown()) {
      // Disabled while connected; an empty list has nothing to show.
      EXPECT_TRUE(IsConnected() || List()->count() == 0) << "the list did not drop down";
      return;
    }
    // An event while the list is down leaves the list alone.
    const QStringList shown = ListItems();
    Pick(2) == 0 ? Attach() : Detach();
    EXPECT_EQ(ListItems(), shown);
    CloseUp();
    listCurrent = false;  // refreshed on close-up only if the selection has gone
  }

  void Step() {
    const size_t roll = Pick(100);
    const size_t attached = bank.AttachedPaths().size();
    if (roll < 30) {
      attached < kMaxAttached ? Attach() : Detach();
    } else if (roll < 55) {
      Detach();
    } else if (roll < 60) {
      ToggleForeign();
    } else if (roll < 63) {
      ToggleReadable();
    } else if (roll < 75) {
      ClickConnectCounted();
    } else if (roll < 95) {
      ClickCommand();
    } else {
      DropDownAndClose();
    }
  }

  void ExpectListCurrent() {
    if (!listCurrent) return;
    EXPECT_EQ(ListItems(), ListableSwitches());
    EXPECT_EQ(List()->currentIndex() >= 0, List()->count() > 0);
  }
};

TEST_P(HotPlugStorm, NothingLeaksAndTheListFollows) {
  bank.Attach();
  bank.Attach();
  Open();

  constexpr int kSteps = 3000;
  for (int step = 0; step < kSteps; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    Step();
    EXPECT_TRUE(HasLook(IsConnected()));
    ExpectListCurrent();
    ASSERT_TRUE(boxes->Shown().empty())
        << "unexpected message: " << boxes->Shown().front().text.toStdString();
    if (HasFailure()) return;
  }
  EXPECT_GT(events, kSteps / 2);
  EXPECT_GT(clicks, kSteps / 4);

  // One more event brings the list up to date with every readability change.
  ToggleForeign();
  EXPECT_EQ(ListItems(), ListableSwitches());
  if (!IsConnected() && List()->count() > 0) ClickConnectCounted();
  dlg.reset();
  EXPECT_EQ(bank.OpenHandleCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, HotPlugStorm, ::testing::Values(1u, 20240611u));

}  // namespace
