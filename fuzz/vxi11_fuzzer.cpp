// VXI-11 through the server's real sockets, in-process on loopback: two
// clients, each on the core channel, the abort channel or the portmapper,
// send bytes from the input, raw (so record marking is fuzzed) or as calls
// with a well-formed header (so the procedures and their XDR arguments are
// reached), on the emulated switches. The driver traps when the server is
// left with a link or a lock once both clients have gone.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <asio.hpp>

#include "scpi/control_switches.h"
#include "hid/emulated/emulated_switch_bank.h"
#include "server/log.h"
#include "server/vxi11/onc_rpc.h"
#include "server/server.h"
#include "server/vxi11/vxi11.h"

namespace {

using asio::ip::tcp;
using namespace server::vxi11;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

struct Fixture {
  Fixture() {
    EmulatedSwitchBank::Instance().Attach("/dev/hidraw0");
    EmulatedSwitchBank::Instance().Attach("/dev/hidraw1");
    const tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
    Require(!service.Listen({loopback}, 0));
    server.Start();
    service.Start();
  }

  // Runs the server's handlers until nothing is left to do for a while
  // (the switches' workers hand outcomes back from threads of their own).
  void Settle() {
    for (int quiet = 0; quiet < 3;) {
      if (io.poll() == 0) {
        ++quiet;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      } else {
        quiet = 0;
      }
    }
  }

  std::ostringstream logText;
  server::Log log{logText, "tavolixd", true};
  asio::io_context io{1};
  scpi::ControlSwitches switches;
  server::Server server{io, switches, log, 8};
  Service service{io, server};
};

uint16_t PortOf(Fixture& f, uint8_t which) {
  switch (which % 3) {
    case 0: return f.service.CorePort();
    case 1: return f.service.PortmapPort();
    default: return f.service.AbortPort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture* fixture = new Fixture();
  Fixture& f = *fixture;
  if (size < 2) return 0;

  asio::io_context clientIo;
  tcp::socket clients[2] = {tcp::socket(clientIo), tcp::socket(clientIo)};
  uint32_t programs[2] = {};
  for (int i = 0; i < 2; ++i) {
    const uint8_t which = data[i];
    asio::error_code error;
    clients[i].connect({asio::ip::address_v4::loopback(), PortOf(f, which)}, error);
    Require(!error);
    clients[i].non_blocking(true);
    programs[i] = which % 3 == 0 ? kCoreProgram : which % 3 == 1 ? 100000 : kAbortProgram;
  }
  f.Settle();

  // Steps: a byte (client in bit 0, a call with a header in bit 1, a link
  // number to fill in bits 2..7, 1 standing for the last link made), a
  // length byte, then that many bytes.
  size_t at = 2;
  uint32_t xid = 1;
  uint32_t lastLink = 0;
  RecordReader replies[2] = {RecordReader(kMaxRecord), RecordReader(kMaxRecord)};
  while (at + 2 <= size) {
    const uint8_t step = data[at];
    const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
    std::string bytes(reinterpret_cast<const char*>(data + at + 2), length);
    at += 2 + length;
    const int client = step & 1;
    if ((step & 2) != 0 && bytes.size() >= 1) {
      // A call: the procedure from the first byte; the link, when it takes
      // one, from the step's high bits, so calls reach the links made.
      std::string args;
      XdrWriter(args).U32((step >> 2) == 1 ? lastLink : step >> 2);
      args += bytes.substr(1);
      const uint32_t version = programs[client] == 100000 ? 2 : 1;
      bytes = Record(
          CallMessage(xid++, programs[client], version, static_cast<uint8_t>(bytes[0]) % 32, args));
    }
    asio::error_code ignored;
    asio::write(clients[client], asio::buffer(bytes), ignored);
    f.Settle();
    // Replies are read, as a client that reads, and create_link's give the
    // link made: error 0, its number, the abort port and the size.
    for (int i = 0; i < 2; ++i) {
      char reply[4096];
      size_t n = 0;
      while ((n = clients[i].read_some(asio::buffer(reply), ignored)) > 0 && !ignored) {
        for (std::string_view rest(reply, n); !rest.empty();) {
          rest.remove_prefix(replies[i].Feed(rest));
          if (replies[i].TooLong()) break;
          if (!replies[i].Complete()) continue;
          const std::string message = replies[i].Take();
          XdrReader r(std::string_view(message).substr(std::min<size_t>(message.size(), 24)));
          const uint32_t error = r.U32();
          const uint32_t link = r.U32();
          r.U32();
          if (r.U32() == kMaxReceiveSize && r.Done() && error == 0) lastLink = link;
        }
      }
    }
  }

  for (tcp::socket& s : clients) {
    asio::error_code ignored;
    s.close(ignored);
  }
  f.Settle();
  Require(f.service.LinkCount() == 0);
  Require(f.server.ClientCount() == 0);
  Require(f.server.instrument().LockCount() == 0);
  return 0;
}
