// The server over loopback on two emulated switches: bad input, clients
// that misbehave or vanish, many connections, plugging while clients work,
// and stopping. Every touch of the switches runs on the server's thread.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

#include <atomic>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "hid/emulated/emulated_switch_bank.h"
#include "hid/hid_device.h"
#include "tests/server/server_fixture.h"
#include "server/session_stream.h"
#include "protocol/switch_reports.h"

namespace {

using namespace server_test;
using server::SessionStream;

constexpr const char* kPaths[] = {"/dev/hidraw0", "/dev/hidraw1"};
constexpr const char* kSerials[] = {"TVX0001", "TVX0002"};

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bank.Reset();
    for (const char* path : kPaths) bank.Attach(path);
  }
  void TearDown() override {
    server.reset();
    bank.Reset();
  }

  void Start(size_t maxClients = server::kDefaultMaxClients) {
    server = std::make_unique<RunningServer>(maxClients);
  }

  EmulatedSwitchState State(int i) {
    return server->OnLoop([&] { return *bank.State(kPaths[i]); });
  }
  void Unplug(int i) {
    server->OnLoop([&] { return bank.Detach(kPaths[i]); });
    server->OnLoop([] { return 0; });  // after the event it raised
  }
  // Returns where the bank's report log stood when the switch came back.
  size_t Plug(int i) {
    const size_t at = server->OnLoop([&] {
      bank.Attach(kPaths[i]);
      bank.SetDeviceString(kPaths[i], HID_STRING_SERIAL, kSerials[i]);
      return bank.Log().size();
    });
    server->OnLoop([] { return 0; });
    return at;
  }

  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
  std::unique_ptr<RunningServer> server;
};

// ---- Lines the session cannot take ---------------------------------------------------

struct LongLineCase {
  size_t length;  // of the line, CR LF not counted
  bool crlf;
  bool answered;  // false: -363, and the connection goes on
};

class LongLineTest : public ServerTest, public ::testing::WithParamInterface<LongLineCase> {};

TEST_P(LongLineTest, OverTheLimitIsSkippedAndTheConnectionStays) {
  Start();
  TestClient client(server->port());
  std::string line = "*OPC?";
  line.resize(GetParam().length, ' ');
  line += GetParam().crlf ? "\r\n" : "\n";
  client.Send(line);
  if (GetParam().answered) {
    EXPECT_EQ(client.ReadLine(), "1");
    EXPECT_EQ(client.Query("SYST:ERR?"), "0,\"No error\"");
  } else {
    EXPECT_EQ(client.Query("SYST:ERR:COUN?"), "1");  // the long line answered nothing
    EXPECT_EQ(client.Query("SYST:ERR?").substr(0, 5), "-363,");
  }
}

INSTANTIATE_TEST_SUITE_P(Limit, LongLineTest,
                         ::testing::Values(LongLineCase{1024, false, true},
                                           LongLineCase{1024, true, true},
                                           LongLineCase{1025, false, false},
                                           LongLineCase{1025, true, false},
                                           LongLineCase{200000, false, false}));

TEST_F(ServerTest, EveryByteValueIsRefusedWithoutHarm) {
  Start();
  TestClient client(server->port());
  // Each byte alone on a line, then all of them on one (the LF among them ends a line).
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    if (b == '\n') continue;
    bytes += static_cast<char>(b);
    bytes += '\n';
  }
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  bytes += '\n';
  client.Send(bytes);
  // Nothing answered any of it; the connection serves on.
  EXPECT_EQ(client.Query("*OPC?"), "1");
  const std::string errors = client.Query("SYST:ERR:ALL?");
  EXPECT_NE(errors.find("-101,"), std::string::npos);
  EXPECT_EQ(client.Query("SYST:ERR?"), "0,\"No error\"");
  EXPECT_EQ(State(0).switching, false);  // nothing reached a switch
  EXPECT_EQ(State(1).switching, false);
}

