// Renders the demo's picture for the README: the main dialog and the
// emulator window side by side, drawn offscreen in the middle of a session
// (switch 1 connected, steps J3 J3 J2 J2, 5 Hz, switching on).
//   build/app/tavolix-demo-screenshot docs/demo.png
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "hid/emulated/emulated_switch_bank.h"
#include "app/demo/emulator_window.h"
#include "ui/qt/dialog_widget.h"
#include "dialog/hid_pellam_dlg.h"
#include "res/resource.h"

namespace {

// Pixels around the whole picture, between the two windows, and of the drawn title bars.
constexpr int kMargin = 18;
constexpr int kGap = 18;
constexpr int kTitleHeight = 28;

void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

// A window's picture with a plain title bar, as a desktop would frame it.
QImage Framed(QWidget* window) {
  // grab() gives the client area only, so the frame and title bar are painted here.
  const QPixmap client = window->grab();
  // One pixel of border on each side and at the bottom; the title bar takes the top kTitleHeight
  // rows.
  QImage framed(client.width() + 2, client.height() + kTitleHeight + 1, QImage::Format_RGB32);
  framed.fill(QColor(0x5a, 0x63, 0x70));
  QPainter p(&framed);
  QLinearGradient bar(0, 0, 0, kTitleHeight);
  bar.setColorAt(0, QColor(0x4a, 0x5d, 0x7e));
  bar.setColorAt(1, QColor(0x36, 0x45, 0x60));
  p.fillRect(1, 1, framed.width() - 2, kTitleHeight - 1, bar);
  const QIcon icon = window->windowIcon();
  int textX = 10;
  if (!icon.isNull()) {
    // (28 - 16) / 2 = 6 centres the 16-pixel icon in the bar; the text then starts at 30, after
    // the icon's 8 + 16 pixels and a gap.
    p.drawPixmap(8, (kTitleHeight - 16) / 2, icon.pixmap(16, 16));
    textX = 30;
  }
  QFont font = window->font();
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(textX, 0, framed.width() - textX, kTitleHeight), Qt::AlignVCenter,
             window->windowTitle());
  p.drawPixmap(1, kTitleHeight, client);
  return framed;
}

}  // namespace

int main(int argc, char** argv) {
  // Anything but exactly one output path is a usage error, exit code 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
    return 2;
  }
  // Must be set before QApplication is built; a platform already chosen in the environment is
  // kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
  bank.Attach();
  bank.Attach();
  int64_t now = 0;
  // The window reads time only from `now`, so the picture does not depend on how long the run
  // takes.
  EmulatorWindow emulator(bank, [&now] { return now; });
  CHID_PellamDlg main;
  main.Create();
  ui::qt::DialogWidget& dlg = *ui::qt::Widget(main);
  emulator.ShowBeside(&dlg);
  // grab() needs the windows laid out and exposed; exit code 1 when they never show.
  if (!QTest::qWaitForWindowExposed(&dlg) || !QTest::qWaitForWindowExposed(&emulator)) {
    std::fprintf(stderr, "windows were not shown\n");
    return 1;
  }

  Click(dlg.Item<QWidget>(IDC_CONNECT));
  auto* steps = dlg.Item<QComboBox>(IDC_STEP_COUNT);
  steps->setFocus();
  // Typing "4" in the combo box selects an entry by keyboard search.
  QTest::keyClick(steps, Qt::Key_4);
  Click(dlg.Item<QWidget>(kStepCheckIds[2]));
  Click(dlg.Item<QWidget>(kStepCheckIds[3]));
  Click(dlg.Item<QWidget>(IDC_SET_PATH));
  auto* rate = dlg.Item<QLineEdit>(IDC_RATE);
  rate->setFocus();
  // Ctrl+A selects the field's text so that "5" replaces it instead of being appended.
  QTest::keyClick(rate, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(rate, QStringLiteral("5"));
  Click(dlg.Item<QWidget>(IDC_SET_RATE));
  Click(dlg.Item<QWidget>(IDC_ENABLE_SWITCHING));
  Click(dlg.Item<QWidget>(IDC_CALC_DUTY));
  dlg.Item<QWidget>(IDC_CALC_DUTY)->setFocus();
  // Into the second step of the first switch.
  emulator.Refresh();
  // The Refresh above starts the stepping clock at 0, after the clicks changed pattern, rate and
  // switching. With the rate at 5 Hz, 300 000 000 ns = 0.3 s gives 1.5 periods, floored to 1: the
  // second step in use.
  now = 300'000'000;
  emulator.Refresh();

  const QImage left = Framed(&dlg);
  const QImage right = Framed(&emulator);
  // Width is margin + dialog + gap + emulator + margin; height fits the taller of the two.
  QImage picture(kMargin * 2 + left.width() + kGap + right.width(),
                 kMargin * 2 + std::max(left.height(), right.height()), QImage::Format_RGB32);
  picture.fill(QColor(0xdd, 0xe2, 0xe8));
  QPainter p(&picture);
  p.drawImage(kMargin, kMargin, left);
  p.drawImage(kMargin + left.width() + kGap, kMargin, right);
  p.end();
  if (!picture.save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
