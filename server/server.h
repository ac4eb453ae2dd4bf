// The server: its listening sockets, one session per connection, and the
// device events, all on one Asio event loop, which never waits on a switch:
// the catalog runs each switch's operations on a worker thread of its own.
// Sessions take turns, one line each.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include <asio.hpp>

#include "server/catalog.h"
#include "scpi/instrument.h"
#include "server/log.h"

namespace server {

class Connection;
class DeviceWatch;

// Runs the loop until it runs out of work. A fault in a handler is logged
// and the loop goes on: one failing client or event never ends the
// sessions and locks of the others.
void RunLoop(asio::io_context& io, Log& log);

// A peer that vanishes without a word (cable pulled, machine off), with or
// without data of ours unacknowledged, ends its connection after about two
// minutes, freeing its session's locks.
void WatchPeer(asio::ip::tcp::socket& socket);

class Server {
 public:
  Server(asio::io_context& io, scpi::Switches& switches, Log& log, size_t maxClients);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Opens a listening socket; the system's reason when it cannot.
  std::optional<std::string> Listen(const asio::ip::tcp::endpoint& endpoint);
  // Where each socket listens, in the order opened (the port filled in).
  std::vector<asio::ip::tcp::endpoint> Endpoints() const;

  // Reads the switches, follows their device events and starts accepting.
  void Start();
  // Closes the sockets, ends every session and stops the device events; the
  // loop then runs out of work. Switches are left as they are.
  void Stop();

  size_t ClientCount() const { return connections_.size(); }
  // Transfers still under way on switches that stopped answering.
  size_t TransfersUnderway() const;
  // Bytes the server holds for its clients: received and not yet run, and
  // answers not yet sent.
  size_t BufferedBytes() const;

 private:
  friend class Connection;
  void Accept(asio::ip::tcp::acceptor& acceptor);
  void Ended(Connection* connection);
  void Ready(std::shared_ptr<Connection> connection);
  void PostTurn();
  void DeviceEvent(bool arrived, const std::string& path);

  asio::io_context& io_;
  Log& log_;
  Catalog catalog_;
  scpi::Instrument instrument_;
  size_t maxClients_;
  std::vector<std::unique_ptr<asio::ip::tcp::acceptor>> acceptors_;
  std::map<const Connection*, std::shared_ptr<Connection>> connections_;  // live sessions
  std::unique_ptr<DeviceWatch> watch_;
  std::deque<std::shared_ptr<Connection>> ready_;  // waiting for a turn
  bool turnPosted_ = false;
  bool stopped_ = false;
};

}  // namespace server
