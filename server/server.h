// The server: its listening sockets, one session per connection, and the
// device events, all on one Asio event loop, which never waits on a switch:
// the catalog runs each switch's operations on a worker thread of its own.
// Sessions take turns, one line each.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <asio.hpp>

#include "server/catalog.h"
#include "scpi/instrument.h"
#include "server/log.h"

namespace server {

class Connection;
class DeviceWatch;

// A session that takes turns with the others: a raw connection, a VXI-11
// link.
class Client {
 public:
  virtual ~Client() = default;
  // Its turn: one line runs.
  virtual void Turn() = 0;

 private:
  friend class Server;
  bool queued_ = false;  // waits for a turn
};

// A listening socket opened at endpoint (IPv6 only on an IPv6 address, and
// bound again at once after a restart); the system's reason when it cannot.
std::optional<std::string> OpenListener(asio::ip::tcp::acceptor& acceptor,
                                        const asio::ip::tcp::endpoint& endpoint);
// The peer's "ADDR:PORT".
std::string PeerOf(const asio::ip::tcp::socket& socket);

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

  // Sessions of all transports.
  size_t ClientCount() const { return connections_.size() + others_; }
  size_t MaxClients() const { return maxClients_; }
  // Transfers still under way on switches that stopped answering.
  size_t TransfersUnderway() const;
  // Bytes the server holds for its clients: received and not yet run, and
  // answers not yet sent.
  size_t BufferedBytes() const;

  // For another transport (VXI-11), whose sessions share the switches and
  // locks, take the same turns and count towards the same --max-clients.
  scpi::Instrument& instrument() { return instrument_; }
  Log& log() { return log_; }
  // Counts one more session in; false, logged, when the limit is reached.
  bool Admit(const std::string& peer);
  void Leave() { --others_; }
  // The client has a line to run: it gets a turn.
  void Ready(std::shared_ptr<Client> client);
  // Called first by Stop(): the transport closes its sockets and ends its
  // sessions.
  void OnStop(std::function<void()> stop) { stops_.push_back(std::move(stop)); }

 private:
  friend class Connection;
  void Accept(asio::ip::tcp::acceptor& acceptor);
  void Ended(Connection* connection);
  // Room for one more session; a refusal is logged.
  bool HasRoom(const std::string& peer);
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
  size_t others_ = 0;  // sessions of other transports
  std::vector<std::function<void()>> stops_;
  std::deque<std::shared_ptr<Client>> ready_;  // waiting for a turn
  bool turnPosted_ = false;
  bool stopped_ = false;
};

}  // namespace server
