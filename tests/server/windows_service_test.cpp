// tavolixd.exe as a Windows service, the parts that need no Service Control
// Manager: the server stopped by its host from another thread, the service's
// log file, and the service commands' wrong command lines (refused before
// the manager is asked). The service itself is tested through the installer
// (tests/install/windows_installer_test.py). "--service" outside the
// manager is not: wine's dispatcher waits 10 s before it says no.
#include <gtest/gtest.h>

#include <asio.hpp>  // winsock2.h before windows.h

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scpi/control_switches.h"
#include "server/options.h"
#include "server/run.h"
#include "server/windows_service.h"

namespace {

// RunServer calls Serving once it listens and Stopped once it has stopped. Serving starts a thread
// that asks the server to stop, and Stopped joins that thread, so the thread never outlives the
// host.
class StoppingHost final : public server::ServerHost {
 public:
  void Serving(std::function<void(std::string why)> stop) override {
    served = true;
    stopper = std::thread([stop = std::move(stop)] { stop("test stop"); });
  }
  void Stopped() override {
    stopped = true;
    stopper.join();
  }

  bool served = false;
  bool stopped = false;
  std::thread stopper;
};

TEST(ServerHostTest, StopsTheServerFromAnotherThreadOnceItServes) {
  scpi::ControlSwitches switches;
  StoppingHost host;
  std::ostringstream out;
  std::ostringstream err;
  const int status =
      server::RunServer("tavolixd", {"--listen", "127.0.0.1:0"}, switches, out, err, &host);
  EXPECT_EQ(status, server::kExitDone);
  EXPECT_TRUE(host.served);
  EXPECT_TRUE(host.stopped);
  EXPECT_TRUE(std::regex_search(out.str(), std::regex("^listening on 127\\.0\\.0\\.1:[1-9]")))
      << out.str();
  EXPECT_NE(err.str().find("tavolixd: stopping (test stop)\n"), std::string::npos) << err.str();
}

// An unparsable port ends RunServer with a usage exit before it serves. The host is never called,
// no stopping thread is made, and none needs joining.
TEST(ServerHostTest, IsNotToldOfServingWhenTheServerCannotListen) {
  scpi::ControlSwitches switches;
  StoppingHost host;
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(server::RunServer("tavolixd", {"--listen", "127.0.0.1:x"}, switches, out, err, &host),
            server::kExitUsage);
  EXPECT_FALSE(host.served);
  EXPECT_FALSE(host.stopped);
}

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The folder name carries the process id, so test processes running at once do not share a
    // folder. It is removed before and after each test, so every test starts with no folder.
    folder =
        std::filesystem::path(temp) / ("tavolix-log-test-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::remove_all(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  static std::vector<std::string> Lines(const std::filesystem::path& file) {
    // The file is read in binary so CR LF pairs reach the split unchanged. A last line without CR
    // LF is not returned and fails the check below.
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
      lines.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    EXPECT_EQ(start, text.size()) << "the file does not end with CR LF";
    return lines;
  }

  std::filesystem::path folder;
};

// A stamp is 19 characters of date and time and a space, 20 in all; the text after it is captured.
const std::regex kStamped(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (.*))");

TEST_F(LogFileTest, WritesEachLineWholeAfterTheLocalTimeInAFolderItMakes) {
  const std::filesystem::path file = folder / "tavolixd.log";
  {
    server::LogFile log(file.wstring());
    ASSERT_TRUE(log.IsOpen());
    std::ostream stream(&log);
    // A '\n', or a "\r\n" already written, each end one line stored with a single CR LF. Text with
    // no newline is still written as a whole line when the log is destroyed at the end of the
    // block.
    stream << "tavolixd: "
           << "connected " << 42 << '\n';
    stream << "listening on 127.0.0.1:5025\r\n" << std::flush;
    stream << "no newline at the end";
  }
  const std::vector<std::string> lines = Lines(file);
  ASSERT_EQ(lines.size(), 3u);
  const char* expected[] = {"tavolixd: connected 42", "listening on 127.0.0.1:5025",
                            "no newline at the end"};
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[i], match, kStamped)) << lines[i];
    EXPECT_EQ(match[1].str(), expected[i]);
  }
  {  // Opened again, it appends.
    server::LogFile log(file.wstring());
    std::ostream(&log) << "again\n";
  }
  EXPECT_EQ(Lines(file).size(), 4u);
}

