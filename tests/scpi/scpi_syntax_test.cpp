// The syntax of a line: short and long forms, the branch a header is read
// from, compound lines and joined answers, and each command error.
#include <string>
#include <vector>

#include "tests/scpi/scpi_fixture.h"

namespace scpi_test {
namespace {

using namespace std::string_view_literals;

// The report that ROUT:SCAN (@2,3) sends, as the compound cases expect it.
const std::string kPattern23 = "01 00 01 FF FF FF FF FF FF";
// The report that INIT sends, as ColonGoesToRoot shows.
const std::string kStart = "02 01";

// Headers match in short or long form in any case, and anything else is -113, including a
// query-only header without its mark. Suffix 1 is taken on SOUR and FREQ and sends the same report
// as FREQ 10, while SOUR2 is refused with -114. CR before LF is ignored and other control bytes
// read as spaces. In QuotesDoubled, '' inside single quotes is one quote, so the string parses and
// fails only as a value, -224.
INSTANTIATE_TEST_SUITE_P(
    Forms, ScpiCommandTest,
    ::testing::Values(
        LineCase{.name = "LongForm", .line = "SYSTEM:ERROR:NEXT?", .answer = R"(0,"No error")"},
        LineCase{.name = "LowerCase", .line = "system:error?", .answer = R"(0,"No error")"},
        LineCase{.name = "MixedCase", .line = "SySt:ErR?", .answer = R"(0,"No error")"},
        LineCase{.name = "LeadingColon", .line = ":SYST:VERS?", .answer = "1999.0"},
        LineCase{.name = "NeitherShortNorLong", .line = "FREQU 10", .answer = "", .errors = {-113}},
        LineCase{
            .name = "LongerThanLong", .line = "SYST:VERSIONS?", .answer = "", .errors = {-113}},
        LineCase{
            .name = "QueryOnlyWithoutMark", .line = "SYST:ERR", .answer = "", .errors = {-113}},
        LineCase{.name = "CommandOnlyWithMark", .line = "INIT?", .answer = "", .errors = {-113}},
        LineCase{.name = "SuffixOne", .line = "SOUR1:FREQ1 10", .answer = "", .wire = {"03 00 30"}},
        LineCase{.name = "SuffixOther", .line = "SOUR2:FREQ 10", .answer = "", .errors = {-114}},
        LineCase{
            .name = "MnemonicTooLong", .line = "SYSTEMERRORNEXT?", .answer = "", .errors = {-112}},
        LineCase{.name = "CommonWithParameter", .line = "*IDN? 12", .answer = "", .errors = {-108}},
        LineCase{.name = "ParameterNotTaken", .line = "INIT 1", .answer = "", .errors = {-108}},
        LineCase{.name = "MissingParameter", .line = "ROUT:SCAN", .answer = "", .errors = {-109}},
        LineCase{.name = "TooManyParameters", .line = "FREQ 10,20", .answer = "", .errors = {-108}},
        LineCase{.name = "CarriageReturn", .line = "*OPC?\r", .answer = "1"},
        LineCase{.name = "ControlBytesAreSpace",
                 .line = "\t*OPC?\x01;\x1b FREQ\x7f"
                         "10",
                 .answer = "1",
                 .wire = {"03 00 30"}},
        LineCase{.name = "EmptyLine", .line = "   ", .answer = ""},
        LineCase{.name = "QuotesDoubled",
                 .line = R"(INST:SEL 'a''b"c')",
                 .answer = "",
                 .errors = {-224}}),
    CaseName<LineCase>);

// After a command, a header without a leading colon is read under that command's branch: SCAN?
// becomes ROUT:SCAN?, and INIT is not looked up at the root, -113, though the earlier report was
// already sent. Common commands leave the branch as it was. In BranchAsWritten, FREQ? follows
// SOUR:FREQ and CW? follows :FREQ:CW?. Each new line starts again at the root. A failed query adds
// no field to the joined answer. An execution error lets the line go on; a command error skips the
// rest of it.
INSTANTIATE_TEST_SUITE_P(
    Compound, ScpiCommandTest,
    ::testing::Values(
        LineCase{.name = "BranchOfPrevious",
                 .line = "ROUT:SCAN (@2,3);SCAN?",
                 .answer = "(@2,3)",
                 .wire = {kPattern23}},
        LineCase{.name = "NoFallbackToRoot",
                 .line = "ROUT:SCAN (@2,3);INIT",
                 .answer = "",
                 .errors = {-113},
                 .wire = {kPattern23}},
        LineCase{.name = "ColonGoesToRoot",
                 .line = "ROUT:SCAN (@2,3);:INIT",
                 .answer = "",
                 .wire = {kPattern23, kStart}},
        LineCase{.name = "CommonKeepsBranch",
                 .line = "ROUT:SCAN (@2,3);*OPC;SCAN?",
                 .answer = "(@2,3)",
                 .wire = {kPattern23}},
        LineCase{.name = "BranchAsWritten",
                 .line = "SOUR:FREQ 10;FREQ?;:FREQ:CW?;CW?",
                 .answer = "10;10;10",
                 .wire = {"03 00 30"}},
        LineCase{.name = "BranchDeeper",
                 .line = "SYST:ERR:COUN?;ALL?;NEXT?",
                 .answer = R"(0;0,"No error";0,"No error")"},
        LineCase{.name = "OptionalNodeInBranch", .line = "INST:SEL 'TVX0001';NSEL?", .answer = "1"},
        LineCase{.name = "EachLineAtRoot",
                 .line = "SCAN?",
                 .answer = "",
                 .errors = {-113},
                 .before = "ROUT:SCAN (@2)"},
        LineCase{.name = "AnswersJoined", .line = "*OPC?;SYST:VERS?;*OPC?", .answer = "1;1999.0;1"},
        LineCase{.name = "FailedQueryAnswersNothing",
                 .line = "*OPC?;ROUT:SCAN?;*OPC?",
                 .answer = "1;1",
                 .errors = {-241},
                 .switches = 0},
        LineCase{.name = "ExecutionErrorLineGoesOn",
                 .line = "FREQ 300;*OPC?",
                 .answer = "1",
                 .errors = {-222}},
        LineCase{.name = "CommandErrorSkipsTheRest",
                 .line = "*OPC?;NOPE;*OPC?;INIT",
                 .answer = "1",
                 .errors = {-113}},
        LineCase{.name = "TrailingSemicolon", .line = "*OPC?; ", .answer = "1"},
        LineCase{.name = "SpacesAroundSeparators",
                 .line = " ROUT:SCAN  (@ 2 : 3 ) ; SCAN? ",
                 .answer = "(@2,3)",
                 .wire = {kPattern23}}),
    CaseName<LineCase>);

// A command error stops the line where it occurs, so earlier queries keep their answers, as in
// EmptyUnit and InvalidCharacterInHeader. A NUL or a byte above 127 refuses the whole line before
// anything in it runs, so INIT sends no report. Values of the wrong kind, including block and
// expression data, give -104; a unit on *ESE gives -131.
INSTANTIATE_TEST_SUITE_P(
    CommandErrors, ScpiCommandTest,
    ::testing::Values(
        LineCase{.name = "EmptyUnit", .line = "*OPC?;;*OPC?", .answer = "1", .errors = {-100}},
        LineCase{.name = "LeadingSemicolon", .line = ";*OPC?", .answer = "", .errors = {-100}},
        LineCase{.name = "InvalidCharacterInHeader",
                 .line = "*OPC?;ROUT&SCAN?",
                 .answer = "1",
                 .errors = {-101}},
        LineCase{.name = "InvalidCharacterAsParameter",
                 .line = "FREQ !",
                 .answer = "",
                 .errors = {-101}},
        LineCase{.name = "NulRefusesTheLine",
                 .line = "INIT;*OPC?;FREQ 1\x00"sv,
                 .answer = "",
                 .errors = {-101}},
        LineCase{.name = "HighByteRefusesTheLine",
                 .line = "INIT;INST:SEL '\xc3\xa9'",
                 .answer = "",
                 .errors = {-101}},
        LineCase{.name = "EmptyNode", .line = "ROUT::SCAN?", .answer = "", .errors = {-102}},
        LineCase{.name = "TrailingColon", .line = "ROUT:", .answer = "", .errors = {-102}},
        LineCase{.name = "StringNotClosed",
                 .line = "INST:SEL \"TVX0001",
                 .answer = "",
                 .errors = {-102}},
        LineCase{.name = "ChannelListMalformed",
                 .line = "ROUT:SCAN (@2,,3)",
                 .answer = "",
                 .errors = {-102}},
        LineCase{.name = "ChannelListNotClosed",
                 .line = "ROUT:SCAN (@2,3",
                 .answer = "",
                 .errors = {-102}},
        LineCase{.name = "NumberWithoutDigits", .line = "FREQ -", .answer = "", .errors = {-102}},
        LineCase{
            .name = "MissingUnitSeparator", .line = "*IDN?*OPC?", .answer = "", .errors = {-103}},
        LineCase{.name = "HeaderGlued", .line = "ROUT:SCAN(@2)", .answer = "", .errors = {-103}},
        LineCase{
            .name = "ParametersWithoutComma", .line = "FREQ 10 20", .answer = "", .errors = {-103}},
        LineCase{
            .name = "ChannelListForNumber", .line = "FREQ (@2)", .answer = "", .errors = {-104}},
        LineCase{
            .name = "NumberForChannelList", .line = "ROUT:SCAN 2", .answer = "", .errors = {-104}},
        LineCase{.name = "NumberForString", .line = "INST:SEL 1", .answer = "", .errors = {-104}},
        LineCase{.name = "BlockData", .line = "FREQ #15hello", .answer = "", .errors = {-104}},
        LineCase{.name = "ExpressionData", .line = "FREQ (1+2)", .answer = "", .errors = {-104}},
        LineCase{
            .name = "UnitWhereNoneBelongs", .line = "*ESE 1V", .answer = "", .errors = {-131}}),
    CaseName<LineCase>);

// ---- Bytes in pieces, long lines, the full queue ---------------------------------

TEST_F(ScpiTest, AnyChunkingGivesTheSameAnswers) {
  AttachSwitches(2);
  // The script holds a CR LF, a command error mid-line and a quoted string with a semicolon, an LF
  // and a double quote, so small pieces cut through each of these.
  const std::string script =
      "INST:NSEL 2;*IDN?\r\nROUT:SCAN (@3,2);SCAN?;:FREQ 25;FREQ?\n"
      "NOPE;*OPC?\nINST:SEL 'a;b\n\";*IDN?'\n*OPC?;SYST:ERR:ALL?\n";
  // The answer to the whole script at once is the reference; it must be non-empty for the
  // comparison to mean anything.
  const std::string whole = session.Input(script);
  ASSERT_NE(whole, "");
  for (const size_t piece : {size_t{1}, size_t{2}, size_t{7}}) {
    // A fresh session for each piece size starts with no partial line or error queue; the switches
    // are shared through the instrument.
    scpi::Session other(instrument, "192.0.2.11:50002");
    std::string answered;
    for (size_t at = 0; at < script.size(); at += piece) {
      // substr shortens the last piece when the script length is not a multiple of the piece size.
      answered += other.Input(std::string_view(script).substr(at, piece));
    }
    EXPECT_EQ(answered, whole) << "in pieces of " << piece;
  }
}

TEST_F(ScpiTest, LineOverTheLimitIsSkippedUpToItsLf) {
  // A session whose line limit is 16 bytes.
  scpi::Session s(instrument, "192.0.2.11:50002", 16);
  // 16 bytes before the terminator are fine, with LF or CR LF.
  EXPECT_EQ(s.Input("*OPC?;   *OPC?  \n"), "1;1\n");
  // The CR before LF is not counted: 6 + 3 + 5 + 2 = 16 bytes.
  EXPECT_EQ(s.Input("*OPC?;   *OPC?  \r\n"), "1;1\n");
  EXPECT_EQ(s.ErrorCount(), 0u);
  // 17 are not: nothing of that line runs, the next one does.
  EXPECT_EQ(s.Input("*OPC?;    *OPC?  \n*OPC?\n"), "1\n");
  // Over the limit in pieces: the rest of the line is dropped as it comes.
  EXPECT_EQ(s.Input("*OPC?;*OPC?;*OPC?"), "");
  // These 17 bytes are already over the limit with no LF yet; what is kept stays bounded.
  EXPECT_LE(s.PendingBytes(), 17u);
  // The continuation is dropped as it arrives, so nothing is held.
  EXPECT_EQ(s.Input(";*OPC?;*OPC?;*OPC?"), "");
  EXPECT_EQ(s.PendingBytes(), 0u);
  // The first LF ends the overlong line, so only the second *OPC? answers.
  EXPECT_EQ(s.Input("*OPC?\n*OPC?\n"), "1\n");
  // One -363 for the 17-byte line and one for the line sent in pieces.
  EXPECT_EQ(Codes(Line(s, "SYST:ERR:ALL?")), (std::vector<int>{-363, -363}));
  // ALL? has emptied the queue.
  EXPECT_EQ(Line(s, "SYST:ERR?"), "0,\"No error\"\n");

  // The default is 1024.
  const std::string longest = "*OPC?" + std::string(1024 - 5, ' ');
  // 5 bytes of *OPC? plus 1019 spaces make exactly 1024 and are accepted; one more space gets the
  // line skipped with nothing answered.
  EXPECT_EQ(session.Input(longest + "\n"), "1\n");
  EXPECT_EQ(session.Input(longest + " \n"), "");
  EXPECT_EQ(Line("SYST:ERR?"),
            "-363,\"Input buffer overrun;the line is longer than 1024 bytes; it was skipped\"\n");
}

TEST_F(ScpiTest, FullQueueEndsInOverflowAndDropsLaterErrors) {
  // Twenty undefined headers, more than the queue holds.
  for (int i = 0; i < 20; ++i) Line("NOPE" + std::to_string(i));
  EXPECT_EQ(Line("SYST:ERR:COUN?"), "16\n");
  // The queue holds 16: fifteen -113 entries and -350 in the last slot; the other five errors are
  // dropped.
  std::vector<int> expected(15, -113);
  expected.push_back(-350);
  EXPECT_EQ(Errors(), expected);
  // Room again: errors are queued.
  Line("NOPE");
  // ALL? emptied the queue, so new errors are queued again.
  EXPECT_EQ(Errors(), std::vector<int>{-113});
}

TEST_F(ScpiTest, ErrorTextsAreQuotedStrings) {
  AttachSwitches(1);
  // No switch has this name; the error text echoes it with each double quote doubled inside the
  // quoted string.
  Line(R"(INST:SEL 'say "hi"')");
  // Channel 5 is out of range, so the error lists the channels that exist, 2 and 3.
  Line("ROUT:SCAN (@2,5)");
  // Two queries on one line answer two error entries joined by a semicolon.
  EXPECT_EQ(Line("SYST:ERR?;ERR?"),
            "-224,\"Illegal parameter value;no attached switch has the serial number or path "
            "'say \"\"hi\"\"'\";"
            "-222,\"Data out of range;channel 5 does not exist; the channels are 2 (J2) and 3 "
            "(J3)\"\n");
}

}  // namespace
}  // namespace scpi_test
