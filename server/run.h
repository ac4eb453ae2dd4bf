// The program around the server: its arguments, the line per listening
// socket on stdout, the stop signals and the exit status. tavolixd,
// tavolixd-demo and tavolixd.exe each call it with their switches.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "scpi/switches.h"

namespace server {

constexpr int kExitDone = 0;
constexpr int kExitCannotListen = 1;
constexpr int kExitUsage = 2;

// A host that stops the server itself, besides the console's events and the
// signals: tavolixd.exe run as a Windows service (windows_service.h).
class ServerHost {
 public:
  virtual ~ServerHost() = default;
  // On RunServer's thread once the server listens and serves. stop(why) ends
  // it, logging "stopping (why)": from any thread, until Stopped() returns.
  virtual void Serving(std::function<void(std::string why)> stop) = 0;
  // On RunServer's thread once the server has stopped, before RunServer returns.
  virtual void Stopped() = 0;
};

// Serves until SIGINT or SIGTERM (Ctrl+C, Ctrl+Break or closing the
// console on Windows), or until the host stops it; returns the exit status.
// --help prints demoUsage after the server's own text (tavolixd-demo's own
// options).
int RunServer(std::string_view program, const std::vector<std::string>& args,
              scpi::Switches& switches, std::ostream& out, std::ostream& err,
              ServerHost* host = nullptr, std::string_view demoUsage = {});

}  // namespace server
