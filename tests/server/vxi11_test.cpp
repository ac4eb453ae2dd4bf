// VXI-11 in-process: record marking and calls read as RFC 5531 has them,
// calls that are malformed or not served answered (or dropped) while the
// other links go on, a link's read timing out while its switch hangs, links
// counted towards --max-clients, and lock waits. The clients that stations
// use are in vxi11_test.py.
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "hid/emulated/emulated_switch_bank.h"
#include "server/vxi11/portmapper.h"
#include "server/vxi11/onc_rpc.h"
#include "tests/server/server_fixture.h"
#include "server/vxi11/vxi11.h"

namespace {

using namespace server_test;
using namespace server::vxi11;
using namespace std::chrono_literals;

std::string Words(std::initializer_list<uint32_t> values) {
  std::string out;
  XdrWriter w(out);
  for (const uint32_t v : values) w.U32(v);
  return out;
}

std::string Opaque(std::string_view bytes) {
  std::string out;
  XdrWriter(out).Opaque(bytes);
  return out;
}

// ---- Record marking and calls ------------------------------------------------------

TEST(RecordReaderTest, FragmentsFedInPiecesMakeOneRecordAndTheRestWaits) {
  // The bytes are a record in two fragments, then a second record: a 4-byte mark with the top bit
  // clear gives "abc" as a fragment that is not last, and a mark with the top bit set gives "de"
  // as the last fragment. That makes 4 + 3 + 4 + 2 = 13 bytes before Record("next") starts.
  const std::string bytes = std::string(
                                "\x00\x00\x00\x03"
                                "abc"
                                "\x80\x00\x00\x02"
                                "de",
                                13) +
                            Record("next");
  // Each piece size (1, 3, 5 or the whole rest) must give the same record. Feed returns how many
  // bytes it took, so `at` landing on 13 shows the reader stops at the record's end and leaves the
  // next record's bytes to the caller.
  for (size_t piece : {1u, 3u, 5u, 100u}) {
    RecordReader reader(16);
    size_t at = 0;
    while (!reader.Complete()) {
      at += reader.Feed(std::string_view(bytes).substr(at, piece));
    }
    EXPECT_EQ(at, 13u) << piece;
    EXPECT_EQ(reader.Take(), "abcde") << piece;
    at += reader.Feed(std::string_view(bytes).substr(at));
    EXPECT_TRUE(reader.Complete());
    EXPECT_EQ(reader.Take(), "next");
  }
}

// With a bound of 8 bytes, the 5-byte first fragment fits. The next mark announces 4 more bytes,
// so the record is refused as soon as that mark arrives, before any of its data.
TEST(RecordReaderTest, FragmentsOverTheBoundAreRefused) {
  RecordReader reader(8);
  reader.Feed(
      std::string("\x00\x00\x00\x05"
                  "abcde",
                  9));
  EXPECT_FALSE(reader.TooLong());
  reader.Feed(std::string("\x80\x00\x00\x04", 4));  // 5 + 4 > 8
  EXPECT_TRUE(reader.TooLong());
  EXPECT_FALSE(reader.Complete());
}

struct ParseCase {
  const char* name;
  std::string message;
  CallParse::Kind kind;
  std::string reply;  // for a rejection
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseCallTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCallTest, Reads) {
  const CallParse parsed = ParseCall(GetParam().message);
  EXPECT_EQ(parsed.kind, GetParam().kind);
  EXPECT_EQ(parsed.reply, GetParam().reply);
}

// Each message is the words of an RPC call header: xid, message type, RPC version, program,
// version, procedure, then credential and verifier as flavor and length. "CredentialsCut" declares
// 8 bytes of credentials but carries one word, and "HeaderCut" stops after the program; both are
// dropped with no reply.
INSTANTIATE_TEST_SUITE_P(
    Messages, ParseCallTest,
    ::testing::Values(
        ParseCase{"Call", CallMessage(5, kCoreProgram, 1, 11, "args"), CallParse::Kind::Call, ""},
        // xid, REPLY, MSG_DENIED, RPC_MISMATCH, 2 to 2
        ParseCase{"RpcVersion3", Words({5, 0, 3, kCoreProgram, 1, 11, 0, 0, 0, 0}),
                  CallParse::Kind::Reject, Words({5, 1, 1, 0, 2, 2})},
        // xid, REPLY, MSG_DENIED, AUTH_ERROR, AUTH_BADCRED
        ParseCase{"CredentialsOver400Bytes", Words({5, 0, 2, kCoreProgram, 1, 11, 1, 401}),
                  CallParse::Kind::Reject, Words({5, 1, 1, 1, 1})},
        ParseCase{"CredentialsCut", Words({5, 0, 2, kCoreProgram, 1, 11, 1, 8, 0}),
                  CallParse::Kind::Drop, ""},
        ParseCase{"HeaderCut", Words({5, 0, 2, kCoreProgram}), CallParse::Kind::Drop, ""},
        ParseCase{"AReply", Words({5, 1, 0, 0, 0, 0}), CallParse::Kind::Drop, ""},
        ParseCase{"Empty", "", CallParse::Kind::Drop, ""}),
    [](const auto& c) { return std::string(c.param.name); });

// Five bytes of opaque data are written as a length word, the bytes, and three zero bytes, padding
// to a multiple of 4: 4 + 5 + 3 = 12. A read bound of 4 below the encoded length 5 fails, giving
// an empty string and clearing ok(). A bool word of 2 also fails, being neither 0 nor 1.
TEST(XdrTest, OpaqueDataIsPaddedAndBounded) {
  const std::string encoded = Opaque("abcde");
  EXPECT_EQ(encoded, std::string("\0\0\0\5abcde\0\0\0", 12));
  const std::string both = encoded + Words({7});
  XdrReader r(both);
  EXPECT_EQ(r.Opaque(5), "abcde");
  EXPECT_EQ(r.U32(), 7u);
  EXPECT_TRUE(r.Done());
  XdrReader tooLong(encoded);
  EXPECT_EQ(tooLong.Opaque(4), "");
  EXPECT_FALSE(tooLong.ok());
  const std::string two = Words({2});
  XdrReader notBool(two);
  notBool.Bool();
  EXPECT_FALSE(notBool.ok());
}

// ---- The server ---------------------------------------------------------------------

// Calls of one program on one connection.
class RpcClient {
 public:
  // Every call goes to one program and version on one TCP connection, unless Send is given others.
  RpcClient(uint16_t port, uint32_t program, uint32_t version = 1)
      : client_(port), program_(program), version_(version) {}

