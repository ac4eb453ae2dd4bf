// What the dialog programs answer before any window system is opened:
// --help and --version, and an option neither they nor Qt know, so these
// work without a display.
#pragma once

#include <optional>
#include <ostream>

namespace app {

struct ProgramText {
  const char* name;         // "tavolix"
  const char* description;  // one line under the usage
};

// Reads the command line. Returns the exit code when the program ends here
// (0 after --help or --version, 2 for an unknown option), nullopt when the
// dialog is to start; Qt's own options are left for QApplication.
std::optional<int> AnswerBeforeDisplay(const ProgramText& program, int argc,
                                       const char* const* argv, std::ostream& out,
                                       std::ostream& err);

}  // namespace app
