// tavolixctl run in-process over the emulated switches: argument checks,
// choosing the switch, what each action sends, exit codes, JSON documents
// (parsed back) and watch.
#include "cli/tavolixctl.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <streambuf>
#include <utility>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "hid/emulated/emulated_switch_bank.h"
#include "tests/cli/full_device.h"
#include "tests/cli/in_process_run.h"

namespace {

using nlohmann::json;

// A vendor and product pair other than the switch's, so a device attached with it is one the tool
// must leave out of list and watch.
constexpr uint16_t kKeyboardVid = 0x046D;
constexpr uint16_t kKeyboardPid = 0xC31C;

// The system as a test scripts it: each wait for device events runs the
// next step (plugging, unplugging), and the wait after the last step is
// interrupted. Interrupted() answers true from its Nth call on.
class ScriptedPort final : public cli::SystemPort {
 public:
  std::vector<std::function<void()>> steps;
  int interruptFromCall = -1;  // -1: never

  bool Interrupted() override {
    ++calls_;
    // With interruptFromCall 3, calls 1 and 2 answer false and every call from the third on
    // answers true; a negative value never interrupts.
    return interruptFromCall >= 0 && calls_ >= interruptFromCall;
  }
  bool WaitForEvents(hid::DeviceNotification& source) override {
    // Once every step has run, answering false ends the wait, which watch reports as interrupted.
    if (next_ >= steps.size()) return false;
    steps[next_++]();
    // The step's attach or detach must already be delivered, so no event waits unread when the
    // tool handles them.
    EXPECT_EQ(source.ReadPending(), 0);  // the emulated switches deliver at once
    return true;
  }

 private:
  int calls_ = 0;
  size_t next_ = 0;
};

class CliTest : public ::testing::Test {
 protected:
  // The bank is one instance shared by every test, so it is emptied before and after each one to
  // keep attached switches, queued failures and logs from leaking between tests.
  void SetUp() override { bank.Reset(); }
  void TearDown() override { bank.Reset(); }

  // RunCli gives back the exit code together with stdout and stderr as strings.
  Outcome Run(const std::vector<std::string>& args) { return RunCli(args, port); }

  // The one JSON document on stdout.
  static json Document(const Outcome& o) {
    // A single newline means all of stdout is one line, the one JSON document; parse throws if
    // that line is not JSON.
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 1) << o.out;
    return json::parse(o.out);
  }

  // Input reads, such as those of duty, are logged too and dropped here, so the result is only
  // what the tool sent, in order.
  std::vector<std::vector<uint8_t>> Sent() const {
    std::vector<std::vector<uint8_t>> sent;
    for (const ReportRecord& r : bank.Log()) {
      if (r.direction == ReportRecord::Direction::Output) sent.push_back(r.bytes);
    }
    return sent;
  }

  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
  ScriptedPort port;
};

// ---- Bad input: exit 2, nothing looked up, nothing sent --------------------------------

struct BadInput {
  const char* name;
  std::vector<std::string> args;
  const char* named;  // what the message must name
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class BadInputTest : public CliTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputTest, IsRefusedBeforeAnySwitchIsLookedUp) {
  const BadInput& c = GetParam();
  bank.Attach();
  // Each case runs twice, as text and with --json appended, so the refusal must not depend on
  // whether JSON was asked for.
  for (const bool asJson : {false, true}) {
    SCOPED_TRACE(asJson ? "--json" : "text");
    std::vector<std::string> args = c.args;
    if (asJson) args.push_back("--json");
    const Outcome o = Run(args);
    EXPECT_EQ(o.code, cli::kExitUsage);
    EXPECT_NE(o.err.find(c.named), std::string::npos) << o.err;
    // rfind from position 0 matches only at the start, so this checks the message begins with the
    // program's prefix.
    EXPECT_EQ(o.err.rfind("tavolixctl: ", 0), 0u) << o.err;
    if (asJson) {
      const json doc = Document(o);
      EXPECT_EQ(doc["error"]["code"], 2);
      EXPECT_EQ(doc["error"]["kind"], "usage");
      EXPECT_NE(doc["error"]["message"].get<std::string>().find(c.named), std::string::npos);
    } else {
      // In text mode a refusal writes to stderr alone.
      EXPECT_EQ(o.out, "");
    }
  }
  // Checked after both runs: validation comes before enumeration, so no device count, no open and
  // no report may be logged.
  EXPECT_EQ(bank.CallCount(HidOperation::GetNumHidDevices), 0);
  EXPECT_EQ(bank.CallCount(HidOperation::Open), 0);
  EXPECT_TRUE(bank.Log().empty());
}