  // A program or version of 0 means the client's own; the xid is raised first, so the first call
  // goes out with 101.
  void Send(uint32_t procedure, const std::string& args, uint32_t program = 0,
            uint32_t version = 0) {
    ++xid_;
    client_.Send(Record(CallMessage(xid_, program ? program : program_,
                                    version ? version : version_, procedure, args)));
  }
  // The next reply message; nullopt when none comes in time.
  std::optional<std::string> Receive(std::chrono::milliseconds timeout = 10000ms) {
    // The 4-byte record mark comes first; a short read means the server sent nothing before the
    // timeout or closed the connection.
    const std::string header = client_.ReadBytes(4, timeout);
    if (header.size() < 4) return std::nullopt;
    XdrReader r(header);
    const uint32_t word = r.U32();
    // The low 31 bits of the mark are the fragment's length, read with the same timeout.
    std::string message = client_.ReadBytes(word & 0x7FFFFFFF, timeout);
    EXPECT_NE(word & 0x80000000u, 0u);  // the server sends one fragment
    return message;
  }
  // The results of a call answered with SUCCESS.
  std::string Call(uint32_t procedure, const std::string& args) {
    // The placeholder strings "<no reply>" and "<not accepted>" stand in for missing results, so a
    // failed expectation shows which step went wrong rather than comparing empty results.
    Send(procedure, args);
    const std::optional<std::string> reply = Receive();
    if (!reply) return "<no reply>";
    // The reply is checked against the xid of the call just sent.
    const std::optional<std::string_view> results = ReplyResults(*reply, xid_);
    EXPECT_TRUE(results.has_value());
    return std::string(results.value_or("<not accepted>"));
  }
  uint32_t xid() const { return xid_; }
  TestClient& raw() { return client_; }

