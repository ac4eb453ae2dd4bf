// The real tavolixctl program, started as a child process, on the hidraw
// testbed: hidapi and libudev in the child see the testbed's switches (it
// inherits the preload and the testbed's directory), and the switches'
// firmware tells what reached them. With --connect, the real tavolixd on
// the same testbed serves them.
#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/hidraw_testbed.h"

namespace {

using nlohmann::json;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Takes CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH away for good (bounding set
// too, so exec does not give them back to root): file modes then apply, as
// they do for a person without access. Runs in the child between fork and exec.
bool DropFileAccessOverride() {
  for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return false;
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  const uint32_t drop = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
  data[0].effective &= ~drop;
  data[0].permitted &= ~drop;
  data[0].inheritable &= ~drop;
  return syscall(SYS_capset, &header, data) == 0;
}

bool IsPollSyscall(long number) {
#ifdef SYS_poll
  if (number == SYS_poll) return true;
#endif
  return number == SYS_ppoll;
}

// A running tavolixctl (or another program) with its stdout and stderr on pipes.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args, bool withoutFileAccess = false,
                 const char* program = TAVOLIXCTL_PATH) {
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      if (withoutFileAccess && !DropFileAccessOverride()) _exit(120);
      std::vector<char*> argv{const_cast<char*>(program)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program, argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Child() {
    if (pid_ > 0 && !code_) {
      kill(pid_, SIGKILL);
      Wait();
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
  }

  // Reads what the child writes until a full line has come (true) or the
  // time is up (false).
  bool ReadLine(std::string& line, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    for (;;) {
      const size_t newline = pendingOut_.find('\n');
      if (newline != std::string::npos) {
        line = pendingOut_.substr(0, newline);
        pendingOut_.erase(0, newline + 1);
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0 || !Pump(static_cast<int>(left.count()))) return false;
    }
  }

  // true once the child has ended; what it wrote is read, its code kept for Wait.
  bool Ended() {
    if (code_) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    while (Pump(0)) {
    }
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return true;
  }

  // Waits for the end (at most 20 s) and returns the exit code; -1 when the
  // child was killed or did not end.
  int Wait() {
    if (code_) return *code_;
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < end) {
      Pump(50);
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        while (Pump(0)) {
        }
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return *code_;
      }
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    code_ = -1;
    return -1;
  }

  void Signal(int signal) { kill(pid_, signal); }
  // The signal that ended the child, 0 if none (after Wait).
  int EndedBy() const { return signal_; }
  // Closes the reading end of the child's stdout, as `| head -1` does once
  // it has its line.
  void CloseOut() {
    close(out_);
    out_ = -1;
  }

  // Waits until the child sits in poll(), where the program waits for device
  // events once it listens; false after the timeout.
  bool WaitUntilPolling(std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    const std::string file = "/proc/" + std::to_string(pid_) + "/syscall";
    while (Clock::now() < end) {
      std::ifstream in(file);
      long number = -1;
      if (in >> number && IsPollSyscall(number)) return true;
      Pump(20);
    }
    return false;
  }
  std::string Out() const { return pendingOut_; }
  const std::string& Err() const { return err_text_; }

 private:
  // Moves what is ready on the pipes into the buffers; false when nothing came.
  bool Pump(int timeoutMs) {
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};  // a closed one (-1) is skipped
    if (poll(fds, 2, timeoutMs) <= 0) return false;
    bool got = false;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? pendingOut_ : err_text_).append(buffer, static_cast<size_t>(n));
        got = true;
      }
    }
    return got;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string pendingOut_;
  std::string err_text_;
  std::optional<int> code_;
  int signal_ = 0;
};

struct Ran {
  int code;
  std::string out;
  std::string err;
};

Ran RunToEnd(const std::vector<std::string>& args, bool withoutFileAccess = false,
             const char* program = TAVOLIXCTL_PATH) {
  Child child(args, withoutFileAccess, program);
  const int code = child.Wait();
  return {code, child.Out(), child.Err()};
}

Bytes Report(Bytes fields) {
  fields.resize(9, 0);
  return fields;
}

class TavolixctlOnTestbed : public ::testing::Test {
 protected:
  HidrawTestbed bed;
};