TEST_F(LogFileTest, StartsANewFileOncePastItsSizeKeepingOneOldFile) {
  const std::filesystem::path file = folder / "tavolixd.log";
  const std::filesystem::path old = folder / "tavolixd.old.log";
  // The second argument is the size past which the file is moved aside.
  server::LogFile log(file.wstring(), 100);
  std::ostream stream(&log);
  // Each line is 20 characters of time, 10 of text and CR LF: 32 bytes.
  for (int i = 0; i < 4; ++i) stream << "first " << i << "..." << '\n';
  EXPECT_EQ(Lines(old).size(), 4u);  // 128 bytes: past 100, so moved aside
  EXPECT_TRUE(Lines(file).empty());
  // The second batch is moved aside after its own fourth line, replacing the old file. The fifth
  // line then starts a new file holding only itself.
  for (int i = 0; i < 5; ++i) stream << "secnd " << i << "..." << '\n';
  ASSERT_EQ(Lines(old).size(), 4u);  // the first file replaced by the second
  EXPECT_NE(Lines(old)[0].find("secnd 0"), std::string::npos);
  ASSERT_EQ(Lines(file).size(), 1u);
  EXPECT_NE(Lines(file)[0].find("secnd 4"), std::string::npos);
}

TEST_F(LogFileTest, LosesLinesItCannotWriteAndGoesOn) {
  // A folder stands where the file should be.
  const std::filesystem::path file = folder / "tavolixd.log";
  // A folder made at the file's path keeps the log from opening.
  std::filesystem::create_directories(file);
  server::LogFile log(file.wstring());
  EXPECT_FALSE(log.IsOpen());
  std::ostream stream(&log);
  stream << "lost\n";
  // The stream stays good though its lines go nowhere, so writing to an unopened log does not stop
  // the code that writes.
  EXPECT_TRUE(stream.good());
}

// Only a first argument that is a service command is taken; "--service" after "--quiet" leaves the
// command line to the server.
TEST(ServiceCommandTest, OtherCommandLinesAreTheServersOwn) {
  scpi::ControlSwitches switches;
  EXPECT_FALSE(server::RunServiceCommand("tavolixd", {}, switches));
  EXPECT_FALSE(server::RunServiceCommand("tavolixd", {"--listen", "127.0.0.1:0"}, switches));
  EXPECT_FALSE(server::RunServiceCommand("tavolixd", {"--quiet", "--service"}, switches));
}

// Each command line starts with a service command and follows it with an option or word that
// command does not take.
TEST(ServiceCommandTest, WrongCommandLinesEndWithTwoBeforeTheServiceManagerIsAsked) {
  scpi::ControlSwitches switches;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--install-service", "--listen", "localhost:5025"},
                                             {"--install-service", "--help"},
                                             {"--install-service", "--version"},
                                             {"--start-service", "now"},
                                             {"--stop-service", "--quiet"},
                                             {"--remove-service", "tavolixd"}}) {
    EXPECT_EQ(server::RunServiceCommand("tavolixd", args, switches), server::kExitUsage)
        << args[0] << " " << args[1];
  }
}

TEST(ServiceCommandTest, AreInTheServersHelp) {
  const std::string help = server::UsageText("tavolixd");
  for (const char* command :
       {"--install-service [OPTIONS]", "--start-service", "--stop-service", "--remove-service"}) {
    // Each command must start a line indented by two spaces and be followed by a space.
    EXPECT_NE(help.find(std::string("\n  ") + command + " "), std::string::npos) << command;
  }
}

TEST(ServiceLogPathTest, IsInTheProgramDataFolder) {
  const std::wstring path = server::ServiceLogPath();
  wchar_t programData[MAX_PATH] = {};
  // The expected path is built from the ProgramData variable, read from the environment of this
  // process.
  ASSERT_GT(GetEnvironmentVariableW(L"ProgramData", programData, MAX_PATH), 0u);
  EXPECT_EQ(path, std::wstring(programData) + L"\\Tavolix\\tavolixd.log");
}

}  // namespace
