// The main dialog's shell: construction, initialisation, destruction, the
// system menu's About entry and F1. The window paints the big icon while
// minimised.
#include "dialog/about_dlg.h"
#include "ui/application.h"
#include "dialog/hid_pellam_dlg.h"
#include "ui/message_box.h"
#include "res/resource.h"
#include "res/templates.h"

namespace {
constexpr int kSmallIconSize = 16;
}  // namespace

CHID_PellamDlg::CHID_PellamDlg(ui::Dialog* parent)
    : DeviceEventDialog(MainDialogTemplate(), parent) {
  // Only the two sizes the window uses are read.
  m_bigIcon = ui::LoadIconResource(IDI_APP, ui::DefaultIconSize());
  m_smallIcon = ui::LoadIconResource(IDI_APP, kSmallIconSize);
}

CHID_PellamDlg::~CHID_PellamDlg() { DestroyWindow(); }

bool CHID_PellamDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  ConnectMessageMap();

  AppendSystemMenu(0);
  AppendSystemMenu(IDM_ABOUT, "&About Orvane Quenmar");

  SetIcon(m_bigIcon, true);
  SetIcon(m_smallIcon, false);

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
}

void CHID_PellamDlg::OnSysCommand(uint32_t id) {
  if ((id & 0xFFF0) == IDM_ABOUT) {
    CAboutDlg about(this);
    about.DoModal();
  } else {
    ui::Dialog::OnSysCommand(id);
  }
}

bool CHID_PellamDlg::OnHelp() {
  std::string text =
      "1. Choose a switch in the list and press Connect.\n"
      "2. Choose the number of steps and tick the steps that route to J3 "
      "(unticked steps route to J2), then press Set.\n"
      "3. Enter a frequency from 1 to 250 Hz and press Set.\n"
      "4. Enable Switching starts stepping; Reset (J2 On) stops it with J2 on.\n"
      "5. Calculate Duty Cycle shows the share of time J2 is on.\n\n"
      "Right-click the window (or press Shift+F10) for the About box.";
  // What to check when the list is empty or Connect opened nothing.
  if (m_deviceList->GetCount() == 0) {
    text +=
        "\n\nNo switch is listed. Check the USB cable: plug the switch in firmly, "
        "directly or through a powered hub. The list follows plugging by itself.";
  }
  if (m_connectFailed) {
    text +=
        "\n\nConnect failed. Check that the udev rule 70-tavolix.rules is installed "
        "(/usr/lib/udev/rules.d/ from the package, /etc/udev/rules.d/ otherwise), then unplug "
        "the switch and plug it back in so that the rule applies. The README's section "
        "\"When access is denied\" (/usr/share/doc/tavolix/README.md) goes through the rest.";
  }
  ui::InfoBox(*this, text);
  return true;
}
