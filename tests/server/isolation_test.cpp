// Switches kept apart: a switch that stops answering holds up only the
// lines that wait for it, says so within the library's time-out, and serves
// again when its transfer ends; clients take turns a line at a time; a
// fault in one line ends only that line. Bounds on time are generous: they
// tell a server that waits on a hung switch (5 s) from one that does not.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "scpi/control_switches.h"
#include "hid/emulated/emulated_switch_bank.h"
#include "hid/hid_device.h"
#include "tests/server/server_fixture.h"
#include "protocol/switch_reports.h"

namespace {

using namespace server_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kPaths[] = {"/dev/hidraw0", "/dev/hidraw1"};
// Well under the hung switch's 5 s, well over any healthy answer.
constexpr auto kPrompt = 2500ms;

class IsolationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bank.Reset();
    for (const char* path : kPaths) bank.Attach(path);  // TVX0001, TVX0002
  }
  void TearDown() override {
    bank.SetHanging("TVX0002", false);  // ends a transfer still waiting
    server.reset();
    bank.Reset();
  }

  // Sends the line and waits for its answer, timing it.
  static std::string Timed(TestClient& client, const std::string& line, Clock::duration& took) {
    const auto start = Clock::now();
    client.Send(line + "\n");
    const std::optional<std::string> answer = client.ReadLine(10s);
    took = Clock::now() - start;
    return answer.value_or("<no answer>");
  }

  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
  std::unique_ptr<RunningServer> server = std::make_unique<RunningServer>();
};

// A client polling the hung switch keeps a transfer waiting on it all the
// time; another client's work on the healthy switch, the server's control
// and status path, new connections and device events go on as usual.
TEST_F(IsolationTest, AHungSwitchHoldsUpNoOtherClient) {
  ASSERT_TRUE(bank.SetHanging("TVX0002"));
  std::atomic<bool> stop{false};
  std::atomic<int> hungAnswers{0};
  std::atomic<bool> sawMissing{false};
  std::thread poller([&] {
    TestClient client(server->port());
    client.Query("INST \"TVX0002\";*OPC?");
    while (!stop) {
      const std::string answer = client.Query("ROUT:SCAN (@3);:MEAS:DUTY?;:SYST:ERR?");
      if (answer.empty()) return;
      ++hungAnswers;
      if (answer.find("-241,") != std::string::npos) sawMissing = true;
    }
  });
  ASSERT_TRUE(server->WaitForLog("is not answering"));

  TestClient healthy(server->port());
  healthy.Query("INST \"TVX0001\";*OPC?");
  struct Case {
    const char* line;
    const char* answer;  // a regular expression
  };
  const Case cases[] = {
      {"*IDN?", "Orvane,Tavolix,TVX0001,.*"},
      {"SYST:ERR?", "0,\"No error\""},
      {"INST:CAT?", "\"TVX0001\",\"TVX0002\""},
      {"ROUT:SCAN (@2,3,3);:ROUT:SCAN?", "\\(@2,3,3\\)"},
      {"INIT;:MEAS:DUTY?", "3[34]"},
      {"ABOR;*STB?", "0"},
  };
  for (const Case& c : cases) {
    Clock::duration took{};
    const std::string answer = Timed(healthy, c.line, took);
    EXPECT_TRUE(std::regex_match(answer, std::regex(c.answer))) << c.line << ": " << answer;
    EXPECT_LT(took, kPrompt) << c.line;
  }

  // A new connection is taken and answered.
  auto start = Clock::now();
  TestClient newcomer(server->port());
  EXPECT_EQ(newcomer.Query("SYST:ERR:COUN?"), "0");
  EXPECT_LT(Clock::now() - start, kPrompt);

  // A plug event is seen.
  start = Clock::now();
  bank.Attach("/dev/hidraw7");  // TVX0003
  std::string catalog;
  while (Clock::now() - start < 10s) {
    catalog = newcomer.Query("INST:CAT?");
    if (catalog.find("TVX0003") != std::string::npos) break;
  }
  EXPECT_EQ(catalog, "\"TVX0001\",\"TVX0002\",\"TVX0003\"");
  EXPECT_LT(Clock::now() - start, kPrompt);

  // Unplugging the hung switch: its client hears that it is missing.
  bank.Detach(kPaths[1]);
  start = Clock::now();
  while (!sawMissing && Clock::now() - start < 20s) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(sawMissing);
  stop = true;
  poller.join();
  EXPECT_GT(hungAnswers, 0);
}