TEST_F(ServerTest, AClientGoneMidLineRunsOnlyItsFinishedLines) {
  Start();
  std::string peer;
  {
    TestClient client(server->port());
    peer = "127.0.0.1:" + std::to_string(client.LocalPort());
    client.Send("INST \"TVX0001\";:ROUT:SCAN (@3)\nINIT");
  }
  ASSERT_TRUE(server->WaitForLog("disconnected " + peer)) << server->Log();
  EXPECT_EQ(State(0).stepPattern[0], STEP_J3);
  EXPECT_FALSE(State(0).switching);
}

TEST_F(ServerTest, LinesSentBeforeTheClientClosedItsSideAreAnswered) {
  Start();
  TestClient client(server->port());
  client.Send("*OPC?\nSYST:VERS?\nINST:CAT?\n");
  client.ShutdownSend();
  EXPECT_EQ(client.ReadLine(), "1");
  EXPECT_EQ(client.ReadLine(), "1999.0");
  EXPECT_EQ(client.ReadLine(), "\"TVX0001\",\"TVX0002\"");
  EXPECT_TRUE(client.ClosedByServer());
}

// ---- Clients that do not read ------------------------------------------------------

TEST_F(ServerTest, AClientThatNeverReadsStopsBeingReadAndLosesNothing) {
  Start();
  // 1 MiB of queries whose answers, six times as long, fill more than the
  // system's buffers between the server and the client.
  std::string line;
  for (int i = 0; i < 90; ++i) line += ":INST:INF?;";
  line.back() = '\n';
  const std::string info =
      "\"/dev/hidraw0\",\"TVX0001\",\"Orvane\",\"Tavolix USB switch (emulated)\"";
  std::string answer;
  for (int i = 0; i < 90; ++i) answer += info + ";";
  answer.back() = '\n';

  // A small receive buffer of its own: what the system holds for this client
  // is not under test, and would only make the test long.
  TestClient greedy(server->port(), 16 * 1024);
  ASSERT_EQ(greedy.Query("INST:NSEL 1;:INST?"), "\"TVX0001\"");
  const size_t lines =
      greedy.SendUntilRefused(line, (size_t{1} << 20) / line.size() * line.size(), 2000ms) /
      line.size();

  // The server holds the limit of answers and stops there.
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (server->BufferedBytes() < SessionStream::kMaxUnsent &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(10ms);
  }
  const size_t held = server->BufferedBytes();
  EXPECT_GE(held, SessionStream::kMaxUnsent);
  // The limit, one line's answers, one read.
  EXPECT_LE(held, SessionStream::kMaxUnsent + answer.size() + 4096);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(server->BufferedBytes(), held);

  // Others are served meanwhile.
  TestClient other(server->port());
  EXPECT_EQ(other.Query("*OPC?"), "1");

  // Every line that went out whole is answered, whole and in order.
  const std::string answers = greedy.ReadBytes(lines * answer.size());
  ASSERT_EQ(answers.size(), lines * answer.size());
  for (size_t i = 0; i < lines; ++i) {
    ASSERT_EQ(answers.compare(i * answer.size(), answer.size(), answer), 0)
        << "answer " << i << " of " << lines;
  }
}

// ---- Many connections --------------------------------------------------------------