// GoodActionsThenBadOne shows the whole line is checked before the first action runs, so start is
// never sent; RateBeyond32Bits uses 4294967296, which is 2 to the 32nd and would wrap to 0 in 32
// bits, yet is refused as out of range like the 23-digit value. The last argument names each test
// after its name field.
INSTANTIATE_TEST_SUITE_P(
    Table, BadInputTest,
    ::testing::Values(
        BadInput{"RateWithLetters", {"rate", "12abc"}, "1 to 250"},
        BadInput{"RateExponent", {"rate", "1e2"}, "'1e2'"},
        BadInput{"RateNegative", {"rate", "-5"}, "'-5'"},
        BadInput{"RateEmpty", {"rate", ""}, "rate ''"},
        BadInput{"RatePlusSign", {"rate", "+12"}, "'+12'"},
        BadInput{"RateSpace", {"rate", " 12"}, "1 to 250"},
        BadInput{"RateDecimal", {"rate", "12.5"}, "1 to 250"},
        BadInput{"RateZero", {"rate", "0"}, "1 to 250"},
        BadInput{"Rate251", {"rate", "251"}, "1 to 250"},
        BadInput{"RateBeyond32Bits", {"rate", "4294967296"}, "1 to 250"},
        BadInput{"RateFarBeyond", {"rate", "99999999999999999999999"}, "1 to 250"},
        BadInput{"RateWithoutValue", {"start", "rate"}, "rate needs a value"},
        BadInput{"PatternEmpty", {"pattern", ""}, "1 to 8 steps"},
        BadInput{"PatternNineSteps", {"pattern", "J3,J3,J3,J3,J3,J3,J3,J3,J2"}, "1 to 8 steps"},
        BadInput{"PatternOtherStep", {"pattern", "J3,J1"}, "J2 or J3"},
        BadInput{"PatternEmptyStep", {"pattern", "J3,,J2"}, "J2 or J3"},
        BadInput{"PatternTrailingComma", {"pattern", "J3,"}, "J2 or J3"},
        BadInput{"PatternSpaces", {"pattern", "J3, J2"}, "J2 or J3"},
        BadInput{"PatternWithoutValue", {"pattern"}, "pattern needs a value"},
        BadInput{"UnknownAction", {"toggle"}, "unknown action 'toggle'"},
        BadInput{"UnknownOption", {"--verbose", "start"}, "unknown option '--verbose'"},
        BadInput{"IndexNotANumber", {"--index", "one", "start"}, "--index 'one'"},
        BadInput{"IndexNegative", {"--index", "-1", "start"}, "--index '-1'"},
        BadInput{"PathWithoutValue", {"start", "--path"}, "--path needs a value"},
        BadInput{"PathEmpty", {"--path", "", "start"}, "--path needs a value"},
        BadInput{"TwoSelectors", {"--path", "/dev/hidraw0", "--serial", "X", "start"}, "one of"},
        BadInput{"ListWithSelector", {"list", "--serial", "X"}, "list takes no"},
        BadInput{"WatchWithAction", {"watch", "start"}, "watch takes no"},
        BadInput{"Nothing", {}, "nothing to do"},
        BadInput{"GoodActionsThenBadOne", {"start", "pattern", "J3", "rate", "0"}, "1 to 250"},
        BadInput{"UnknownOptionWithValue", {"--verbose=3", "start"}, "unknown option '--verbose'"},
        BadInput{"FlagWithValue", {"--values=yes", "start"}, "--values takes no value"},
        BadInput{"AttachedValueEmpty", {"--serial=", "start"}, "--serial needs a value"},
        BadInput{"AttachedIndexNotANumber", {"--index=x", "start"}, "--index 'x'"},
        BadInput{"SelectorTwice", {"--index=0", "--index", "1", "start"}, "one of"},
        BadInput{"ListWithValues", {"list", "--values"}, "--values"},
        BadInput{"HelpOfUnknownAction", {"help", "toggle"}, "unknown action 'toggle'"},
        BadInput{"HelpOfTwoActions", {"help", "rate", "duty"}, "help takes one"},
        BadInput{"HelpNotFirst", {"start", "help"}, "help comes first"}),
    [](const auto& param) { return std::string(param.param.name); });

// "--" ends the options: it is no option's value, and no word after it is an
// option, --json included.
TEST_F(CliTest, NothingAfterEndOfOptionsIsAnOption) {
  bank.Attach();
  // "--" is not taken as the value of --path, --json after it is read as an action word, and
  // --help after it becomes the value of rate; each gives exit 2 and an empty stdout.
  for (const auto& [args, named] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--path", "--", "start"}, "--path needs a value"},
           {{"start", "--", "--json"}, "unknown action '--json'"},
           {{"--", "rate", "--help"}, "rate '--help'"}}) {
    SCOPED_TRACE(named);
    const Outcome o = Run(args);
    EXPECT_EQ(o.code, cli::kExitUsage);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find(named), std::string::npos) << o.err;
  }
  EXPECT_TRUE(bank.Log().empty());
}

