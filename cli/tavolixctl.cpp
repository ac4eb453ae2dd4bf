/*
 * Runs the command line: it parses the arguments, takes this machine's switches or a server's
 * (--connect), and then lists them, watches them come and go, or runs a sequence of actions on one
 * of them, writing aligned text or one JSON document and ending with an exit code. Console holds
 * one run's streams and the JSON document that every mode adds to and then closes through Finish
 * or Fail. The errno of the first failed flush is kept in an int owned by Run and shared by every
 * Console of the run. Actions come from the kActions table: RunActions lists the switches, picks
 * one, opens it and calls each action through RunAction until one fails or an interrupt arrives.
 * Run checks stdout last and turns a write failure into kExitOutput when the run had otherwise
 * succeeded.
 */
#include "cli/tavolixctl.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/arguments.h"
#include "cli/json_writer.h"
#include "protocol/plain_text.h"
#include "cli/remote_switches.h"
#include "control/switch_control.h"
#include "protocol/switch_reports.h"
#include "cli/switch_source.h"
#include "res/version.h"

namespace cli {

namespace {

constexpr const char* kProgram = "tavolixctl";
using control::SwitchIdentity;

// Columns padded to their widest cell, two spaces apart; the last one is not padded.
std::string Table(const std::vector<std::vector<std::string>>& rows) {
  // widths grows to the longest row, so rows may differ in length; a short row takes its column
  // widths from the other rows.
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      // Pads to the column width plus two spaces: under "INDEX" (width 5) the cell "0" gets 5 - 1
      // + 2 = 6 spaces.
      if (c + 1 < row.size()) line += std::string(widths[c] - row[c].size() + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

// A field as a table shows it: "-" when empty.
std::string OrDash(const std::string& text) { return text.empty() ? "-" : text; }

// The header row comes first; empty fields become "-", so no cell is blank and the columns stay
// readable.
std::string SwitchTable(const std::vector<SwitchIdentity>& switches) {
  std::vector<std::vector<std::string>> rows{
      {"INDEX", "PATH", "SERIAL", "MANUFACTURER", "PRODUCT"}};
  for (const SwitchIdentity& s : switches) {
    rows.push_back({std::to_string(s.index), s.path, OrDash(s.serial), OrDash(s.manufacturer),
                    OrDash(s.product)});
  }
  return Table(rows);
}

// withIndex is false for info results and for removals in watch, where no index is written.
void WriteIdentity(JsonWriter& json, const SwitchIdentity& s, bool withIndex) {
  if (withIndex) json.Int("index", s.index);
  json.String("path", s.path)
      .String("serial", s.serial)
      .String("manufacturer", s.manufacturer)
      .String("product", s.product);
}

void WriteSwitches(JsonWriter& json, const std::vector<SwitchIdentity>& switches) {
  json.BeginArray("switches");
  for (const SwitchIdentity& s : switches) {
    json.BeginObject();
    WriteIdentity(json, s, true);
    json.EndObject();
  }
  json.EndArray();
}

// A true step is J3 and a false one is J2, so {true, true, false} gives "J3,J3,J2", the same form
// the pattern argument takes.
std::string StepsText(const control::Steps& steps) {
  std::string text;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (i > 0) text += ',';
    text += steps[i] ? "J3" : "J2";
  }
  return text;
}

// Two decimals, e.g. 33.3333 gives "33.33"; snprintf cuts the text to fit the buffer rather than
// overrunning it.
std::string Hz(double hz) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", hz);
  return text;
}

// This is the "kind" of the JSON error object; any code not named here, such as kExitOutput,
// becomes "failed".
const char* ErrorKind(int code) {
  switch (code) {
    case kExitUsage: return "usage";
    case kExitNoSwitch: return "no_such_switch";
    case kExitCannotOpen: return "cannot_open";
    case kExitTransfer: return "transfer_failed";
    case kExitUnreachable: return "connection_failed";
    case kExitInterrupted: return "interrupted";
    default: return "failed";
  }
}

// Ambiguous gets the same exit code as NoSuchSwitch. The switch has no default, so the return
// after it covers values outside the enumerators.
int CodeOf(control::Failure failure) {
  switch (failure) {
    case control::Failure::None: return kExitDone;
    case control::Failure::NoSuchSwitch:
    case control::Failure::Ambiguous: return kExitNoSwitch;
    case control::Failure::CannotOpen: return kExitCannotOpen;
    case control::Failure::TransferFailed: return kExitTransfer;
  }
  return kExitTransfer;
}

// One run's output: where its text goes and the JSON document it builds.
class Console {
 public:
  // writeError refers to Run's counter, so a write failure met by one Console is still known after
  // that Console is gone.
  Console(std::ostream& out, std::ostream& err, bool json, int& writeError)
      : out_(out), err_(err), json_(json), writeError_(writeError) {}

