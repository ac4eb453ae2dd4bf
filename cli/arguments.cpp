/*
 * Turns the tavolixctl command line into a Parsed value, which holds either ok with the filled
 * Arguments or an error message. ParseArguments first lets ParseHelp take any help request. It
 * then walks the words once: options are looked up in kOptions and their read functions fill
 * Arguments, actions found through Actions() are stored with their values, and list and watch are
 * noted as commands. After the walk it checks which combinations are allowed and picks a mode.
 * UsageText and TopicHelp build their text from the same tables, so a row added there shows up in
 * both parsing and help.
 */
#include "cli/arguments.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "protocol/plain_text.h"

namespace cli {

namespace {

// A lone "-" is not an option and falls through to the action lookup, while "-5" counts as an
// option word.
bool IsOption(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

// The option a word names: "--path" and "--path=P" both name --path.
std::string OptionName(const std::string& word) {
  // Single-dash words are returned whole, so "-h=x" names nothing. For "--path=/dev/x" the result
  // is "--path"; with no '=', find gives npos and the whole word comes back.
  if (word.rfind("--", 0) != 0) return word;
  return word.substr(0, word.find('='));
}

// Only the bytes A to Z change, so the result does not depend on the locale.
std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Fail leaves ok untouched; the success paths are the only ones that set it to true.
Parsed Fail(std::string message) {
  Parsed parsed;
  parsed.error = std::move(message);
  return parsed;
}

// Linear, case-sensitive search. With duplicate names the first row wins. The pointer refers into
// the table that Actions() returns.
const ActionSpec* FindAction(const std::string& word) {
  for (const ActionSpec& row : Actions()) {
    if (word == row.name) return &row;
  }
  return nullptr;
}

// Names in the table include their dashes, so callers pass the result of OptionName rather than
// the raw word.
const OptionSpec* FindOption(const std::string& name) {
  for (const OptionSpec& row : Options()) {
    if (name == row.name) return &row;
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

std::string OptionNames() {
  std::string names;
  for (const OptionSpec& row : Options()) {
    if (!names.empty()) names += ", ";
    names += row.name;
  }
  return names;
}

// The commands besides the actions, with their help.
struct CommandSpec {
  const char* name;
  const char* usage;
  const char* help;
};

// TopicHelp searches these before the actions, so a command name hides an action with the same
// name.
constexpr CommandSpec kCommands[] = {
    {"list", "tavolixctl list [--json]",
     "one line per attached switch: index, path, serial number, manufacturer and product"},
    {"watch", "tavolixctl watch [--json]",
     "one line per switch plugged in (arrival) or unplugged (removal), until Ctrl+C"},
    {"help", "tavolixctl help [ACTION]", "the usage, or the help of one action or command"},
};

// ---- The options --------------------------------------------------------------------

// The switch is chosen once, by one of --path, --serial and --index.
std::string Choose(Arguments& a, control::Selector selector) {
  // OptionOnly is not used; OnlyOne marks that no selector was given yet. A second selector option
  // fails even when it repeats the first, as in "--path A --path A".
  if (a.selector.by != control::Selector::By::OnlyOne) {
    return "choose the switch with one of --path, --serial and --index";
  }
  a.selector = std::move(selector);
  return {};
}

std::string ReadPath(const std::string& value, Arguments& a) {
  return Choose(a, {control::Selector::By::Path, value, 0});
}

std::string ReadSerial(const std::string& value, Arguments& a) {
  return Choose(a, {control::Selector::By::Serial, value, 0});
}

std::string ReadIndex(const std::string& value, Arguments& a) {
  // The bound is UINT32_MAX, so whenever a value comes back the cast below fits.
  const std::optional<uint64_t> index = protocol::ParseDigits(value, UINT32_MAX);
  if (!index) {
    return "--index " + protocol::Quoted(value) +
           ": the index must be a whole number from 0 to 4294967295, as `tavolixctl list` "
           "shows it";
  }
  return Choose(a, {control::Selector::By::Index, {}, static_cast<uint32_t>(*index)});
}

// The server, from --connect or the environment (`from` names which).
std::string ReadServer(const std::string& from, const std::string& value, Arguments& a) {
  // The error names the source as given in `from`, either "--connect" or the environment variable,
  // so the user knows which text was wrong.
  a.connect = ParseServerAddress(value);
  if (!a.connect) {
    return from + " " + protocol::Quoted(value) +
           ": the server must be HOST or HOST:PORT (a name, an IPv4 address of four numbers from "
           "0 to 255, or an IPv6 address in brackets: [::1]:5025; port 1 to 65535)";
  }
  return {};
}

std::string ReadConnect(const std::string& value, Arguments& a) {
  return ReadServer("--connect", value, a);
}

// The flag setters ignore their value; their null value name in kOptions makes ParseArguments
// reject "--json=x".
std::string SetJson(const std::string&, Arguments& a) {
  a.json = true;
  return {};
}

std::string SetValues(const std::string&, Arguments& a) {
  a.values = true;
  return {};
}

std::string SetHelp(const std::string&, Arguments& a) {
  a.help = true;
  return {};
}

std::string SetVersion(const std::string&, Arguments& a) {
  a.version = true;
  return {};
}

// The second field names the value shown in help; null marks a flag. "-h" is the only single-dash
// entry.
constexpr OptionSpec kOptions[] = {
    {"--path", "P", ReadPath},
    {"--serial", "S", ReadSerial},
    {"--index", "N", ReadIndex},
    {"--json", nullptr, SetJson},
    {"--values", nullptr, SetValues},
    {"--version", nullptr, SetVersion},
    {"--help", nullptr, SetHelp},
    {"-h", nullptr, SetHelp},
    {"--connect", "HOST[:PORT]", ReadConnect},
};

// "help [TOPIC]" as the first word, or --help (-h) anywhere before "--" with
// the first action or command as its topic. nullopt when no help is asked for.
std::optional<Parsed> ParseHelp(const std::vector<std::string>& args) {
  bool asked = false;
  std::vector<std::string> words;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") {
      words.insert(words.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (!IsOption(word)) {
      words.push_back(word);
      continue;
    }
    if (word == "--help" || word == "-h") asked = true;
    const OptionSpec* option = FindOption(OptionName(word));
    // The option's value is skipped so that "--path help rate" does not take "help" as the
    // command. The next word is skipped even when it is itself an option.
    if (option != nullptr && option->value != nullptr && word.find('=') == std::string::npos) {
      ++i;  // its value
    }
  }
  // "help" counts as the command only when it is the first non-option word; anywhere later,
  // ParseArguments rejects it.
  const bool command = !words.empty() && words[0] == "help";
  if (!command && !asked) return std::nullopt;

  Parsed parsed;
  parsed.ok = true;
  parsed.arguments.mode = Arguments::Mode::Help;
  if (command) {
    if (words.size() > 2) return Fail("help takes one action or command");
    // "help --help" shows the help of the help command itself.
    if (words.size() == 1 && asked) words.emplace_back("help");  // help --help
    if (words.size() == 2) {
      if (!TopicHelp(words[1])) {
        return Fail("unknown action " + protocol::Quoted(words[1]) + "; actions are " +
                    ActionNames() + "; commands are list, watch, help");
      }
      parsed.arguments.helpTopic = words[1];
    }
    return parsed;
  }
  // The first word that is a known topic wins. Unknown words are ignored, so "frobnicate --help"
  // gives the general usage with no topic.
  for (const std::string& word : words) {
    if (TopicHelp(word)) {
      parsed.arguments.helpTopic = word;
      break;
    }
  }
  return parsed;
}

}  // namespace

std::span<const OptionSpec> Options() { return kOptions; }

// "J2,j3" gives {false, true}. Empty text, or a trailing comma as in "j2,", leaves an empty step,
// which is rejected.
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
    // This runs after each push, so a pattern one step longer than MAX_STEPS is rejected as soon
    // as that step is added.
    if (steps.size() > static_cast<size_t>(MAX_STEPS)) return std::nullopt;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return steps;
}

Parsed ParseArguments(const std::vector<std::string>& args,
                      const std::optional<std::string>& connectVariable) {
  // Help is handled first, so "rate --help" shows help instead of failing because rate lacks its
  // value.
  if (std::optional<Parsed> help = ParseHelp(args)) return std::move(*help);

  Arguments a;
  bool optionsEnded = false;
  std::vector<std::string> words;  // list, watch and actions with their values

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // The value of an option or an action: the next word, unless that is one
    // of the options or "--" ("rate --json" lacks its value; "rate -5" has a
    // bad one). After "--" every word is a value.
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      const std::string& next = args[i + 1];
      // "-5" names no option, so "rate -5" takes it as the value and leaves the action's read to
      // reject it.
      if (!optionsEnded && (next == "--" || FindOption(OptionName(next)) != nullptr)) {
        return std::nullopt;
      }
      return args[++i];
    };
    if (!optionsEnded && word == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && IsOption(word)) {
      const std::string name = OptionName(word);
      const OptionSpec* option = FindOption(name);
      if (option == nullptr) {
        return Fail("unknown option " + protocol::Quoted(name) + "; options are " + OptionNames());
      }
      // Only a '=' makes the name shorter than the word, since OptionName cuts there.
      const bool attached = name.size() < word.size();  // --name=value
      std::string text;
      if (option->value == nullptr) {
        if (attached) return Fail(name + " takes no value");
      } else {
        const std::optional<std::string> v = attached ? word.substr(name.size() + 1) : value();
        // "--path=" and an empty next word both end up here.
        if (!v || v->empty()) return Fail(name + " needs a value");
        text = *v;
      }
      // For flags, text stays empty.
      const std::string error = option->read(text, a);
      if (!error.empty()) return Fail(error);
    } else if (word == "list" || word == "watch") {
      words.push_back(word);
    } else if (const ActionSpec* row = FindAction(word)) {
      Action action{row, {}, 0};
      if (row->argument != nullptr) {
        const std::string name = row->name;
        const std::optional<std::string> v = value();
        if (!v) return Fail(name + " needs a value: " + row->allowed);
        if (!row->read(*v, action)) {
          return Fail(name + " " + protocol::Quoted(*v) + ": the " + name + " must be " +
                      row->allowed);
        }
      }
      a.actions.push_back(std::move(action));
      words.push_back(word);
    } else if (word == "help") {
      return Fail("help comes first: tavolixctl help [ACTION]");
    } else {
      return Fail("unknown action " + protocol::Quoted(word) + "; actions are " + ActionNames() +
                  "; commands are list, watch, help");
    }
  }