// Values at the edges that are allowed.
TEST_F(CliTest, AcceptsTheWholeRangeInEveryLetterCase) {
  const std::string a = bank.Attach();
  // Rate 1 and 250 are the ends of the range, 010 keeps its leading zero, and the pattern mixes
  // letter cases across all eight steps.
  EXPECT_EQ(
      Run({"rate", "1", "rate", "250", "rate", "010", "pattern", "j3,J2,j2,J3,j3,J2,j2,J3"}).code,
      cli::kExitDone);
  // A report starting 0x03 carries the rate value in bytes 1 and 2, high byte first, so 0x01,0x90
  // is 400; a report starting 0x01 holds one byte per step, 1 for J3 and 0 for J2, so j3,J2,j2,J3
  // gives 01 00 00 01.
  EXPECT_EQ(Sent(), (std::vector<std::vector<uint8_t>>{
                        {0x03, 0x01, 0x90, 0, 0, 0, 0, 0, 0},
                        {0x03, 0x00, 0x01, 0, 0, 0, 0, 0, 0},
                        {0x03, 0x00, 0x30, 0, 0, 0, 0, 0, 0},
                        {0x01, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01}}));
}

// ---- Choosing the switch -----------------------------------------------------------------

// Two switches, a Windows-style path and a hidraw one with its own serial
// number; each way of naming one picks that one and no other.
struct PickCase {
  const char* name;
  std::vector<std::string> args;
  int picked;  // 0: the Windows-style switch, 1: the hidraw one
};

void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }

class CliPickTest : public CliTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(CliPickTest, PicksTheNamedSwitch) {
  const PickCase& c = GetParam();
  // The Windows-style path is later given in other letter case to test a case-insensitive match,
  // and the serial -A1 starts with a dash to test it as an option value.
  const std::string paths[] = {bank.Attach("\\\\?\\HID#VID_10C4&PID_82CD#Alpha"),
                               bank.Attach("/dev/hidraw5")};
  bank.SetDeviceString(paths[0], HID_STRING_SERIAL, "-A1");
  bank.SetDeviceString(paths[1], HID_STRING_SERIAL, "BENCH-2");
  const std::string& expected = paths[c.picked];
  const Outcome o = Run(c.args);
  ASSERT_EQ(o.code, cli::kExitDone) << o.err;
  // Exactly one report, the one start sends, is logged, and only on the chosen path; the other
  // switch is left not switching.
  ASSERT_EQ(bank.Log().size(), 1u);
  EXPECT_EQ(bank.Log()[0].path, expected);
  EXPECT_TRUE(bank.State(expected)->switching);
  EXPECT_FALSE(bank.State(paths[1 - c.picked])->switching);
}