  bool json() const { return json_; }
  JsonWriter& doc() { return doc_; }
  std::ostream& out() { return out_; }
  std::ostream& err() { return err_; }

  // Says what went wrong on stderr (with `more` below it, e.g. a list of
  // switches), and, with --json, closes the document with an "error" object
  // and writes it. Returns code.
  int Fail(int code, const std::string& message, const std::string& more = {},
           const char* action = nullptr, const std::vector<SwitchIdentity>* switches = nullptr) {
    // The message goes to stderr even with --json; `more` must end with its own newline.
    err_ << kProgram << ": " << message << "\n" << more;
    err_.flush();
    if (json_) {
      // The error object is nested in the run's outer object, and Finish then closes that object,
      // so nothing may be added to the document after Fail.
      doc_.BeginObject("error").Int("code", code).String("kind", ErrorKind(code));
      if (action != nullptr) doc_.String("action", action);
      doc_.String("message", message);
      if (switches != nullptr) WriteSwitches(doc_, *switches);
      doc_.EndObject();
      Finish();
    }
    return code;
  }

  // Writes the JSON document, closed, as one line.
  void Finish() {
    if (!json_) return;
    doc_.EndObject();
    out_ << doc_.Text() << "\n";
    Flush();
  }

  // Sends what was written on; keeps the system's reason of the first
  // failure, while errno still holds it.
  void Flush() {
    // errno is cleared so that any value read afterwards comes from this flush. Only a good-to-bad
    // change is recorded, and only the first one, so later failures on a stream that already
    // failed do not replace the reason.
    const bool wasGood = out_.good();
    errno = 0;
    out_.flush();
    if (wasGood && !out_.good() && writeError_ == 0) writeError_ = errno;
  }

