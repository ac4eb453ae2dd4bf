#include "server/server.h"

#include <array>
#include <chrono>

#include "server/device_watch.h"
#include "server/options.h"
#include "server/session_stream.h"

#ifdef _WIN32
#include <mstcpip.h>
#ifndef TCP_MAXRT
#define TCP_MAXRT 5  // ws2ipdef.h's value; MinGW-w64's headers lack it
#endif
#else
#include <netinet/in.h>
#include <netinet/tcp.h>
#endif

namespace server {

namespace {

using asio::ip::tcp;

// A peer that vanished without a word (cable pulled, machine off) is found
// by keepalive probes after about two minutes, which ends its session and
// frees its locks: probes after 60 s of silence, every 10 s, 6 unanswered.
// Keepalive does not run while sent data waits to be acknowledged, so the
// same two minutes also bound how long unacknowledged data is retried.
constexpr int kPeerGoneSeconds = 120;

}  // namespace

void WatchPeer(tcp::socket& socket) {
  asio::error_code ignored;
  socket.set_option(asio::socket_base::keep_alive(true), ignored);
#ifdef _WIN32
  tcp_keepalive values{};
  values.onoff = 1;
  values.keepalivetime = 60000;
  values.keepaliveinterval = 10000;  // Windows gives up after 10 probes
  DWORD returned = 0;
  WSAIoctl(socket.native_handle(), SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0,
           &returned, nullptr, nullptr);
  const DWORD maxRetransmitSeconds = kPeerGoneSeconds;
  ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_MAXRT,
               reinterpret_cast<const char*>(&maxRetransmitSeconds), sizeof maxRetransmitSeconds);
#else
  const int fd = socket.native_handle();
  const int idle = 60;
  const int interval = 10;
  const int count = 6;
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
  const unsigned int userTimeoutMs = kPeerGoneSeconds * 1000;
  ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
#endif
}

namespace {

std::string PeerOf(const tcp::socket& socket) {
  asio::error_code error;
  const tcp::endpoint peer = socket.remote_endpoint(error);
  return error ? std::string("unknown peer") : FormatEndpoint(peer);
}

}  // namespace

// One client: its socket and its session. Reads only while the session
// wants input, so answers a client does not read stop its reading; lines
// received before the client closed its side still run and are answered.
// Its lines run in the server's turns, one line a turn.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Server& server, tcp::socket socket, std::string peer)
      : server_(server),
        socket_(std::move(socket)),
        stream_(std::in_place, server.instrument_, std::move(peer)) {}

  void Begin() {
    stream_->OnLineEnd([this](std::string_view failure) {
      if (!failure.empty()) {
        server_.log_.Failure(stream_->peer() +
                             ": internal failure, the line was ended: " + std::string(failure));
      }
      // A line that waited for a switch has ended: go on, from the loop.
      if (!inTurn_)
        asio::post(socket_.get_executor(), [self = shared_from_this()] { self->Service(); });
    });
    Service();
  }
  size_t BufferedBytes() const { return stream_ ? stream_->Held() + stream_->Unsent() : 0; }

  // Ends the session now (its locks go with it) and closes the socket.
  void End(const std::string& why) {
    if (!stream_) return;
    server_.log_.Event("disconnected " + stream_->peer() + (why.empty() ? "" : " (" + why + ")"));
    stream_.reset();
    asio::error_code ignored;
    socket_.close(ignored);
    server_.Ended(this);
  }

  // This connection's turn: one line.
  void Turn() {
    queued_ = false;
    if (!stream_) return;
    inTurn_ = true;
    stream_->RunLine();
    inTurn_ = false;
    Service();
  }

 private:
  friend class Server;

  // Sends what waits, asks for a turn when lines wait, and reads when there
  // is room.
  void Service() {
    if (!stream_) return;
    Send();
    if (!stream_) return;
    if (stream_->HasWork()) {
      server_.Ready(shared_from_this());
      return;
    }
    if (stream_->Running()) return;  // the line's end calls again
    if (clientDone_) {
      if (stream_->Unsent() == 0 && stream_->Held() == 0) {
        asio::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        End("");
      }
      return;
    }
    Read();
  }

  void Read() {
    if (reading_ || !stream_->WantsInput()) return;
    reading_ = true;
    socket_.async_read_some(
        asio::buffer(input_), [self = shared_from_this()](const asio::error_code& error, size_t n) {
          self->reading_ = false;
          if (!self->stream_) return;
          if (error == asio::error::eof) {
            self->clientDone_ = true;  // what came before still runs and is answered
          } else if (error) {
            self->End(error.message());
            return;
          } else {
            self->stream_->Received(std::string_view(self->input_.data(), n));
          }
          self->Service();
        });
  }

  void Send() {
    const std::string_view answers = stream_->BeginSend();
    if (answers.empty()) return;
    asio::async_write(socket_, asio::buffer(answers.data(), answers.size()),
                      [self = shared_from_this()](const asio::error_code& error, size_t) {
                        if (!self->stream_) return;
                        if (error) {
                          self->End(error.message());
                          return;
                        }
                        self->stream_->SendDone();
                        self->Service();
                      });
  }

  Server& server_;
  tcp::socket socket_;
  std::optional<SessionStream> stream_;  // reset when the session ends
  std::array<char, 4096> input_{};
  bool reading_ = false;
  bool clientDone_ = false;  // the client closed its side
  bool queued_ = false;      // waits for a turn
  bool inTurn_ = false;
};

