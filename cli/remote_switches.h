// The switches a tavolixd serves, reached over TCP in its SCPI command
// language (--connect). The switch is chosen here, from the server's list,
// by the same rules as on this machine, and then selected on the server by
// its position; no text from the command line goes to the server.
#pragma once

#include <chrono>
#include <memory>

#include "cli/server_address.h"
#include "cli/switch_source.h"

namespace cli {

struct RemoteTimeouts {
  std::chrono::milliseconds connect{5000};        // to connect (name resolution aside)
  std::chrono::milliseconds answer{5000};         // for each answer line
  std::chrono::milliseconds watchInterval{1000};  // how often watch asks for the list
};

// Connects on first use; the connection closes with the object.
std::unique_ptr<SwitchSource> RemoteSwitches(const ServerAddress& address,
                                             RemoteTimeouts timeouts = {});

}  // namespace cli