 private:
  std::ostream& out_;
  std::ostream& err_;
  bool json_;
  int& writeError_;
  // The document starts with its outer object open; the EndObject in Finish closes it.
  JsonWriter doc_ = [] {
    JsonWriter w;
    w.BeginObject();
    return w;
  }();
};

int RunList(Console& console, SwitchSource& reach) {
  // List gives nullopt when the source is lost; value_or keeps the message defined even if Lost()
  // has no text.
  const std::optional<std::vector<SwitchIdentity>> listed = reach.List();
  if (!listed) return console.Fail(kExitUnreachable, reach.Lost().value_or(""));
  const std::vector<SwitchIdentity>& switches = *listed;
  if (console.json()) {
    WriteSwitches(console.doc(), switches);
    console.Finish();
  } else if (switches.empty()) {
    // An empty list is not a failure: the exit code is kExitDone, and the note goes to stderr so
    // that stdout stays empty.
    console.err() << kProgram << ": no switch is attached\n";
  } else {
    console.out() << SwitchTable(switches);
  }
  return kExitDone;
}

// ---- The actions ------------------------------------------------------------

control::Result RunPattern(OpenedSwitch& device, const Action& action, JsonWriter& json,
                           ActionOutput& output) {
  // The steps go into the JSON and the text line whatever the result; the "ok" that RunAction adds
  // says whether the switch took them.
  const control::PatternResult r = device.SendPattern(action.steps);
  json.BeginArray("steps");
  for (const bool j3 : action.steps) json.String({}, j3 ? "J3" : "J2");
  json.EndArray();
  output.line = StepsText(action.steps);
  return r;
}

control::Result RunRate(OpenedSwitch& device, const Action& action, JsonWriter& json,
                        ActionOutput& output) {
  const control::RateResult r = device.SendRate(action.hz);
  json.Int("hz", r.hz).Int("value", r.value).Number("effective_hz", r.effectiveHz);
  output.line = std::to_string(r.hz) + " Hz, sent as value " + std::to_string(r.value) + " (" +
                Hz(r.effectiveHz) + " Hz)";
  return r;
}

control::Result RunStart(OpenedSwitch& device, const Action&, JsonWriter&, ActionOutput& output) {
  output.line = "switching";
  return device.Start();
}

control::Result RunStop(OpenedSwitch& device, const Action&, JsonWriter&, ActionOutput& output) {
  output.line = "stopped, J2 on";
  return device.Stop();
}

control::Result RunDuty(OpenedSwitch& device, const Action&, JsonWriter& json,
                        ActionOutput& output) {
  const control::DutyResult r = device.ReadDuty();
  // The percent is written to JSON only on success. The text line and the value are filled either
  // way, but RunActions reads them only after a success.
  if (r.ok()) json.Int("percent", r.percent);
  output.line = "J2 on " + std::to_string(r.percent) + " %";
  output.value = std::to_string(r.percent);
  return r;
}

control::Result RunInfo(OpenedSwitch& device, const Action&, JsonWriter& json,
                        ActionOutput& output) {
  const control::InfoResult r = device.ReadInfo();
  if (r.ok()) {
    WriteIdentity(json, r.identity, false);
    // Empty fields stay as empty lines, so in --values output each field is still found by its
    // position among the four lines.
    output.value = r.identity.path + "\n" + r.identity.serial + "\n" + r.identity.manufacturer +
                   "\n" + r.identity.product;
    // The path is the run's own first row.
    output.rows = {{"serial", OrDash(r.identity.serial)},
                   {"manufacturer", OrDash(r.identity.manufacturer)},
                   {"product", OrDash(r.identity.product)}};
    // Left out when not known (a tavolixd does not say them).
    if (r.outputReportLength != 0 || r.inputReportLength != 0) {
      // Both lengths are written when either one is nonzero, so a zero next to a known length
      // still appears.
      json.Int("output_report_length", r.outputReportLength)
          .Int("input_report_length", r.inputReportLength);
      output.rows.push_back({"report lengths", "output " + std::to_string(r.outputReportLength) +
                                                   ", input " +
                                                   std::to_string(r.inputReportLength)});
    }
  }
  return r;
}

// When the text does not parse, the action is left unchanged and false is returned.
bool ReadSteps(const std::string& value, Action& action) {
  const std::optional<control::Steps> steps = ParsePattern(value);
  if (steps) action.steps = *steps;
  return steps.has_value();
}

bool ReadRate(const std::string& value, Action& action) {
  // Values below MIN_RATE_HZ are refused here, after ParseDigits has read the digits with
  // MAX_RATE_HZ as its bound.
  const std::optional<uint64_t> hz = protocol::ParseDigits(value, MAX_RATE_HZ);
  if (!hz || *hz < MIN_RATE_HZ) return false;
  action.hz = static_cast<int>(*hz);
  return true;
}

// Actions() hands out the rows in this order. Each row pairs a reader (null for actions that take
// no value) with its run function and with the whatFailed text that RunActions uses when the
// switch refuses the action.
constexpr ActionSpec kActions[] = {
    {"pattern", "STEPS", "1 to 8 steps separated by commas, each J2 or J3, e.g. J3,J3,J2",
     "send a step pattern of 1 to 8 steps, each J2 or J3 (J3,J3,J2)", nullptr, ReadSteps,
     RunPattern, "the switch did not take the step pattern"},
    {"rate", "HZ", "a whole number of Hz from 1 to 250", "send the switching rate, 1 to 250 Hz",
     nullptr, ReadRate, RunRate, "the switch did not take the rate"},
    {"start", nullptr, nullptr, "start switching", nullptr, nullptr, RunStart,
     "the switch did not take the start"},
    {"stop", nullptr, nullptr, "stop switching, J2 on", nullptr, nullptr, RunStop,
     "the switch did not take the stop"},
    {"duty", nullptr, nullptr, "read the J2 duty cycle in percent", "the percent, e.g. 33", nullptr,
     RunDuty, "the switch did not answer with its duty cycle"},
    {"info", nullptr, nullptr, "show the switch's path, serial number, maker and product",
     "four lines: path, serial number, manufacturer and product (empty when not reported)", nullptr,
     RunInfo, "the switch's path could not be read"},
};

// Runs one action; fills its JSON result and its output.
control::Result RunAction(OpenedSwitch& device, const Action& action, JsonWriter& json,
                          ActionOutput& output) {
  // Each action becomes one object in the results array. It is opened here and closed with "ok"
  // even on failure, so the array stays well formed.
  json.BeginObject().String("action", action.row->name);
  const control::Result result = action.row->run(device, action, json, output);
  json.Bool("ok", result.ok()).EndObject();
  return result;
}

// The options that choose one of several switches, when a pick found several.
std::string HowToChoose(const control::Selector& selector, const control::Pick& pick) {
  // With no selector, the hint is given only when several switches matched. For a serial, several
  // matches share that serial, so --path is suggested; for any other selector, --index is.
  if (selector.by == control::Selector::By::OnlyOne) {
    return pick.candidates.size() > 1 ? "; choose one with --path, --serial or --index" : "";
  }
  if (pick.failure != control::Failure::Ambiguous) return {};
  return selector.by == control::Selector::By::Serial ? "; choose one with --path"
                                                      : "; choose one with --index";
}

int RunActions(Console& console, const Arguments& arguments, SystemPort& system,
               SwitchSource& reach) {
  // Checked before List, so an interrupt that comes before any traffic sends nothing.
  if (system.Interrupted()) return console.Fail(kExitInterrupted, "interrupted; nothing sent");

  const std::optional<std::vector<SwitchIdentity>> switches = reach.List();
  if (!switches) return console.Fail(kExitUnreachable, reach.Lost().value_or(""));
  const control::Pick pick = control::PickSwitch(*switches, arguments.selector);
  if (!pick.chosen) {
    std::string more;
    // The candidates are shown as a table under the message on stderr, and as a "switches" array
    // in the JSON error.
    if (!pick.candidates.empty()) more = SwitchTable(pick.candidates);
    return console.Fail(kExitNoSwitch, pick.message + HowToChoose(arguments.selector, pick), more,
                        nullptr, &pick.candidates);
  }

  const Opening opened = reach.Open(*pick.chosen);
  // Lost() is checked before opened.failure, because once the connection is lost every failure is
  // that one.
  if (const std::optional<std::string> lost = reach.Lost()) {
    return console.Fail(kExitUnreachable, *lost);
  }
  if (opened.failure == control::Failure::CannotOpen) {
    std::string message = opened.message;
    if (!opened.reason.empty()) message += ": " + opened.reason;
    return console.Fail(kExitCannotOpen, message,
                        std::string(kProgram) + ": " + reach.AccessHint() + "\n");
  }
  if (opened.failure != control::Failure::None) {
    return console.Fail(CodeOf(opened.failure), opened.message);
  }

  JsonWriter& json = console.doc();
  // The switch object and the open "results" array are written before the loop, so every way out
  // below closes the array before calling Fail or Finish.
  json.BeginObject("switch");
  WriteIdentity(json, *pick.chosen, true);
  json.EndObject().BeginArray("results");
  // Text output: the aligned lines so far. --json and --values write none.
  const bool text = !console.json() && !arguments.values;
  // The switch path is the first text row, which is why RunInfo leaves it out of its own rows.
  std::vector<std::vector<std::string>> lines{{"switch", pick.chosen->path}};
  // Rows are gathered so that they line up as one table. On a failure they are printed before the
  // error, so the actions that succeeded still show.
  const auto writeLines = [&] {
    if (text) console.out() << Table(lines);
    lines.clear();
  };

  for (const Action& action : arguments.actions) {
    const char* name = action.row->name;
    // Checked between actions: the actions already sent stand, and the message names the first one
    // not sent.
    if (system.Interrupted()) {
      json.EndArray();
      writeLines();
      return console.Fail(
          kExitInterrupted,
          std::string("interrupted; ") + name + " and the actions after it were not sent", {},
          name);
    }
    ActionOutput output;
    const control::Result result = RunAction(*opened.chosen, action, json, output);
    if (!result.ok()) {
      json.EndArray();
      writeLines();
      // Lost() is checked first, so a failure after the connection dropped reports
      // kExitUnreachable rather than the switch's answer.
      if (const std::optional<std::string> lost = reach.Lost()) {
        // Whether the switch took it is not known.
        return console.Fail(kExitUnreachable, std::string(name) + " failed: " + *lost, {}, name);
      }
      std::string message = std::string(name) + " failed: ";
      std::string more;
      // A TransferFailed uses the row's own whatFailed text; other failures (the switch gone or
      // refused) carry their reason in detail.
      if (result.failure == control::Failure::TransferFailed) {
        message += action.row->whatFailed;
        if (!result.detail.empty()) message += " (" + result.detail + ")";
      } else {
        // A tavolixd opens the switch for each command: the switch may be
        // gone or refused by then.
        message += result.detail;
        if (result.failure == control::Failure::CannotOpen) {
          more = std::string(kProgram) + ": " + reach.AccessHint() + "\n";
        }
      }
      return console.Fail(CodeOf(result.failure), message, more, name);
    }
    // With --values each value is printed as soon as its action succeeds, one per line; actions
    // with an empty value print nothing.
    if (arguments.values) {
      if (!output.value.empty()) console.out() << output.value << "\n";
    } else {
      if (!output.line.empty()) lines.push_back({name, output.line});
      lines.insert(lines.end(), output.rows.begin(), output.rows.end());
    }
  }
  json.EndArray();
  if (console.json()) {
    console.Finish();
  } else {
    writeLines();
  }
  return kExitDone;
}

// Follows arrivals and removals of switches until interrupted.
// The system as a watch sees it: a watch whose output can no longer be
// written ends as if interrupted, since nobody reads it.
class WatchPort : public SystemPort {
 public:
  WatchPort(SystemPort& system, const std::ostream& out) : system_(system), out_(out) {}
  // A closed stdout looks like an interrupt, so Watch stops, and RunWatch then returns
  // kExitOutput.
  bool Interrupted() override { return !out_.good() || system_.Interrupted(); }
  bool WaitForEvents(hid::DeviceNotification& source) override {
    return out_.good() && system_.WaitForEvents(source);
  }
  bool Sleep(std::chrono::milliseconds time) override { return out_.good() && system_.Sleep(time); }

