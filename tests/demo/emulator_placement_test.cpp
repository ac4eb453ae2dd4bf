// Where the emulator window opens: fully on the dialog's screen, side by
// side with the dialog whenever the screen is wide enough for both (the
// dialog moves over when needed), overlapping it otherwise. The screen size, the
// scale and the font resolution come from the test's environment, so the same
// cases run on several screens (see CMakeLists.txt).
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

#include "tests/support/dialog_test.h"
#include "app/demo/emulator_window.h"

namespace {

// Where the dialog stands on the screen's available area, as fractions of
// the room left around it (0 = left/top edge, 1 = right/bottom edge).
struct DialogSpot {
  const char* name;
  double x;
  double y;
};
std::ostream& operator<<(std::ostream& os, const DialogSpot& s) { return os << s.name; }

class EmulatorPlacement : public DialogTest, public ::testing::WithParamInterface<DialogSpot> {
 protected:
  std::unique_ptr<EmulatorWindow> emulator;

  void SetUp() override {
    DialogTest::SetUp();
    switches.Plug();
    switches.Plug();
    emulator = std::make_unique<EmulatorWindow>(bank, [] { return int64_t{0}; });
  }
  void TearDown() override {
    dlg.reset();
    emulator.reset();
    DialogTest::TearDown();
  }
};

TEST_P(EmulatorPlacement, OpensFullyOnTheDialogsScreen) {
  Open();
  QWidget* main = Win();
  const QRect room = main->screen()->availableGeometry();
  const QSize spare = room.size() - main->frameGeometry().size();
  main->move(room.left() + static_cast<int>(GetParam().x * std::max(0, spare.width())),
             room.top() + static_cast<int>(GetParam().y * std::max(0, spare.height())));

  emulator->ShowBeside(main);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(emulator.get()));

  const QRect dialog = main->frameGeometry();
  const QRect window = emulator->frameGeometry();
  SCOPED_TRACE(testing::Message() << "room " << room.x() << "," << room.y() << " " << room.width()
                                  << "x" << room.height() << "; dialog " << dialog.x() << ","
                                  << dialog.y() << " " << dialog.width() << "x" << dialog.height()
                                  << "; emulator " << window.x() << "," << window.y() << " "
                                  << window.width() << "x" << window.height());
  EXPECT_TRUE(room.contains(window)) << "the emulator window leaves the screen";
  EXPECT_EQ(emulator->screen(), main->screen());
  EXPECT_TRUE(room.contains(dialog)) << "the dialog was moved off the screen";
  // Side by side whenever the screen is wide enough for both.
  if (room.width() >= dialog.width() + kEmulatorWindowGap + window.width()) {
    EXPECT_FALSE(window.intersects(dialog)) << "room for both, yet it overlaps";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Spots, EmulatorPlacement,
    ::testing::Values(DialogSpot{"TopLeft", 0, 0}, DialogSpot{"Centre", 0.5, 0.5},
                      DialogSpot{"BottomRight", 1, 1}, DialogSpot{"BottomLeft", 0, 1},
                      DialogSpot{"TopRight", 1, 0}),
    [](const ::testing::TestParamInfo<DialogSpot>& spot) { return std::string(spot.param.name); });

}  // namespace
