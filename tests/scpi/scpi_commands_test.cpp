// Every command of the tree: a line in, the bytes answered, the reports it
// put on the wire (checked at the emulated switch) and the error queue after.
// The syntax cases of scpi_syntax_test.cpp run through the same test.
#include <optional>
#include <string>
#include <vector>

#include "scpi/commands.h"
#include "tests/scpi/scpi_fixture.h"
#include "res/version.h"

namespace scpi_test {
namespace {

// Each case runs in a fresh fixture with c.switches emulated switches attached. The `before` lines
// run first, as input of their own, so their state and queued errors carry into the line under
// test. For example, RstKeepsSelectionAndQueue leaves -113 from NOPE queued and a count of 1. Only
// the reports sent by the line under test reach Wire().
TEST_P(ScpiCommandTest, AnswersSendsAndQueues) {
  const LineCase& c = GetParam();
  AttachSwitches(c.switches);
  // `before` is a C string. An empty one means no set-up input. The newline ends it as a line of
  // its own, apart from the line under test.
  if (*c.before != '\0') session.Input(std::string(c.before) + "\n");
  // Cleared after the set-up, so reports that `before` caused do not appear in Wire().
  bank.ClearLog();

  const std::string answer = Line(c.line);
  // An empty expected answer means nothing was output at all, not a bare newline. Any other answer
  // is one line ending in "\n", so "36" must come back as "36\n".
  EXPECT_EQ(answer, *c.answer == '\0' ? "" : std::string(c.answer) + "\n");
  EXPECT_EQ(Wire(), c.wire);
  EXPECT_EQ(Errors(), c.errors);
}

// kIdn names the first attached switch's serial in the third field. kIdnNone puts 0 there, either
// when no switch is attached or when several are and none is selected.
constexpr const char* kIdn = "Orvane,Tavolix,TVX0001," TAVOLIX_VERSION_STRING;
constexpr const char* kIdnNone = "Orvane,Tavolix,0," TAVOLIX_VERSION_STRING;
// Each wire entry is one report handed to the library, written as space-separated hex bytes. These
// two recur across the suites below.
const std::string kStop = "02 00";
const std::string kStart = "02 01";

// Cases that set no .switches run against one switch: Idn answers TVX0001 and Rst reaches the
// wire. Values are rounded before the range check, so *ESE 35.5 reads back as 36, while 256 is
// refused with -222 and leaves 0. The service request enable never keeps bit 6: 255 reads back as
// 191. NOPE's command error sets bit 5, so *ESR? answers 32 and a second read answers 0.
INSTANTIATE_TEST_SUITE_P(
    Common, ScpiCommandTest,
    ::testing::Values(
        LineCase{.name = "Idn", .line = "*IDN?", .answer = kIdn},
        LineCase{.name = "IdnNoSwitch", .line = "*idn?", .answer = kIdnNone, .switches = 0},
        LineCase{
            .name = "IdnSeveralNoneSelected", .line = "*IDN?", .answer = kIdnNone, .switches = 2},
        LineCase{.name = "IdnSelected",
                 .line = "INST:NSEL 2;*IDN?",
                 .answer = "Orvane,Tavolix,TVX0002," TAVOLIX_VERSION_STRING,
                 .switches = 2},
        LineCase{.name = "Rst",
                 .line = "*RST",
                 .answer = "",
                 .wire = {kStop, "01 01 01 01 01 00 00 00 00", "03 00 30"}},
        LineCase{
            .name = "RstNoSwitch", .line = "*RST", .answer = "", .errors = {-241}, .switches = 0},
        LineCase{.name = "RstKeepsSelectionAndQueue",
                 .line = "*RST;:INST?;SYST:ERR:COUN?",
                 .answer = R"("TVX0002";1)",
                 .errors = {-113},
                 .wire = {kStop, "01 01 01 01 01 00 00 00 00", "03 00 30"},
                 .switches = 2,
                 .before = "INST:NSEL 2\nNOPE"},
        LineCase{.name = "Tst", .line = "*TST?", .answer = "0"},
        LineCase{
            .name = "TstNoSwitch", .line = "*TST?", .answer = "1", .errors = {-330}, .switches = 0},
        LineCase{
            .name = "Cls", .line = "*CLS;*ESR?;SYST:ERR:COUN?", .answer = "0;0", .before = "NOPE"},
        LineCase{.name = "Ese", .line = "*ESE 36;*ESE?", .answer = "36"},
        LineCase{.name = "EseRounds", .line = "*ESE 35.5;*ESE?", .answer = "36"},
        LineCase{
            .name = "EseOutOfRange", .line = "*ESE 256;*ESE?", .answer = "0", .errors = {-222}},
        LineCase{.name = "EsrReadsAndClears",
                 .line = "*ESR?;*ESR?",
                 .answer = "32;0",
                 .errors = {-113},
                 .before = "NOPE"},
        LineCase{.name = "SreWithoutBit6", .line = "*SRE 255;*SRE?", .answer = "191"},
        LineCase{.name = "Stb", .line = "*STB?", .answer = "0"},
        LineCase{.name = "Opc", .line = "*OPC;*ESR?", .answer = "1"},
        LineCase{.name = "OpcQuery", .line = "*OPC?", .answer = "1"},
        LineCase{.name = "Wai", .line = "*WAI", .answer = ""}),
    CaseName<LineCase>);

// The error queue is oldest-first. NEXT? removes the -113 and leaves -222, COUN? counts without
// removing, and ALL? drains the queue, so ErrorAll expects an empty queue afterwards. A second
// lock request from the same session answers 1 again. The owner is the session's address, and
// RELease returns it to "NONE". Requesting the lock with no switch gives no answer and -241.
INSTANTIATE_TEST_SUITE_P(
    System, ScpiCommandTest,
    ::testing::Values(
        LineCase{.name = "ErrorEmpty", .line = "SYST:ERR?", .answer = R"(0,"No error")"},
        LineCase{.name = "ErrorNextOldestFirst",
                 .line = "SYSTem:ERRor:NEXT?",
                 .answer = R"(-113,"Undefined header;NOPE")",
                 .errors = {-222},
                 .before = "NOPE\n*ESE 300"},
        LineCase{.name = "ErrorCount",
                 .line = "SYST:ERR:COUN?",
                 .answer = "2",
                 .errors = {-113, -222},
                 .before = "NOPE\n*ESE 300"},
        LineCase{
            .name = "ErrorAll",
            .line = "SYST:ERR:ALL?",
            .answer =
                R"(-113,"Undefined header;NOPE",-222,"Data out of range;300 is outside 0 to 255")",
            .before = "NOPE\n*ESE 300"},
        LineCase{.name = "ErrorAllEmpty", .line = "SYST:ERR:ALL?", .answer = R"(0,"No error")"},
        LineCase{.name = "Version", .line = "SYST:VERS?", .answer = "1999.0"},
        LineCase{.name = "LockRequest", .line = "SYST:LOCK:REQ?;REQ?", .answer = "1;1"},
        LineCase{.name = "LockOwnerNone", .line = "SYST:LOCK:OWN?", .answer = R"("NONE")"},
        LineCase{.name = "LockOwner",
                 .line = "SYST:LOCK:OWNer?",
                 .answer = R"("192.0.2.10:50001")",
                 .before = "SYST:LOCK:REQ?"},
        LineCase{.name = "LockRelease",
                 .line = "SYST:LOCK:REL;OWN?",
                 .answer = R"("NONE")",
                 .before = "SYST:LOCK:REQ?"},
        LineCase{.name = "LockNoSwitch",
                 .line = "SYST:LOCK:REQ?",
                 .answer = "",
                 .errors = {-241},
                 .switches = 0}),
    CaseName<LineCase>);

// INIT sets bit value 8 in the operation condition and latches it in the event register. Reading
// the event register clears it, hence "8;8;0". OperationEventLatches shows the event surviving
// ABOR while the condition drops to 0. The operation enable keeps only bits 0 to 14, so 65535
// reads back as 32767, and 65536 is refused with -222. STAT:PRES sets both enables back to 0.
INSTANTIATE_TEST_SUITE_P(
    Status, ScpiCommandTest,
    ::testing::Values(
        LineCase{.name = "OperationIdle", .line = "STAT:OPER?;OPER:COND?", .answer = "0;0"},
        LineCase{.name = "OperationSwitching",
                 .line = "STAT:OPER:COND?;:STAT:OPER:EVEN?;EVEN?",
                 .answer = "8;8;0",
                 .before = "INIT"},
        LineCase{.name = "OperationEventLatches",
                 .line = "STAT:OPER:COND?;:STAT:OPER?",
                 .answer = "0;8",
                 .before = "INIT;ABOR"},
        LineCase{.name = "OperationEnable", .line = "STAT:OPER:ENAB 8;ENAB?", .answer = "8"},
        LineCase{.name = "OperationEnableBit15",
                 .line = "STAT:OPER:ENAB 65535;ENAB?",
                 .answer = "32767"},
        LineCase{.name = "OperationEnableRange",
                 .line = "STAT:OPER:ENAB 65536",
                 .answer = "",
                 .errors = {-222}},
        LineCase{.name = "Questionable",
                 .line = "STAT:QUES?;QUES:COND?;ENAB 3;ENAB?",
                 .answer = "0;0;3"},
        LineCase{.name = "Preset",
                 .line = "STAT:PRES;OPER:ENAB?;:STAT:QUES:ENAB?",
                 .answer = "0;0",
                 .before = "STAT:OPER:ENAB 8;:STAT:QUES:ENAB 1"}),
    CaseName<LineCase>);

// Switches are numbered from 1 in catalog order. With none attached, the catalog answers an empty
// string, and FULL also answers number 0. Selection by serial is case-sensitive, but selection by
// path is not. A failed selection queues -224 and leaves nothing selected. NSEL 0 and numbers past
// the last switch give -222. INF? picks the only switch on its own, but with two attached and none
// selected it gives -241.
INSTANTIATE_TEST_SUITE_P(
    Instrument, ScpiCommandTest,
    ::testing::Values(
        LineCase{.name = "Catalog",
                 .line = "INST:CAT?",
                 .answer = R"("TVX0001","TVX0002")",
                 .switches = 2},
        LineCase{.name = "CatalogNone", .line = "INST:CAT?", .answer = R"("")", .switches = 0},
        LineCase{.name = "CatalogFull",
                 .line = "INSTrument:CATalog:FULL?",
                 .answer = R"("TVX0001",1,"TVX0002",2)",
                 .switches = 2},
        LineCase{.name = "CatalogFullNone",
                 .line = "INST:CAT:FULL?",
                 .answer = R"("",0)",
                 .switches = 0},
        LineCase{.name = "SelectBySerial",
                 .line = "INST:SEL 'TVX0002';SEL?",
                 .answer = R"("TVX0002")",
                 .switches = 2},
        LineCase{.name = "SelectByPathAnyCase",
                 .line = R"(INST "/DEV/HIDRAW1";INST?)",
                 .answer = R"("TVX0002")",
                 .switches = 2},
        LineCase{.name = "SelectSerialIsExact",
                 .line = "INST:SEL 'tvx0002';SEL?",
                 .answer = R"("")",
                 .errors = {-224},
                 .switches = 2},
        LineCase{.name = "SelectUnknown",
                 .line = "INST:SEL \"TVX0009\"",
                 .answer = "",
                 .errors = {-224},
                 .switches = 2},
        LineCase{.name = "SelectNoneYet", .line = "INST:SEL?", .answer = R"("")"},
        LineCase{.name = "NumberSelect",
                 .line = "INST:NSEL 2;NSEL?;:INST?",
                 .answer = R"(2;"TVX0002")",
                 .switches = 2},
        LineCase{.name = "NumberSelectPastEnd",
                 .line = "INST:NSEL 3",
                 .answer = "",
                 .errors = {-222},
                 .switches = 2},
        LineCase{.name = "NumberSelectZero",
                 .line = "INST:NSEL 0",
                 .answer = "",
                 .errors = {-222},
                 .switches = 2},
        LineCase{.name = "NumberSelectNone", .line = "INST:NSEL?", .answer = "0"},
        LineCase{
            .name = "Information",
            .line = "INST:INF?",
            .answer = R"x("/dev/hidraw0","TVX0001","Orvane","Tavolix USB switch (emulated)")x"},
        LineCase{.name = "InformationSeveral",
                 .line = "INST:INF?",
                 .answer = "",
                 .errors = {-241},
                 .switches = 2}),
    CaseName<LineCase>);

// The first case's data show the pattern layout: after 01 comes one byte per step, 00 for channel
// 2 and 01 for channel 3, then FF up to eight steps. In ScanRanges, 3:2 expands to 3,2, so the
// steps are 3,2,2,3 and the bytes 01 00 00 01. An empty list and channel 4 give -222, and a ninth
// step gives -223. CLOS on channel 2 sends only kStop. CLOS on channel 3 sends a one-step pattern
// and then kStart. Closing both channels gives -221. CLOS? answers 1 only for a state known from
// what was sent: before anything it answers 0, and a mixed or unsent pattern also gives 0.
INSTANTIATE_TEST_SUITE_P(
    Route, ScpiCommandTest,
    ::testing::Values(
        LineCase{.name = "Scan",
                 .line = "ROUT:SCAN (@2,2,2,3)",
                 .answer = "",
                 .wire = {"01 00 00 00 01 FF FF FF FF"}},
        LineCase{.name = "ScanRanges",
                 .line = "ROUTe:SCAN (@3:2, 2 , 3:3)",
                 .answer = "",
                 .wire = {"01 01 00 00 01 FF FF FF FF"}},
        LineCase{.name = "ScanEightSteps",
                 .line = "ROUT:SCAN (@3,2,3,2,3,2,3,2)",
                 .answer = "",
                 .wire = {"01 01 00 01 00 01 00 01 00"}},
        LineCase{.name = "ScanEmpty", .line = "ROUT:SCAN (@)", .answer = "", .errors = {-222}},
        LineCase{
            .name = "ScanOtherChannel", .line = "ROUT:SCAN (@2,4)", .answer = "", .errors = {-222}},
        LineCase{.name = "ScanNineSteps",
                 .line = "ROUT:SCAN (@2,3,2,3,2,3,2,3,2)",
                 .answer = "",
                 .errors = {-223}},
        LineCase{.name = "ScanQueryNone", .line = "ROUT:SCAN?;SCAN:SIZE?", .answer = "(@);0"},
        LineCase{.name = "ScanQuery",
                 .line = "ROUT:SCAN?;SCAN:SIZE?",
                 .answer = "(@3,2);2",
                 .before = "ROUT:SCAN (@3,2)"},
        LineCase{.name = "CloseJ2", .line = "ROUT:CLOS (@2)", .answer = "", .wire = {kStop}},
        LineCase{.name = "CloseJ3",
                 .line = "ROUT:CLOSe (@3)",
                 .answer = "",
                 .wire = {"01 01 FF FF FF FF FF FF FF", kStart}},
        LineCase{
            .name = "CloseTwiceTheSame", .line = "ROUT:CLOS (@2,2)", .answer = "", .wire = {kStop}},
        LineCase{.name = "CloseBoth", .line = "ROUT:CLOS (@2,3)", .answer = "", .errors = {-221}},
        LineCase{
            .name = "CloseBothAsRange", .line = "ROUT:CLOS (@2:3)", .answer = "", .errors = {-221}},
        LineCase{.name = "CloseEmpty", .line = "ROUT:CLOS (@)", .answer = "", .errors = {-222}},
        LineCase{.name = "ClosedNothingSent", .line = "ROUT:CLOS? (@2,3)", .answer = "0,0"},
        LineCase{.name = "ClosedStopped",
                 .line = "ROUT:CLOS? (@2,3)",
                 .answer = "1,0",
                 .before = "ABOR"},
        LineCase{.name = "ClosedJ3",
                 .line = "ROUT:CLOS? (@3,2,3)",
                 .answer = "1,0,1",
                 .before = "ROUT:CLOS (@3)"},
        LineCase{.name = "ClosedSwitchingMixed",
                 .line = "ROUT:CLOS? (@2,3)",
                 .answer = "0,0",
                 .before = "ROUT:SCAN (@2,3);:INIT"},
        LineCase{.name = "ClosedSwitchingAllJ2",
                 .line = "ROUT:CLOS? (@2,3)",
                 .answer = "1,0",
                 .before = "ROUT:SCAN (@2,2);:INIT"},
        LineCase{.name = "ClosedSwitchingPatternUnknown",
                 .line = "ROUT:CLOS? (@2,3)",
                 .answer = "0,0",
                 .before = "INIT"}),
    CaseName<LineCase>);

INSTANTIATE_TEST_SUITE_P(
    Source, ScpiCommandTest,
    ::testing::Values(
        LineCase{.name = "Frequency", .line = "FREQ 25", .answer = "", .wire = {"03 00 13"}},
        LineCase{.name = "FrequencyLongForms",
                 .line = "SOURce:FREQuency:CW 250",
                 .answer = "",
                 .wire = {"03 00 01"}},
        LineCase{.name = "FrequencyMin", .line = "FREQ MIN", .answer = "", .wire = {"03 01 90"}},
        LineCase{
            .name = "FrequencyMaximum", .line = "FREQ maximum", .answer = "", .wire = {"03 00 01"}},
        LineCase{.name = "FrequencyDef", .line = "FREQ DEF", .answer = "", .wire = {"03 00 30"}},
        LineCase{.name = "FrequencyHz", .line = "FREQ 50 Hz", .answer = "", .wire = {"03 00 09"}},
        LineCase{.name = "FrequencyKhz", .line = "FREQ 0.1KHZ", .answer = "", .wire = {"03 00 04"}},
        LineCase{.name = "FrequencyRoundsHalfUp",
                 .line = "FREQ 0.5;FREQ?",
                 .answer = "1",
                 .wire = {"03 01 90"}},
        LineCase{.name = "FrequencyNr3",
                 .line = "FREQ 2.504E2;FREQ?",
                 .answer = "250",
                 .wire = {"03 00 01"}},
        LineCase{.name = "FrequencyNr3RoundsOut",
                 .line = "FREQ 2.505E2",
                 .answer = "",
                 .errors = {-222}},
        LineCase{.name = "FrequencyKhzRoundsOutExactly",
                 .line = "FREQ .2505 KHZ",
                 .answer = "",
                 .errors = {-222}},
        LineCase{.name = "FrequencyZero", .line = "FREQ 0.49", .answer = "", .errors = {-222}},
        LineCase{.name = "FrequencyNegative", .line = "FREQ -10", .answer = "", .errors = {-222}},
        LineCase{
            .name = "FrequencyHuge", .line = "FREQ 1E999999999", .answer = "", .errors = {-222}},
        LineCase{
            .name = "FrequencyOtherUnit", .line = "FREQ 10 MHZ", .answer = "", .errors = {-131}},
        LineCase{.name = "FrequencyOtherWord", .line = "FREQ FAST", .answer = "", .errors = {-224}},
        LineCase{.name = "FrequencyString", .line = "FREQ '10'", .answer = "", .errors = {-104}},
        LineCase{.name = "FrequencyQueryNone", .line = "FREQ?", .answer = "9.91E+37"},
        LineCase{
            .name = "FrequencyQuery", .line = "SOUR:FREQ:CW?", .answer = "25", .before = "FREQ 25"},
        LineCase{.name = "FrequencyLimits",
                 .line = "FREQ? MIN;FREQ? MAX;FREQ? DEF",
                 .answer = "1;250;10"},
        LineCase{.name = "Initiate", .line = "INIT", .answer = "", .wire = {kStart}},
        LineCase{.name = "InitiateImmediate",
                 .line = "INITiate:IMMediate",
                 .answer = "",
                 .wire = {kStart}},
        LineCase{.name = "Abort", .line = "ABORt", .answer = "", .wire = {kStop}},
        LineCase{.name = "DutyStopped", .line = "MEAS:DUTY? (@2)", .answer = "100"},
        LineCase{
            .name = "DutyOtherChannel", .line = "MEAS:DUTY? (@3)", .answer = "", .errors = {-222}}),
    CaseName<LineCase>);

// The switch's firmware makes of the pattern and switching what this
// program sent: three steps of four on J2.
TEST_F(ScpiTest, DutyCycleFollowsTheScanSent) {
  // One switch, selected on its own, so the commands need no INST selection.
  AttachSwitches(1);
  EXPECT_EQ(Line("ROUT:SCAN (@2,2,2,3)"), "");
  EXPECT_EQ(Line("INIT"), "");
  // Three of the pattern's four steps are on channel 2, so the firmware emulation reports 75.
  // Without a channel list, the answer equals the one for (@2).
  EXPECT_EQ(Line("MEAS:DUTY?"), "75\n");
  EXPECT_EQ(Line("MEASure:DUTYcycle? (@2)"), "75\n");
  EXPECT_EQ(Wire(), (std::vector<std::string>{"01 00 00 00 01 FF FF FF FF", kStart}));
  // The emulated switch itself is switching, not just the instrument's record of it.
  EXPECT_TRUE(bank.State(kPaths[0])->switching);
  // After ABOR the switch stays on J2, which reads as 100, as in DutyStopped.
  EXPECT_EQ(Line("ABOR;:MEAS:DUTY?"), "100\n");
  EXPECT_EQ(Errors(), std::vector<int>{});
}

// ---- Failed transfers ------------------------------------------------------------

TEST_F(ScpiTest, FailedTransferIsHardwareErrorWithTheReasonAndLeavesTheValueUnknown) {
  AttachSwitches(1);
  // Known values are sent first, so the later queries must show that they became unknown instead
  // of keeping 25 and (@3).
  ASSERT_EQ(Line("FREQ 25;ROUT:SCAN (@3)"), "");
  bank.FailAlways(HidOperation::SetOutputReport_Interrupt);

  // The failed FREQ 50 makes the rate unknown; FREQ? answers 9.91E+37 rather than 25 or 50.
  EXPECT_EQ(Line("FREQ 50;FREQ?"), "9.91E+37\n");
  EXPECT_EQ(Line("SYST:ERR?"), "-240,\"Hardware error;sending the rate failed on /dev/hidraw0\"\n");
  // The failed scan empties the stored pattern as well.
  EXPECT_EQ(Line("ROUT:SCAN (@2);SCAN?"), "(@)\n");
  // INIT also fails. Nothing counts as closed and the switching condition bit stays 0.
  EXPECT_EQ(Line("INIT;:ROUT:CLOS? (@2,3);:STAT:OPER:COND?"), "0,0;0\n");
  // SYST:ERR? above already removed the rate failure. What remains are the failures of the scan
  // and of INIT.
  EXPECT_EQ(Errors(), (std::vector<int>{-240, -240}));
  // The line goes on after the failure, and nothing after *RST's failure is sent.
  EXPECT_EQ(Line("*RST;*OPC?"), "1\n");
  // Two calls came before the failures were armed (FREQ 25 and the scan). Then FREQ 50, ROUT:SCAN
  // (@2), INIT and *RST's first report each add one call, making 6. This shows that *RST stopped
  // after its first failure.
  EXPECT_EQ(bank.CallCount(HidOperation::SetOutputReport_Interrupt), 6);
}

// The switches as first listed: a switch unplugged since is still offered,
// as a server's catalog offers it until the system's removal event comes.
class ListedOnce final : public scpi::Switches {
 public:
  // The first call caches the live list. Every later call returns that copy, even after a switch
  // is detached.
  std::vector<scpi::SwitchInfo> List() override {
    if (!listed_) listed_ = live_.List();
    return *listed_;
  }
  // Each transfer goes to the live switches, so a switch missing from the bank fails there.
  scpi::Outcome SendPattern(const scpi::SwitchInfo& s, const std::vector<bool>& steps) override {
    return live_.SendPattern(s, steps);
  }
  scpi::Outcome SendRate(const scpi::SwitchInfo& s, int hz) override {
    return live_.SendRate(s, hz);
  }
  scpi::Outcome Start(const scpi::SwitchInfo& s) override { return live_.Start(s); }
  scpi::Outcome Stop(const scpi::SwitchInfo& s) override { return live_.Stop(s); }
  scpi::DutyOutcome ReadDuty(const scpi::SwitchInfo& s) override { return live_.ReadDuty(s); }