 private:
  SystemPort& system_;
  const std::ostream& out_;
};

int RunWatch(Console& console, SystemPort& system, SwitchSource& reach) {
  std::ostream& out = console.out();
  const auto report = [&](control::SwitchWatch::Change change, const SwitchIdentity& s) {
    const bool arrival = change == control::SwitchWatch::Change::Arrival;
    const char* event = arrival ? "arrival" : "removal";
    if (console.json()) {
      JsonWriter line;
      line.BeginObject().String("event", event);
      WriteIdentity(line, s, arrival);
      line.EndObject();
      out << line.Text() << "\n";
    } else {
      // The table has a single row, so its cells are only two spaces apart and are not aligned
      // with other events.
      out << Table({{event, s.path, OrDash(s.serial), OrDash(s.manufacturer), OrDash(s.product)}});
    }
    // Flushing after each event sends it on at once and records a write error while errno still
    // holds its reason.
    console.Flush();
  };
  // One line on stderr says what is watched; stdout has the events alone.
  const auto started = [&](const std::string& where) {
    console.err() << kProgram << ": watching for switches plugged in or unplugged " << where
                  << "; Ctrl+C ends\n";
    console.err().flush();
  };
  WatchPort port(system, out);
  std::string problem;
  const int code = reach.Watch(report, started, port, problem);
  // Checked before the code: when stdout can no longer be written, kExitOutput wins even over an
  // interrupt.
  if (!out.good()) return kExitOutput;
  // An interrupt ends quietly with its own code; any other code goes through Fail with `problem`
  // as the message.
  return code == kExitInterrupted ? code : console.Fail(code, problem);
}

// --json among the options, which end at "--".
bool AskedForJson(const std::vector<std::string>& args) {
  // "--json" after "--" is an argument, not the option. This is used only when parsing failed, so
  // that the error still comes out as JSON.
  const auto end = std::find(args.begin(), args.end(), "--");
  return std::find(args.begin(), end, "--json") != end;
}

}  // namespace

std::span<const ActionSpec> Actions() { return kActions; }

// The base version reports no variable; ProcessEnvironment reads the process's own environment.
std::optional<std::string> SystemPort::Environment(const char*) { return std::nullopt; }

std::optional<std::string> SystemPort::ProcessEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return value;
}