void RunLoop(asio::io_context& io, Log& log) {
  for (;;) {
    try {
      io.run();
      return;
    } catch (const std::exception& e) {
      log.Failure(std::string("internal failure, the server goes on: ") + e.what());
    }
  }
}

Server::Server(asio::io_context& io, scpi::Switches& switches, Log& log, size_t maxClients)
    : io_(io),
      log_(log),
      catalog_(switches, log, io),
      instrument_(catalog_),
      maxClients_(maxClients) {}

Server::~Server() { Stop(); }

std::optional<std::string> Server::Listen(const tcp::endpoint& endpoint) {
  auto acceptor = std::make_unique<tcp::acceptor>(io_);
  asio::error_code error;
  acceptor->open(endpoint.protocol(), error);
  if (!error && endpoint.address().is_v6()) {
    // [::] and 0.0.0.0 are two sockets, each listening only where it says.
    acceptor->set_option(asio::ip::v6_only(true), error);
  }
#ifndef _WIN32
  // A restarted server binds again at once, past connections in TIME_WAIT.
  // (On Windows this option would let another program take the port.)
  if (!error) acceptor->set_option(tcp::acceptor::reuse_address(true), error);
#endif
  if (!error) acceptor->bind(endpoint, error);
  if (!error) acceptor->listen(asio::socket_base::max_listen_connections, error);
  if (error) return error.message();
  acceptors_.push_back(std::move(acceptor));
  return std::nullopt;
}

std::vector<tcp::endpoint> Server::Endpoints() const {
  std::vector<tcp::endpoint> endpoints;
  for (const auto& acceptor : acceptors_) {
    asio::error_code error;
    endpoints.push_back(acceptor->local_endpoint(error));
  }
  return endpoints;
}

void Server::Start() {
  watch_ = DeviceWatch::Start(
      io_, [this](bool arrived, const std::string& path) { DeviceEvent(arrived, path); });
  if (!watch_) {
    log_.Failure(
        "the system's device events cannot be had: the switches are listed again for "
        "every command");
  }
  catalog_.ReadAtStart(watch_ != nullptr);
  for (const auto& acceptor : acceptors_) Accept(*acceptor);
}

void Server::Accept(tcp::acceptor& acceptor) {
  acceptor.async_accept([this, &acceptor](const asio::error_code& error, tcp::socket socket) {
    if (stopped_ || error == asio::error::operation_aborted) return;
    if (error) {
      // Out of descriptors or memory: say so, and try again a little later
      // instead of spinning on a failure that repeats at once.
      log_.Failure("cannot accept a connection: " + error.message());
      auto pause = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(100));
      pause->async_wait([this, &acceptor, pause](const asio::error_code&) {
        if (!stopped_) Accept(acceptor);
      });
      return;
    }
    std::string peer = PeerOf(socket);
    if (connections_.size() >= maxClients_) {
      log_.Failure("refused " + peer + ": " + std::to_string(maxClients_) +
                   " clients are connected already (--max-clients)");
      asio::error_code ignored;
      socket.close(ignored);
    } else {
      WatchPeer(socket);
      asio::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);  // answers go out as they are made
      log_.Event("connected " + peer);
      auto connection = std::make_shared<Connection>(*this, std::move(socket), std::move(peer));
      connections_.emplace(connection.get(), connection);
      connection->Begin();
    }
    Accept(acceptor);
  });
}

size_t Server::BufferedBytes() const {
  size_t bytes = 0;
  for (const auto& [key, connection] : connections_) bytes += connection->BufferedBytes();
  return bytes;
}

void Server::Ended(Connection* connection) { connections_.erase(connection); }

// Turns: each connection with lines waiting runs one line, then goes to
// the back of the queue, so a client's burst delays another by one line.
// Each turn is a handler of its own, so reads, writes, accepts and device
// events come between turns.
void Server::Ready(std::shared_ptr<Connection> connection) {
  if (connection->queued_ || stopped_) return;
  connection->queued_ = true;
  ready_.push_back(std::move(connection));
  PostTurn();
}

void Server::PostTurn() {
  if (turnPosted_ || ready_.empty()) return;
  turnPosted_ = true;
  asio::post(io_, [this] {
    turnPosted_ = false;
    if (ready_.empty()) return;
    const std::shared_ptr<Connection> next = std::move(ready_.front());
    ready_.pop_front();
    next->Turn();
    PostTurn();
  });
}

size_t Server::TransfersUnderway() const { return catalog_.TransfersUnderway(); }

void Server::DeviceEvent(bool arrived, const std::string& path) {
  if (arrived) {
    instrument_.DeviceArrived(path);
    catalog_.DeviceArrived(path);
  } else {
    instrument_.DeviceRemoved(path);
    catalog_.DeviceRemoved(path);
  }
}

void Server::Stop() {
  if (stopped_) return;
  stopped_ = true;
  for (const auto& acceptor : acceptors_) {
    asio::error_code ignored;
    acceptor->close(ignored);
  }
  ready_.clear();
  // End() takes the connection out of the map.
  while (!connections_.empty()) {
    const std::shared_ptr<Connection> connection = connections_.begin()->second;
    connection->End("server stopping");
  }
  watch_.reset();
  catalog_.Stop();
}

}  // namespace server
