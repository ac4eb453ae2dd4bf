// tavolixd.exe (and the demo's Windows build): arguments come from the wide
// command line in UTF-8; the switches are those of the program's HID
// library.
#include <asio.hpp>  // winsock2.h before windows.h

#include <windows.h>
#include <shellapi.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "scpi/control_switches.h"
#include "server/run.h"
#include "hid/windows_text.h"
#include "server/windows_service.h"

#ifdef TAVOLIXD_DEMO
#include "server/demo.h"
#endif

int main() {
  const std::vector<std::string> args = hid::win32::ArgumentsInUtf8();
#ifdef TAVOLIXD_DEMO
  const int status = server::RunDemoServer(args, std::cout, std::cerr);
#else
  scpi::ControlSwitches switches;
  if (const std::optional<int> status = server::RunServiceCommand("tavolixd", args, switches)) {
    return *status;
  }
  const int status = server::RunServer("tavolixd", args, switches, std::cout, std::cerr);
#endif
  std::cout.flush();
  return status;
}