 private:
  TestClient client_;
  uint32_t program_;
  uint32_t version_;
  uint32_t xid_ = 100;
};

// The first words of results.
std::vector<uint32_t> Decode(std::string_view results, size_t n) {
  // Each word is read in turn from the front of the results, n of them, with no check of the
  // reader's state.
  XdrReader r(results);
  std::vector<uint32_t> words;
  for (size_t i = 0; i < n; ++i) words.push_back(r.U32());
  return words;
}

struct TestLink {
  // The link is made at construction; the call's first two result words become `error` and `id`. A
  // test checks `error` before using `id`, since a refused link leaves `id` without meaning.
  explicit TestLink(uint16_t corePort, std::string_view device = "inst0")
      : core(corePort, kCoreProgram) {
    const std::vector<uint32_t> created =
        Decode(core.Call(10, Words({1, 0, 0}) + Opaque(device)), 2);
    error = created[0];
    id = created[1];
  }
  // (error, size)
  std::vector<uint32_t> Write(std::string_view data, uint32_t ioTimeout = 10000,
                              uint32_t flags = 8) {
    // The arguments are the link id, the I/O timeout, a lock timeout of 0, the flags, then the
    // data. The default flags of 8 end the message, while AMessageSpansWritesUntilEnd passes 0 to
    // keep it open.
    return Decode(core.Call(11, Words({id, ioTimeout, 0, flags}) + Opaque(data)), 2);
  }
  // The read request asks for up to 1024 bytes, with no lock timeout, no flags and a termination
  // character of 0. It is only sent, so a test can close the connection or act on another link
  // while the read waits.
  void SendRead(uint32_t ioTimeout) { core.Send(12, Words({id, 1024, ioTimeout, 0, 0, 0})); }
  // (error, reason, data)
  std::tuple<uint32_t, uint32_t, std::string> Read(uint32_t ioTimeout = 10000) {
    // The results are the error, the reason the read ended, and the data; kMaxRecord as the opaque
    // bound admits any data one record can carry.
    SendRead(ioTimeout);
    const std::string results = std::string(
        ReplyResults(core.Receive().value_or(""), core.xid()).value_or("<not accepted>"));
    XdrReader r(results);
    const uint32_t e = r.U32();
    const uint32_t reason = r.U32();
    return {e, reason, std::string(r.Opaque(kMaxRecord))};
  }
  // Write's default flags end the line, so the following Read gets that line's answer.
  std::string Query(std::string_view line) {
    Write(line);
    return std::get<2>(Read());
  }
  // The arguments are the link id, the flags and the lock timeout; only the error word of the
  // results is returned.
  uint32_t Lock(uint32_t flags, uint32_t lockTimeout) {
    return Decode(core.Call(18, Words({id, flags, lockTimeout})), 1)[0];
  }

  RpcClient core;
  uint32_t error = 0;
  uint32_t id = 0;
};

class Vxi11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // The bank is shared by every test, so it is emptied before the two switches used here are
    // attached.
    bank.Reset();
    bank.Attach("/dev/hidraw0");  // TVX0001
    bank.Attach("/dev/hidraw1");  // TVX0002
  }
  // The hang set by the timeout test is cleared before the server is destroyed and the bank
  // emptied.
  void TearDown() override {
    bank.SetHanging("TVX0001", false);
    server.reset();
    bank.Reset();
  }

  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
  // Each test gets its own server, started with the default client limit;
  // LinksCountTowardsMaxClients replaces it with one allowing two.
  std::unique_ptr<RunningServer> server =
      std::make_unique<RunningServer>(server::kDefaultMaxClients, true);
};

TEST_F(Vxi11Test, ThePortmapperNamesTheCoreChannel) {
  // Procedure 3 of the portmapper asks for a port by program, version, protocol and a port word.
  // Only the core program's version 1 over TCP is registered, so UDP and version 2 get port 0.
  // Procedure 0 returns empty results.
  RpcClient portmapper(server->portmapPort(), kPortmapProgram, kPortmapVersion);
  EXPECT_EQ(Decode(portmapper.Call(3, Words({kCoreProgram, 1, kTcp, 0})), 1)[0],
            server->corePort());
  EXPECT_EQ(Decode(portmapper.Call(3, Words({kCoreProgram, 1, kUdp, 0})), 1)[0], 0u);
  EXPECT_EQ(Decode(portmapper.Call(3, Words({kCoreProgram, 2, kTcp, 0})), 1)[0], 0u);
  EXPECT_EQ(portmapper.Call(0, ""), "");
}