// Another client's operation on the hung switch waits at most the
// library's time-out and says the switch is not answering; once the stuck
// transfer ends, the switch serves again.
TEST_F(IsolationTest, AStuckSwitchSaysSoSoonAndServesAgainAfter) {
  ASSERT_TRUE(bank.SetHanging("TVX0002"));
  TestClient first(server->port());
  first.Send("INST \"TVX0002\";:ROUT:SCAN (@3);:SYST:ERR?\n");  // waits on the hung switch
  while (bank.WaitingTransfers() == 0) std::this_thread::sleep_for(5ms);

  TestClient second(server->port());
  second.Query("INST \"TVX0002\";*OPC?");
  Clock::duration took{};
  const std::string answer = Timed(second, "ROUT:SCAN (@2);:SYST:ERR?", took);
  EXPECT_EQ(answer.substr(0, 24), "3,\"Switch not answering;") << answer;
  EXPECT_LT(took, 4s);  // one time-out of 1 s, not the hung transfer's 5 s
  // Further operations fail at once while the transfer lasts.
  EXPECT_NE(Timed(second, "INIT;:SYST:ERR?", took).find("is not answering"), std::string::npos);
  EXPECT_LT(took, kPrompt);
  // Queries that need no transfer are answered.
  EXPECT_EQ(Timed(second, "ROUT:SCAN?", took), "(@)");

  bank.SetHanging("TVX0002", false);  // the stuck transfer ends, failed
  const std::optional<std::string> firstAnswer = first.ReadLine(10s);
  ASSERT_TRUE(firstAnswer);
  EXPECT_EQ(firstAnswer->substr(0, 5), "-240,") << *firstAnswer;
  EXPECT_TRUE(server->WaitForLog("answers again"));
  EXPECT_EQ(second.Query("ROUT:SCAN (@2,3);:ROUT:SCAN?;:SYST:ERR?"), "(@2,3);0,\"No error\"");
  EXPECT_EQ(bank.State(kPaths[1])->stepPattern[1], STEP_J3);
}

// One client's burst of pipelined lines delays another client's line by
// about one of its lines, not by the whole burst.
TEST_F(IsolationTest, ClientsTakeTurnsALineAtATime) {
  constexpr int kBurst = 4000;
  TestClient busy(server->port());
  busy.Query("INST \"TVX0001\";*OPC?");
  std::string burst;
  for (int i = 0; i < kBurst; ++i) burst += "*RST;*OPC?\n";
  std::atomic<int> answered{0};
  std::thread reader([&] {
    for (int i = 0; i < kBurst; ++i) {
      if (!busy.ReadLine(60s)) return;
      ++answered;
    }
  });
  TestClient other(server->port());
  busy.Send(burst);
  while (answered == 0) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(other.Query("INST \"TVX0002\";:ROUT:SCAN (@3,2);:ROUT:SCAN?"), "(@3,2)");
  const int atOthersAnswer = answered;
  reader.join();
  EXPECT_EQ(answered, kBurst);
  // Served in turn, the other client's line came long before the burst's end.
  EXPECT_LT(atOthersAnswer, kBurst / 2);
}

// Switches whose listing can be made to throw, as a fault in the program would.
class FaultySwitches final : public scpi::Switches {
 public:
  using Info = scpi::SwitchInfo;
  std::vector<Info> List() override {
    if (fail) throw std::runtime_error("listing broke");
    return control.List();
  }
  scpi::Outcome SendPattern(const Info& s, const std::vector<bool>& steps) override {
    return control.SendPattern(s, steps);
  }
  scpi::Outcome SendRate(const Info& s, int hz) override { return control.SendRate(s, hz); }
  scpi::Outcome Start(const Info& s) override { return control.Start(s); }
  scpi::Outcome Stop(const Info& s) override { return control.Stop(s); }
  scpi::DutyOutcome ReadDuty(const Info& s) override { return control.ReadDuty(s); }

  std::atomic<bool> fail{false};
  scpi::ControlSwitches control;
};

