// The demo's pieces in one process: the emulator window beside the main
// dialog, both on the same emulated switches, driven with real input.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/dialog_test.h"
#include "app/demo/emulator_window.h"
#include "app/hid_pellam_app.h"

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;

// The dialog fixture with the demo's start: two switches, then the emulator
// window, shown beside the dialog.
class DemoTest : public DialogTest {
 protected:
  int64_t now = 5 * kNsPerSecond;  // the emulator's clock
  std::string windowsPath;
  std::string hidrawPath;
  std::unique_ptr<EmulatorWindow> emulator;

  void SetUp() override {
    DialogTest::SetUp();
    windowsPath = switches.Plug();
    hidrawPath = switches.Plug();
    emulator = std::make_unique<EmulatorWindow>(bank, [this] { return now; });
  }
  void TearDown() override {
    dlg.reset();
    emulator.reset();
    DialogTest::TearDown();
  }

  // The main dialog, shown without blocking, and the emulator beside it.
  void OpenBoth() {
    ASSERT_NO_FATAL_FAILURE(Open());
    emulator->ShowBeside(Win());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(emulator.get()));
  }

  template <class T = QLabel>
  T* Part(int panel, const char* name) const {
    QWidget* p = emulator->Panel(panel);
    return p ? p->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  }
  QString Fact(int panel, const char* name) const { return Part(panel, name)->text(); }
  void ClickPlug(int panel) { QTest::mouseClick(Part<QPushButton>(panel, "plug"), Qt::LeftButton); }

  // Index of the step cell shown active, -1 for none; and which lamp is lit.
  int ActiveCell(int panel) const {
    int active = -1;
    for (int i = 0; i < 8; ++i) {
      if (Part(panel, qPrintable(QStringLiteral("step%1").arg(i + 1)))
              ->property("active")
              .toBool()) {
        EXPECT_EQ(active, -1) << "two steps shown active";
        active = i;
      }
    }
    return active;
  }
  bool Lit(int panel, const char* lamp) const {
    return Part(panel, lamp)->property("lit").toBool();
  }
};

