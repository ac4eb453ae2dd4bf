/*
 * Answers --help and --version, and rejects unknown options, in one pass over argv before
 * QApplication exists. Qt's own options are recognised by name against two tables: those that take
 * a value and plain flags. Recognised Qt options are passed over and left for QApplication to
 * read. Whichever of help, version or an unknown option comes first decides the exit, so "--bogus
 * --help" ends with 2.
 */
#include "app/command_line.h"

#include <string>
#include <string_view>

#include "res/version.h"

namespace app {

namespace {

// The options every Qt program takes (QGuiApplication and QApplication), with
// one dash or two; those of the first list take a value, as the next word or
// after "=".
constexpr std::string_view kQtWithValue[] = {"platform",
                                             "platformpluginpath",
                                             "platformtheme",
                                             "plugin",
                                             "qwindowgeometry",
                                             "geometry",
                                             "qwindowicon",
                                             "icon",
                                             "qwindowtitle",
                                             "title",
                                             "session",
                                             "display",
                                             "name",
                                             "style",
                                             "stylesheet"};
constexpr std::string_view kQtFlags[] = {"reverse", "widgetcount", "nograb",       "dograb",
                                         "sync",    "testability", "qmljsdebugger"};

// Linear scan over a fixed table; an empty name matches nothing.
template <size_t N>
bool Among(std::string_view name, const std::string_view (&names)[N]) {
  for (const std::string_view n : names) {
    if (name == n) return true;
  }
  return false;
}

}  // namespace

std::optional<int> AnswerBeforeDisplay(const ProgramText& program, int argc,
                                       const char* const* argv, std::ostream& out,
                                       std::ostream& err) {
  // Starts at 1 to skip the program's own name.
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    // Everything after "--" is left alone, even words that look like options.
    if (word == "--") break;
    if (word == "--help" || word == "-h") {
      out << "Usage: " << program.name << " [OPTION]...\n"
          << program.description << "\n\n"
          << "  -h, --help  show this help and exit\n"
          << "  --version   show the version and exit\n\n"
          << "Qt's standard options are also taken, such as -platform NAME and -style NAME.\n"
          << "See " << program.name << "(1).\n";
      out.flush();
      // Exits with 1 instead of 0 when writing to `out` failed.
      return out.good() ? 0 : 1;
    }
    if (word == "--version") {
      out << program.name << " " << TAVOLIX_VERSION_STRING << "\n";
      out.flush();
      return out.good() ? 0 : 1;
    }
    // A lone "-" or a word without a leading dash is passed over.
    if (word.size() < 2 || word[0] != '-') continue;  // not an option: Qt ignores it
    // One or two dashes are stripped alike, so "--style=fusion" and "-style fusion" both give the
    // name "style". "-h" is the only one-dash spelling of help; "-version" is unknown.
    std::string_view name = word.substr(word[1] == '-' ? 2 : 1);
    const size_t equals = name.find('=');
    const bool attached = equals != std::string_view::npos;
    // Without "=", substr(0, npos) keeps the whole name.
    name = name.substr(0, equals);
    if (Among(name, kQtWithValue)) {
      // Skips the next word as the value; a value option given last pushes i past argc and ends
      // the loop.
      if (!attached) ++i;  // its value
    } else if (!Among(name, kQtFlags)) {
      err << program.name << ": unknown option \"" << word << "\"\n"
          << "Try '" << program.name << " --help'.\n";
      return 2;
    }
  }
  return std::nullopt;
}

}  // namespace app