TEST_F(ServerTest, HundredIdleConnectionsAndOneThatWorks) {
  Start(101);
  std::vector<std::unique_ptr<TestClient>> idle;
  for (int i = 0; i < 100; ++i) idle.push_back(std::make_unique<TestClient>(server->port()));
  TestClient worker(server->port());
  EXPECT_EQ(worker.Query("INST \"TVX0002\";:ROUT:SCAN (@2,3);:ROUT:SCAN?"), "(@2,3)");
  EXPECT_EQ(server->ClientCount(), 101u);
  TestClient beyond(server->port());
  EXPECT_TRUE(beyond.ClosedByServer());
  EXPECT_NE(server->Log().find("refused 127.0.0.1:" + std::to_string(beyond.LocalPort())),
            std::string::npos);
  for (auto& client : idle) client->Send("*OPC?\n");
  for (auto& client : idle) EXPECT_EQ(client->ReadLine(), "1");
  idle.clear();
  worker.Close();
  for (int i = 0; i < 200 && server->ClientCount() > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(server->ClientCount(), 0u);
}

// ---- Plugging -----------------------------------------------------------------------

TEST_F(ServerTest, TheCatalogFollowsDeviceEventsWithoutListingPerCommand) {
  Start();
  TestClient client(server->port());
  EXPECT_EQ(client.Query("INST \"TVX0002\";:ROUT:SCAN (@3,3);:INST?"), "\"TVX0002\"");
  const int listings =
      server->OnLoop([&] { return bank.CallCount(HidOperation::GetNumHidDevices); });
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(client.Query("INST:CAT?;:ROUT:SCAN?"), "\"TVX0001\",\"TVX0002\";(@3,3)");
  EXPECT_EQ(server->OnLoop([&] { return bank.CallCount(HidOperation::GetNumHidDevices); }),
            listings);

  Unplug(1);
  EXPECT_NE(server->Log().find("switch unplugged: /dev/hidraw1, serial TVX0002"),
            std::string::npos);
  EXPECT_EQ(client.Query("INST:CAT?"), "\"TVX0001\"");
  client.Send("ROUT:SCAN (@2)\n");  // the selection holds, its switch is missing
  EXPECT_EQ(client.Query("SYST:ERR?").substr(0, 5), "-241,");

  Plug(1);
  EXPECT_NE(server->Log().find("switch plugged in: /dev/hidraw1, serial TVX0002"),
            std::string::npos);
  EXPECT_EQ(client.Query("ROUT:SCAN?"), "(@)");  // a new switch holds nothing sent
  EXPECT_EQ(client.Query("ROUT:SCAN (@2);:ROUT:SCAN?;:SYST:ERR?"), "(@2);0,\"No error\"");
  EXPECT_EQ(State(1).stepPattern[0], STEP_J2);
}

// Eight clients send patterns while both switches are unplugged and plugged
// back, for a bounded time. Afterwards: every answer was well formed, what
// the clients were told succeeded is exactly what the switches accepted,
// and each switch holds the last pattern it accepted since it was plugged.
TEST_F(ServerTest, SoakWithPluggingLosesNothing) {
  Start();
  constexpr int kClients = 8;
  const auto duration = 2s;
  struct Sent {
    std::string pattern;  // "(@2,3,...)"
    bool ok = false;
  };
  std::vector<std::vector<Sent>> sent(kClients);
  std::vector<std::string> malformed;
  std::mutex malformedMutex;
  std::atomic<bool> stop{false};
  std::latch selected(kClients);

  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      TestClient client(server->port());
      const int sw = c % 2;
      const std::string selection =
          client.Query(std::string("INST \"") + kSerials[sw] + "\";:SYST:ERR?");
      selected.count_down();
      if (selection != "0,\"No error\"") {
        std::lock_guard lock(malformedMutex);
        malformed.push_back("selection: " + selection);
        return;
      }
      std::mt19937 random(static_cast<unsigned>(c));
      const std::regex wellFormed(
          R"(^(0,"No error"|(-24[01]|[12]),"[^"]*"(,(-24[01]|[12]),"[^"]*")*)$)");
      while (!stop) {
        std::string pattern = "(@";
        const int steps = 1 + static_cast<int>(random() % 8);
        for (int s = 0; s < steps; ++s) pattern += (random() % 2) ? "3," : "2,";
        pattern.back() = ')';
        const std::string answer = client.Query("*CLS;:ROUT:SCAN " + pattern + ";:SYST:ERR:ALL?");
        if (!std::regex_match(answer, wellFormed)) {
          std::lock_guard lock(malformedMutex);
          malformed.push_back(answer);
          return;
        }
        sent[c].push_back({pattern, answer == "0,\"No error\""});
      }
    });
  }

  // Unplug and replug each switch in turn; note where the bank's report log
  // stood at each plug.
  selected.wait();
  std::vector<size_t> pluggedAt[2] = {{0}, {0}};
  const auto end = std::chrono::steady_clock::now() + duration;
  for (int round = 0; std::chrono::steady_clock::now() < end; ++round) {
    const int sw = round % 2;
    Unplug(sw);
    std::this_thread::sleep_for(20ms);
    pluggedAt[sw].push_back(Plug(sw));
    std::this_thread::sleep_for(20ms);
  }
  stop = true;
  for (std::thread& t : clients) t.join();
  EXPECT_TRUE(malformed.empty()) << malformed.front();

  const std::vector<ReportRecord> log = server->OnLoop([&] { return bank.Log(); });
  for (int sw = 0; sw < 2; ++sw) {
    std::map<std::string, int> told;      // by the server: succeeded
    std::map<std::string, int> accepted;  // by the switch
    int failures = 0;
    for (int c = sw; c < kClients; c += 2) {
      for (const Sent& s : sent[c]) {
        if (s.ok) {
          ++told[s.pattern];
        } else {
          ++failures;
        }
      }
    }
    const auto patternOf = [](const std::vector<uint8_t>& bytes) {
      std::string pattern = "(@";
      for (size_t i = 1; i < bytes.size() && bytes[i] != STEP_NONE; ++i) {
        pattern += bytes[i] == STEP_J3 ? "3," : "2,";
      }
      pattern.back() = ')';
      return pattern;
    };
    std::string last;
    for (size_t i = 0; i < log.size(); ++i) {
      const ReportRecord& r = log[i];
      if (r.path != kPaths[sw] || r.direction != ReportRecord::Direction::Output ||
          r.bytes.empty() || r.bytes[0] != REPORT_STEP_PATTERN || r.status != HID_DEVICE_SUCCESS) {
        continue;
      }
      ++accepted[patternOf(r.bytes)];
      if (i >= pluggedAt[sw].back()) last = patternOf(r.bytes);
    }
    EXPECT_EQ(told, accepted) << kPaths[sw];
    EXPECT_GT(told.size(), 0u);
    EXPECT_GT(failures, 0) << "no command met an unplugged switch";
    TestClient check(server->port());
    const std::string held = check.Query(std::string("INST \"") + kSerials[sw] + "\";:ROUT:SCAN?");
    EXPECT_EQ(held, last.empty() ? "(@)" : last);
    if (!last.empty()) {
      std::vector<uint8_t> bytes(9, STEP_NONE);
      bytes[0] = REPORT_STEP_PATTERN;
      const EmulatedSwitchState state = State(sw);
      for (size_t i = 0; i < 8; ++i) bytes[i + 1] = state.stepPattern[i];
      EXPECT_EQ(patternOf(bytes), last);
    }
  }
}