struct BadCall {
  const char* name;
  uint32_t program;
  uint32_t version;
  uint32_t procedure;
  std::string args;
  std::string reply;  // after the reply's header (xid, REPLY, MSG_ACCEPTED, null verifier)
};

void PrintTo(const BadCall& c, std::ostream* os) { *os << c.name; }

class Vxi11BadCallTest : public Vxi11Test, public ::testing::WithParamInterface<BadCall> {};

// Each is answered as RFC 5531 says, and the link on the same connection,
// made before, goes on.
TEST_P(Vxi11BadCallTest, IsAnsweredAndTheLinkGoesOn) {
  // The link is made before the bad call on the same connection, so the final query shows that
  // connection still serves it.
  TestLink link(server->corePort());
  ASSERT_EQ(link.error, 0u);
  const BadCall& bad = GetParam();
  link.core.Send(bad.procedure, bad.args, bad.program, bad.version);
  const std::optional<std::string> reply = link.core.Receive();
  ASSERT_TRUE(reply.has_value());
  // The first five words are xid, REPLY (1), MSG_ACCEPTED (0) and an empty verifier of flavor 0
  // and length 0; the accept status and anything after it follow.
  EXPECT_EQ(reply->substr(0, 20), Words({link.core.xid(), 1, 0, 0, 0}));
  EXPECT_EQ(reply->substr(20), bad.reply);
  EXPECT_EQ(link.Query("*OPC?"), "1\n");
}

// The replies follow RFC 5531's accept status. 1 is PROG_UNAVAIL, which is also given for the
// abort program, since the core port does not serve it. 2 is PROG_MISMATCH, with the lowest and
// highest version served, both 1. 3 is PROC_UNAVAIL and 4 is GARBAGE_ARGS, for a write whose data
// is missing and for a handle over its bound. The last two are accepted with SUCCESS (0) and carry
// a device error in their results.
INSTANTIATE_TEST_SUITE_P(
    Calls, Vxi11BadCallTest,
    ::testing::Values(
        BadCall{"AnotherProgram", 100003, 3, 0, "", Words({1})},
        BadCall{"TheAbortProgramOnTheCoreChannel", kAbortProgram, 1, 1, Words({1}), Words({1})},
        BadCall{"AnotherVersion", kCoreProgram, 2, 11, "", Words({2, 1, 1})},
        BadCall{"UnknownProcedure", kCoreProgram, 1, 99, "", Words({3})},
        BadCall{"WriteArgumentsCut", kCoreProgram, 1, 11, Words({1, 1000}), Words({4})},
        BadCall{"SrqHandleOver40Bytes", kCoreProgram, 1, 20,
                Words({1, 1}) + Opaque(std::string(41, 'h')), Words({4})},
        BadCall{"UnknownLink", kCoreProgram, 1, 13, Words({77, 0, 0, 0}), Words({0, 4, 0})},
        BadCall{"DoCommand", kCoreProgram, 1, 22, Words({1}), Words({0, 8, 0})}),
    [](const auto& c) { return std::string(c.param.name); });

