// The command line of tavolixctl, read and checked in full before anything
// is looked up or opened.
//
//   tavolixctl list [--json]
//   tavolixctl [--path P | --serial S | --index N] ACTION... [--json]
//      ACTION: pattern J3,J3,J2 | rate HZ | start | stop | duty | info
//   tavolixctl watch [--json]
//   tavolixctl --version | --help
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "switch_control.h"

namespace cli {

struct Action {
  enum class Kind { Pattern, Rate, Start, Stop, Duty, Info };
  Kind kind = Kind::Info;
  control::Steps steps;  // Pattern
  int hz = 0;            // Rate
  std::string text;      // the word(s) as given, for messages
};

const char* ActionName(Action::Kind kind);

struct Arguments {
  enum class Mode { Actions, List, Watch, Help, Version };
  Mode mode = Mode::Actions;
  bool json = false;
  control::Selector selector;
  std::vector<Action> actions;
};

struct Parsed {
  bool ok = false;
  std::string error;  // names the argument and what is allowed
  Arguments arguments;
};

// Reads args (without the program name).
Parsed ParseArguments(const std::vector<std::string>& args);

// A plain decimal integer: digits only, no sign, no space, no exponent, at
// most 32 bits. nullopt otherwise.
std::optional<uint32_t> ParsePlainUint32(const std::string& text);
// "J3,J3,J2": 1 to 8 steps, each J2 or J3 in any letter case. nullopt otherwise.
std::optional<control::Steps> ParsePattern(const std::string& text);

// The usage text of --help.
std::string UsageText();

}  // namespace cli
