// The bytes around one session, without sockets: lines run one a turn,
// answers wait up to the limit and then stop the reading, and a switch that
// fails a transfer is not tried again on the same line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "server/catalog.h"
#include "scpi/control_switches.h"
#include "hid/emulated/emulated_switch_bank.h"
#include "scpi/instrument.h"
#include "server/log.h"
#include "server/session_stream.h"

namespace {

using server::SessionStream;

class SessionStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bank.Reset();
    bank.Attach("/dev/hidraw0");  // TVX0001
    bank.Attach("/dev/hidraw1");  // TVX0002
    catalog.ReadAtStart(true);
  }
  void TearDown() override { bank.Reset(); }

  // Sends every answer that waits, as a client that reads would.
  std::string Drain() {
    std::string all;
    for (;;) {
      const std::string_view sent = stream.BeginSend();
      if (sent.empty()) return all;
      all += sent;
      stream.SendDone();
      stream.Run();
    }
  }

  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
  std::ostringstream logText;
  server::Log log{logText, "tavolixd", false};
  scpi::ControlSwitches switches;
  server::Catalog catalog{switches, log};
  scpi::Instrument instrument{catalog};
  SessionStream stream{instrument, "127.0.0.1:4000"};
};

TEST_F(SessionStreamTest, AnswersWaitUpToTheLimitThenNothingMoreRuns) {
  // 170 queries a line, about 4 KiB of answers for 1 KiB in.
  std::string line;
  for (int i = 0; i < 170; ++i) line += "*IDN?;";
  line.back() = '\n';
  const std::string answer = "Orvane,Tavolix,0," + instrument.version();
  std::string answers;
  for (int i = 0; i < 170; ++i) answers += answer + ";";
  answers.back() = '\n';

  constexpr int kLines = 100;  // about 400 KiB of answers
  for (int i = 0; i < kLines; ++i) stream.Received(line);
  stream.Run();
  EXPECT_GE(stream.Unsent(), SessionStream::kMaxUnsent);
  EXPECT_LT(stream.Unsent(), SessionStream::kMaxUnsent + answers.size());
  EXPECT_FALSE(stream.WantsInput());
  EXPECT_FALSE(stream.HasWork());
  EXPECT_GT(stream.Held(), 0u);

  // A send under way still counts: its buffer stays as handed out.
  const std::string_view first = stream.BeginSend();
  const std::string firstCopy(first);
  stream.Run();
  EXPECT_FALSE(stream.HasWork());
  EXPECT_EQ(first, firstCopy);
  stream.SendDone();
  stream.Run();

  const std::string all = firstCopy + Drain();
  std::string expected;
  for (int i = 0; i < kLines; ++i) expected += answers;
  EXPECT_EQ(all, expected);  // nothing lost, nothing doubled, in order
  EXPECT_TRUE(stream.WantsInput());
  EXPECT_EQ(stream.Unsent(), 0u);
}

TEST_F(SessionStreamTest, PiecesOfLinesJoinAndAnUnfinishedLineRunsNothing) {
  stream.Received("INST \"TVX00");
  stream.Run();
  stream.Received("01\";:ROUT:SCAN (@3,2)\nINIT");
  stream.Run();
  EXPECT_TRUE(stream.WantsInput());
  EXPECT_EQ(Drain(), "");
  EXPECT_FALSE(bank.State("/dev/hidraw0")->switching);
  EXPECT_EQ(bank.State("/dev/hidraw0")->stepPattern[0], 1);  // J3 first
  stream.Received(";:ROUT:SCAN?\n");
  stream.Run();
  EXPECT_EQ(Drain(), "(@3,2)\n");
  EXPECT_TRUE(bank.State("/dev/hidraw0")->switching);
}

TEST_F(SessionStreamTest, ASwitchThatFailsIsNotTriedAgainOnTheSameLine) {
  stream.Received("INST \"TVX0001\"\n");
  stream.Run();
  bank.FailAlways(HidOperation::SetOutputReport_Interrupt);
  stream.Received("ROUT:SCAN (@3);:FREQ 10;:INIT\n*OPC?\n");
  EXPECT_TRUE(stream.RunLine());
  EXPECT_EQ(bank.CallCount(HidOperation::SetOutputReport_Interrupt), 1);
  // One line a turn: the next waits for the connection's next turn.
  EXPECT_TRUE(stream.HasWork());
  EXPECT_TRUE(stream.RunLine());
  EXPECT_FALSE(stream.HasWork());

  stream.Received("INIT\nSYST:ERR:ALL?\n");
  stream.Run();
  EXPECT_EQ(bank.CallCount(HidOperation::SetOutputReport_Interrupt), 2);  // a new line tries again
  const std::string answers = Drain();
  EXPECT_EQ(answers.substr(0, 2), "1\n");
  EXPECT_NE(answers.find("not sent: a transfer to /dev/hidraw0 failed earlier on this line"),
            std::string::npos)
      << answers;
  // The failures are logged for the client, each once.
  EXPECT_NE(logText.str().find("tavolixd: 127.0.0.1:4000: "), std::string::npos) << logText.str();
  size_t logged = 0;
  for (size_t at = 0; (at = logText.str().find("127.0.0.1:4000:", at)) != std::string::npos; ++at) {
    ++logged;
  }
  EXPECT_EQ(logged, 2u);
}

}  // namespace
