// The server on a thread of its own, on loopback, for the tests and the
// benchmark: started on a free port, touched from outside only through
// OnLoop, stopped as SIGTERM would stop it.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include <asio.hpp>

#include "server/log.h"
#include "server/server.h"

namespace server {

class ServerThread {
 public:
  // switches must outlive the thread.
  ServerThread(scpi::Switches& switches, size_t maxClients, bool quiet = false)
      : log_(logText_, "tavolixd", quiet), server_(io_, switches, log_, maxClients) {
    if (const auto error = server_.Listen({asio::ip::address_v4::loopback(), 0})) {
      throw std::runtime_error("cannot listen on loopback: " + *error);
    }
    server_.Start();
    port_ = server_.Endpoints().at(0).port();
    thread_ = std::thread([this] { RunLoop(io_, log_); });
  }
  ~ServerThread() { Stop(); }
  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;

  uint16_t port() const { return port_; }

  // Runs fn on the server's thread, between two of its handlers, and
  // returns what fn returns: the way to touch the server or its log.
  template <typename F>
  auto OnLoop(F fn) {
    std::packaged_task<decltype(fn())()> task(std::move(fn));
    auto result = task.get_future();
    asio::post(io_, [&task] { task(); });
    return result.get();
  }
  Server& server() { return server_; }
  std::string LogText() {
    return OnLoop([this] { return logText_.str(); });
  }

  // Stops as SIGTERM would; the thread's loop then runs out of work.
  void Stop() {
    if (!thread_.joinable()) return;
    asio::post(io_, [this] { server_.Stop(); });
    thread_.join();
  }

 private:
  std::ostringstream logText_;
  Log log_;
  asio::io_context io_{1};
  Server server_;
  uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace server