// ---- Stopping -----------------------------------------------------------------------

TEST_F(ServerTest, StoppingClosesSessionsAndLeavesTheSwitchesAsTheyAre) {
  Start();
  TestClient client(server->port());
  EXPECT_EQ(client.Query("INST \"TVX0001\";:ROUT:SCAN (@2,3);:INIT;:SYST:LOCK:REQ?"), "1");
  const size_t reports = server->OnLoop([&] { return bank.Log().size(); });
  server->Stop();
  EXPECT_TRUE(client.ClosedByServer());
  EXPECT_EQ(bank.Log().size(), reports);  // nothing sent on the way out
  EXPECT_TRUE(bank.State(kPaths[0])->switching);
  EXPECT_EQ(bank.OpenHandleCount(), 0u);
}

}  // namespace

#ifndef _WIN32
// A vanished peer with data of ours in flight is given up after the same
// two minutes as a silent one, not the system's fifteen.
TEST(PeerWatchTest, UnacknowledgedDataIsRetriedForTwoMinutesAtMost) {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
  asio::ip::tcp::socket client(io);
  client.connect(acceptor.local_endpoint());
  asio::ip::tcp::socket socket = acceptor.accept();
  server::WatchPeer(socket);
  unsigned int userTimeout = 0;
  socklen_t length = sizeof userTimeout;
  ASSERT_EQ(
      getsockopt(socket.native_handle(), IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, &length), 0);
  EXPECT_EQ(userTimeout, 120000u);
  int keepAlive = 0;
  length = sizeof keepAlive;
  getsockopt(socket.native_handle(), SOL_SOCKET, SO_KEEPALIVE, &keepAlive, &length);
  EXPECT_EQ(keepAlive, 1);
}
#endif
