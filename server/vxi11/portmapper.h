// The portmapper (program 100000, version 2, RFC 1833): which port serves
// which program. The server answers it itself on port 111, or registers its
// programs with the system's portmapper (rpcbind) when that holds the port.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/vxi11/onc_rpc.h"

namespace server::vxi11 {

constexpr uint32_t kPortmapProgram = 100000;
constexpr uint32_t kPortmapVersion = 2;
constexpr uint16_t kPortmapPort = 111;
constexpr uint32_t kTcp = 6;
constexpr uint32_t kUdp = 17;

struct Mapping {
  uint32_t program = 0;
  uint32_t version = 0;
  uint32_t protocol = 0;  // kTcp or kUdp
  uint32_t port = 0;
};

// The reply to a call of the portmapper's version 2: NULL, GETPORT (0 for a
// program not served) and DUMP; SET, UNSET and CALLIT are not served.
std::string PortmapReply(const Call& call, const std::vector<Mapping>& mappings);

// Sets (or, set false, unsets) a mapping with the system's portmapper on
// 127.0.0.1:111 over TCP, waiting up to timeout: true when it said yes,
// nullopt when none answered.
std::optional<bool> CallSystemPortmapper(bool set, const Mapping& mapping,
                                         std::chrono::milliseconds timeout);

}  // namespace server::vxi11