INSTANTIATE_TEST_SUITE_P(
    Selectors, CliPickTest,
    ::testing::Values(PickCase{"BySerial", {"--serial", "BENCH-2", "start"}, 1},
                      // Windows paths compare without regard to letter case.
                      PickCase{"ByPathInOtherLetterCase",
                               {"--path", "\\\\?\\hid#vid_10c4&pid_82cd#ALPHA", "start"},
                               0},
                      PickCase{"ByIndexAfterTheAction", {"start", "--index", "1"}, 1},
                      PickCase{"BySerialAfterEquals", {"--serial=BENCH-2", "start"}, 1},
                      PickCase{"ByPathAfterEquals", {"--path=/dev/hidraw5", "start"}, 1},
                      PickCase{"ByIndexAfterEquals", {"start", "--index=1"}, 1},
                      // A serial number that starts with "-", as the next word or after "=".
                      PickCase{"BySerialWithDash", {"--serial", "-A1", "start"}, 0},
                      PickCase{"BySerialWithDashAfterEquals", {"--serial=-A1", "--", "start"}, 0},
                      PickCase{"ByIndexBeforeEndOfOptions", {"--index", "0", "--", "start"}, 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(CliTest, WithoutSelectorNeedsExactlyOneSwitch) {
  // With nothing attached, start fails with kExitNoSwitch before any open.
  const Outcome none = Run({"start"});
  EXPECT_EQ(none.code, cli::kExitNoSwitch);
  EXPECT_NE(none.err.find("no switch is attached"), std::string::npos);

  const std::string a = bank.Attach();
  const std::string b = bank.Attach();
  const Outcome two = Run({"start"});
  EXPECT_EQ(two.code, cli::kExitNoSwitch);
  EXPECT_NE(two.err.find("2 switches are attached; choose one with --path, --serial or --index"),
            std::string::npos)
      << two.err;
  // The message lists each attached path so the user can pick one.
  EXPECT_NE(two.err.find(a), std::string::npos);  // and lists them
  EXPECT_NE(two.err.find(b), std::string::npos);

  // In JSON the same refusal carries both switches in the error's switches array.
  const json doc = Document(Run({"start", "--json"}));
  EXPECT_EQ(doc["error"]["kind"], "no_such_switch");
  EXPECT_EQ(doc["error"]["switches"].size(), 2u);
  EXPECT_TRUE(bank.Log().empty());
  EXPECT_EQ(bank.CallCount(HidOperation::Open), 0);
}

TEST_F(CliTest, NoMatchAndSharedSerialAreExitThree) {
  const std::string a = bank.Attach();
  const std::string b = bank.Attach();
  bank.SetDeviceString(a, HID_STRING_SERIAL, "SAME");
  bank.SetDeviceString(b, HID_STRING_SERIAL, "SAME");
  // Each selector fails in its own way: SAME matches two switches, OTHER and /dev/nothing match
  // none, and index 2 lies past indices 0 and 1; all exit with kExitNoSwitch.
  for (const auto& args : std::vector<std::vector<std::string>>{{"--serial", "SAME", "start"},
                                                                {"--serial", "OTHER", "start"},
                                                                {"--path", "/dev/nothing", "start"},
                                                                {"--index", "2", "start"}}) {
    SCOPED_TRACE(args[1]);
    const Outcome o = Run(args);
    EXPECT_EQ(o.code, cli::kExitNoSwitch);
    // The message echoes the value of the selector, args[1].
    EXPECT_NE(o.err.find(args[1]), std::string::npos) << o.err;
  }
  // A serial shared by two switches ends with the hint to choose by path instead.
  EXPECT_NE(Run({"--serial", "SAME", "start"}).err.find("; choose one with --path\n"),
            std::string::npos);
  EXPECT_TRUE(bank.Log().empty());
}

// ---- Actions ---------------------------------------------------------------------------

TEST_F(CliTest, ActionsRunInOrderAndReachTheSwitch) {
  const std::string a = bank.Attach();
  const Outcome o =
      Run({"pattern", "J3,J3,J2", "rate", "25", "start", "duty", "stop", "info", "--json"});
  ASSERT_EQ(o.code, cli::kExitDone) << o.err;
  EXPECT_EQ(o.err, "");

  // Four reports for six actions, since duty and info only read: J3,J3,J2 fills three step bytes
  // and pads the rest with 0xFF, rate 25 goes out as 0x13, the value 19 checked below, and start
  // and stop send 0x02 followed by 1 and 0.
  EXPECT_EQ(Sent(), (std::vector<std::vector<uint8_t>>{
                        {0x01, 0x01, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                        {0x03, 0x00, 0x13, 0, 0, 0, 0, 0, 0},
                        {0x02, 0x01, 0, 0, 0, 0, 0, 0, 0},
                        {0x02, 0x00, 0, 0, 0, 0, 0, 0, 0}}));
  EXPECT_FALSE(bank.State(a)->switching);
  // The handle is closed by the end of the run.
  EXPECT_EQ(bank.OpenHandleCount(), 0u);  // closed at the end

  const json doc = Document(o);
  EXPECT_EQ(doc["switch"]["path"], a);
  EXPECT_EQ(doc["switch"]["serial"], "TVX0001");
  const json& r = doc["results"];
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0]["action"], "pattern");
  EXPECT_EQ(r[0]["steps"], json({"J3", "J3", "J2"}));
  EXPECT_EQ(r[1]["action"], "rate");
  EXPECT_EQ(r[1]["hz"], 25);
  // hz is what was asked, value what was sent and effective_hz what that value gives, so 25 Hz
  // goes out as 19 and lands at 26.07 Hz.
  EXPECT_EQ(r[1]["value"], 19);
  EXPECT_DOUBLE_EQ(r[1]["effective_hz"].get<double>(), 26.07);
  EXPECT_EQ(r[2]["action"], "start");
  EXPECT_EQ(r[3]["action"], "duty");
  // One of the three pattern steps is J2, so J2 is on 33 percent of the time.
  EXPECT_EQ(r[3]["percent"], 33);
  EXPECT_EQ(r[4]["action"], "stop");
  EXPECT_EQ(r[5]["action"], "info");
  EXPECT_EQ(r[5]["path"], a);
  EXPECT_EQ(r[5]["manufacturer"], EmulatedSwitchBank::kManufacturer);
  EXPECT_EQ(r[5]["output_report_length"], 9);
  for (const json& result : r) EXPECT_EQ(result["ok"], true);
  // A successful run carries results and no error member.
  EXPECT_FALSE(doc.contains("error"));
}

// One table whatever the actions: info's rows join it, the path once.
TEST_F(CliTest, HumanOutputIsAlignedText) {
  bank.Attach("/dev/hidraw3");
  const std::string identity = std::string("serial          TVX0001\n") + "manufacturer    " +
                               EmulatedSwitchBank::kManufacturer + "\n" + "product         " +
                               EmulatedSwitchBank::kProduct + "\n" +
                               "report lengths  output 9, input 3\n";
  // Labels pad to the longest plus two spaces: "switch" gives a width of 8 in the first case,
  // while once info adds "report lengths" (14 letters) every row pads to 16; the path appears once
  // even when info runs.
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"rate", "25", "duty", "start"},
       "switch  /dev/hidraw3\n"
       "rate    25 Hz, sent as value 19 (26.07 Hz)\n"
       "duty    J2 on 100 %\n"
       "start   switching\n"},
      {{"info"}, "switch          /dev/hidraw3\n" + identity},
      {{"start", "info", "stop"},
       "switch          /dev/hidraw3\n"
       "start           switching\n" +
           identity + "stop            stopped, J2 on\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const Outcome o = Run(c.args);
    ASSERT_EQ(o.code, cli::kExitDone) << o.err;
    EXPECT_EQ(o.out, c.out);
  }
}