 private:
  scpi::ControlSwitches live_;
  // Empty until the first List call, then fixed for the object's lifetime.
  std::optional<std::vector<scpi::SwitchInfo>> listed_;
};

// A switch that cannot be opened, or is gone when it is to be opened, has a
// code of its own (this instrument's, positive), whatever the words of the
// reason: clients tell the two from a failed transfer by the code. Nothing
// reaches the switch, what was sent becomes unknown, and the standard event
// register takes the device-specific bit.
TEST_F(ScpiTest, SwitchThatCannotBeOpenedOrIsGoneHasItsOwnCode) {
  // Each case breaks the switch after the first line has worked. It gives the expected positive
  // code and the text of the entry that SYST:ERR? reads.
  const struct {
    const char* name;
    void (*fail)(EmulatedSwitchBank& bank);
    int code;
    const char* entry;
  } cases[] = {
      {"refused", [](EmulatedSwitchBank& b) { b.SetOpenRefused(kPaths[0], "Permission denied"); },
       1, "1,\"Switch cannot be opened;cannot open /dev/hidraw0: Permission denied\""},
      {"unplugged", [](EmulatedSwitchBank& b) { b.Detach(kPaths[0]); }, 2,
       "2,\"Switch no longer attached;switch /dev/hidraw0 is no longer attached\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The bank is reset because each case leaves its switch refused or detached.
    bank.Reset();
    AttachSwitches(1);
    // A separate instrument and session over ListedOnce keep the detached switch listed, so the
    // failure shows up at open time instead of at selection.
    ListedOnce listed;
    scpi::Instrument shared(listed);
    scpi::Session s(shared, "192.0.2.10:50001");
    // Proves the switch works before it is broken.
    ASSERT_EQ(Line(s, "FREQ 25;FREQ?"), "25\n");
    c.fail(bank);
    // The log is cleared here, so the final check covers only what the broken switch was sent.
    bank.ClearLog();

    EXPECT_EQ(Line(s, "FREQ 50;FREQ?"), "9.91E+37\n");
    EXPECT_EQ(Line(s, "SYST:ERR?"), std::string(c.entry) + "\n");
    // 8 is the device-specific error bit of the standard event register.
    EXPECT_EQ(Line(s, "*ESR?"), "8\n");
    // INIT fails and MEAS:DUTY? gives no value, so the whole line answers nothing.
    EXPECT_EQ(Line(s, "INIT;:MEAS:DUTY?"), "");
    EXPECT_EQ(Line(s, "*TST?"), "1\n");
    // The FREQ 50 entry was read above. What remains is INIT's code, MEAS:DUTY?'s code and *TST?'s
    // -330.
    EXPECT_EQ(Errors(s), (std::vector<int>{c.code, c.code, -330}));
    EXPECT_TRUE(bank.Log().empty());
  }
}

TEST_F(ScpiTest, FailedDutyReadIsHardwareErrorAndSelfTestFailure) {
  AttachSwitches(1);
  // Every control input report now fails, and MEAS:DUTY? depends on one.
  bank.FailAlways(HidOperation::GetInputReport_Control);
  // *OPC? answers 1 and MEAS:DUTY? adds no field, so "1;1" is *OPC? followed by *TST?.
  EXPECT_EQ(Line("*OPC?;MEAS:DUTY?;*TST?"), "1;1\n");
  EXPECT_EQ(Errors(), (std::vector<int>{-240, -330}));
}

// ---- The table itself ------------------------------------------------------------

// Every row is reached by its short form and by its long form, optional
// nodes left out and written, and by no other row first.
TEST(ScpiCommandTable, EveryRowIsReachedByItsShortAndLongForms) {
  // Three headers are built from each row's pattern. For a pattern like
  // "[:SOURce]:FREQuency[:CW]", shortAll is ":SOUR:FREQ:CW", longAll is ":SOURce:FREQuency:CW",
  // and shortBare is ":FREQ", later cut to "FREQ".
  for (const scpi::Command& row : scpi::Commands()) {
    const std::string pattern = row.pattern;
    std::string shortAll, longAll, shortBare;
    bool optional = false;
    for (const char c : pattern) {
      // Brackets mark optional nodes. They are dropped from every form, and their contents are
      // left out of shortBare only.
      if (c == '[') {
        optional = true;
      } else if (c == ']') {
        optional = false;
      } else {
        // The short form keeps separators, '*', '?' and the uppercase letters; lowercase letters
        // appear only in longAll.
        if (c == ':' || c == '*' || c == '?' || (c >= 'A' && c <= 'Z')) {
          shortAll += c;
          if (!optional) shortBare += c;
        }
        longAll += c;
      }
    }
    // Dropping an optional leading node leaves a leading colon. It is removed so that the header
    // is also tried in the form without a colon.
    if (!shortBare.empty() && shortBare[0] == ':') shortBare.erase(0, 1);
    for (const std::string& header : {shortAll, longAll, shortBare}) {
      scpi::LineReader reader(header);
      scpi::Header parsed;
      // ReadHeader returns a value only on a parse error, so each form must parse cleanly.
      ASSERT_FALSE(reader.ReadHeader(parsed).has_value()) << header;
      const scpi::Lookup found = scpi::FindCommand(parsed.nodes, parsed.query, parsed.common);
      // The row found is compared by address. An earlier row that matches the same header
      // therefore fails the test, not only a miss.
      EXPECT_EQ(found.command, &row) << header << " of " << row.pattern;
    }
  }
}

}  // namespace
}  // namespace scpi_test
