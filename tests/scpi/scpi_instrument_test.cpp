// What sessions share and what each keeps: the switch commands go to,
// plugging and unplugging, what was sent, locks, and the status registers.
#include <memory>
#include <string>
#include <vector>

#include "tests/scpi/scpi_fixture.h"
#include "res/version.h"

namespace scpi_test {
namespace {

// ---- The switch commands go to ---------------------------------------------------

TEST_F(ScpiTest, WithoutSelectionTheOnlySwitchIsUsedAndSeveralAreHardwareMissing) {
  // With nothing attached, INIT answers nothing and leaves -241 in the queue; SYST:ERR? hands back
  // the oldest entry with its text.
  EXPECT_EQ(Line("INIT"), "");
  EXPECT_EQ(Line("SYST:ERR?"), "-241,\"Hardware missing;no switch is attached\"\n");
  // With exactly one switch attached and nothing selected, commands go to that switch.
  AttachSwitches(1);
  EXPECT_EQ(Line("INIT"), "");
  EXPECT_TRUE(bank.State(kPaths[0])->switching);
  // A second switch makes the target ambiguous, so ABOR goes to neither: the first switch keeps
  // switching and the error points to INSTrument:SELect.
  bank.Attach(kPaths[1]);
  EXPECT_EQ(Line("ABOR"), "");
  EXPECT_EQ(Line("SYST:ERR?"),
            "-241,\"Hardware missing;2 switches are attached and none is selected "
            "(INSTrument:SELect)\"\n");
  EXPECT_TRUE(bank.State(kPaths[0])->switching);
}

TEST_F(ScpiTest, SelectionHoldsByIdentityThroughUnplugAndReplug) {
  // The selection follows the serial number, not the path it was first seen at.
  AttachSwitches(2);
  ASSERT_EQ(Line("INST:SEL 'TVX0002';:INIT"), "");
  EXPECT_TRUE(bank.State(kPaths[1])->switching);

  // Unplugging the selected switch keeps the selection: SEL? still answers its serial number,
  // NSEL? answers 0, and ABOR fails with -241 instead of falling back to the switch still at
  // /dev/hidraw0.
  bank.Detach(kPaths[1]);
  EXPECT_EQ(Line("ABOR;:INST:SEL?;NSEL?"), "\"TVX0002\";0\n");
  EXPECT_EQ(Line("SYST:ERR?"),
            "-241,\"Hardware missing;the selected switch (serial number 'TVX0002') is not "
            "attached\"\n");
  EXPECT_TRUE(bank.State(kPaths[0])->switching == false);

  // Back at another path, under its serial number.
  bank.Attach(kPaths[2]);
  // Attached third, /dev/hidraw2 would get TVX0003 in attach order; giving it TVX0002 makes it the
  // selected switch again.
  bank.SetDeviceString(kPaths[2], HID_STRING_SERIAL, "TVX0002");
  // With the log cleared, its one record is the ABOR report, and that record's path shows where
  // the selection now resolves.
  bank.ClearLog();
  EXPECT_EQ(Line("ABOR;:INST:NSEL?"), "2\n");
  EXPECT_EQ(bank.Log().size(), 1u);
  EXPECT_EQ(bank.Log()[0].path, kPaths[2]);
  EXPECT_EQ(Errors(), std::vector<int>{});
}

TEST_F(ScpiTest, SwitchWithoutSerialIsKnownByPath) {
  AttachSwitches(2);
  // With its serial number removed, the second switch is listed by its path instead.
  bank.SetDeviceString(kPaths[1], HID_STRING_SERIAL, std::nullopt);
  EXPECT_EQ(Line("INST:CAT?"), "\"TVX0001\",\"/dev/hidraw1\"\n");
  // The path matches whatever its case; SEL? answers it as the device gives it.
  EXPECT_EQ(Line("INST:SEL '/DEV/HIDRAW1';SEL?"), "\"/dev/hidraw1\"\n");
  // For a selected switch without a serial number, *IDN? gives 0 in the serial field and INST:INF?
  // an empty string.
  EXPECT_EQ(Line("*IDN?"), "Orvane,Tavolix,0," TAVOLIX_VERSION_STRING "\n");
  EXPECT_EQ(Line("INST:INF?"),
            "\"/dev/hidraw1\",\"\",\"Orvane\",\"Tavolix USB switch (emulated)\"\n");
}

TEST_F(ScpiTest, SharedSerialIsChosenByPath) {
  AttachSwitches(3);
  // Two switches with one serial number make selection by that number refused with -224, which
  // points to the paths.
  bank.SetDeviceString(kPaths[1], HID_STRING_SERIAL, "TWIN");
  bank.SetDeviceString(kPaths[2], HID_STRING_SERIAL, "TWIN");
  EXPECT_EQ(Line("INST:SEL 'TWIN'"), "");
  EXPECT_EQ(Line("SYST:ERR?"),
            "-224,\"Illegal parameter value;2 switches have serial number 'TWIN'; select one "
            "by its path\"\n");
  // Selecting by path works; after that, NSEL 2 answers the path because its serial number is
  // shared, while NSEL 1 answers the unique TVX0001.
  EXPECT_EQ(Line("INST:SEL '/dev/hidraw2';SEL?;:INIT"), "\"/dev/hidraw2\"\n");
  EXPECT_TRUE(bank.State(kPaths[2])->switching);
  EXPECT_EQ(Line("INST:NSEL 2;SEL?"), "\"/dev/hidraw1\"\n");
  EXPECT_EQ(Line("INST:NSEL 1;SEL?"), "\"TVX0001\"\n");

  // A serial number selected while unique, shared later: no guessing.
  bank.SetDeviceString(kPaths[0], HID_STRING_SERIAL, "TWIN");
  // Once /dev/hidraw0 is renamed, the selected TVX0001 no longer matches any attached switch, so
  // INIT fails with -241 rather than picking one of the TWIN switches.
  EXPECT_EQ(Line("INIT"), "");
  EXPECT_EQ(Errors(), std::vector<int>{-241});
}

// ---- What was sent -----------------------------------------------------------------

TEST_F(ScpiTest, WhatWasSentIsSharedBySessionsAndForgottenOnUnplug) {
  AttachSwitches(2);
  scpi::Session other(instrument, "192.0.2.11:50002");
  // Both sessions use the same instrument, so what this one sends to switch 2 is read back by the
  // other: scan list, frequency and channel 3 closed.
  ASSERT_EQ(Line("INST:NSEL 2;:ROUT:SCAN (@3,3);:FREQ 40;INIT"), "");
  EXPECT_EQ(Line(other, "INST:NSEL 2;:ROUT:SCAN?;:FREQ?;:ROUT:CLOS? (@3)"), "(@3,3);40;1\n");
  // Switch 1 was sent nothing, so it answers an empty scan list and 9.91E+37 for a frequency never
  // set.
  EXPECT_EQ(Line(other, "INST:NSEL 1;:ROUT:SCAN?;:FREQ?"), "(@);9.91E+37\n");

  bank.Detach(kPaths[1]);
  // Unplugging forgets what was sent to switch 2; the count of 0 also shows that switch 1, never
  // sent anything, is not tracked.
  EXPECT_EQ(instrument.TrackedSwitches(), 0u);
  bank.Attach(kPaths[1]);
  bank.SetDeviceString(kPaths[1], HID_STRING_SERIAL, "TVX0002");
  // Replugged under the same serial number, the switch reads as fresh: empty list, no frequency,
  // channels 2 and 3 open, operation condition 0.
  EXPECT_EQ(Line("ROUT:SCAN?;:FREQ?;:ROUT:CLOS? (@2,3);:STAT:OPER:COND?"), "(@);9.91E+37;0,0;0\n");
  EXPECT_EQ(Errors(), std::vector<int>{});
}

// A switch replugged between two commands at the same path holds nothing
// this program sent: the device events say so even though every listing
// shows the path.
TEST_F(ScpiTest, ReplugBetweenCommandsIsSeenThroughTheDeviceEvents) {
  // Every listing shows /dev/hidraw0 both before and after, so only the detach event tells the
  // instrument to drop the scan list.
  AttachSwitches(1);
  ASSERT_EQ(Line("ROUT:SCAN (@3)"), "");
  bank.Detach(kPaths[0]);
  bank.Attach(kPaths[0]);
  EXPECT_EQ(Line("ROUT:SCAN?"), "(@)\n");
}

// ---- Locks -------------------------------------------------------------------------

TEST_F(ScpiTest, LockKeepsOtherSessionsFromChangingTheSwitchButNotFromReading) {
  AttachSwitches(1);
  auto holder = std::make_unique<scpi::Session>(instrument, "192.0.2.20:40000");
  // The first request takes the lock and answers 1.
  EXPECT_EQ(Line(*holder, "SYST:LOCK:REQ?"), "1\n");
  // A second session's request answers 0, and OWN? names the holder by its session address.
  EXPECT_EQ(Line("SYST:LOCK:REQ?;OWN?"), "0;\"192.0.2.20:40000\"\n");

  // Clearing the log lets Wire() prove that none of the refused commands sent a report.
  bank.ClearLog();
  for (const char* change :
       {"*RST", "ROUT:SCAN (@3)", "ROUT:CLOS (@2)", "FREQ 10", "INIT", "ABOR"}) {
    EXPECT_EQ(Line(change), "") << change;
    EXPECT_EQ(Line("SYST:ERR?"),
              "-203,\"Command protected;the switch is locked by 192.0.2.20:40000\"\n")
        << change;
  }
  EXPECT_EQ(Wire(), std::vector<std::string>{});
  // Queries from a session that does not hold the lock are still answered.
  EXPECT_EQ(Line("ROUT:SCAN?;:FREQ?;:MEAS:DUTY?;:INST:INF?;*TST?"),
            "(@);9.91E+37;100;\"/dev/hidraw0\",\"TVX0001\",\"Orvane\",\"Tavolix USB switch "
            "(emulated)\";0\n");

  // The holder may; a release by another session does nothing.
  EXPECT_EQ(Line(*holder, "INIT;SYST:ERR:COUN?"), "0\n");
  // A release from a session that does not own the lock changes nothing and queues no error; the
  // holder's repeated request still answers 1.
  EXPECT_EQ(Line("SYST:LOCK:REL;OWN?"), "\"192.0.2.20:40000\"\n");
  EXPECT_EQ(Line(*holder, "SYST:LOCK:REQ?"), "1\n");

  // The session ends: its lock goes with it.
  holder.reset();
  // Destroying the holder's session releases its lock: the count drops to 0, OWN? answers "NONE",
  // this session can take the lock, and its ABOR passes.
  EXPECT_EQ(instrument.LockCount(), 0u);
  EXPECT_EQ(Line("SYST:LOCK:OWN?;REQ?;:ABOR"), "\"NONE\";1\n");
  EXPECT_EQ(Errors(), std::vector<int>{});
}

TEST_F(ScpiTest, LocksArePerSwitchAndStayThroughUnplug) {
  AttachSwitches(2);
  scpi::Session other(instrument, "192.0.2.11:50002");
  // Locks are per switch, so each session can lock a different one and use it.
  EXPECT_EQ(Line("INST:NSEL 1;:SYST:LOCK:REQ?"), "1\n");
  EXPECT_EQ(Line(other, "INST:NSEL 2;:SYST:LOCK:REQ?;:INIT"), "1\n");
  EXPECT_EQ(Errors(other), std::vector<int>{});

  // The lock on TVX0001 survives unplug and replug under the same serial number: the other session
  // sees this session's address as owner, and its INIT gets -203.
  bank.Detach(kPaths[0]);
  bank.Attach(kPaths[0]);
  bank.SetDeviceString(kPaths[0], HID_STRING_SERIAL, "TVX0001");
  EXPECT_EQ(Line(other, "INST:SEL 'TVX0001';:SYST:LOCK:OWN?;:INIT"), "\"192.0.2.10:50001\"\n");
  EXPECT_EQ(Errors(other), std::vector<int>{-203});

  // Released while unplugged, through the selection.
  bank.Detach(kPaths[0]);
  // With the switch unplugged, REL still reaches its lock through this session's selection; only
  // the other session's lock on switch 2 remains.
  EXPECT_EQ(Line("SYST:LOCK:REL"), "");
  EXPECT_EQ(instrument.LockCount(), 1u);
  EXPECT_EQ(Errors(), std::vector<int>{});
}

// ---- Status registers --------------------------------------------------------------

struct StatusCase {
  const char* name;
  const char* setup;  // lines run first
  const char* line;
  const char* answer;
  int switches = 1;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class ScpiStatusTest : public ScpiTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ScpiStatusTest, Reads) {
  AttachSwitches(GetParam().switches);
  // The setup lines' answers are discarded; their errors and events stay for the read.
  session.Input(GetParam().setup);
  EXPECT_EQ(Line(GetParam().line), std::string(GetParam().answer) + "\n");
}

// Worked examples: EventSummary 36 is ESB 32 plus error queue 4; *ESR? clears the event register,
// and its own pending answer counts as message available, so the next *STB? is 16 + 4 = 20.
// ServiceRequest 100 is 64 + 32 + 4. OverflowBit: seventeen bad lines overflow the queue, giving
// command error 32 plus 8 = 40. OperationSummaryCleared shows the summary follows the event
// register, which STAT:OPER? empties, while the last case's COND? still reads 8.
INSTANTIATE_TEST_SUITE_P(
    Registers, ScpiStatusTest,
    ::testing::Values(
        // Each error class sets its bit of the standard event register.
        StatusCase{"CommandErrorBit", "NOPE\n", "*ESR?", "32"},
        StatusCase{"ExecutionErrorBit", "FREQ 0\n", "*ESR?", "16"},
        StatusCase{"DeviceErrorBit", "*TST?\n", "*ESR?", "8", 0},
        StatusCase{"OverflowBit",
                   "*ESE 0\n"
                   "A\nA\nA\nA\nA\nA\nA\nA\nA\nA\nA\nA\nA\nA\nA\nA\nA\n",
                   "*ESR?", "40"},
        // Status byte: error queue 4, message available 16, ESB 32, MSS 64, OPER 128.
        StatusCase{"Idle", "", "*STB?", "0"}, StatusCase{"ErrorAvailable", "NOPE\n", "*STB?", "4"},
        StatusCase{"MessageAvailable", "", "*OPC?;*STB?", "1;16"},
        StatusCase{"EventSummary", "*ESE 32\nNOPE\n", "*STB?;*ESR?;*STB?", "36;32;20"},
        StatusCase{"ServiceRequest", "*ESE 32\n*SRE 32\nNOPE\n", "*STB?", "100"},
        StatusCase{"ServiceRequestNotEnabled", "*ESE 32\n*SRE 4\n", "*STB?", "0"},
        StatusCase{"OperationSummary", "STAT:OPER:ENAB 8\nINIT\n", "*STB?", "128"},
        StatusCase{"OperationSummaryCleared", "STAT:OPER:ENAB 8\nINIT\nSTAT:OPER?\n", "*STB?", "0"},
        StatusCase{"OperationServiceRequest", "STAT:OPER:ENAB 8\n*SRE 128\nINIT\n", "*STB?", "192"},
        StatusCase{"ClsClearsEventsNotEnables", "*ESE 32\nSTAT:OPER:ENAB 8\nINIT\nNOPE\n*CLS\n",
                   "*STB?;*ESE?;STAT:OPER:ENAB?;COND?", "0;32;8;8"}),
    CaseName<StatusCase>);

// Another session starting the switch is seen at the next status read.
TEST_F(ScpiTest, OperationFollowsWhatAnySessionSent) {
  AttachSwitches(1);
  scpi::Session other(instrument, "192.0.2.11:50002");
  EXPECT_EQ(Line("STAT:OPER:COND?"), "0\n");
  Line(other, "INIT");
  // EVEN? clears on read, so the second read after the start answers 0.
  EXPECT_EQ(Line("STAT:OPER:COND?;EVEN?;EVEN?"), "8;8;0\n");
  Line(other, "ROUT:CLOS (@2)");
  // The condition falling back to 0 sets no event bit.
  EXPECT_EQ(Line("STAT:OPER:COND?;EVEN?"), "0;0\n");
}

TEST_F(ScpiTest, IdentifiesWithTheVersionGiven) {
  AttachSwitches(1);
  // A second instrument on the same switches reports the version passed to it, and the serial
  // number of the only attached switch.
  scpi::Instrument given(switches, "2.5.0");
  scpi::Session s(given, "192.0.2.11:50002");
  EXPECT_EQ(Line(s, "*IDN?"), "Orvane,Tavolix,TVX0001,2.5.0\n");
}

}  // namespace
}  // namespace scpi_test
