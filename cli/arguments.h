// The command line of tavolixctl, read and checked in full before anything
// is looked up or opened.
//
//   tavolixctl list [--json]
//   tavolixctl [--path P | --serial S | --index N] ACTION... [--json | --values]
//   tavolixctl watch [--json]
//   tavolixctl help [ACTION]   or   tavolixctl ACTION --help
//   tavolixctl --version | --help
// Each but the last two also takes --connect HOST[:PORT], or its server from
// the environment: TAVOLIX_CONNECT=HOST[:PORT] (--connect goes first).
//
// An option's value follows it as the next word or after "=" (--path=P);
// "--" ends the options, so no word after it is read as one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/json_writer.h"
#include "cli/server_address.h"
#include "control/switch_control.h"

namespace cli {

struct Action;
struct Arguments;

// What an action gives back besides its JSON result.
struct ActionOutput {
  // Its human output: one line after its name, or rows of their own (label,
  // value) in the same aligned table.
  std::string line;
  std::vector<std::vector<std::string>> rows;
  // What --values prints: the value(s) it read, one a line without the
  // newline; empty when it reads nothing.
  std::string value;
};
class OpenedSwitch;

// One action of the command line. Adding an action is one row in the table
// (Actions(), in tavolixctl.cpp) and its handler.
struct ActionSpec {
  const char* name;      // the word that asks for it
  const char* argument;  // the value it takes, as the usage names it; nullptr when none
  const char* allowed;   // what that value may be, for messages; nullptr when none
  const char* help;      // its line in the usage text
  const char* values;    // what --values prints for it; nullptr when nothing
  // Reads the value into action; false when it is not allowed.
  bool (*read)(const std::string& value, Action& action);
  // Sends it to the open switch and fills its JSON result and its output.
  control::Result (*run)(OpenedSwitch& device, const Action& action, JsonWriter& json,
                         ActionOutput& output);
  const char* whatFailed;  // the reason a failure gives: "the switch did not take the rate"
};

// Every action, in the order the usage lists them.
std::span<const ActionSpec> Actions();

struct Action {
  const ActionSpec* row = nullptr;
  control::Steps steps;  // pattern
  int hz = 0;            // rate
};

struct Arguments {
  enum class Mode { Actions, List, Watch, Help, Version };
  Mode mode = Mode::Actions;
  bool json = false;
  bool values = false;
  bool help = false;
  bool version = false;
  std::string helpTopic;  // help of this action or command; empty: the whole usage
  control::Selector selector;
  std::vector<Action> actions;
  std::optional<ServerAddress> connect;  // the tavolixd to go through, when given
};

// One option of the command line. Adding an option is one row in the table
// (Options(), in arguments.cpp) and what it sets.
struct OptionSpec {
  const char* name;   // "--path"
  const char* value;  // the value it takes, as the usage names it; nullptr for a flag
  // Sets what the option asks for; returns what is wrong with the value, or
  // an empty text when it is allowed.
  std::string (*read)(const std::string& value, Arguments& arguments);
};

// Every option.
std::span<const OptionSpec> Options();

struct Parsed {
  bool ok = false;
  std::string error;  // names the argument and what is allowed
  Arguments arguments;
};

// The environment variable that names the server when --connect does not;
// set but empty, it names none.
constexpr const char* kConnectVariable = "TAVOLIX_CONNECT";

// Reads args (without the program name); connectVariable: the value of
// kConnectVariable, nullopt when it is not set.
Parsed ParseArguments(const std::vector<std::string>& args,
                      const std::optional<std::string>& connectVariable = std::nullopt);

// "J3,J3,J2": 1 to 8 steps, each J2 or J3 in any letter case. nullopt otherwise.
std::optional<control::Steps> ParsePattern(const std::string& text);

// The usage text of --help.
std::string UsageText();
// The help of one action or command ("rate", "list"); nullopt for any other word.
std::optional<std::string> TopicHelp(const std::string& topic);

}  // namespace cli
