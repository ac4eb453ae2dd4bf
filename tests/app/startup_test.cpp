// Start-up: the application object runs the main dialog modally and ends
// when it closes; and the render tool draws that dialog to a PNG.
#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "tests/support/dialog_test.h"
#include "app/hid_pellam_app.h"

namespace {

// Fixture for start-up runs; `boxes` collects the message boxes shown during a test, which the
// tests read back through Shown() and Texts().
class StartUpTest : public ::testing::Test {
 protected:
  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
  MessageBoxWatcher boxes;

  // The switch bank is one shared instance, so it is reset on both sides of each test to keep
  // attachments and logs from carrying over.
  void SetUp() override { bank.Reset(); }
  void TearDown() override { bank.Reset(); }

  // Runs start-up; `whileOpen` runs once inside the dialog's modal loop, with
  // the dialog, and must end it. A dialog left open is cancelled after a while.
  bool RunStartUp(const std::function<void(CHID_PellamDlg*)>& whileOpen) {
    bool ran = false;
    QTimer step;
    step.setSingleShot(true);
    // With a 0 ms single-shot timer, this runs on the first pass of the event loop that
    // InitInstance enters for the modal dialog, so the active modal widget is the main dialog.
    QObject::connect(&step, &QTimer::timeout, [&] {
      ran = true;
      auto* dlg =
          dynamic_cast<CHID_PellamDlg*>(ui::qt::DialogOf(QApplication::activeModalWidget()));
      EXPECT_NE(dlg, nullptr);
      EXPECT_EQ(dlg, theApp.m_pMainWnd);
      if (dlg) whileOpen(dlg);
    });
    QTimer guard;
    guard.setSingleShot(true);
    // If `whileOpen` leaves the dialog open, this rejects it after 10 s so InitInstance returns
    // and the test fails instead of hanging.
    QObject::connect(&guard, &QTimer::timeout, [] {
      ADD_FAILURE() << "the dialog was still open";
      if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dlg->reject();
    });
    // Both timers must start before InitInstance, which blocks until the dialog closes.
    step.start(0);
    guard.start(10000);
    const bool result = theApp.InitInstance();
    EXPECT_TRUE(ran);
    // Once the dialog has closed, the main window pointer must be cleared.
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
    return result;
  }

  static ui::qt::DialogWidget* Win(const CHID_PellamDlg* dlg) { return ui::qt::Widget(*dlg); }

  static void PressEscape(CHID_PellamDlg* dlg) {
    QWidget* focused = QApplication::focusWidget();
    // Escape goes to the focused control, or to the dialog itself when nothing has focus.
    QTest::keyClick(focused ? focused : static_cast<QWidget*>(Win(dlg)), Qt::Key_Escape);
  }
};

TEST_F(StartUpTest, RunsTheMainDialogModallyAndReturnsFalse) {
  QSize shownSize;
  const bool result = RunStartUp([&](CHID_PellamDlg* dlg) {
    EXPECT_TRUE(Win(dlg)->isVisible());
    EXPECT_TRUE(Win(dlg)->isModal());
    EXPECT_EQ(Win(dlg)->windowTitle(), "Orvane Tavolix");
    EXPECT_EQ(Win(dlg)->parentWidget(), nullptr);
    // No position in the template: centred on the screen's work area.
    const QRect work = Win(dlg)->screen()->availableGeometry();
    // Allows 2 pixels of rounding, as a Manhattan distance, between the frame's centre and the
    // work area's centre.
    EXPECT_LE((Win(dlg)->frameGeometry().center() - work.center()).manhattanLength(), 2);
    shownSize = Win(dlg)->size();
    PressEscape(dlg);
  });
  EXPECT_FALSE(result);
  EXPECT_FALSE(shownSize.isEmpty());
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(StartUpTest, EnterWithZeroWarnsAndKeepsRunning) {
  bool stillOpen = false;
  RunStartUp([&](CHID_PellamDlg* dlg) {
    auto* rate = Win(dlg)->Item<QLineEdit>(IDC_RATE);
    rate->setText("0");
    rate->setFocus();
    QTest::keyClick(rate, Qt::Key_Return);
    // Checked before Escape, which ends the modal loop: Return with an out-of-range rate shows a
    // warning and leaves the dialog running.
    stillOpen = Win(dlg)->isVisible() && QApplication::activeModalWidget() == Win(dlg);
    PressEscape(dlg);
  });
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(boxes.Texts(), std::vector<QString>{"Enter an integer between 1 and 250."});
}

TEST_F(StartUpTest, ClosingWhileConnectedClosesTheSwitchSilently) {
  bank.Attach();
  RunStartUp([&](CHID_PellamDlg* dlg) {
    // Connect opens exactly one handle; closing the window must close it once and show no box.
    QTest::mouseClick(Win(dlg)->GetDlgItem(IDC_CONNECT), Qt::LeftButton);
    EXPECT_EQ(bank.OpenHandleCount(), 1u);
    Win(dlg)->close();
  });
  EXPECT_EQ(bank.OpenHandleCount(), 0u);
  EXPECT_EQ(bank.CallCount(HidOperation::Close), 1);
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST(RenderToolTest, WritesTheDialogAsPng) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString out = dir.filePath("main-dialog.png");
  QProcess tool;
  // The 60 s wait is how long the separate render process has to start up, draw and save the PNG.
  tool.start(QStringLiteral(TAVOLIX_RENDER_PATH), {out});
  ASSERT_TRUE(tool.waitForFinished(60000));
  EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

  const QImage image(out);
  ASSERT_FALSE(image.isNull());
  CHID_PellamDlg dlg;
  // A dialog that has not been created is enough to map the 308 by 173 dialog-unit template size
  // into pixels.
  EXPECT_EQ(image.size(), ui::qt::Widget(dlg)->MapDialogRect(QRect(0, 0, 308, 173)).size());
}

TEST(RenderToolTest, NeedsAnOutputPath) {
  QProcess tool;
  // Without an output path, the tool prints its usage and exits with a non-zero code.
  tool.start(QStringLiteral(TAVOLIX_RENDER_PATH), {});
  ASSERT_TRUE(tool.waitForFinished(60000));
  EXPECT_NE(tool.exitCode(), 0);
}

}  // namespace
