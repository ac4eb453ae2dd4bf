// The server: its listening sockets, one session per connection, and the
// device events, all on one Asio event loop. A line runs to its end before
// the loop takes anything else, so lines never interleave on a switch.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include <asio.hpp>

#include "catalog.h"
#include "instrument.h"
#include "log.h"

namespace server {

class Connection;
class DeviceWatch;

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
  // Bytes the server holds for its clients: received and not yet run, and
  // answers not yet sent.
  size_t BufferedBytes() const;

 private:
  friend class Connection;
  void Accept(asio::ip::tcp::acceptor& acceptor);
  void Ended(Connection* connection);
  void DeviceEvent(bool arrived, const std::string& path);

  asio::io_context& io_;
  Log& log_;
  Catalog catalog_;
  scpi::Instrument instrument_;
  size_t maxClients_;
  std::vector<std::unique_ptr<asio::ip::tcp::acceptor>> acceptors_;
  std::map<const Connection*, std::shared_ptr<Connection>> connections_;  // live sessions
  std::unique_ptr<DeviceWatch> watch_;
  bool stopped_ = false;
};

}  // namespace server