TEST_F(CliTest, ListShowsEverySwitchAlignedOrAsJson) {
  bank.Attach("/dev/hidraw0");
  // The keyboard has another vendor and product, so it must not appear in the list.
  bank.Attach("/dev/hidraw-kbd", kKeyboardVid, kKeyboardPid);
  bank.Attach("\\\\?\\HID#VID_10C4&PID_82CD#Long");
  const Outcome text = Run({"list"});
  EXPECT_EQ(text.code, cli::kExitDone);
  std::istringstream lines(text.out);
  std::string header, first, second, extra;
  std::getline(lines, header);
  std::getline(lines, first);
  std::getline(lines, second);
  // One header and two rows: the keyboard is left out.
  EXPECT_FALSE(std::getline(lines, extra));
  // The index column is seven characters wide, so row 0 starts with "0" and six spaces.
  EXPECT_EQ(first.rfind("0      /dev/hidraw0 ", 0), 0u) << first;
  // Every column starts where its header does.
  for (const char* column : {"SERIAL", "MANUFACTURER", "PRODUCT"}) {
    SCOPED_TRACE(column);
    const size_t at = header.find(column);
    // Guards the subscripts below: the header must hold the column past its first character and
    // both rows must reach that position.
    if (at == std::string::npos || at == 0 || at >= first.size() || at >= second.size()) {
      ADD_FAILURE() << "no column under this header: " << header;
      continue;
    }
    // Each row has a character where the header's column starts and a space just before it, so the
    // column starts exactly there.
    EXPECT_NE(first[at], ' ');
    EXPECT_EQ(first[at - 1], ' ');
    EXPECT_NE(second[at], ' ');
  }

  const json doc = Document(Run({"list", "--json"}));
  ASSERT_EQ(doc["switches"].size(), 2u);
  // The JSON index counts listed switches only, so the third device attached is index 1.
  EXPECT_EQ(doc["switches"][1]["index"], 1);
  EXPECT_EQ(doc["switches"][1]["path"], "\\\\?\\HID#VID_10C4&PID_82CD#Long");
  EXPECT_EQ(doc["switches"][1]["serial"], "TVX0003");
  EXPECT_EQ(doc["switches"][1]["product"], EmulatedSwitchBank::kProduct);

  // With nothing attached, text output is empty with no header, and JSON gives an empty array
  // instead of leaving the member out.
  bank.Reset();
  const Outcome empty = Run({"list"});
  EXPECT_EQ(empty.code, cli::kExitDone);
  EXPECT_EQ(empty.out, "");
  EXPECT_EQ(Document(Run({"list", "--json"}))["switches"], json::array());
}

// Strings that are not valid UTF-8 or hold quotes still make valid JSON.
TEST_F(CliTest, JsonStaysValidWithOddStrings) {
  // The path holds a quote, a backslash, control byte 0x01 and the invalid byte 0xFF.
  const std::string path = "/dev/odd\"\\\x01\xff";
  bank.Attach(path);
  bank.SetDeviceString(path, HID_STRING_PRODUCT, "Caf\xc3\xa9 \xe2\x82\xac");
  const json doc = Document(Run({"list", "--json"}));
  // The quote, backslash and control byte survive escaping and come back as written; 0xFF comes
  // back as EF BF BD, the UTF-8 of U+FFFD, while the valid multi-byte product string passes
  // unchanged.
  EXPECT_EQ(doc["switches"][0]["path"], "/dev/odd\"\\\x01\xef\xbf\xbd");
  EXPECT_EQ(doc["switches"][0]["product"], "Caf\xc3\xa9 \xe2\x82\xac");
}