// A 120 ms sleep takes steps of 50, 50 and 20 ms, with Interrupted() checked before each one. It
// returns true when the time has passed and false when interrupted.
bool SystemPort::Sleep(std::chrono::milliseconds time) {
  // In short steps, so that an interrupt ends the wait soon.
  constexpr std::chrono::milliseconds kStep{50};
  const auto end = std::chrono::steady_clock::now() + time;
  while (!Interrupted()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    std::this_thread::sleep_for(std::min(left, kStep));
  }
  return false;
}

namespace {

int RunParsed(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              SystemPort& system, int& writeError) {
  // The value of the environment variable named by kConnectVariable is passed to the parser along
  // with the arguments.
  const Parsed parsed = ParseArguments(args, system.Environment(kConnectVariable));
  if (!parsed.ok) {
    Console console(out, err, AskedForJson(args), writeError);
    return console.Fail(kExitUsage, parsed.error, std::string("Try '") + kProgram + " --help'.\n");
  }
  const Arguments& arguments = parsed.arguments;
  Console console(out, err, arguments.json, writeError);
  // The source is built before the mode is looked at, even for help and version; a remote source
  // connects only on first use, so those modes do not reach the server.
  const std::unique_ptr<SwitchSource> reach =
      arguments.connect ? RemoteSwitches(*arguments.connect) : LocalSwitches();
  switch (arguments.mode) {
    case Arguments::Mode::Help:
      // TopicHelp's result is dereferenced, so the parser must set only topics that TopicHelp
      // knows.
      out << (arguments.helpTopic.empty() ? UsageText() : *TopicHelp(arguments.helpTopic));
      return kExitDone;
    case Arguments::Mode::Version:
      if (arguments.json) {
        console.doc().String("version", TAVOLIX_VERSION_STRING);
        console.Finish();
      } else {
        out << kProgram << " " << TAVOLIX_VERSION_STRING << "\n";
      }
      return kExitDone;
    case Arguments::Mode::List: return RunList(console, *reach);
    case Arguments::Mode::Watch: return RunWatch(console, system, *reach);
    case Arguments::Mode::Actions: return RunActions(console, arguments, system, *reach);
  }
  // Not reached for the modes above; the switch has no default.
  return kExitUsage;
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        SystemPort& system) {
  int writeError = 0;
  int code = RunParsed(args, out, err, system, writeError);
  // A last flush through a new Console records errno when output fails only at this point.
  Console(out, err, false, writeError).Flush();
  if (!out.good()) {
    err << kProgram << ": cannot write to standard output";
    if (writeError != 0) err << ": " << std::strerror(writeError);
    err << "\n";
    err.flush();
    // A write failure replaces only a successful exit code; an earlier failure code is kept.
    if (code == kExitDone) code = kExitOutput;
  }
  return code;
}

}  // namespace cli