// tavolixd on a free loopback port of the testbed; `port` is 0 when it did
// not start.
struct Server {
  explicit Server(bool withoutFileAccess = false)
      : child({"--listen", "127.0.0.1:0", "--quiet"}, withoutFileAccess, TAVOLIXD_PATH) {
    std::string line;
    const std::string prefix = "listening on 127.0.0.1:";
    if (child.ReadLine(line, std::chrono::seconds(20)) && line.rfind(prefix, 0) == 0) {
      port = std::to_string(std::atoi(line.c_str() + prefix.size()));
    }
  }
  ~Server() {
    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(), 0) << child.Err();
  }
  std::vector<std::string> Connected(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--connect", "127.0.0.1:" + port});
    return args;
  }

  Child child;
  std::string port = "0";
};

// Through the server, what the local run gives: stdout, stderr, exit code,
// and the reports that reach each switch, byte for byte.
TEST_F(TavolixctlOnTestbed, ConnectGivesWhatTheLocalRunGives) {
  const std::string a = bed.PlugSwitch("BENCH-A");
  bed.PlugKeyboard();
  const std::string b = bed.PlugSwitch("BENCH-B");
  const Server server;
  ASSERT_NE(server.port, "0") << server.child.Err();

  const std::vector<std::vector<std::string>> cases = {
      {"list"},
      {"list", "--json"},
      {"--serial", "BENCH-B", "pattern", "J3,J3,J2", "rate", "25", "start", "duty", "stop",
       "--json"},
      {"--index", "0", "pattern", "J2,J3", "start", "duty"},
      {"--path", b, "stop", "duty"},
      {"--serial", "BENCH-C", "start"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args.size() > 1 ? args[0] + " " + args[1] : args[0]);
    bed.ClearAllTransfers();
    const Ran local = RunToEnd(args);
    const std::vector<Bytes> localA = bed.OutputReports(a);
    const std::vector<Bytes> localB = bed.OutputReports(b);
    bed.ClearAllTransfers();
    const Ran remote = RunToEnd(server.Connected(args));
    EXPECT_EQ(remote.code, local.code) << remote.err;
    EXPECT_EQ(remote.out, local.out);
    EXPECT_EQ(remote.err, local.err);
    EXPECT_EQ(bed.OutputReports(a), localA);
    EXPECT_EQ(bed.OutputReports(b), localB);
  }
}

TEST_F(TavolixctlOnTestbed, ConnectMapsTheServersFailuresToTheLocalCodes) {
  const std::string a = bed.PlugSwitch("BENCH-A");
  bed.RefuseTransfers(a);
  {
    const Server server;
    ASSERT_NE(server.port, "0") << server.child.Err();
    const Ran local = RunToEnd({"start", "stop"});
    const Ran remote = RunToEnd(server.Connected({"start", "stop"}));
    EXPECT_EQ(remote.code, 5) << remote.err;
    EXPECT_EQ(remote.err, local.err);
  }
  bed.RefuseTransfers(a, false);

  // A server that may not open the node: 4, with the system's reason.
  ASSERT_EQ(chmod((bed.RootDir() + a).c_str(), 0), 0);
  const Server server(/*withoutFileAccess=*/true);
  ASSERT_NE(server.port, "0") << server.child.Err();
  const Ran remote = RunToEnd(server.Connected({"start"}));
  EXPECT_EQ(remote.code, 4) << remote.err;
  EXPECT_NE(remote.err.find("start failed: cannot open " + a + ": Permission denied"),
            std::string::npos)
      << remote.err;
  EXPECT_TRUE(bed.OutputReports(a).empty());
}

TEST_F(TavolixctlOnTestbed, ListsTheSwitchesAndNotTheKeyboard) {
  const std::string a = bed.PlugSwitch("BENCH-A");
  bed.PlugKeyboard();
  const std::string b = bed.PlugSwitch("BENCH-B");

  const Ran text = RunToEnd({"list"});
  ASSERT_EQ(text.code, 0) << text.err;
  std::istringstream lines(text.out);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 3u) << text.out;
  EXPECT_EQ(rows[0].rfind("INDEX  PATH", 0), 0u);
  EXPECT_NE(rows[1].find(a), std::string::npos);
  EXPECT_NE(rows[1].find("BENCH-A"), std::string::npos);
  EXPECT_NE(rows[2].find(b), std::string::npos);

  const Ran doc = RunToEnd({"list", "--json"});
  ASSERT_EQ(doc.code, 0) << doc.err;
  const json parsed = json::parse(doc.out);
  ASSERT_EQ(parsed["switches"].size(), 2u);
  EXPECT_EQ(parsed["switches"][0]["path"], a);
  EXPECT_EQ(parsed["switches"][0]["serial"], "BENCH-A");
  EXPECT_EQ(parsed["switches"][0]["manufacturer"], "Tavolix Test Bench");
  EXPECT_EQ(parsed["switches"][0]["product"], "USB Signal Switch");
  EXPECT_EQ(parsed["switches"][1]["path"], b);
  EXPECT_EQ(parsed["switches"][1]["serial"], "BENCH-B");
}