TEST(IsolationFaultTest, AFaultInAnEventIsLoggedAndEveryoneGoesOn) {
  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
  bank.Reset();
  bank.Attach("/dev/hidraw0");
  FaultySwitches switches;
  {
    RunningServer server(&switches);
    TestClient holder(server.port());
    EXPECT_EQ(holder.Query("SYST:LOCK:REQ?"), "1");
    switches.fail = true;
    bank.Attach("/dev/hidraw1");  // the event's listing throws
    EXPECT_TRUE(server.WaitForLog("internal failure, the server goes on: listing broke"));
    switches.fail = false;
    EXPECT_EQ(server.ClientCount(), 1u);
    TestClient other(server.port());
    EXPECT_EQ(other.Query("SYST:LOCK:OWN?").substr(0, 11), "\"127.0.0.1:");
    EXPECT_EQ(holder.Query("ROUT:SCAN (@3);:ROUT:SCAN?"), "(@3)");
  }
  bank.Reset();
}

// Eight clients over both switches while one of them hangs on and off and
// both are unplugged and plugged back: every answer well formed, each
// switch holds what its last successful command sent, every lock goes with
// its session, and nothing is left buffered.
TEST_F(IsolationTest, SoakWithAHangingSwitchAndPlugging) {
  bank.SetHangDuration(1500ms);
  constexpr int kClients = 8;
  std::atomic<bool> stop{false};
  std::vector<std::string> malformed;
  std::mutex mutex;
  std::vector<std::thread> clients;
  const std::regex wellFormed(
      R"(^([01];)?(\(@[23,]*\);)?(0,"No error"|(-2(03|4[01])|[123]),"[^"]*"(,(-2(03|4[01])|[123]),"[^"]*")*)$)");
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      TestClient client(server->port());
      std::mt19937 random(static_cast<unsigned>(c));
      client.Query(std::string("INST \"TVX000") + static_cast<char>('1' + c % 2) + "\";*OPC?");
      while (!stop) {
        std::string pattern = "(@";
        for (int s = 0, n = 1 + static_cast<int>(random() % 8); s < n; ++s) {
          pattern += (random() % 2) ? "3," : "2,";
        }
        pattern.back() = ')';
        const char* lock = random() % 4 == 0 ? "SYST:LOCK:REQ?;" : "";
        const std::optional<std::string> answer = [&] {
          client.Send(std::string("*CLS;") + lock + ":ROUT:SCAN " + pattern +
                      ";:ROUT:SCAN?;:SYST:ERR:ALL?\n");
          return client.ReadLine(30s);
        }();
        if (!answer || !std::regex_match(*answer, wellFormed)) {
          const std::lock_guard guard(mutex);
          malformed.push_back(answer.value_or("<no answer>"));
          return;
        }
        if (random() % 3 == 0) client.Query("SYST:LOCK:REL;*OPC?");
      }
    });
  }
  const auto end = Clock::now() + 4s;
  for (int round = 0; Clock::now() < end; ++round) {
    bank.SetHanging("TVX0002", round % 2 == 0);
    std::this_thread::sleep_for(300ms);
    if (round % 3 == 2) {
      const int sw = round % 2;
      bank.Detach(kPaths[sw]);
      std::this_thread::sleep_for(20ms);
      bank.Attach(kPaths[sw]);
      bank.SetDeviceString(kPaths[sw], HID_STRING_SERIAL, sw == 0 ? "TVX0001" : "TVX0002");
    }
  }
  bank.SetHanging("TVX0002", false);
  stop = true;
  for (std::thread& t : clients) t.join();
  EXPECT_TRUE(malformed.empty()) << malformed.front();

  // Each switch holds what the server last sent it with success.
  TestClient check(server->port());
  for (int sw = 0; sw < 2; ++sw) {
    const std::string serial = sw == 0 ? "TVX0001" : "TVX0002";
    const std::string held = check.Query("INST \"" + serial + "\";:ROUT:SCAN?");
    const EmulatedSwitchState state = *bank.State(kPaths[sw]);
    std::string actual = "(@";
    for (size_t i = 0; i < 8 && state.stepPattern[i] != STEP_NONE; ++i) {
      actual += state.stepPattern[i] == STEP_J3 ? "3," : "2,";
    }
    actual.back() = ')';
    if (held != "(@)") {
      EXPECT_EQ(held, actual) << serial;
    }
    // Every lock went with its session.
    EXPECT_EQ(check.Query("SYST:LOCK:OWN?"), "\"NONE\"") << serial;
  }
  check.Close();
  const auto settled = Clock::now() + 10s;
  while (server->ClientCount() > 0 && Clock::now() < settled) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(server->ClientCount(), 0u);
  EXPECT_EQ(server->BufferedBytes(), 0u);
}

}  // namespace
