// The program around the server: its arguments, the line per listening
// socket on stdout, the stop signals and the exit status. tavolixd,
// tavolixd-demo and tavolixd.exe each call it with their switches.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "scpi/switches.h"

namespace server {

constexpr int kExitDone = 0;
constexpr int kExitCannotListen = 1;
constexpr int kExitUsage = 2;

// Serves until SIGINT or SIGTERM (Ctrl+C, Ctrl+Break or closing the
// console on Windows); returns the exit status. --help prints demoUsage
// after the server's own text (tavolixd-demo's own options).
int RunServer(std::string_view program, const std::vector<std::string>& args,
              scpi::Switches& switches, std::ostream& out, std::ostream& err,
              std::string_view demoUsage = {});

}  // namespace server
