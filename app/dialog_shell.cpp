// The main dialog's shell: construction, initialisation, painting,
// destruction, the system menu's About entry and F1.
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

#include "about_dlg.h"
#include "hid_pellam_dlg.h"
#include "message_box.h"
#include "resource.h"
#include "templates.h"

namespace {
constexpr int kBigIconSize = 32;     // the system's default icon size
constexpr int kSmallIconSize = 16;
}  // namespace

CHID_PellamDlg::CHID_PellamDlg(QWidget* parent) : ui::Dialog(MainDialogTemplate(), parent) {
  // Only the two sizes the window uses are read.
  m_bigIcon = LoadAppIcon(kBigIconSize);
  m_smallIcon = LoadAppIcon(kSmallIconSize);
}

CHID_PellamDlg::~CHID_PellamDlg() { DestroyWindow(); }

bool CHID_PellamDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  ConnectMessageMap();

  if (QMenu* systemMenu = GetSystemMenu()) {
    systemMenu->addSeparator();
    systemMenu->addAction(QStringLiteral("&About Orvane Quenmar"))->setData(IDM_ABOUT);
  }

  QIcon icons;
  icons.addPixmap(m_bigIcon.pixmap(kBigIconSize, kBigIconSize));
  icons.addPixmap(m_smallIcon.pixmap(kSmallIconSize, kSmallIconSize));
  setWindowIcon(icons);

  RegisterForDeviceEvents();
  return true;
}

void CHID_PellamDlg::OnDestroy() {
  ui::Dialog::OnDestroy();
  // Close a switch still open; the window is going away, so no message. A
  // handle the library no longer calls open is still ours to free.
  const bool opened = HidDevice_IsOpened(m_hidDevice);
  if (opened || m_hidDevice) {
    HidDevice_Close(m_hidDevice);
    m_hidDevice = nullptr;
  }
  m_devNotifyWatch.reset();
  m_devNotify.reset();
}

void CHID_PellamDlg::OnSysCommand(uint32_t id) {
  if ((id & 0xFFF0) == IDM_ABOUT) {
    CAboutDlg about(this);
    about.DoModal();
  } else {
    ui::Dialog::OnSysCommand(id);
  }
}

void CHID_PellamDlg::paintEvent(QPaintEvent* event) {
  if (!isMinimized()) {
    ui::Dialog::paintEvent(event);
    return;
  }
  // Minimised: the icon centred in the client area.
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  const int x = (width() - kBigIconSize + 1) / 2;
  const int y = (height() - kBigIconSize + 1) / 2;
  painter.drawPixmap(x, y, m_bigIcon.pixmap(kBigIconSize, kBigIconSize));
}

void CHID_PellamDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    ShowHelp();
    event->accept();
    return;
  }
  ui::Dialog::keyPressEvent(event);
}

void CHID_PellamDlg::ShowHelp() {
  QString text = QStringLiteral(
      "1. Choose a switch in the list and press Connect.\n"
      "2. Choose the number of steps and tick the steps that route to J3 "
      "(unticked steps route to J2), then press Set.\n"
      "3. Enter a frequency from 1 to 250 Hz and press Set.\n"
      "4. Enable Switching starts stepping; Reset (J2 On) stops it with J2 on.\n"
      "5. Calculate Duty Cycle shows the share of time J2 is on.\n\n"
      "Right-click the window (or press Shift+F10) for the About box.");
  // What to check when the list is empty or Connect opened nothing.
  if (m_deviceList->count() == 0) {
    text += QStringLiteral(
        "\n\nNo switch is listed. Check the USB cable: plug the switch in firmly, "
        "directly or through a powered hub. The list follows plugging by itself.");
  }
  if (m_connectFailed) {
    text += QStringLiteral(
        "\n\nConnect failed. Check that the udev rule 70-tavolix.rules is installed "
        "(/usr/lib/udev/rules.d/ from the package, /etc/udev/rules.d/ otherwise), then unplug "
        "the switch and plug it back in so that the rule applies. The README's section "
        "\"When access is denied\" (/usr/share/doc/tavolix/README.md) goes through the rest.");
  }
  ui::InfoBox(this, text);
}