// Picked by serial number among two; every action reaches that switch byte
// for byte, and the other one hears nothing.
TEST_F(TavolixctlOnTestbed, ActionsReachTheSwitchPickedBySerial) {
  const std::string a = bed.PlugSwitch("BENCH-A");
  const std::string b = bed.PlugSwitch("BENCH-B");

  const Ran ran = RunToEnd({"--serial", "BENCH-B", "pattern", "J3,J3,J2", "rate", "25", "start",
                            "duty", "stop", "--json"});
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(
      bed.OutputReports(b),
      (std::vector<Bytes>{Report({0x01, 0x01, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
                          Report({0x03, 0x00, 0x13}), Report({0x02, 0x01}), Report({0x02, 0x00})}));
  EXPECT_TRUE(bed.OutputReports(a).empty());
  EXPECT_FALSE(bed.State(b)->switching);

  const json doc = json::parse(ran.out);
  EXPECT_EQ(doc["switch"]["path"], b);
  EXPECT_EQ(doc["results"][1]["value"], 19);
  EXPECT_EQ(doc["results"][3]["action"], "duty");
  EXPECT_EQ(doc["results"][3]["percent"], 33);
}

TEST_F(TavolixctlOnTestbed, RefusedTransferIsExitFive) {
  const std::string a = bed.PlugSwitch();
  bed.RefuseTransfers(a);
  const Ran ran = RunToEnd({"start", "stop"});
  EXPECT_EQ(ran.code, 5);
  EXPECT_NE(ran.err.find("start failed"), std::string::npos) << ran.err;
  EXPECT_TRUE(bed.OutputReports(a).empty());
}

// A node the person may not open: exit 4, the system's reason and where to
// read about access.
TEST_F(TavolixctlOnTestbed, PermissionDeniedIsExitFour) {
  const std::string a = bed.PlugSwitch();
  ASSERT_EQ(chmod((bed.RootDir() + a).c_str(), 0), 0);
  const Ran ran = RunToEnd({"start"}, /*withoutFileAccess=*/true);
  EXPECT_EQ(ran.code, 4) << ran.err;
  EXPECT_NE(ran.err.find("cannot open " + a + ": Permission denied"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("When access is denied"), std::string::npos);
  EXPECT_TRUE(bed.OutputReports(a).empty());

  // Listing needs no access to the node.
  EXPECT_EQ(RunToEnd({"list"}, true).code, 0);
}

TEST_F(TavolixctlOnTestbed, WatchPrintsAnArrivalAndARemoval) {
  bed.PlugKeyboard();
  Child watch({"watch", "--json"});
  ASSERT_TRUE(watch.WaitUntilPolling(std::chrono::seconds(20))) << watch.Err();
  // The testbed raises the add event before it links the device into sysfs,
  // where a kernel links first; the child is held still meanwhile, so it
  // reads the event when the device is whole. Should the event still be
  // missed, it is repeated (as udev does on a trigger) until the arrival shows.
  watch.Signal(SIGSTOP);
  const std::string a = bed.PlugSwitch("BENCH-W");
  watch.Signal(SIGCONT);
  std::string line;
  bool seen = false;
  for (int round = 0; round < 40 && !seen; ++round) {
    seen = watch.ReadLine(line, std::chrono::milliseconds(250));
    if (!seen) bed.RepeatAddEvent(a);
  }
  ASSERT_TRUE(seen) << watch.Err();
  json event = json::parse(line);
  EXPECT_EQ(event["event"], "arrival");
  EXPECT_EQ(event["path"], a);
  EXPECT_EQ(event["serial"], "BENCH-W");

  // A foreign device and a repeated event say nothing; the removal does.
  bed.PlugKeyboard();
  bed.RepeatAddEvent(a);
  bed.Unplug(a);
  ASSERT_TRUE(watch.ReadLine(line, std::chrono::seconds(10))) << watch.Err();
  event = json::parse(line);
  EXPECT_EQ(event["event"], "removal");
  EXPECT_EQ(event["path"], a);
  EXPECT_EQ(event["serial"], "BENCH-W");

  watch.Signal(SIGINT);
  EXPECT_EQ(watch.Wait(), 130);
  EXPECT_EQ(watch.Out(), "");  // nothing more was printed
}

// ---- Output that cannot be written ----------------------------------------------------

// tavolixctl with its stdout on fd and SIGPIPE as given, to its end.
Ran RunWithStdout(const std::vector<std::string>& args, int fd, bool ignoreSigpipe) {
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) return {-1, {}, {}};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fd, STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    std::signal(SIGPIPE, ignoreSigpipe ? SIG_IGN : SIG_DFL);
    std::vector<char*> argv{const_cast<char*>(TAVOLIXCTL_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TAVOLIXCTL_PATH, argv.data());
    _exit(127);
  }
  close(err[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<size_t>(n));
  }
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A death by signal is told as 128 + the signal, as a shell does.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), {}, text};
}

