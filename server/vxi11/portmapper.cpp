/*
 * Answers portmapper version 2 calls from a given list of mappings, and makes SET and UNSET calls
 * to the system's portmapper. PortmapReply reads a parsed call's arguments with an XdrReader,
 * writes the results with an XdrWriter and wraps them in an accepted reply. CallSystemPortmapper
 * encodes one mapping, frames the call as a TCP record, and runs connect, write and read on an
 * io_context of its own until a reply arrives or the timeout passes.
 */
#include "server/vxi11/portmapper.h"

#include <array>
#include <functional>

#include <asio.hpp>

namespace server::vxi11 {

namespace {

// The program's procedure numbers; PortmapReply answers only NULL, GETPORT and DUMP, while SET and
// UNSET are used only in the calls this server makes.
enum Procedure : uint32_t { kNull = 0, kSet = 1, kUnset = 2, kGetPort = 3, kDump = 4 };

}  // namespace

// NULL gets empty results. Any procedure without a case, such as SET, UNSET or CALLIT, gets
// PROC_UNAVAIL.
std::string PortmapReply(const Call& call, const std::vector<Mapping>& mappings) {
  XdrReader args(call.args);
  std::string results;
  XdrWriter w(results);
  switch (call.procedure) {
    case kNull: break;
    case kGetPort: {
      // mapping: program, version, protocol, port (ignored)
      const uint32_t program = args.U32();
      const uint32_t version = args.U32();
      const uint32_t protocol = args.U32();
      // The port field is read only so that a call cut short inside it fails the ok() check below.
      args.U32();
      // Extra bytes after the four words are not checked; only a short argument gets GARBAGE_ARGS.
      if (!args.ok()) return ErrorReply(call.xid, rpc::kGarbageArgs);
      uint32_t port = 0;
      // The last matching mapping wins, and none leaves 0. For example, asking for the core
      // program with protocol kUdp, when only a TCP mapping is listed, gives 0.
      for (const Mapping& m : mappings) {
        if (m.program == program && m.version == version && m.protocol == protocol) port = m.port;
      }
      w.U32(port);
      break;
    }
    // With two mappings the results are TRUE, 4 words, TRUE, 4 words, FALSE: 11 words, 44 bytes.
    case kDump:
      // A list of optional entries: TRUE and a mapping each, then FALSE.
      for (const Mapping& m : mappings) {
        w.Bool(true);
        w.U32(m.program);
        w.U32(m.version);
        w.U32(m.protocol);
        w.U32(m.port);
      }
      w.Bool(false);
      break;
    default: return ErrorReply(call.xid, rpc::kProcUnavail);
  }
  return SuccessReply(call.xid, results);
}

std::optional<bool> CallSystemPortmapper(bool set, const Mapping& mapping,
                                         std::chrono::milliseconds timeout) {
  std::string args;
  XdrWriter w(args);
  w.U32(mapping.program);
  w.U32(mapping.version);
  w.U32(mapping.protocol);
  w.U32(mapping.port);
  // The transaction id comes from the clock's ticks, kept to 31 bits; ReplyResults compares it
  // with the reply's xid, so a reply to another call is not taken as the answer.
  const uint32_t xid = static_cast<uint32_t>(
      std::chrono::steady_clock::now().time_since_epoch().count() & 0x7FFFFFFF);
  const std::string call =
      Record(CallMessage(xid, kPortmapProgram, kPortmapVersion, set ? kSet : kUnset, args));

  // One connection, one call, one reply, on a loop of its own, so a
  // portmapper that does not answer costs the timeout and no more.
  asio::io_context io(1);
  asio::ip::tcp::socket socket(io);
  std::optional<bool> answer;
  std::array<char, 256> buffer{};
  // The reader's limit is the buffer size, so a reply record longer than 256 bytes is refused, and
  // answer stays nullopt.
  RecordReader reader(buffer.size());
  // The lambda is held in a std::function so that the read handler can call it again for the next
  // chunk. All handlers capture locals by reference, and these locals live until run_for returns.
  std::function<void()> readMore = [&] {
    socket.async_read_some(asio::buffer(buffer), [&](const asio::error_code& error, size_t n) {
      // A read error, including the portmapper closing the connection, ends the exchange and
      // leaves answer empty.
      if (error) return;
      reader.Feed(std::string_view(buffer.data(), n));
      if (reader.TooLong()) return;
      // Only part of the record has arrived, so another read follows.
      if (!reader.Complete()) {
        readMore();
        return;
      }
      const std::string reply = reader.Take();
      // A reply that is not SUCCESS, or that carries another xid, leaves answer nullopt, the same
      // as no reply at all.
      if (const std::optional<std::string_view> results = ReplyResults(reply, xid)) {
        XdrReader r(*results);
        // SET and UNSET return one XDR boolean; a value other than 0 or 1 fails r.ok() and sets no
        // answer.
        const bool yes = r.Bool();
        if (r.ok()) answer = yes;
      }
    });
  };
  socket.async_connect(
      {asio::ip::address_v4::loopback(), kPortmapPort}, [&](const asio::error_code& error) {
        if (error) return;
        asio::async_write(socket, asio::buffer(call), [&](const asio::error_code& e, size_t) {
          if (!e) readMore();
        });
      });
  // run_for returns at the timeout, or earlier once no handler is pending, as after the reply is
  // read or after any error.
  io.run_for(timeout);
  return answer;
}

}  // namespace server::vxi11
