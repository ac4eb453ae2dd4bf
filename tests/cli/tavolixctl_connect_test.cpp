// tavolixctl --connect in-process: against the server on a thread of the
// test, over the same emulated switches as the local run beside it, whose
// output, exit code and reports sent it must match; and against servers
// the test scripts, that fail, close, lie or say nothing.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/arguments.h"
#include "scpi/control_switches.h"
#include "hid/emulated/emulated_switch_bank.h"
#include "tests/cli/full_device.h"
#include "tests/cli/in_process_run.h"
#include "cli/remote_switches.h"
#include "cli/server_address.h"
#include "tests/server/server_fixture.h"
#include "scpi/session.h"
#include "cli/tavolixctl.h"
#include "res/version.h"

namespace {

using nlohmann::json;
using server_test::RunningServer;
using server_test::TestClient;
using Args = std::vector<std::string>;
using Reports = std::vector<std::vector<uint8_t>>;

// Each wait (for device events, or between two looks at a server's list)
// runs the next step; the wait after the last one is interrupted. The
// environment holds TAVOLIX_CONNECT when given.
class StepPort final : public cli::SystemPort {
 public:
  std::vector<std::function<void()>> steps;
  std::optional<std::string> connectVariable;

  bool Interrupted() override { return false; }
  bool WaitForEvents(hid::DeviceNotification& source) override {
    if (!Next()) return false;
    source.ReadPending();
    return true;
  }
  bool Sleep(std::chrono::milliseconds) override { return Next(); }
  std::optional<std::string> Environment(const char* name) override {
    return std::string(name) == cli::kConnectVariable ? connectVariable : std::nullopt;
  }

 private:
  bool Next() {
    if (next_ >= steps.size()) return false;
    steps[next_++]();
    return true;
  }
  size_t next_ = 0;
};

// A loopback port nothing listens on.
uint16_t ClosedPort() {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
  return acceptor.local_endpoint().port();
}

Args Connected(uint16_t port, Args args) {
  args.insert(args.begin(), {"--connect", "127.0.0.1:" + std::to_string(port)});
  return args;
}

// A server of one connection on a thread of its own: each line it reads
// goes to `answer`, which gives the bytes to send back ("" for none), or
// nullopt to close the connection.
class ScriptedServer {
 public:
  using Answer = std::function<std::optional<std::string>(const std::string& line)>;

  explicit ScriptedServer(Answer answer) : answer_(std::move(answer)) {
    acceptor_.open(asio::ip::tcp::v4());
    acceptor_.bind({asio::ip::address_v4::loopback(), 0});
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    acceptor_.async_accept(socket_, [this](const asio::error_code& e) {
      if (e) return;
      // Each answer goes at once, as tavolixd sends it.
      asio::error_code ignored;
      socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
      Read();
    });
    thread_ = std::thread([this] { io_.run(); });
  }
  ~ScriptedServer() {
    io_.stop();
    thread_.join();
  }
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  uint16_t port() const { return port_; }
  // The lines read so far.
  std::vector<std::string> Lines() {
    const std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  void Read() {
    asio::async_read_until(socket_, asio::dynamic_buffer(buffer_), '\n',
                           [this](const asio::error_code& e, size_t n) {
                             if (e) return;
                             const std::string line = buffer_.substr(0, n - 1);
                             buffer_.erase(0, n);
                             {
                               const std::lock_guard lock(mutex_);
                               lines_.push_back(line);
                             }
                             const std::optional<std::string> reply = answer_(line);
                             if (!reply) {
                               socket_.close();
                               return;
                             }
                             if (reply->empty()) return Read();
                             sending_ = *reply;
                             asio::async_write(socket_, asio::buffer(sending_),
                                               [this](const asio::error_code& error, size_t) {
                                                 if (!error) Read();
                                               });
                           });
  }

  Answer answer_;
  asio::io_context io_{1};
  asio::ip::tcp::acceptor acceptor_{io_};
  asio::ip::tcp::socket socket_{io_};
  std::string buffer_;
  std::string sending_;
  uint16_t port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::thread thread_;
};

// A real session on the emulated switches, for a scripted server to pass
// lines on to.
struct RealSession {
  scpi::ControlSwitches switches;
  scpi::Instrument instrument{switches};
  scpi::Session session{instrument, "127.0.0.1:1"};
  std::string Answer(const std::string& line) { return session.Input(line + "\n"); }
};

class ConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bank.Reset();
    paths[0] = bank.Attach("\\\\?\\HID#VID_10C4&PID_82CD#Alpha");
    paths[1] = bank.Attach("/dev/hidraw5");
  }
  void TearDown() override {
    server.reset();
    bank.Reset();
  }

