// tavolixd-demo: the server on two emulated switches, as the dialog's demo
// has them, so it can be tried with no switch attached.
#include <iostream>
#include <string>
#include <vector>

#include "scpi/control_switches.h"
#include "hid/emulated/emulated_switch_bank.h"
#include "server/run.h"

int main(int argc, char** argv) {
  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
  bank.Attach();  // a Windows-style interface path, serial TVX0001
  bank.Attach();  // a /dev/hidrawN path, serial TVX0002
  scpi::ControlSwitches switches;
  return server::RunServer("tavolixd-demo", std::vector<std::string>(argv + 1, argv + argc),
                           switches, std::cout, std::cerr);
}
