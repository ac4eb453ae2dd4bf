// Entry point: the application title is the executable's name.
#include <QApplication>
#include <iostream>
#include <optional>

#include "app/command_line.h"
#include "app/hid_pellam_app.h"

// AnswerBeforeDisplay gets the program's name and one-line description; whenever it returns a
// value, the program exits with that code before any QApplication exists.
int main(int argc, char** argv) {
  if (const std::optional<int> done = app::AnswerBeforeDisplay(
          {"tavolix", "Operates a USB switch that routes a signal to J2 or J3, in one dialog."},
          argc, argv, std::cout, std::cerr)) {
    return *done;
  }
  QApplication app(argc, argv);
  // InitInstance returns once the modal main dialog closes; its result is ignored.
  theApp.InitInstance();
  return 0;
}
