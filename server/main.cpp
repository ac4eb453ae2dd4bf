// tavolixd: the switches' SCPI commands served on TCP, on the switches the
// HID library finds.
#include <iostream>
#include <string>
#include <vector>

#include "scpi/control_switches.h"
#include "server/run.h"

int main(int argc, char** argv) {
  scpi::ControlSwitches switches;
  return server::RunServer("tavolixd", std::vector<std::string>(argv + 1, argv + argc), switches,
                           std::cout, std::cerr);
}
