// The server on a thread of the test, on the switches the test links, its
// switches touched only from the server's thread.
#pragma once

#include <gtest/gtest.h>

#include <asio.hpp>
#include <chrono>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "control_switches.h"
#include "test_client.h"
#include "log.h"
#include "options.h"
#include "server.h"

namespace server_test {

class RunningServer {
 public:
  explicit RunningServer(size_t maxClients = server::kDefaultMaxClients)
      : server_(io_, switches_, log_, maxClients) {
    const auto error = server_.Listen({asio::ip::address_v4::loopback(), 0});
    EXPECT_FALSE(error) << *error;
    server_.Start();
    port_ = server_.Endpoints().at(0).port();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~RunningServer() { Stop(); }
  RunningServer(const RunningServer&) = delete;
  RunningServer& operator=(const RunningServer&) = delete;

  uint16_t port() const { return port_; }

  // Runs fn on the server's thread, between two of its handlers, and
  // returns what fn returns: the way to touch the switches or the server.
  template <typename F>
  auto OnLoop(F fn) {
    std::packaged_task<decltype(fn())()> task(std::move(fn));
    auto result = task.get_future();
    asio::post(io_, [&task] { task(); });
    return result.get();
  }

  // The log so far.
  std::string Log() {
    return OnLoop([this] { return logText_.str(); });
  }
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
    return OnLoop([this] { return server_.ClientCount(); });
  }
  size_t BufferedBytes() {
    return OnLoop([this] { return server_.BufferedBytes(); });
  }

  // Stops as SIGTERM would; the thread's loop then runs out of work.
  void Stop() {
    if (!thread_.joinable()) return;
    asio::post(io_, [this] { server_.Stop(); });
    thread_.join();
  }

 private:
  scpi::ControlSwitches switches_;
  std::ostringstream logText_;
  server::Log log_{logText_, "tavolixd", false};
  asio::io_context io_{1};
  server::Server server_;
  uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace server_test
