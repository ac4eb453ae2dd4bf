// The real tavolixd, started as a child process, on the hidraw testbed: its
// hidapi library and udev monitor see the testbed's switches and keyboard
// (the child inherits the preload and the testbed's directory), clients
// speak to it over loopback, and the switches' firmware tells what reached
// them.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/hidraw_testbed.h"
#include "tests/server/test_client.h"

namespace {

using namespace server_test;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// An output report as the switch receives it: the bytes given, zeros up to 9.
Bytes Report(Bytes bytes) {
  bytes.resize(9, 0);
  return bytes;
}

// tavolixd on a free loopback port; its log goes to a file read back here.
class Daemon {
 public:
  Daemon() {
    char logName[] = "/tmp/tavolixd-log-XXXXXX";
    const int logFd = mkstemp(logName);
    logPath_ = logName;
    int out[2];
    if (logFd < 0 || pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(logFd, STDERR_FILENO);
      const char* argv[] = {TAVOLIXD_PATH, "--listen", "127.0.0.1:0", nullptr};
      execv(TAVOLIXD_PATH, const_cast<char**>(argv));
      _exit(127);
    }
    close(out[1]);
    close(logFd);
    // The line that says where it listens, within 20 s.
    std::string text;
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (text.find('\n') == std::string::npos && Clock::now() < end) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char chunk[256];
      const ssize_t n = read(out[0], chunk, sizeof chunk);
      if (n <= 0) break;
      text.append(chunk, static_cast<size_t>(n));
    }
    close(out[0]);
    const std::string prefix = "listening on 127.0.0.1:";
    if (text.rfind(prefix, 0) == 0)
      port_ = static_cast<uint16_t>(std::atoi(text.c_str() + prefix.size()));
  }
  ~Daemon() {
    Stop();
    std::remove(logPath_.c_str());
  }

  uint16_t port() const { return port_; }

  std::string Log() const {
    std::ifstream in(logPath_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool WaitForLog(const std::string& text) const {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
      if (Log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // SIGTERM; the exit code, -1 when it had to be killed.
  int Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > end) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return -1;
      }
      std::this_thread::sleep_for(10ms);
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::string logPath_;
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

class ServerOnTestbed : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HidrawTestbed::UnderPreload()) GTEST_SKIP() << "needs libumockdev-preload (ctest sets it)";
    bed = std::make_unique<HidrawTestbed>();
    a = bed->PlugSwitch("BENCH-A");
    bed->PlugKeyboard();
    b = bed->PlugSwitch("BENCH-B");
    daemon = std::make_unique<Daemon>();
    ASSERT_NE(daemon->port(), 0) << daemon->Log();
    client = std::make_unique<TestClient>(daemon->port());
  }
  void TearDown() override {
    client.reset();
    if (daemon) {
      EXPECT_EQ(daemon->Stop(), 0) << daemon->Log();
    }
    daemon.reset();
    bed.reset();
  }

  std::unique_ptr<HidrawTestbed> bed;
  std::string a;
  std::string b;
  std::unique_ptr<Daemon> daemon;
  std::unique_ptr<TestClient> client;
};

TEST_F(ServerOnTestbed, CatalogHoldsTheTwoSwitchesAndNotTheKeyboard) {
  EXPECT_EQ(client->Query("INST:CAT?"), "\"BENCH-A\",\"BENCH-B\"");
  EXPECT_EQ(client->Query("INST:CAT:FULL?"), "\"BENCH-A\",1,\"BENCH-B\",2");
  EXPECT_EQ(client->Query("INST \"BENCH-B\";:INST:INF?"),
            "\"" + b + "\",\"BENCH-B\",\"Tavolix Test Bench\",\"USB Signal Switch\"");
  EXPECT_EQ(client->Query("*IDN?").rfind("Orvane,Tavolix,BENCH-B,", 0), 0u);
  EXPECT_TRUE(daemon->WaitForLog("switch present: " + b + ", serial BENCH-B"));
}

// Each command, with the switch picked by serial number: the reports that
// reach it byte for byte, and nothing at the other one.
TEST_F(ServerOnTestbed, EachCommandsBytesReachTheSelectedSwitch) {
  ASSERT_EQ(client->Query("INST \"BENCH-B\";:SYST:ERR?"), "0,\"No error\"");
  const struct {
    const char* line;
    std::vector<Bytes> reports;
  } cases[] = {
      {"ROUT:SCAN (@3,3,2)", {Report({0x01, 0x01, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})}},
      {"FREQ 25", {Report({0x03, 0x00, 0x13})}},
      {"SOUR:FREQ:CW MAX", {Report({0x03, 0x00, 0x01})}},
      {"INIT", {Report({0x02, 0x01})}},
      {"ABOR", {Report({0x02, 0x00})}},
      {"ROUT:CLOS (@3)",
       {Report({0x01, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), Report({0x02, 0x01})}},
      {"ROUT:CLOS (@2)", {Report({0x02, 0x00})}},
      {"*RST",
       {Report({0x02, 0x00}), Report({0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00}),
        Report({0x03, 0x00, 0x30})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    bed->ClearAllTransfers();
    EXPECT_EQ(client->Query(std::string(c.line) + ";:SYST:ERR?"), "0,\"No error\"");
    EXPECT_EQ(bed->OutputReports(b), c.reports);
    EXPECT_TRUE(bed->OutputReports(a).empty());
  }

  // The duty cycle as the switch reports it, read by an input report.
  bed->ClearAllTransfers();
  EXPECT_EQ(client->Query("ROUT:SCAN (@2,2,2,3);:INIT;:MEAS:DUTY?"), "75");
  const std::vector<HidrawTestbed::Transfer> transfers = bed->Transfers(b);
  ASSERT_FALSE(transfers.empty());
  EXPECT_EQ(transfers.back().kind, HidrawTestbed::Transfer::Kind::Input);
  EXPECT_EQ(transfers.back().bytes.at(0), 0x05);
  EXPECT_EQ(transfers.back().bytes.at(1), 75);
}

TEST_F(ServerOnTestbed, UnplugIsHardwareMissingAndReplugHoldsTheSelectionAgain) {
  ASSERT_EQ(client->Query("INST \"BENCH-B\";:ROUT:SCAN (@3);:SYST:ERR?"), "0,\"No error\"");
  ASSERT_TRUE(bed->Unplug(b));
  ASSERT_TRUE(daemon->WaitForLog("switch unplugged: " + b + ", serial BENCH-B")) << daemon->Log();
  EXPECT_EQ(client->Query("INST:CAT?"), "\"BENCH-A\"");
  const std::string missing = client->Query("ROUT:SCAN (@2);:SYST:ERR?");
  EXPECT_EQ(missing.rfind("-241,\"Hardware missing", 0), 0u) << missing;
  EXPECT_EQ(client->Query("INST?"), "\"BENCH-B\"");  // the selection is kept

  bed->ClearAllTransfers();
  ASSERT_TRUE(bed->Replug(b));
  ASSERT_TRUE(daemon->WaitForLog("switch plugged in: " + b + ", serial BENCH-B")) << daemon->Log();
  EXPECT_EQ(client->Query("ROUT:SCAN?"), "(@)");  // nothing sent to it since it came back
  EXPECT_EQ(client->Query("ROUT:SCAN (@2);:SYST:ERR?"), "0,\"No error\"");
  EXPECT_EQ(bed->OutputReports(b),
            std::vector<Bytes>{Report({0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})});
  EXPECT_TRUE(bed->OutputReports(a).empty());
}

}  // namespace
