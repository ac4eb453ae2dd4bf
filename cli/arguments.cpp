#include "arguments.h"

#include <algorithm>
#include <optional>

namespace cli {

namespace {

bool IsOption(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

bool IsKnownOption(const std::string& word) {
  for (const char* option :
       {"--json", "--help", "-h", "--version", "--path", "--serial", "--index", "--connect"}) {
    if (word == option) return true;
  }
  return false;
}

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

Parsed Fail(std::string message) {
  Parsed parsed;
  parsed.error = std::move(message);
  return parsed;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

const ActionSpec* FindAction(const std::string& word) {
  for (const ActionSpec& row : Actions()) {
    if (word == row.name) return &row;
  }
  return nullptr;
}

std::string ActionNames() {
  std::string names;
  for (const ActionSpec& row : Actions()) {
    if (!names.empty()) names += ", ";
    names += row.name;
  }
  return names;
}

}  // namespace

std::optional<uint32_t> ParsePlainUint32(const std::string& text) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;  // leading zeros may make a small number long: no length limit
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

std::optional<control::Steps> ParsePattern(const std::string& text) {
  control::Steps steps;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string step = LowerAscii(
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (step == "j2") {
      steps.push_back(false);
    } else if (step == "j3") {
      steps.push_back(true);
    } else {
      return std::nullopt;
    }
    if (steps.size() > static_cast<size_t>(MAX_STEPS)) return std::nullopt;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return steps;
}

Parsed ParseArguments(const std::vector<std::string>& args) {
  Arguments a;
  bool help = false;
  bool version = false;
  int selectors = 0;
  std::vector<std::string> words;  // list, watch and actions with their values

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // The value of an option or an action: the next word, unless that is one
    // of the options ("rate --json" lacks its value; "rate -5" has a bad one).
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size() || IsKnownOption(args[i + 1])) return std::nullopt;
      return args[++i];
    };
    if (word == "--json") {
      a.json = true;
    } else if (word == "--help" || word == "-h") {
      help = true;
    } else if (word == "--version") {
      version = true;
    } else if (word == "--path" || word == "--serial" || word == "--index") {
      const std::optional<std::string> v = value();
      if (!v || v->empty()) return Fail(word + " needs a value");
      ++selectors;
      if (word == "--path") {
        a.selector = {control::Selector::By::Path, *v, 0};
      } else if (word == "--serial") {
        a.selector = {control::Selector::By::Serial, *v, 0};
      } else {
        const std::optional<uint32_t> index = ParsePlainUint32(*v);
        if (!index) {
          return Fail("--index " + Quoted(*v) +
                      ": the index must be a whole number from 0 to 4294967295, as `tavolixctl "
                      "list` shows it");
        }
        a.selector = {control::Selector::By::Index, {}, *index};
      }
    } else if (word == "--connect") {
      const std::optional<std::string> v = value();
      if (!v || v->empty()) return Fail("--connect needs a value: HOST or HOST:PORT");
      a.connect = ParseServerAddress(*v);
      if (!a.connect) {
        return Fail("--connect " + Quoted(*v) +
                    ": the server must be HOST or HOST:PORT (a name or address, port 1 to "
                    "65535, an IPv6 address in brackets: [::1]:5025)");
      }
    } else if (IsOption(word)) {
      return Fail("unknown option " + Quoted(word) +
                  "; options are --path, --serial, --index, --connect, --json, --version, --help");
    } else if (word == "list" || word == "watch") {
      words.push_back(word);
    } else if (const ActionSpec* row = FindAction(word)) {
      Action action{row, {}, 0};
      if (row->argument != nullptr) {
        const std::string name = row->name;
        const std::optional<std::string> v = value();
        if (!v) return Fail(name + " needs a value: " + row->allowed);
        if (!row->read(*v, action)) {
          return Fail(name + " " + Quoted(*v) + ": the " + name + " must be " + row->allowed);
        }
      }
      a.actions.push_back(std::move(action));
      words.push_back(word);
    } else {
      return Fail("unknown action " + Quoted(word) + "; actions are " + ActionNames() +
                  "; commands are list, watch");
    }
  }

  if (selectors > 1) return Fail("choose the switch with one of --path, --serial and --index");

  const bool list = std::find(words.begin(), words.end(), "list") != words.end();
  const bool watch = std::find(words.begin(), words.end(), "watch") != words.end();
  if (list || watch) {
    const std::string command = list ? "list" : "watch";
    if (words.size() > 1) return Fail(command + " takes no actions and no other command");
    if (selectors > 0) return Fail(command + " takes no --path, --serial or --index");
    a.mode = list ? Arguments::Mode::List : Arguments::Mode::Watch;
  }

  Parsed parsed;
  parsed.ok = true;
  if (help) {
    a.mode = Arguments::Mode::Help;
  } else if (version) {
    a.mode = Arguments::Mode::Version;
  } else if (words.empty()) {
    return Fail("nothing to do: give list, watch or at least one action");
  }
  parsed.arguments = std::move(a);
  return parsed;
}

std::string UsageText() {
  std::string actions;
  size_t width = 0;
  const auto usage = [](const ActionSpec& row) {
    return std::string(row.name) + (row.argument ? std::string(" ") + row.argument : "");
  };
  for (const ActionSpec& row : Actions()) width = std::max(width, usage(row).size());
  for (const ActionSpec& row : Actions()) {
    const std::string words = usage(row);
    actions += "  " + words + std::string(width - words.size() + 2, ' ') + row.help + "\n";
  }
  return "Usage:\n"
         "  tavolixctl list [--json]\n"
         "  tavolixctl [--path P | --serial S | --index N] ACTION... [--json]\n"
         "  tavolixctl watch [--json]\n"
         "  tavolixctl --version | --help\n"
         "\n"
         "Actions, run in the order given; the first failure stops the rest:\n" +
         actions +
         "\n"
         "Without --path, --serial or --index the one attached switch is used.\n"
         "--path compares letters A-Z without case; --index is the index `list` shows.\n"
         "--json writes one JSON document (JSON lines for watch); errors also go to stderr.\n"
         "--connect HOST[:PORT] runs list, watch or the actions through a tavolixd (port\n"
         "5025 unless given); watch then asks for its list every second.\n"
         "\n"
         "Exit codes: 0 done, 2 usage, 3 no such switch or ambiguous, 4 cannot open,\n"
         "5 transfer failed, 6 server refused, lost or timed out (--connect),\n"
         "130 interrupted.\n";
}

}  // namespace cli
