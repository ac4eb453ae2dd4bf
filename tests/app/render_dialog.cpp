// Renders the main dialog, with two emulated switches attached, to a PNG:
//   tavolix-render OUTPUT.png
// Runs on Qt's offscreen platform unless another one is asked for.
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <cstdio>

#include "ui/qt/dialog_widget.h"
#include "hid/emulated/emulated_switch_bank.h"
#include "dialog/hid_pellam_dlg.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: tavolix-render OUTPUT.png\n");
    return 2;
  }

  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
  bank.Attach();
  bank.Attach();

  int rc = 0;
  {
    CHID_PellamDlg dlg;
    dlg.Create();
    QApplication::processEvents();
    const QImage image = ui::qt::Widget(dlg)->grab().toImage();
    if (!image.save(args[1], "PNG")) {
      std::fprintf(stderr, "tavolix-render: cannot write %s\n", qPrintable(args[1]));
      rc = 1;
    }
    dlg.EndDialog(ui::kIdCancel);
  }
  bank.Reset();
  return rc;
}