// ---- Failures -------------------------------------------------------------------------

TEST_F(CliTest, UnopenableSwitchIsExitFourWithReasonAndHint) {
  const std::string a = bank.Attach();
  // The open is made to fail with this reason, which the message must carry.
  bank.SetOpenRefused(a, "Permission denied");
  const Outcome o = Run({"start", "--json"});
  EXPECT_EQ(o.code, cli::kExitCannotOpen);
  EXPECT_NE(o.err.find("cannot open " + a + ": Permission denied"), std::string::npos) << o.err;
#ifdef _WIN32
  // The hint expected depends on the platform the test is built for.
  EXPECT_NE(o.err.find("see \"Windows\" in the README"), std::string::npos) << o.err;
#else
  EXPECT_NE(o.err.find("When access is denied"), std::string::npos);
#endif
  const json doc = Document(o);
  EXPECT_EQ(doc["error"]["code"], 4);
  EXPECT_EQ(doc["error"]["kind"], "cannot_open");
  // Nothing is sent when the open fails.
  EXPECT_TRUE(bank.Log().empty());
}

// The first failing action ends the run: it is named, nothing after it is sent.
struct TransferCase {
  const char* name;
  HidOperation op;
  int skip;  // calls of op that still succeed
  const char* action;
  size_t sent;  // output reports logged, the failed one included
};

void PrintTo(const TransferCase& c, std::ostream* os) { *os << c.name; }

class TransferFailure : public CliTest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(TransferFailure, StopsAtTheFailedAction) {
  const TransferCase& c = GetParam();
  bank.Attach();
  // One call of op fails after c.skip calls succeed; for Rate, skip 1 lets the pattern's write
  // pass, so rate's write, the second, fails and 2 reports are logged.
  bank.FailNext(c.op, 1, c.skip);
  // The writes come in order pattern, rate, start, stop, while duty reads through a control input
  // report between rate and start.
  const Outcome o = Run({"pattern", "J3", "rate", "50", "duty", "start", "stop", "--json"});
  EXPECT_EQ(o.code, cli::kExitTransfer);
  EXPECT_NE(o.err.find(std::string(c.action) + " failed"), std::string::npos) << o.err;
  EXPECT_EQ(Sent().size(), c.sent);
  const json doc = Document(o);
  EXPECT_EQ(doc["error"]["code"], 5);
  EXPECT_EQ(doc["error"]["action"], c.action);
  // The last result is the failed action, marked not ok, so no later action has a result.
  EXPECT_EQ(doc["results"].back()["action"], c.action);
  EXPECT_EQ(doc["results"].back()["ok"], false);
  // The handle is closed even when an action fails.
  EXPECT_EQ(bank.OpenHandleCount(), 0u);
}