TEST_F(DemoTest, StartsWithBothSwitchesListedAndShown) {
  ASSERT_NO_FATAL_FAILURE(OpenBoth());
  ASSERT_EQ(windowsPath.rfind("\\\\?\\HID#VID_10C4&PID_82CD#", 0), 0u) << windowsPath;
  ASSERT_EQ(hidrawPath.rfind("/dev/hidraw", 0), 0u) << hidrawPath;
  const QStringList both = {QString::fromStdString(windowsPath),
                            QString::fromStdString(hidrawPath)};
  EXPECT_EQ(ListItems(), both);
  EXPECT_EQ(List()->currentIndex(), 0);

  ASSERT_EQ(emulator->SwitchCount(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(testing::Message() << "panel of " << both[i].toStdString());
    EXPECT_EQ(Part<QLineEdit>(i, "path")->text(), both[i]);
    EXPECT_TRUE(Part<QPushButton>(i, "plug")->isChecked());
    EXPECT_EQ(Part<QPushButton>(i, "plug")->text(), "Unplug");
    // A fresh switch: stopped with J2 on, nothing received yet.
    EXPECT_TRUE(Lit(i, "lampJ2"));
    EXPECT_FALSE(Lit(i, "lampJ3"));
    EXPECT_EQ(ActiveCell(i), -1);
    EXPECT_EQ(Fact(i, "state"), "stopped, J2 on");
    EXPECT_EQ(Fact(i, "rate"), "value 48 = 10.17 Hz");
    EXPECT_EQ(Fact(i, "duty"), "100 %");
  }
  // Beside the dialog, not over it.
  EXPECT_FALSE(emulator->frameGeometry().intersects(Win()->frameGeometry()));
}

// Connect, set four steps (J3 J2 J2 J2), 25 Hz, enable, read the duty cycle,
// then unplug the connected switch from the emulator window.
TEST_F(DemoTest, ScriptedSessionEndsWithTheExpectedReportsAndLooks) {
  ASSERT_NO_FATAL_FAILURE(OpenBoth());
  Click(IDC_CONNECT);
  ASSERT_TRUE(Control<QPushButton>(IDC_CONNECT)->isChecked());

  auto* steps = Control<QComboBox>(IDC_STEP_COUNT);
  steps->setFocus();
  QTest::keyClick(steps, Qt::Key_4);
  ASSERT_EQ(steps->currentText(), "4");
  EXPECT_FALSE(Control(kStepCheckIds[4])->isVisible());
  for (int step : {1, 2, 3}) Click(kStepCheckIds[step]);  // steps 2-4 back to J2
  Click(IDC_SET_PATH);

  TypeRate(QStringLiteral("25"));
  Click(IDC_SET_RATE);
  Click(IDC_ENABLE_SWITCHING);
  Click(IDC_CALC_DUTY);
  EXPECT_EQ(Control<QLineEdit>(IDC_DUTY_J2)->text(), "75");

  // The emulator shows what the switch holds.
  emulator->Refresh();
  EXPECT_EQ(Fact(0, "state"), "on");
  EXPECT_EQ(Fact(0, "pattern"), "01 00 00 00 FF FF FF FF");
  EXPECT_EQ(Fact(0, "rate"), "value 19 = 26.07 Hz");
  EXPECT_EQ(Fact(0, "duty"), "75 %");
  EXPECT_EQ(Fact(1, "state"), "stopped, J2 on");

  ClickPlug(0);

  using D = ReportRecord::Direction;
  struct Expected {
    D direction;
    std::vector<uint8_t> bytes;
  };
  const Expected expected[] = {
      {D::Output, {0x01, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
      {D::Output, {0x03, 0x00, 0x13, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {D::Output, {0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {D::Input, {0x05, 75, 4}},
  };
  const auto& log = bank.Log();
  ASSERT_EQ(log.size(), std::size(expected));
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].direction, expected[i].direction) << i;
    EXPECT_EQ(log[i].bytes, expected[i].bytes) << i;
    EXPECT_EQ(log[i].path, windowsPath) << i;
    EXPECT_EQ(log[i].status, 0) << i;
  }

  EXPECT_TRUE(LooksDisconnected());
  EXPECT_EQ(ListItems(), QStringList{QString::fromStdString(hidrawPath)});
  EXPECT_EQ(bank.OpenHandleCount(), 0u);
  EXPECT_FALSE(bank.IsAttached(windowsPath));
  EXPECT_EQ(Part<QPushButton>(0, "plug")->text(), "Plug in");
  EXPECT_FALSE(Part<QPushButton>(0, "plug")->isChecked());
  EXPECT_EQ(Fact(0, "state"), "unplugged");
  EXPECT_FALSE(Lit(0, "lampJ2"));
  EXPECT_FALSE(Lit(0, "lampJ3"));
  EXPECT_TRUE(boxes->Shown().empty());
}

// Unplugging the other switch leaves the connection alone; plugging either
// back in puts its path back in the list, where it has to be chosen again.
TEST_F(DemoTest, PluggingFromTheEmulatorFollowsTheDeviceList) {
  ASSERT_NO_FATAL_FAILURE(OpenBoth());
  Click(IDC_CONNECT);
  ASSERT_TRUE(Control<QPushButton>(IDC_CONNECT)->isChecked());
  const QString windows = QString::fromStdString(windowsPath);
  const QString hidraw = QString::fromStdString(hidrawPath);

  ClickPlug(1);
  EXPECT_EQ(ListItems(), QStringList{windows});
  EXPECT_TRUE(Control<QPushButton>(IDC_CONNECT)->isChecked());
  EXPECT_EQ(Part<QPushButton>(1, "plug")->text(), "Plug in");

  ClickPlug(1);
  EXPECT_TRUE(bank.IsAttached(hidrawPath));
  EXPECT_EQ(ListItems(), (QStringList{windows, hidraw}));
  EXPECT_EQ(List()->currentText(), windows);
  EXPECT_TRUE(Control<QPushButton>(IDC_CONNECT)->isChecked());
  EXPECT_EQ(Part<QPushButton>(1, "plug")->text(), "Unplug");

  ClickPlug(0);
  EXPECT_TRUE(LooksDisconnected());
  EXPECT_EQ(ListItems(), QStringList{hidraw});
  ClickPlug(0);
  // Back with the same path, at the end of the enumeration; not connected.
  EXPECT_EQ(ListItems(), (QStringList{hidraw, windows}));
  EXPECT_TRUE(LooksDisconnected());
  EXPECT_EQ(Fact(0, "state"), "stopped, J2 on");  // a replugged switch starts afresh
  EXPECT_TRUE(boxes->Shown().empty());
}

struct RateCase {
  const char* typed;
  const char* shown;  // the rate line of the emulator
  double hz;          // what the switch derives from the value sent
  bool fast;          // beyond what a screen shows step by step
};
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.typed << " Hz typed"; }

class DemoRateTest : public DemoTest, public ::testing::WithParamInterface<RateCase> {};

// With switching on, the lamps step through the three steps in use (J3 J3 J2)
// one step every 1/rate seconds; stopping puts J2 on and keeps it.
TEST_P(DemoRateTest, LampsStepAtTheSetRate) {
  const RateCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(OpenBoth());
  Click(IDC_CONNECT);
  auto* steps = Control<QComboBox>(IDC_STEP_COUNT);
  steps->setFocus();
  QTest::keyClick(steps, Qt::Key_3);
  Click(kStepCheckIds[2]);  // step 3 on J2 again; steps 1 and 2 stay J3
  Click(IDC_SET_PATH);
  TypeRate(QString::fromLatin1(c.typed));
  Click(IDC_SET_RATE);
  Click(IDC_ENABLE_SWITCHING);  // stepping starts at this clock reading
  emulator->Refresh();
  EXPECT_EQ(Fact(0, "rate"), c.shown);
  EXPECT_EQ(Part(0, "fast")->isVisible(), c.fast);

  const int64_t start = now;
  const bool j3[] = {true, true, false};
  for (int k = 0; k < 7; ++k) {
    now = start + static_cast<int64_t>((k + 0.5) / c.hz * kNsPerSecond);
    emulator->Refresh();
    EXPECT_EQ(ActiveCell(0), k % 3) << "step " << k;
    EXPECT_EQ(Lit(0, "lampJ3"), j3[k % 3]) << "step " << k;
    EXPECT_NE(Lit(0, "lampJ2"), Lit(0, "lampJ3"));
  }
  EXPECT_EQ(ActiveCell(1), -1);  // the other switch never started

  Click(IDC_RESET_J2);
  for (int k = 0; k < 3; ++k) {
    now += static_cast<int64_t>(kNsPerSecond / c.hz);
    emulator->Refresh();
    EXPECT_EQ(ActiveCell(0), -1);
    EXPECT_TRUE(Lit(0, "lampJ2"));
    EXPECT_FALSE(Lit(0, "lampJ3"));
  }
  EXPECT_EQ(Fact(0, "state"), "stopped, J2 on");
  EXPECT_FALSE(Part(0, "fast")->isVisible());
  EXPECT_TRUE(boxes->Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Rates, DemoRateTest,
                         ::testing::Values(RateCase{"1", "value 400 = 1.00 Hz", 1.0, false},
                                           RateCase{"10", "value 48 = 10.17 Hz",
                                                    (2000.0 / 48 - 1) / 4, false},
                                           RateCase{"30", "value 16 = 31.00 Hz", 31.0, true},
                                           RateCase{"250", "value 1 = 499.75 Hz", 499.75, true}),
                         [](const auto& p) { return std::string("Hz") + p.param.typed; });

// The demo runs the main dialog modally; the emulator window must still take
// clicks, and closing the dialog ends the run.
TEST_F(DemoTest, EmulatorTakesClicksWhileTheDialogIsModal) {
  QObject guard;
  bool clicked = false;
  std::vector<QString> listedAfter;
  QTimer::singleShot(0, &guard, [&] {
    CHID_PellamDlg* main = theApp.m_pMainWnd;
    ASSERT_NE(main, nullptr);
    emulator->ShowBeside(ui::qt::Widget(*main));
    if (QTest::qWaitForWindowExposed(emulator.get())) {
      // Through the window, as the platform delivers a click: that is where
      // a modal dialog blocks input to other windows.
      auto* plug = Part<QPushButton>(1, "plug");
      QTest::mouseClick(emulator->windowHandle(), Qt::LeftButton, {},
                        plug->mapTo(emulator.get(), plug->rect().center()));
      clicked = !bank.IsAttached(hidrawPath);
      for (int i = 0; i < main->m_deviceList->GetCount(); ++i)
        listedAfter.push_back(QString::fromStdString(main->m_deviceList->GetLBText(i)));
    }
    QTest::keyClick(ui::qt::Widget(*main), Qt::Key_Escape);
  });
  // Whatever happens above, the dialog does not outlive the test.
  QTimer::singleShot(10000, &guard, [] {
    if (theApp.m_pMainWnd) theApp.m_pMainWnd->EndDialog(ui::kIdCancel);
  });

  EXPECT_FALSE(theApp.InitInstance());
  EXPECT_TRUE(clicked);
  EXPECT_EQ(listedAfter, std::vector<QString>{QString::fromStdString(windowsPath)});
  EXPECT_EQ(theApp.m_pMainWnd, nullptr);
}

}  // namespace
