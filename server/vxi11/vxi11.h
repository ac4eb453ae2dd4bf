// VXI-11: the switches as a LAN instrument at TCPIP::host::INSTR. Over ONC
// RPC, the core channel (program 0x0607AF) links clients to the device
// inst0, each link a session of the server's as a raw connection is; the
// abort channel (0x0607B0) ends a link's waiting read or write; the
// interrupt channel, which the server calls back, carries service requests;
// the portmapper (100000) tells clients the core channel's port.
//
// The sockets listen on the server's --listen addresses: the core and abort
// channels on ports of their own (the same at every address), the
// portmapper on port 111 over TCP and UDP, or, when the system's portmapper
// (rpcbind) holds that port, the programs are registered with it instead,
// and unregistered at the stop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <asio.hpp>

#include "server/vxi11/portmapper.h"

namespace server {

class Server;

namespace vxi11 {

constexpr uint32_t kCoreProgram = 0x0607AF;
constexpr uint32_t kAbortProgram = 0x0607B0;
constexpr uint32_t kInterruptProgram = 0x0607B1;
constexpr uint32_t kDeviceVersion = 1;
// The largest device_write a client is told to send, and the largest record
// (a call with its arguments) read at all: a connection sending more is
// closed.
constexpr uint32_t kMaxReceiveSize = 16 * 1024;
constexpr size_t kMaxRecord = 64 * 1024;

class Channel;
class Link;

class Service {
 public:
  // server must outlive the service, which ends with the server's Stop().
  Service(asio::io_context& io, Server& server);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Opens the core and abort channels at the addresses of `endpoints`
  // (their ports are not used; an address within a wildcard address given
  // too is left out) and the portmapper on portmapPort of the same
  // addresses, or registers with the system's portmapper when that port is
  // taken (only for port 111). The system's reason when a channel cannot be
  // opened; a portmapper that cannot be had is a warning in the log.
  std::optional<std::string> Listen(const std::vector<asio::ip::tcp::endpoint>& endpoints,
                                    uint16_t portmapPort = kPortmapPort);
  // Starts accepting and answering.
  void Start();
  // Where each socket listens, for the announcement: "vxi-11 portmapper on
  // 127.0.0.1:111" and the like.
  std::vector<std::string> Announcements() const;
  uint16_t CorePort() const { return corePort_; }
  uint16_t AbortPort() const { return abortPort_; }
  uint16_t PortmapPort() const { return portmapPort_; }
  size_t LinkCount() const { return links_.size(); }

  // Closes the sockets, ends every link, and unregisters from the system's
  // portmapper.
  void Stop();

 private:
  friend class Channel;
  friend class Link;

  using Acceptor = asio::ip::tcp::acceptor;
  enum class Kind { Portmap, Core, Abort };

  std::optional<std::string> Open(Kind kind, const asio::ip::tcp::endpoint& endpoint);
  bool OpenPortmapper(const std::vector<asio::ip::tcp::endpoint>& addresses, uint16_t port,
                      std::string& why);
  void Register(bool set);
  void Accept(Acceptor& acceptor, Kind kind);
  void Receive(asio::ip::udp::socket& socket);
  std::vector<Mapping> Mappings() const;
  // A new link's number; links_ keeps it until it ends.
  int32_t NewLinkId();

  asio::io_context& io_;
  Server& server_;
  bool stopped_ = false;
  bool registered_ = false;  // with the system's portmapper
  uint16_t corePort_ = 0;
  uint16_t abortPort_ = 0;
  uint16_t portmapPort_ = 0;
  std::vector<std::pair<std::unique_ptr<Acceptor>, Kind>> acceptors_;
  std::vector<std::unique_ptr<asio::ip::udp::socket>> udp_;
  struct Datagram {
    std::array<char, 1024> bytes{};
    asio::ip::udp::endpoint sender;
  };
  std::map<const asio::ip::udp::socket*, std::unique_ptr<Datagram>> datagrams_;
  std::set<std::shared_ptr<Channel>> channels_;
  std::map<int32_t, std::weak_ptr<Link>> links_;
  int32_t nextLink_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for the server's stop
};

}  // namespace vxi11
}  // namespace server
