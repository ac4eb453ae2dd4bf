// Lines that wait for a switch: the switches here hand each operation back
// to the test, which completes it when it likes, as a server's switch
// worker would. A waiting line holds the session's next bytes, resumes
// where it stopped, and a session that goes while its line waits leaves
// nothing behind; a fault in a line ends that line alone.
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "scpi/control_switches.h"
#include "hid/emulated/emulated_switch_bank.h"
#include "scpi/instrument.h"
#include "tests/scpi/scpi_fixture.h"
#include "scpi/session.h"
#include "protocol/switch_reports.h"

namespace {

using scpi::DutyOutcome;
using scpi::Session;
using scpi::SwitchInfo;

class DeferredSwitches final : public scpi::Switches {
 public:
  std::vector<SwitchInfo> List() override {
    if (failListing) throw std::runtime_error("listing broke");
    return control.List();
  }
  scpi::Outcome SendPattern(const SwitchInfo& s, const std::vector<bool>& steps) override {
    return control.SendPattern(s, steps);
  }
  scpi::Outcome SendRate(const SwitchInfo& s, int hz) override { return control.SendRate(s, hz); }
  scpi::Outcome Start(const SwitchInfo& s) override { return control.Start(s); }
  scpi::Outcome Stop(const SwitchInfo& s) override { return control.Stop(s); }
  DutyOutcome ReadDuty(const SwitchInfo& s) override { return control.ReadDuty(s); }
  void Run(const SwitchInfo&, const Session& owner, Operation operation, Done done) override {
    pending.push_back({&owner, std::move(operation), std::move(done)});
  }
  void LineEnded(const Session& owner) override { ended.push_back(&owner); }

  // Runs the oldest operation on the emulated switches and hands back its outcome.
  void CompleteOne() {
    ASSERT_FALSE(pending.empty());
    Pending p = std::move(pending.front());
    pending.pop_front();
    p.done(p.operation(*this));
  }

  struct Pending {
    const Session* owner;
    Operation operation;
    Done done;
  };
  std::deque<Pending> pending;
  std::vector<const Session*> ended;
  bool failListing = false;
  scpi::ControlSwitches control;
};

class WaitingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bank.Reset();
    bank.Attach("/dev/hidraw0");
  }
  void TearDown() override { bank.Reset(); }

  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
  DeferredSwitches switches;
  scpi::Instrument instrument{switches};
};

TEST_F(WaitingTest, ALineWaitsForEachOperationAndResumesInOrder) {
  Session session(instrument, "127.0.0.1:1");
  std::vector<std::string> ends;
  session.OnLineEnd([&](std::string_view failure) { ends.emplace_back(failure); });

  const std::string bytes = "*RST;*OPC?\n*IDN?\n";
  EXPECT_EQ(session.Feed(bytes), 11u);  // the first line, which now waits
  EXPECT_TRUE(session.Running());
  EXPECT_EQ(session.Feed(bytes.substr(11)), 0u);  // nothing more while it waits
  ASSERT_EQ(switches.pending.size(), 1u);         // switching off first

  switches.CompleteOne();  // off: then the pattern
  ASSERT_EQ(switches.pending.size(), 1u);
  switches.CompleteOne();  // the pattern: then the rate
  EXPECT_TRUE(session.TakeAnswers().empty());
  switches.CompleteOne();
  EXPECT_FALSE(session.Running());
  EXPECT_EQ(session.TakeAnswers(), "1\n");
  EXPECT_EQ(ends, std::vector<std::string>{""});
  EXPECT_EQ(switches.ended, std::vector<const Session*>{&session});
  const EmulatedSwitchState state = *bank.State("/dev/hidraw0");
  EXPECT_EQ(state.stepPattern[0], STEP_J3);
  EXPECT_EQ(state.stepPattern[7], STEP_J2);
  EXPECT_FALSE(state.switching);

  EXPECT_EQ(session.Feed(bytes.substr(11)), 6u);
  EXPECT_EQ(session.TakeAnswers().substr(0, 15), "Orvane,Tavolix,");
}

TEST_F(WaitingTest, AFailedOperationIsReportedWhenItsOutcomeComes) {
  Session session(instrument, "127.0.0.1:1");
  bank.FailAlways(HidOperation::SetOutputReport_Interrupt);
  session.Feed("ROUT:SCAN (@3);:ROUT:SCAN?\n");
  switches.CompleteOne();
  EXPECT_EQ(session.TakeAnswers(), "(@)\n");
  EXPECT_EQ(session.Input("SYST:ERR?\n").substr(0, 5), "-240,");
}

TEST_F(WaitingTest, ASessionGoneWhileItsLineWaitsLeavesNothingBehind) {
  {
    Session session(instrument, "127.0.0.1:1");
    session.Input("SYST:LOCK:REQ?\n");
    switches.ended.clear();
    session.Feed("INIT;*OPC?\n");
    ASSERT_EQ(switches.pending.size(), 1u);
    EXPECT_EQ(instrument.LockCount(), 1u);
  }
  EXPECT_EQ(switches.ended.size(), 1u);  // its line was given up
  EXPECT_EQ(instrument.LockCount(), 0u);
  switches.CompleteOne();  // the outcome finds no line, and nothing breaks
  Session next(instrument, "127.0.0.1:2");
  EXPECT_EQ(next.Input("SYST:LOCK:REQ?\n"), "1\n");
}

TEST_F(WaitingTest, AFaultEndsItsLineAloneWithAnError) {
  Session session(instrument, "127.0.0.1:1");
  std::string failure;
  session.OnLineEnd([&](std::string_view f) { failure = f; });
  switches.failListing = true;
  EXPECT_EQ(session.Input("*OPC?;:INST:CAT?;*OPC?\n"), "1\n");  // what ran is answered
  switches.failListing = false;
  EXPECT_EQ(failure, "listing broke");
  EXPECT_EQ(session.Input("SYST:ERR?;*ESR?\n"),
            "-300,\"Device-specific error;an internal failure ended the line: listing "
            "broke\";8\n");
  EXPECT_EQ(session.Input("INST:CAT?\n"), "\"TVX0001\"\n");
}

}  // namespace