// Duty fails on its first input read, after pattern and rate have sent 2 reports; Start and Stop
// skip 2 and 3 writes so the third and fourth fail.
INSTANTIATE_TEST_SUITE_P(
    Actions, TransferFailure,
    ::testing::Values(TransferCase{"Pattern", HidOperation::SetOutputReport_Interrupt, 0, "pattern",
                                   1},
                      TransferCase{"Rate", HidOperation::SetOutputReport_Interrupt, 1, "rate", 2},
                      TransferCase{"Duty", HidOperation::GetInputReport_Control, 0, "duty", 2},
                      TransferCase{"Start", HidOperation::SetOutputReport_Interrupt, 2, "start", 3},
                      TransferCase{"Stop", HidOperation::SetOutputReport_Interrupt, 3, "stop", 4}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(CliTest, InterruptStopsBeforeTheNextAction) {
  bank.Attach();
  // The third answer is the first true one, so pattern's report is sent and start's is not.
  port.interruptFromCall = 3;  // checked before the run, before pattern, before start
  const Outcome o = Run({"pattern", "J2", "start", "--json"});
  EXPECT_EQ(o.code, cli::kExitInterrupted);
  EXPECT_EQ(Sent().size(), 1u);
  const json doc = Document(o);
  EXPECT_EQ(doc["error"]["kind"], "interrupted");
  // The error names the action that was about to run.
  EXPECT_EQ(doc["error"]["action"], "start");
}

// ---- watch ----------------------------------------------------------------------------

TEST_F(CliTest, WatchReportsSwitchesComingAndGoingUntilInterrupted) {
  // Attached before watch starts, so it gives no arrival line but does give a removal.
  const std::string before = bank.Attach();
  std::string plugged;
  // Each step runs on one wait; after the fifth the port answers false and watch ends as
  // interrupted.
  port.steps = {
      [&] { plugged = bank.Attach(); },
      [&] { bank.Attach("/dev/hidraw-kbd", kKeyboardVid, kKeyboardPid); },
      [&] { bank.Detach("/dev/hidraw-kbd"); },
      [&] { bank.Detach(plugged); },
      [&] { bank.Detach(before); },
  };
  const Outcome o = Run({"watch", "--json"});
  EXPECT_EQ(o.code, cli::kExitInterrupted);

  std::vector<json> lines;
  std::istringstream in(o.out);
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  // Three lines only: plugging and unplugging the keyboard give none.
  ASSERT_EQ(lines.size(), 3u) << o.out;
  EXPECT_EQ(lines[0]["event"], "arrival");
  EXPECT_EQ(lines[0]["path"], plugged);
  EXPECT_EQ(lines[0]["serial"], "TVX0002");
  EXPECT_EQ(lines[1]["event"], "removal");
  EXPECT_EQ(lines[1]["path"], plugged);
  // The removal repeats the serial seen at arrival.
  EXPECT_EQ(lines[1]["serial"], "TVX0002");
  EXPECT_EQ(lines[2]["event"], "removal");
  EXPECT_EQ(lines[2]["path"], before);
}

TEST_F(CliTest, WatchInTextSaysWhatHappened) {
  port.steps = {[&] { bank.Attach("/dev/hidraw9"); }, [&] { bank.Detach("/dev/hidraw9"); }};
  const Outcome o = Run({"watch"});
  EXPECT_EQ(o.code, cli::kExitInterrupted);
  // Each text line is the event, two spaces, the path, two spaces and the serial.
  EXPECT_EQ(o.out.rfind("arrival  /dev/hidraw9  TVX0001", 0), 0u) << o.out;
  EXPECT_NE(o.out.find("\nremoval  /dev/hidraw9  TVX0001"), std::string::npos) << o.out;
  // What it watches goes to stderr at once, so stdout has the events alone.
  EXPECT_EQ(o.err,
            "tavolixctl: watching for switches plugged in or unplugged on this machine; Ctrl+C "
            "ends\n");
}

// ---- --help and --version ----------------------------------------------------------

TEST_F(CliTest, HelpAndVersionDoNothingElse) {
  bank.Attach();
  // Neither help nor --version enumerates devices, as checked at the end.
  const Outcome help = Run({"--help"});
  EXPECT_EQ(help.code, cli::kExitDone);
  EXPECT_NE(help.out.find("tavolixctl list [--json]"), std::string::npos);
  // The word form help prints exactly the same text as --help.
  EXPECT_EQ(Run({"help"}).out, help.out);
  const Outcome version = Run({"--version"});
  EXPECT_EQ(version.code, cli::kExitDone);
  // Only the prefix with major version 1 is checked.
  EXPECT_EQ(version.out.rfind("tavolixctl 1.", 0), 0u) << version.out;
  EXPECT_EQ(bank.CallCount(HidOperation::GetNumHidDevices), 0);
  EXPECT_TRUE(bank.Log().empty());
}

// The help of one action or command: asked for with `help WORD`, or with
// --help after the word (before its value, or after a bad one), always the
// same text, from the word's row; nothing is looked up or sent.
TEST_F(CliTest, HelpOfEachActionAndCommand) {
  bank.Attach();
  std::vector<std::string> words{"list", "watch", "help"};
  // The three commands plus every action row are tested, so a new row in cli::Actions() is covered
  // without a change here.
  for (const cli::ActionSpec& row : cli::Actions()) words.emplace_back(row.name);
  for (const std::string& word : words) {
    SCOPED_TRACE(word);
    const Outcome help = Run({"help", word});
    ASSERT_EQ(help.code, cli::kExitDone) << help.err;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage: tavolixctl ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find(" " + word), std::string::npos) << help.out;
    // --help after the word, -h after a selector and --help before the word must all print the
    // same help.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {word, "--help"}, {"--serial", "X", word, "-h"}, {"--help", word}}) {
      EXPECT_EQ(Run(args).out, help.out) << args[0];
    }
    // The lambda finds the row whose name is word; the commands have none and skip the row checks.
    if (const cli::ActionSpec* row = [&]() -> const cli::ActionSpec* {
          for (const cli::ActionSpec& r : cli::Actions()) {
            if (word == r.name) return &r;
          }
          return nullptr;
        }()) {
      EXPECT_NE(help.out.find(row->help), std::string::npos) << help.out;
      // An action with an argument also shows "argument: allowed", and a bad value followed by
      // --help still yields the help instead of a usage error.
      if (row->argument != nullptr) {
        EXPECT_NE(help.out.find(std::string(row->argument) + ": " + row->allowed),
                  std::string::npos);
        EXPECT_EQ(Run({word, "bad", "--help"}).out, help.out);
      }
    }
  }
  EXPECT_EQ(bank.CallCount(HidOperation::GetNumHidDevices), 0);
  EXPECT_TRUE(bank.Log().empty());
}

