// The server on a thread of the test, on the switches the test links.
#pragma once

#include <gtest/gtest.h>

#include <asio.hpp>
#include <chrono>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "scpi/control_switches.h"
#include "tests/server/test_client.h"
#include "server/log.h"
#include "server/options.h"
#include "server/server.h"
#include "server/server_thread.h"

namespace server_test {

class RunningServer {
 public:
  explicit RunningServer(size_t maxClients = server::kDefaultMaxClients)
      : RunningServer(nullptr, maxClients) {}
  // On other switches than the HID library's (switches outlives the server).
  RunningServer(scpi::Switches* switches, size_t maxClients = server::kDefaultMaxClients)
      : thread_(switches != nullptr ? *switches : switches_, maxClients) {}

  uint16_t port() const { return thread_.port(); }

  // Runs fn on the server's thread, between two of its handlers, and
  // returns what fn returns: the way to touch the server.
  template <typename F>
  auto OnLoop(F fn) {
    return thread_.OnLoop(std::move(fn));
  }

  // The log so far.
  std::string Log() { return thread_.LogText(); }
  // Waits up to 10 s for a log line holding text.
  bool WaitForLog(const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      if (Log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  size_t ClientCount() {
    return OnLoop([this] { return thread_.server().ClientCount(); });
  }
  size_t BufferedBytes() {
    return OnLoop([this] { return thread_.server().BufferedBytes(); });
  }

  // Stops as SIGTERM would; the thread's loop then runs out of work.
  void Stop() { thread_.Stop(); }

 private:
  scpi::ControlSwitches switches_;
  server::ServerThread thread_;
};

}  // namespace server_test