  if (a.json && a.values) return Fail("choose one of --json and --values");
  const bool chosen = a.selector.by != control::Selector::By::OnlyOne;
  const bool list = std::find(words.begin(), words.end(), "list") != words.end();
  const bool watch = std::find(words.begin(), words.end(), "watch") != words.end();
  if (list || watch) {
    const std::string command = list ? "list" : "watch";
    // words also holds actions, so both "list rate 5" and "list list" fail here.
    if (words.size() > 1) return Fail(command + " takes no actions and no other command");
    if (chosen) return Fail(command + " takes no --path, --serial or --index");
    if (a.values) return Fail(command + " takes no --values");
    a.mode = list ? Arguments::Mode::List : Arguments::Mode::Watch;
  }

  Parsed parsed;
  parsed.ok = true;
  // --version overrides every other mode, needs no command or action, and skips the environment
  // fallback.
  if (a.version) {
    a.mode = Arguments::Mode::Version;
  } else if (words.empty()) {
    return Fail("nothing to do: give list, watch or at least one action");
  } else if (!a.connect && connectVariable && !connectVariable->empty()) {
    const std::string error = ReadServer(kConnectVariable, *connectVariable, a);
    if (!error.empty()) return Fail(error);
  }
  parsed.arguments = std::move(a);
  return parsed;
}

// Each action row is padded to the longest "name argument" plus two spaces. With a longest of 12
// characters, a 7-character row gets 7 spaces.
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
         "  tavolixctl [--path P | --serial S | --index N] ACTION... [--json | --values]\n"
         "  tavolixctl watch [--json]\n"
         "  tavolixctl help [ACTION]      (or: tavolixctl ACTION --help)\n"
         "  tavolixctl --version | --help\n"
         "\n"
         "Actions, run in the order given; the first failure stops the rest:\n" +
         actions +
         "\n"
         "Without --path, --serial or --index the one attached switch is used.\n"
         "--path compares letters A-Z without case; --index is the index `list` shows.\n"
         "A value may also follow its option after '=' (--path=P); -- ends the options.\n"
         "--json writes one JSON document (JSON lines for watch); errors also go to stderr.\n"
         "--values prints only what the actions read, one value a line.\n"
         "--connect HOST[:PORT] runs list, watch or the actions through a tavolixd (port\n"
         "5025 unless given); watch then asks for its list every second. Without it,\n"
         "TAVOLIX_CONNECT=HOST[:PORT] in the environment does the same.\n"
         "\n"
         "Exit codes: 0 done, 2 usage, 3 no such switch or ambiguous, 4 cannot open,\n"
         "5 transfer failed, 6 server refused, lost or timed out (--connect),\n"
         "7 output could not be written, 130 interrupted.\n";
}

// Returns nullopt for an unknown topic; ParseHelp also uses it just to test whether a topic
// exists.
std::optional<std::string> TopicHelp(const std::string& topic) {
  for (const CommandSpec& command : kCommands) {
    if (topic == command.name) {
      return "Usage: " + std::string(command.usage) + "\n  " + command.help + "\n";
    }
  }
  const ActionSpec* row = FindAction(topic);
  if (row == nullptr) return std::nullopt;
  std::string words = row->name;
  if (row->argument != nullptr) words += std::string(" ") + row->argument;
  std::string text = "Usage: tavolixctl [--path P | --serial S | --index N] " + words +
                     " [ACTION...] [--json | --values]\n  " + row->help + "\n";
  if (row->argument != nullptr)
    text += "  " + std::string(row->argument) + ": " + row->allowed + "\n";
  // This is shown only for actions whose values field is non-null, which are the ones that read
  // something back.
  if (row->values != nullptr) text += "  --values prints " + std::string(row->values) + "\n";
  return text;
}

}  // namespace cli
