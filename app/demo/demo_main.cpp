// The demo: the program on two emulated switches, with the emulator window
// beside the main dialog to plug, unplug and watch them. Closing the main
// dialog ends the demo.
#include <QApplication>
#include <QTimer>
#include <iostream>
#include <optional>

#include "app/command_line.h"

#include "hid/emulated/emulated_switch_bank.h"
#include "app/demo/emulator_window.h"
#include "app/hid_pellam_app.h"
#include "ui/qt/dialog_widget.h"
#include "dialog/hid_pellam_dlg.h"

int main(int argc, char** argv) {
  if (const std::optional<int> done = app::AnswerBeforeDisplay(
          {"tavolix-demo",
           "The Tavolix dialog on two emulated switches, with the window that plugs, unplugs "
           "and shows them."},
          argc, argv, std::cout, std::cerr)) {
    return *done;
  }
  QApplication app(argc, argv);

  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
  bank.Attach();  // a Windows-style interface path
  bank.Attach();  // a /dev/hidrawN path
  EmulatorWindow emulator(bank);

  // The main dialog runs modally inside InitInstance; once its loop runs, the
  // emulator window joins it.
  QTimer::singleShot(0, &emulator,
                     [&emulator] { emulator.ShowBeside(ui::qt::Widget(*theApp.m_pMainWnd)); });
  theApp.InitInstance();
  return 0;
}