  void StartServer() { server = std::make_unique<RunningServer>(); }
  Outcome Local(const Args& args) { return RunCli(args, port); }
  Outcome Remote(const Args& args) { return RunCli(Connected(server->port(), args), port); }

  // Output reports logged since the last call, and the log cleared.
  Reports TakeSent() {
    const auto take = [this] {
      Reports sent;
      for (const ReportRecord& r : bank.Log()) {
        if (r.direction == ReportRecord::Direction::Output) sent.push_back(r.bytes);
      }
      bank.ClearLog();
      return sent;
    };
    return server ? server->OnLoop(take) : take();
  }

  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
  std::string paths[2];
  std::unique_ptr<RunningServer> server;
  StepPort port;
};

// ---- The same as on this machine -----------------------------------------------------

struct SameCase {
  const char* name;
  Args args;
  int code;
};

void PrintTo(const SameCase& c, std::ostream* os) { *os << c.name; }

class SameAsLocal : public ConnectTest, public ::testing::WithParamInterface<SameCase> {};

// Run through the server, then on this machine: the same stdout, stderr,
// exit code and reports on the wire.
TEST_P(SameAsLocal, OutputCodeAndReports) {
  const SameCase& c = GetParam();
  StartServer();
  TakeSent();
  for (const bool asJson : {false, true}) {
    SCOPED_TRACE(asJson ? "--json" : "text");
    Args args = c.args;
    if (asJson) args.push_back("--json");
    const Outcome remote = Remote(args);
    const Reports remoteSent = TakeSent();
    const Outcome local = Local(args);
    const Reports localSent = TakeSent();
    EXPECT_EQ(remote.code, c.code) << remote.err;
    EXPECT_EQ(remote.code, local.code);
    EXPECT_EQ(remote.out, local.out);
    EXPECT_EQ(remote.err, local.err);
    EXPECT_EQ(remoteSent, localSent);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SameAsLocal,
    ::testing::Values(
        SameCase{"List", {"list"}, 0},
        SameCase{"EveryActionBySerial",
                 {"--serial", "TVX0002", "pattern", "J3,J3,J2", "rate", "25", "start", "duty",
                  "stop", "duty"},
                 0},
        SameCase{"ByPathInOtherLetterCase",
                 {"--path", "\\\\?\\hid#vid_10c4&pid_82cd#ALPHA", "rate", "250", "start", "duty"},
                 0},
        SameCase{"ByIndex", {"--index", "1", "pattern", "j2,J3", "rate", "1", "duty"}, 0},
        SameCase{"NoSuchSerial", {"--serial", "NOPE", "start"}, cli::kExitNoSwitch},
        SameCase{"NoSuchIndex", {"--index", "2", "start"}, cli::kExitNoSwitch},
        SameCase{"TwoAttachedNoSelector", {"stop"}, cli::kExitNoSwitch}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ConnectTest, SharedSerialIsAmbiguousAsOnThisMachine) {
  bank.SetDeviceString(paths[0], HID_STRING_SERIAL, "SAME");
  bank.SetDeviceString(paths[1], HID_STRING_SERIAL, "SAME");
  StartServer();
  const Outcome remote = Remote({"--serial", "SAME", "start"});
  const Outcome local = Local({"--serial", "SAME", "start"});
  EXPECT_EQ(remote.code, cli::kExitNoSwitch);
  EXPECT_EQ(remote.err, local.err);
  // Chosen by path instead, the server is told which of the two by position.
  EXPECT_EQ(Remote({"--path", paths[1], "start"}).code, cli::kExitDone);
  EXPECT_TRUE(server->OnLoop([&] { return bank.State(paths[1])->switching; }));
  EXPECT_FALSE(server->OnLoop([&] { return bank.State(paths[0])->switching; }));
}

// The server does not say the report lengths: info leaves them out and is
// otherwise the local one (columns aside, which the longest label sets).
TEST_F(ConnectTest, InfoIsLocalInfoWithoutReportLengths) {
  StartServer();
  const auto words = [](const std::string& text) {
    std::string collapsed;
    for (const char c : text) {
      if (c != ' ' || collapsed.empty() || collapsed.back() != ' ') collapsed += c;
    }
    return collapsed;
  };
  const Outcome remote = Remote({"--index", "0", "info"});
  Outcome local = Local({"--index", "0", "info"});
  ASSERT_EQ(remote.code, 0) << remote.err;
  const size_t lengths = local.out.find("report lengths");
  ASSERT_NE(lengths, std::string::npos);
  local.out.erase(lengths, local.out.find('\n', lengths) + 1 - lengths);
  EXPECT_EQ(words(remote.out), words(local.out));
  EXPECT_NE(remote.out.find("\nmanufacturer  Orvane\n"), std::string::npos) << remote.out;

  json remoteDoc = json::parse(Remote({"--index", "0", "info", "--json"}).out);
  json localDoc = json::parse(Local({"--index", "0", "info", "--json"}).out);
  localDoc["results"][0].erase("output_report_length");
  localDoc["results"][0].erase("input_report_length");
  EXPECT_EQ(remoteDoc, localDoc);
}

// ---- Server errors as the local failures ---------------------------------------------

// A transfer the switch refuses is 5 with the system's reason, word for word
// as on this machine, and the actions after it are not sent.
struct TransferCase {
  const char* name;
  HidOperation op;
  Args args;
};

void PrintTo(const TransferCase& c, std::ostream* os) { *os << c.name; }

class TransferAsLocal : public ConnectTest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(TransferAsLocal, IsExitFiveWithTheSameWords) {
  const TransferCase& c = GetParam();
  StartServer();
  server->OnLoop([&] {
    bank.FailAlways(c.op);
    return 0;
  });
  TakeSent();
  const Outcome remote = Remote(c.args);
  const Reports remoteSent = TakeSent();
  const Outcome local = Local(c.args);
  EXPECT_EQ(remote.code, cli::kExitTransfer) << remote.err;
  EXPECT_EQ(remote.out, local.out);
  EXPECT_EQ(remote.err, local.err);
  EXPECT_EQ(remoteSent, TakeSent());
}

INSTANTIATE_TEST_SUITE_P(Actions, TransferAsLocal,
                         ::testing::Values(TransferCase{"Start",
                                                        HidOperation::SetOutputReport_Interrupt,
                                                        {"--serial", "TVX0001", "start", "stop",
                                                         "--json"}},
                                           TransferCase{"Duty",
                                                        HidOperation::GetInputReport_Control,
                                                        {"--serial", "TVX0001", "duty", "stop"}}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(ConnectTest, SwitchTheServerCannotOpenIsExitFour) {
  StartServer();
  server->OnLoop([&] {
    bank.SetOpenRefused(paths[0], "Permission denied");
    return 0;
  });
  const Outcome remote = Remote({"--serial", "TVX0001", "stop", "start", "--json"});
  EXPECT_EQ(remote.code, cli::kExitCannotOpen);
  EXPECT_NE(remote.err.find("stop failed: cannot open " + paths[0] + ": Permission denied"),
            std::string::npos)
      << remote.err;
  EXPECT_NE(remote.err.find("tavolixd on 127.0.0.1:"), std::string::npos) << remote.err;
  const json doc = json::parse(remote.out);
  EXPECT_EQ(doc["error"]["kind"], "cannot_open");
  EXPECT_EQ(doc["error"]["action"], "stop");
  EXPECT_EQ(doc["results"].size(), 1u);
  EXPECT_TRUE(TakeSent().empty());
  EXPECT_EQ(Local({"--serial", "TVX0001", "stop"}).code, cli::kExitCannotOpen);
}

// A switch the server still lists but finds gone when it opens it (unplugged
// before the server heard of it: the library neither opens nor lists it,
// while the server's list waits for the device event) is no such switch, by
// the server's code for it.
TEST_F(ConnectTest, SwitchTheServerFindsGoneIsExitThree) {
  StartServer();
  server->OnLoop([&] {
    bank.SetOpenRefused(paths[0], "No such device");
    bank.SetPathReadable(paths[0], false);
    return 0;
  });
  const Outcome remote = Remote({"--serial", "TVX0001", "start", "--json"});
  EXPECT_EQ(remote.code, cli::kExitNoSwitch) << remote.err;
  EXPECT_NE(remote.err.find("start failed: switch " + paths[0] + " is no longer attached"),
            std::string::npos)
      << remote.err;
  EXPECT_EQ(json::parse(remote.out)["error"]["kind"], "no_such_switch");
  EXPECT_TRUE(TakeSent().empty());
}

// The exit code follows the server's error code alone: words that read like
// another failure change nothing.
TEST_F(ConnectTest, ExitCodeFollowsTheServersCodeNotItsWords) {
  const struct {
    const char* entry;
    int code;
  } cases[] = {
      {"1,\"Switch cannot be opened;the switch is busy\"", cli::kExitCannotOpen},
      {"2,\"Switch no longer attached;cannot open it\"", cli::kExitNoSwitch},
      {"-240,\"Hardware error;cannot open /dev/hidraw5: reworded\"", cli::kExitTransfer},
      {"-240,\"Hardware error;switch /dev/hidraw5 is no longer attached\"", cli::kExitTransfer},
      {"-241,\"Hardware missing;cannot open it\"", cli::kExitNoSwitch},
      {"-203,\"Command protected;switch is no longer attached\"", cli::kExitCannotOpen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    RealSession real;
    bool started = false;  // on the server's thread
    ScriptedServer scripted([&](const std::string& line) -> std::optional<std::string> {
      if (line.find("INIT") != std::string::npos) {
        started = true;
      } else if (started && line == "SYST:ERR:ALL?") {
        return std::string(c.entry) + "\n";
      }
      return real.Answer(line);
    });
    const Outcome o = RunCli(Connected(scripted.port(), {"--serial", "TVX0001", "start"}), port);
    EXPECT_EQ(o.code, c.code) << o.err;
  }
}

// Another client's lock keeps the switch from this run as another program
// holding it would.
TEST_F(ConnectTest, SwitchLockedByAnotherClientIsExitFour) {
  StartServer();
  TestClient holder(server->port());
  ASSERT_EQ(holder.Query("INST \"TVX0001\";:SYST:LOCK:REQ?"), "1");
  const Outcome remote = Remote({"--serial", "TVX0001", "start"});
  EXPECT_EQ(remote.code, cli::kExitCannotOpen);
  EXPECT_NE(remote.err.find("start failed: the switch is locked by 127.0.0.1:"), std::string::npos)
      << remote.err;
  EXPECT_TRUE(TakeSent().empty());
  EXPECT_EQ(Remote({"--serial", "TVX0002", "start"}).code, cli::kExitDone);
}

// Unplugged between the choice and an action: no such switch.
TEST_F(ConnectTest, SwitchUnpluggedDuringTheRunIsExitThree) {
  RealSession real;
  ScriptedServer scripted([&](const std::string& line) {
    if (line.find("INIT") != std::string::npos) bank.Detach(paths[0]);
    return std::optional<std::string>(real.Answer(line));
  });
  const Outcome o = RunCli(
      Connected(scripted.port(), {"--serial", "TVX0001", "pattern", "J3", "start", "stop"}), port);
  EXPECT_EQ(o.code, cli::kExitNoSwitch);
  EXPECT_NE(o.err.find("start failed: the selected switch (serial number 'TVX0001') is not "
                       "attached"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(o.out, "switch   " + paths[0] + "\npattern  J3\n");
}

// ---- The server cannot be used: exit 6 --------------------------------------------------

TEST_F(ConnectTest, RefusedConnectionIsExitSix) {
  const uint16_t closed = ClosedPort();
  for (const Args& args : {Args{"list"}, Args{"start"}, Args{"watch"}}) {
    SCOPED_TRACE(args[0]);
    Args withJson = args;
    withJson.push_back("--json");
    const Outcome o = RunCli(Connected(closed, withJson), port);
    EXPECT_EQ(o.code, cli::kExitUnreachable);
    EXPECT_NE(o.err.find("cannot connect to 127.0.0.1:" + std::to_string(closed)),
              std::string::npos)
        << o.err;
    const json doc = json::parse(o.out);
    EXPECT_EQ(doc["error"]["code"], 6);
    EXPECT_EQ(doc["error"]["kind"], "connection_failed");
  }
}

// A server that answers what tavolixd would not: 6, said in plain words,
// and no command follows what was not understood.
struct FaultCase {
  const char* name;
  Args args;
  // What the server sends for a line (nullopt: it closes the connection),
  // with a real session to answer as tavolixd does.
  std::function<std::optional<std::string>(const std::string& line, RealSession& real)> answer;
  std::string said;          // in the message
  const char* lastLine;      // the last line the server read
  const char* failedAction;  // named in the JSON error, or nullptr
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class ServerFault : public ConnectTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ServerFault, IsExitSix) {
  const FaultCase& c = GetParam();
  RealSession real;
  ScriptedServer scripted([&](const std::string& line) { return c.answer(line, real); });
  Args args = c.args;
  args.push_back("--json");
  const Outcome o = RunCli(Connected(scripted.port(), args), port);
  EXPECT_EQ(o.code, cli::kExitUnreachable) << o.err;
  EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find('\x1b'), std::string::npos);
  const std::vector<std::string> lines = scripted.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), c.lastLine);
  const json doc = json::parse(o.out);
  EXPECT_EQ(doc["error"]["kind"], "connection_failed");
  if (c.failedAction != nullptr) {
    EXPECT_EQ(doc["error"]["action"], c.failedAction);
  }
}

// The real answer, or `instead` to a line holding `what`.
auto AnswerTo(const char* what, std::optional<std::string> instead) {
  return [what, instead](const std::string& line, RealSession& real) {
    return line.find(what) != std::string::npos ? instead
                                                : std::optional<std::string>(real.Answer(line));
  };
}

// A server that reads `was` as `is` wherever a line holds it.
auto Reading(std::string was, std::string is) {
  return [was, is](std::string line, RealSession& real) -> std::optional<std::string> {
    const size_t at = line.find(was);
    if (at != std::string::npos) line.replace(at, was.size(), is);
    return real.Answer(line);
  };
}

const std::string kServer =
    "(tavolixd " TAVOLIX_VERSION_STRING ", this tavolixctl " TAVOLIX_VERSION_STRING ")";
const std::string kNextMajor = std::to_string(TAVOLIX_VERSION_MAJOR + 1) + ".0.0.0";

INSTANTIATE_TEST_SUITE_P(
    Table, ServerFault,
    ::testing::Values(
        FaultCase{"AnotherInstrument",
                  {"--serial", "TVX0001", "start"},
                  AnswerTo("", "KEYSIGHT TECHNOLOGIES,34461A,MY5,A.03\n"),
                  "is not a tavolixd: it answers *IDN? with 'KEYSIGHT",
                  "*IDN?",
                  nullptr},
        FaultCase{"AnotherMajorVersion",
                  {"list"},
                  AnswerTo("*IDN?", "Orvane,Tavolix,0," + kNextMajor + "\n"),
                  " runs tavolixd " + kNextMajor +
                      ", and this tavolixctl " TAVOLIX_VERSION_STRING " speaks to tavolixd " +
                      std::to_string(TAVOLIX_VERSION_MAJOR) + ".x only",
                  "*IDN?",
                  nullptr},
        FaultCase{"ClosedAtOnce",
                  {"list"},
                  AnswerTo("", std::nullopt),
                  "the server closed it (it closes connections beyond its --max-clients)",
                  "*IDN?",
                  nullptr},
        FaultCase{"ClosedMidRun",
                  {"--serial", "TVX0001", "pattern", "J3", "start", "stop"},
                  AnswerTo("INIT", std::nullopt),
                  "start failed: lost the connection to 127.0.0.1:",
                  "*OPC?;INIT",
                  "start"},
        FaultCase{"DutyBeyondAByte",
                  {"--serial", "TVX0001", "duty", "stop"},
                  AnswerTo("MEAS", "1;256\n"),
                  "answered '256' to MEAS:DUTY?, which is not understood",
                  "SYST:ERR:ALL?",
                  "duty"},
        FaultCase{"ErrorQueueGarbled",
                  {"list"},
                  AnswerTo("SYST:ERR", "0,\x1b[2J\n"),
                  "answered '0,\xef\xbf\xbd[2J' to SYST:ERR:ALL?, which is not understood",
                  "SYST:ERR:ALL?",
                  nullptr},
        // A server without FREQ, played by a real session that reads XFREQ for
        // it, skips the rest of that line unanswered: the run says so at once
        // instead of waiting for an answer that never comes.
        FaultCase{"CommandUnknownToIt",
                  {"--serial", "TVX0001", "rate", "25", "start"},
                  Reading("FREQ", "XFREQ"),
                  kServer + " does not know the command XFREQ",
                  "SYST:ERR:ALL?",
                  "rate"},
        FaultCase{"CommandRefusedByIt",
                  {"--serial", "TVX0001", "rate", "25", "start"},
                  Reading("FREQ 25", "FREQ 25,25"),
                  kServer + " refused FREQ 25: -108, Parameter not allowed;",
                  "SYST:ERR:ALL?",
                  "rate"},
        FaultCase{"AnswerBeyondTheLimit",
                  {"list"},
                  AnswerTo("", std::string(70000, 'A') + "\n"),
                  "sent an answer longer than 65536 bytes",
                  "*IDN?",
                  nullptr}),
    [](const auto& param) { return std::string(param.param.name); });

// Text from the server reaches the terminal without a control character.
TEST_F(ConnectTest, ControlCharactersFromTheServerAreNotPrinted) {
  RealSession real;
  ScriptedServer scripted([&](const std::string& line) -> std::optional<std::string> {
    if (line.find("INST:INF?") == std::string::npos) return real.Answer(line);
    return "1;\"/dev/hidraw5\",\"E\x1b]0;owned\x07\",\"M\xc2\x9b\x31m\",\"\xff\"\n";
  });
  const Outcome o = RunCli(Connected(scripted.port(), {"list"}), port);
  ASSERT_EQ(o.code, cli::kExitDone) << o.err;
  for (const char bad : {'\x1b', '\x07'}) EXPECT_EQ(o.out.find(bad), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("\xc2\x9b"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("E\xef\xbf\xbd]0;owned\xef\xbf\xbd"), std::string::npos) << o.out;
}

// A server that takes the line and never answers holds the run no longer
// than the answer's time-out.
TEST_F(ConnectTest, SilentServerTimesOut) {
  ScriptedServer scripted([](const std::string&) { return std::optional<std::string>(""); });
  cli::ServerAddress address{"127.0.0.1", scripted.port()};
  const std::unique_ptr<cli::SwitchSource> remote = cli::RemoteSwitches(
      address, {std::chrono::milliseconds(2000), std::chrono::milliseconds(200)});
  EXPECT_FALSE(remote->List());
  EXPECT_EQ(remote->Lost(),
            "127.0.0.1:" + std::to_string(scripted.port()) + " did not answer within 200 ms");
}

// ---- watch ------------------------------------------------------------------------------

// The server's list, looked at between two steps, gives the arrivals and
// removals that device events give on this machine.
TEST_F(ConnectTest, WatchReportsWhatLocalWatchReports) {
  std::string plugged;
  const auto steps = [&](const std::function<void(std::function<void()>)>& run) {
    return std::vector<std::function<void()>>{
        [&, run] { run([&] { plugged = bank.Attach("/dev/hidraw9"); }); },
        [&, run] { run([&] { bank.Attach("/dev/hidraw-kbd", 0x046D, 0xC31C); }); },
        [&, run] { run([&] { bank.Detach(plugged); }); },
        [&, run] { run([&] { bank.Detach(paths[0]); }); },
    };
  };
  StartServer();
  const std::string address = "127.0.0.1:" + std::to_string(server->port());
  port.steps = steps([&](const std::function<void()>& fn) {
    server->OnLoop([&] {
      fn();
      return 0;
    });
    server->OnLoop([] { return 0; });  // after the events it raised
  });
  const Outcome remote = Remote({"watch", "--json"});
  server.reset();

  SetUp();
  StepPort localPort;
  localPort.steps = steps([](const std::function<void()>& fn) { fn(); });
  const Outcome local = RunCli({"watch", "--json"}, localPort);

  EXPECT_EQ(remote.code, cli::kExitInterrupted) << remote.err;
  EXPECT_EQ(local.code, cli::kExitInterrupted);
  EXPECT_EQ(remote.err, "tavolixctl: watching for switches plugged in or unplugged at " + address +
                            " (its list, asked for every 1 s); Ctrl+C ends\n");
  EXPECT_EQ(std::count(remote.out.begin(), remote.out.end(), '\n'), 3) << remote.out;
  EXPECT_EQ(remote.out, local.out);
}

// --values prints what the actions read through the server as on this machine.
TEST_F(ConnectTest, ValuesAreLocalValues) {
  StartServer();
  const Args args{"--index", "1", "pattern", "J3,J2", "start", "duty", "info", "--values"};
  const Outcome remote = Remote(args);
  const Outcome local = Local(args);
  EXPECT_EQ(remote.code, 0) << remote.err;
  EXPECT_EQ(remote.out.rfind("50\n/dev/hidraw5\n", 0), 0U) << remote.out;
  EXPECT_EQ(remote.out, local.out);
}

// A watch through the server ends at the first line it cannot write, as on
// this machine, instead of asking the server on.
TEST_F(ConnectTest, WatchEndsWithSevenWhenItsOutputCannotBeWritten) {
  StartServer();
  int looks = 0;
  const auto plug = [&] {
    ++looks;
    server->OnLoop([&] {
      bank.Attach("/dev/hidraw9");
      return 0;
    });
  };
  port.steps = {plug, plug, plug};
  FullDevice full;
  std::ostream out(&full);
  std::ostringstream err;
  EXPECT_EQ(cli::Run(Connected(server->port(), {"watch"}), out, err, port), cli::kExitOutput);
  EXPECT_EQ(looks, 1);
  EXPECT_NE(err.str().find("cannot write to standard output"), std::string::npos) << err.str();
}

TEST_F(ConnectTest, WatchEndsWithSixWhenTheServerStops) {
  StartServer();
  port.steps = {[&] { server->Stop(); }};
  const Outcome o = Remote({"watch"});
  EXPECT_EQ(o.code, cli::kExitUnreachable);
  EXPECT_NE(o.err.find("lost the connection to 127.0.0.1:"), std::string::npos) << o.err;
}

// ---- The address ------------------------------------------------------------------------

TEST(ServerAddress, ReadsNamesAddressesAndPorts) {
  const struct {
    const char* text;
    const char* host;
    uint16_t port;
    const char* shown;
  } cases[] = {
      {"bench-pc", "bench-pc", 5025, "bench-pc:5025"},
      {"Bench_7.lab.example:5026", "Bench_7.lab.example", 5026, "Bench_7.lab.example:5026"},
      {"192.168.1.20:1", "192.168.1.20", 1, "192.168.1.20:1"},
      {"[::1]:65535", "::1", 65535, "[::1]:65535"},
      {"[fe80::1%eth0]", "fe80::1%eth0", 5025, "[fe80::1%eth0]:5025"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<cli::ServerAddress> a = cli::ParseServerAddress(c.text);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->host, c.host);
    EXPECT_EQ(a->port, c.port);
    EXPECT_EQ(a->Text(), c.shown);
  }
}

// TAVOLIX_CONNECT names the server when --connect does not: --connect goes
// first, an empty value names none, and a bad one is a usage error naming
// the variable (not read where no switch is asked for).
TEST_F(ConnectTest, ServerFromTheEnvironment) {
  StartServer();
  const std::string running = "127.0.0.1:" + std::to_string(server->port());
  const std::string closed = "127.0.0.1:" + std::to_string(ClosedPort());
  const struct {
    const char* name;
    const char* variable;
    Args args;
    int code;
    std::string said;
  } cases[] = {
      {"names the server",
       closed.c_str(),
       {"list"},
       cli::kExitUnreachable,
       "cannot connect to " + closed},
      {"for actions",
       closed.c_str(),
       {"--index", "0", "start"},
       cli::kExitUnreachable,
       "cannot connect to " + closed},
      {"for watch",
       closed.c_str(),
       {"watch"},
       cli::kExitUnreachable,
       "cannot connect to " + closed},
      {"--connect goes first", closed.c_str(), {"--connect", running, "list"}, cli::kExitDone, ""},
      {"empty names none", "", {"list"}, cli::kExitDone, ""},
      {"a bad one", "host:0", {"list"}, cli::kExitUsage, "TAVOLIX_CONNECT 'host:0': the server"},
      {"not read for --version", "host:0", {"--version"}, cli::kExitDone, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StepPort withVariable;
    withVariable.connectVariable = c.variable;
    const Outcome o = RunCli(c.args, withVariable);
    EXPECT_EQ(o.code, c.code) << o.err;
    EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
  }
}

// A bad address is a usage error before anything is looked up or connected;
// so is an IPv4 address the server would not take, which a resolver reads
// its own way ("127.1" as 127.0.0.1, "010.0.0.1" as octal on some systems).
TEST_F(ConnectTest, BadAddressIsUsageError) {
  // clang-format off
  for (const std::string& bad : std::vector<std::string>{
           "", ":5025", "host:", "host:0", "host:65536", "host:5025x", "host:50 25", "::1",
           "::1:5025", "[::1", "[::1]5025", "[::1]:", "[host]:5025", "http://host", "host;rm -rf /",
           "a b", "h\xc3\xa9te", std::string(254, 'a'),
           "127.1", "010.0.0.1:5025", "0x7f.0.0.1", "256.0.0.1", "2130706433"}) {
    // clang-format on
    SCOPED_TRACE(bad);
    const Outcome o = Local({"--connect", bad, "list"});
    EXPECT_EQ(o.code, cli::kExitUsage);
    EXPECT_NE(o.err.find("--connect"), std::string::npos) << o.err;
  }
  EXPECT_EQ(Local({"list", "--connect"}).code, cli::kExitUsage);
  EXPECT_EQ(bank.CallCount(HidOperation::GetNumHidDevices), 0);
}

}  // namespace