// A call cut short is dropped and the next one is answered; a record over
// the bound closes its own connection; a client gone while its read waits
// ends its link. Another link goes on throughout.
TEST_F(Vxi11Test, BadInputHarmsNoOtherLink) {
  TestLink other(server->corePort());
  // The write's size is the command's length: `INST "TVX0002";` is 15 characters, plus `:ROUT:SCAN
  // (@3,2)` at 17, gives 32.
  ASSERT_EQ(other.Write("INST \"TVX0002\";:ROUT:SCAN (@3,2)"), (std::vector<uint32_t>{0, 32}));

  RpcClient cut(server->corePort(), kCoreProgram);
  // The record holds only xid, CALL, RPC version and program, so it is dropped unanswered; the
  // NULL call after it on the same connection must still get its empty results.
  cut.raw().Send(Record(Words({1, 0, 2, kCoreProgram})));
  EXPECT_EQ(cut.Call(0, ""), "");

  RpcClient big(server->corePort(), kCoreProgram);
  // Only the record mark is sent, claiming one byte over the bound; the server closes the
  // connection on the mark alone.
  big.raw().Send(Words({0x80000000u | (kMaxRecord + 1)}));
  EXPECT_TRUE(big.raw().ClosedByServer());
  EXPECT_TRUE(server->WaitForLog("a record longer than"));

  {
    TestLink gone(server->corePort());
    // Only the two links count; the connections `cut` and `big` made no link.
    EXPECT_EQ(server->ClientCount(), 2u);
    gone.SendRead(60000);
    // The connection closes while its read waits up to 60 s, and the loop below polls for up to 10
    // s until the server has ended that link.
    gone.core.raw().Close();
  }
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (server->ClientCount() != 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(server->ClientCount(), 1u);
  // The scan list set at the start still reads back, so the other link's switch state was
  // untouched.
  EXPECT_EQ(other.Query("ROUT:SCAN?"), "(@3,2)\n");
}

// A message across several writes: only END, or a LF, ends its line.
TEST_F(Vxi11Test, AMessageSpansWritesUntilEnd) {
  TestLink link(server->corePort());
  // With flags 0 the writes are taken whole but do not end the message, so a 50 ms read finds no
  // answer.
  EXPECT_EQ(link.Write("SYST:", 10000, 0), (std::vector<uint32_t>{0, 5}));
  EXPECT_EQ(link.Write("VERS?;", 10000, 0), (std::vector<uint32_t>{0, 6}));
  EXPECT_EQ(std::get<0>(link.Read(50)), 15u);  // no line ended yet
  // This write ends the message "SYST:VERS?;*OPC?", and both answers come back in one line.
  EXPECT_EQ(link.Write("*OPC?"), (std::vector<uint32_t>{0, 5}));
  EXPECT_EQ(std::get<2>(link.Read()), "1999.0;1\n");
  // The LF inside the data ends the first "*OPC?", while "*OPC" runs on into the next write's
  // "?\n". That gives two lines, each answered by its own read.
  EXPECT_EQ(link.Write("*OPC?\n*OPC", 10000, 0), (std::vector<uint32_t>{0, 10}));
  EXPECT_EQ(link.Write("?\n", 10000, 0), (std::vector<uint32_t>{0, 2}));
  EXPECT_EQ(std::get<2>(link.Read()), "1\n");
  EXPECT_EQ(std::get<2>(link.Read()), "1\n");
}

TEST_F(Vxi11Test, AnotherDeviceIsNotAccessible) {
  // Only "inst0" is served; the refusal counts no client, and the name is matched without regard
  // to case.
  TestLink link(server->corePort(), "inst1");
  EXPECT_EQ(link.error, 3u);
  EXPECT_EQ(server->ClientCount(), 0u);
  EXPECT_EQ(TestLink(server->corePort(), "INST0").error, 0u);
}

// A read ends at the request size, at the termination character when asked,
// or at the end of the answer, and says which.
TEST_F(Vxi11Test, AReadSaysWhyItEnded) {
  TestLink link(server->corePort());
  // The answer waiting to be read is "(@2,3);1999.0\n".
  link.Write("INST \"TVX0001\";:ROUT:SCAN (@2,3);:ROUT:SCAN?;:SYST:VERS?");
  const auto read = [&](uint32_t size, uint32_t flags, char term) {
    // The arguments are link id, request size, I/O timeout, a lock timeout of 0, flags and
    // termination character. Flag 128 asks the read to stop at the termination character.
    link.core.Send(12, Words({link.id, size, 10000, 0, flags, static_cast<uint8_t>(term)}));
    const std::string results(
        ReplyResults(link.core.Receive().value_or(""), link.core.xid()).value_or(""));
    XdrReader r(results);
    const uint32_t error = r.U32();
    const uint32_t reason = r.U32();
    return std::make_tuple(error, reason, std::string(r.Opaque(100)));
  };
  // The reads consume the answer in turn. 4 bytes stop at the size with "(@2,", a stop at ';'
  // gives "3);", and the 7 bytes left, "1999.0\n", end the answer exactly at the size asked, so
  // both reasons are set: 4 + 1 = 5.
  EXPECT_EQ(read(4, 0, '\n'), std::make_tuple(0u, 1u, std::string("(@2,")));      // REQCNT
  EXPECT_EQ(read(100, 128, ';'), std::make_tuple(0u, 2u, std::string("3);")));    // CHR
  EXPECT_EQ(read(7, 0, '\n'), std::make_tuple(0u, 5u, std::string("1999.0\n")));  // END, REQCNT
}

TEST_F(Vxi11Test, AReadTimesOutWhileItsSwitchHangsAndOthersGoOn) {
  // The switch stays silent for 1.5 s, far longer than the 100 ms read below, so the read times
  // out first.
  bank.SetHangDuration(1500ms);
  ASSERT_TRUE(bank.SetHanging("TVX0001"));
  TestLink hung(server->corePort());
  TestLink healthy(server->corePort());
  EXPECT_EQ(hung.Write("INST \"TVX0001\";:MEAS:DUTY?")[0], 0u);
  EXPECT_EQ(std::get<0>(hung.Read(100)), 15u);
  // The healthy link talks to the other switch and is answered while the first switch still hangs.
  EXPECT_EQ(healthy.Query("INST \"TVX0002\";:MEAS:DUTY?"), "100\n");
  // The line ends once the switch is found not answering; a clear drops
  // its answer, and the error stays.
  EXPECT_EQ(Decode(hung.core.Call(15, Words({hung.id, 0, 0, 0})), 1)[0], 0u);
  // Only the first five characters are compared, so the error's text is left free.
  EXPECT_EQ(hung.Query("SYST:ERR?").substr(0, 5), "-240,");
}

TEST_F(Vxi11Test, LinksCountTowardsMaxClients) {
  // A limit of 2 is shared by plain TCP clients and links: the raw client and `first` fill it, so
  // the third connection is refused.
  server = std::make_unique<RunningServer>(2, true);
  TestClient raw(server->port());
  EXPECT_EQ(raw.Query("*OPC?"), "1");
  auto first = std::make_unique<TestLink>(server->corePort());
  EXPECT_EQ(first->error, 0u);
  EXPECT_EQ(TestLink(server->corePort()).error, 9u);  // out of resources
  EXPECT_TRUE(server->WaitForLog("clients are connected already (--max-clients)"));
  EXPECT_EQ(Decode(first->core.Call(23, Words({first->id})), 1)[0], 0u);  // destroy_link
  // Destroying the first link frees its place, and the next link is accepted.
  EXPECT_EQ(TestLink(server->corePort()).error, 0u);
}

// A lock held by another link is refused at once, or after lock_timeout
// when the link asks to wait; a wait ends when the holder lets go.
TEST_F(Vxi11Test, ALockWaitsUpToItsTimeout) {
  TestLink holder(server->corePort());
  TestLink other(server->corePort());
  holder.Write("INST \"TVX0001\"");
  other.Write("INST \"TVX0001\"");
  // Both links chose the same switch, so the holder's lock excludes the other.
  EXPECT_EQ(holder.Lock(0, 0), 0u);
  // Flags of 0 do not ask to wait, so the refusal comes at once despite the 10 s lock timeout;
  // flag 1 makes the next request wait its 50 ms before it is refused.
  EXPECT_EQ(other.Lock(0, 10000), 11u);
  EXPECT_EQ(other.Lock(1, 50), 11u);
  // The 60 s wait is only sent, so the holder can unlock while it is pending; the waiting link's
  // reply then arrives with error 0.
  other.core.Send(18, Words({other.id, 1, 60000}));
  EXPECT_EQ(Decode(holder.core.Call(19, Words({holder.id})), 1)[0], 0u);  // device_unlock
  const std::optional<std::string> reply = other.core.Receive();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(ReplyResults(*reply, other.core.xid()), Words({0}));
  EXPECT_EQ(Decode(holder.core.Call(19, Words({holder.id})), 1)[0], 12u);  // none held
  // The lock is now the other link's, but both links come from the loopback address, so only the
  // quoted address prefix is compared.
  EXPECT_EQ(holder.Query("SYST:LOCK:OWN?").substr(0, 11), "\"127.0.0.1:");
}

}  // namespace
