// Entry point: the application title is the executable's name.
#include <QApplication>

#include "hid_pellam_app.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  theApp.InitInstance();
  return 0;
}