// ---- --values ----------------------------------------------------------------------

// Only what the actions read, one value a line: a script reads it without
// parsing the aligned text. A serial number the switch does not report is an
// empty line, so the lines keep their places.
TEST_F(CliTest, ValuesAreWhatTheActionsRead) {
  const std::string a = bank.Attach("/dev/hidraw4");
  // An empty serial must give an empty line, not a dropped one.
  bank.SetDeviceString(a, HID_STRING_SERIAL, "");
  const Outcome o = Run(
      {"--index", "0", "pattern", "J3,J3,J2", "start", "duty", "info", "stop", "duty", "--values"});
  ASSERT_EQ(o.code, cli::kExitDone) << o.err;
  // Pattern, start and stop print nothing; the first duty gives 33, info gives path, the empty
  // serial, manufacturer and product, and the last duty gives 100 since stop leaves J2 on.
  EXPECT_EQ(o.out, std::string("33\n/dev/hidraw4\n\n") + EmulatedSwitchBank::kManufacturer + "\n" +
                       EmulatedSwitchBank::kProduct + "\n100\n");
  // An action that reads nothing leaves stdout empty.
  EXPECT_EQ(Run({"start", "--values"}).out, "");
  // --values and --json together are a usage error.
  EXPECT_EQ(Run({"duty", "--values", "--json"}).code, cli::kExitUsage);

  // A failure leaves what was read before it, and says the rest on stderr.
  bank.FailNext(HidOperation::SetOutputReport_Interrupt, 1, 0);
  const Outcome failed = Run({"duty", "stop", "duty", "--values"});
  EXPECT_EQ(failed.code, cli::kExitTransfer);
  EXPECT_EQ(failed.out, "33\n");
  EXPECT_NE(failed.err.find("stop failed"), std::string::npos) << failed.err;
}

// ---- Output that cannot be written -------------------------------------------------------

TEST_F(CliTest, OutputThatCannotBeWrittenIsExitSeven) {
  const std::string a = bank.Attach();
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  // Every case exits with kExitOutput except the one whose switch lookup already failed, which
  // keeps kExitNoSwitch.
  for (const Case& c :
       std::vector<Case>{{{"list"}, cli::kExitOutput},
                         {{"list", "--json"}, cli::kExitOutput},
                         {{"--version"}, cli::kExitOutput},
                         {{"--help"}, cli::kExitOutput},
                         {{"duty"}, cli::kExitOutput},
                         {{"duty", "--values"}, cli::kExitOutput},
                         // An earlier failure keeps its own code; the write failure is said too.
                         {{"--serial", "NONE", "duty", "--json"}, cli::kExitNoSwitch}}) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    // Output goes into a FullDevice, and the message expected for it is the text of
    // strerror(ENOSPC); err is an ordinary string stream so that message can be read back.
    FullDevice full;
    std::ostream out(&full);
    std::ostringstream err;
    // cli::Run is called directly with the streams, instead of through RunCli, so stdout can be
    // the failing buffer.
    EXPECT_EQ(cli::Run(c.args, out, err, port), c.code);
    EXPECT_NE(err.str().find("tavolixctl: cannot write to standard output: " +
                             std::string(std::strerror(ENOSPC)) + "\n"),
              std::string::npos)
        << err.str();
  }
  // No case leaves the switch switching.
  EXPECT_FALSE(bank.State(a)->switching);
}

// watch ends at the first line it cannot write, instead of waiting on.
TEST_F(CliTest, WatchEndsWhenItsOutputCannotBeWritten) {
  int waits = 0;
  // The comma operator counts the wait and then attaches a switch.
  port.steps = {[&] { ++waits, bank.Attach(); }, [&] { ++waits, bank.Attach(); }};
  FullDevice full;
  std::ostream out(&full);
  std::ostringstream err;
  EXPECT_EQ(cli::Run({"watch"}, out, err, port), cli::kExitOutput);
  // Watch ends after the first arrival line fails to write, so only one wait happens and the
  // second step never runs.
  EXPECT_EQ(waits, 1);
  EXPECT_NE(err.str().find("cannot write to standard output"), std::string::npos) << err.str();
}

}  // namespace