struct OutputCase {
  const char* name;
  std::vector<std::string> args;
  bool full;           // /dev/full; else a pipe nobody reads any more
  bool ignoreSigpipe;  // as a parent that ignores SIGPIPE leaves it
  int code;
  const char* message;  // on stderr; empty: none
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class OutputFailure : public TavolixctlOnTestbed,
                      public ::testing::WithParamInterface<OutputCase> {};

// Never exit 0: a full disk is exit 7 with the system's reason; a closed pipe
// ends the program by SIGPIPE, quietly, as it does other Unix tools, or is
// exit 7 when SIGPIPE is ignored.
TEST_P(OutputFailure, IsNeverSuccess) {
  const OutputCase& c = GetParam();
  bed.PlugSwitch("BENCH-A");
  int pipeEnds[2] = {-1, -1};
  int fd = -1;
  if (c.full) {
    fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  } else if (pipe2(pipeEnds, O_CLOEXEC) == 0) {
    close(pipeEnds[0]);
    fd = pipeEnds[1];
  }
  ASSERT_GE(fd, 0);
  const Ran ran = RunWithStdout(c.args, fd, c.ignoreSigpipe);
  close(fd);
  EXPECT_EQ(ran.code, c.code) << ran.err;
  if (*c.message == '\0') {
    EXPECT_EQ(ran.err, "");
  } else {
    EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stdout, OutputFailure,
    ::testing::Values(
        OutputCase{"ListToFullDisk",
                   {"list"},
                   true,
                   false,
                   7,
                   "tavolixctl: cannot write to standard output: No space left on device"},
        OutputCase{"JsonToFullDisk", {"list", "--json"}, true, false, 7, "No space left on device"},
        OutputCase{"ValuesToFullDisk", {"info", "--values"}, true, false, 7, "No space left"},
        OutputCase{"ListToClosedPipe", {"list"}, false, false, 128 + SIGPIPE, ""},
        OutputCase{"ListToClosedPipeSigpipeIgnored",
                   {"list"},
                   false,
                   true,
                   7,
                   "cannot write to standard output: Broken pipe"}),
    [](const auto& param) { return std::string(param.param.name); });

// `tavolixctl watch | head -1`: once the reader is gone, the next event ends
// watch (by SIGPIPE, or exit 7 where SIGPIPE is ignored) instead of leaving
// it running.
TEST_F(TavolixctlOnTestbed, WatchEndsWhenNobodyReadsIt) {
  for (const bool ignoreSigpipe : {false, true}) {
    SCOPED_TRACE(ignoreSigpipe ? "SIGPIPE ignored" : "SIGPIPE default");
    // The disposition is inherited through exec.
    const auto before = std::signal(SIGPIPE, ignoreSigpipe ? SIG_IGN : SIG_DFL);
    Child watch({"watch"});
    std::signal(SIGPIPE, before);
    ASSERT_TRUE(watch.WaitUntilPolling(std::chrono::seconds(20))) << watch.Err();
    watch.CloseOut();
    // As in WatchPrintsAnArrivalAndARemoval: the child is held still while
    // the switch is plugged, and the add event is repeated until the watch
    // has read it (and so ended).
    watch.Signal(SIGSTOP);
    const std::string a = bed.PlugSwitch();
    watch.Signal(SIGCONT);
    for (int round = 0; round < 40 && !watch.Ended(); ++round) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      if (!watch.Ended()) bed.RepeatAddEvent(a);
    }
    const int status = watch.Wait();
    if (ignoreSigpipe) {
      EXPECT_EQ(status, 7);
      EXPECT_NE(watch.Err().find("Broken pipe"), std::string::npos) << watch.Err();
    } else {
      EXPECT_EQ(watch.EndedBy(), SIGPIPE);
      // Quietly: no word but the line that says what it watches.
      EXPECT_EQ(watch.Err(),
                "tavolixctl: watching for switches plugged in or unplugged on this machine; "
                "Ctrl+C ends\n");
    }
    bed.Unplug(a);
  }
}

// ---- The README's station example, run by the system's sh -------------------------

// tavolixctl is found on PATH, as in an installed system.
class StationOnTestbed : public TavolixctlOnTestbed {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    path_ = path != nullptr ? path : "/usr/bin:/bin";
    const std::string program = TAVOLIXCTL_PATH;
    setenv("PATH", (program.substr(0, program.rfind('/')) + ":" + path_).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", path_.c_str(), 1); }

  static Ran Station(const std::vector<std::string>& args) {
    std::vector<std::string> words{STATION_SCRIPT};
    words.insert(words.end(), args.begin(), args.end());
    return RunToEnd(words, false, "/bin/sh");
  }

  // What a switch that went through the check received, and no more.
  static std::vector<Bytes> Checked() {
    return {Report({0x01, 0x01, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
            Report({0x03, 0x00, 0x13}), Report({0x02, 0x01}), Report({0x02, 0x00})};
  }

 private:
  std::string path_;
};

// Two switches among a foreign device, one of them without a serial number:
// both are checked, each named by index, path and serial number.
TEST_F(StationOnTestbed, PassesEverySwitchOnTheBench) {
  const std::string a = bed.PlugSwitch("BENCH-A");
  bed.PlugKeyboard();
  HidrawTestbed::Device anonymous;
  anonymous.noSerial = true;
  const std::string b = bed.Plug(anonymous);

  const Ran ran = Station({"2"});
  EXPECT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.out, "switch 0 (" + a + ", serial BENCH-A): pass\nswitch 1 (" + b +
                         ", serial not reported): pass\n");
  EXPECT_EQ(ran.err, "");
  EXPECT_EQ(bed.OutputReports(a), Checked());
  EXPECT_EQ(bed.OutputReports(b), Checked());
  EXPECT_FALSE(bed.State(b)->switching);
}

// Fewer switches than the bench holds, or none: a loud line, exit 1, and
// nothing sent to the switch that is there.
TEST_F(StationOnTestbed, FailsLoudlyWhenSwitchesAreMissing) {
  Ran ran = Station({});  // one expected by default
  EXPECT_EQ(ran.code, 1);
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(ran.err, "station: FAIL: 0 of 1 switches attached; check the cables\n");

  const std::string a = bed.PlugSwitch();
  setenv("STATION_SWITCHES", "3", 1);
  ran = Station({});
  unsetenv("STATION_SWITCHES");
  EXPECT_EQ(ran.code, 1);
  EXPECT_EQ(ran.err, "station: FAIL: 1 of 3 switches attached; check the cables\n");
  EXPECT_TRUE(bed.OutputReports(a).empty());
}

// A switch that reports a wrong duty cycle, and one that takes no report:
// each gets its FAIL line, the good one still passes, and the run fails.
TEST_F(StationOnTestbed, NamesEachSwitchThatFails) {
  const std::string good = bed.PlugSwitch("GOOD");
  const std::string wrong = bed.PlugSwitch("WRONG");
  const std::string deaf = bed.PlugSwitch("DEAF");
  bed.SetDutyCycleReply(wrong, 50);
  bed.RefuseTransfers(deaf);

  const Ran ran = Station({"3"});
  EXPECT_EQ(ran.code, 1);
  EXPECT_EQ(ran.out, "switch 0 (" + good + ", serial GOOD): pass\n" + "switch 1 (" + wrong +
                         ", serial WRONG): FAIL (J2 on: 50 % switching, 50 % stopped)\n" +
                         "switch 2 (" + deaf +
                         ", serial DEAF): FAIL (it did not take the pattern, the rate or the "
                         "start)\n");
  EXPECT_NE(ran.err.find("pattern failed"), std::string::npos) << ran.err;  // tavolixctl's own
  EXPECT_FALSE(bed.State(wrong)->switching);
}

TEST_F(StationOnTestbed, RefusesAnExpectedCountThatIsNoNumber) {
  const Ran ran = Station({"two"});
  EXPECT_EQ(ran.code, 2);
  EXPECT_NE(ran.err.find("EXPECTED must be a whole number, not 'two'"), std::string::npos)
      << ran.err;
}

}  // namespace
