// The man page and the bash completion against the command line's own table
// of actions: each names every action, with the value it takes, and no
// other. The version tavolixctl and its man page give is the project's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "scpi/errors.h"
#include "cli/tavolixctl.h"

namespace {

std::string ReadFile(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each action as the man page and the usage write it: "pattern STEPS", "start".
std::vector<std::string> TableActions() {
  std::vector<std::string> actions;
  for (const cli::ActionSpec& row : cli::Actions()) {
    std::string action = row.name;
    if (row.argument != nullptr) action = action + " " + row.argument;
    actions.push_back(action);
  }
  return actions;
}

// The tags of the man page's ACTIONS section, in order: ".BI pattern \" STEPS\"" or ".B start".
std::vector<std::string> ManPageActions(const std::string& page) {
  const size_t start = page.find("\n.SH ACTIONS\n");
  if (start == std::string::npos) return {};
  std::istringstream lines(page.substr(start + 1, page.find("\n.SH ", start + 1) - start));
  std::vector<std::string> actions;
  bool tag = false;  // the line after .TP is the entry's tag
  for (std::string line; std::getline(lines, line);) {
    if (line == ".TP") {
      tag = true;
      continue;
    }
    if (!tag) continue;
    tag = false;
    std::string entry;
    if (line.rfind(".BI ", 0) == 0) {
      // .BI name " ARG"
      const size_t open = line.find('"');
      const size_t close = line.rfind('"');
      entry = line.substr(4, line.find(' ', 4) - 4);
      if (open != std::string::npos && close > open)
        entry += line.substr(open + 1, close - open - 1);
    } else if (line.rfind(".B ", 0) == 0) {
      entry = line.substr(3);
    } else {
      entry = "<untagged: " + line + ">";
    }
    actions.push_back(entry);
  }
  return actions;
}

// What the completion offers for the word being typed after `words`.
std::vector<std::string> Completions(const std::string& words) {
  const std::string command = "bash -c 'source \"$0\"; COMP_WORDS=(tavolixctl " + words +
                              " \"\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _tavolixctl; "
                              "printf \"%s\\n\" \"${COMPREPLY[@]}\"' " TAVOLIXCTL_COMPLETION;
  std::vector<std::string> offered;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {"<bash did not start>"};
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string word = line;
    if (!word.empty() && word.back() == '\n') word.pop_back();
    if (!word.empty()) offered.push_back(word);
  }
  pclose(pipe);
  return offered;
}

TEST(TavolixctlDocsTest, ManPageListsEveryActionWithItsValue) {
  const std::string page = ReadFile(TAVOLIXCTL_MAN_PAGE);
  ASSERT_FALSE(page.empty()) << TAVOLIXCTL_MAN_PAGE;
  EXPECT_EQ(ManPageActions(page), TableActions());
}

TEST(TavolixctlDocsTest, CompletionOffersEveryActionAndItsValues) {
  std::set<std::string> table;
  for (const cli::ActionSpec& row : cli::Actions()) table.insert(row.name);

  // After a selector: the actions and the options, nothing else.
  std::set<std::string> actions;
  for (const std::string& word : Completions("--serial X")) {
    if (word.rfind("-", 0) != 0) actions.insert(word);
  }
  EXPECT_EQ(actions, table);

  // Every option, first thing (-h is --help's short form).
  const std::vector<std::string> first = Completions("");
  for (const cli::OptionSpec& row : cli::Options()) {
    if (std::string(row.name) == "-h") continue;
    EXPECT_NE(std::find(first.begin(), first.end(), row.name), first.end()) << row.name;
  }

  // After an action that takes a value, values of its own; after one that
  // takes none, the actions again.
  for (const cli::ActionSpec& row : cli::Actions()) {
    SCOPED_TRACE(row.name);
    const std::vector<std::string> next = Completions(row.name);
    ASSERT_FALSE(next.empty());
    const bool offersActions = std::find(next.begin(), next.end(), row.name) != next.end();
    EXPECT_EQ(offersActions, row.argument == nullptr);
  }
}

// Every option of the table has its entry among the man page's OPTIONS.
TEST(TavolixctlDocsTest, ManPageListsEveryOption) {
  const std::string page = ReadFile(TAVOLIXCTL_MAN_PAGE);
  const size_t start = page.find("\n.SH OPTIONS\n");
  ASSERT_NE(start, std::string::npos);
  const std::string options = page.substr(start, page.find("\n.SH ", start + 1) - start);
  for (const cli::OptionSpec& row : cli::Options()) {
    SCOPED_TRACE(row.name);
    std::string name;  // as roff writes it: \-\-path
    for (const char c : std::string(row.name)) name += c == '-' ? "\\-" : std::string(1, c);
    const std::string tag = row.value != nullptr ? ".BI " + name + " \" " + row.value + "\"" : name;
    EXPECT_NE(options.find(tag), std::string::npos) << options;
  }
}

// The README shows the station example as it is in the tree, word for word.
TEST(TavolixctlDocsTest, ReadmeShowsTheStationExampleAsItIs) {
  const std::string script = ReadFile(STATION_SCRIPT);
  ASSERT_FALSE(script.empty()) << STATION_SCRIPT;
  EXPECT_NE(ReadFile(README).find("```sh\n" + script + "```\n"), std::string::npos)
      << "README.md's block differs from " STATION_SCRIPT;
}

// The README's table of server errors has a row for each of the server's own
// codes with its text: --connect and other clients go by those codes.
TEST(TavolixctlDocsTest, ReadmeListsTheServersOwnErrorCodes) {
  const std::string readme = ReadFile(README);
  for (const scpi::Error e :
       {scpi::Error::SwitchCannotBeOpened, scpi::Error::SwitchNoLongerAttached}) {
    const std::string row =
        "\n| " + std::to_string(scpi::Code(e)) + " | " + scpi::ErrorText(e) + " | ";
    EXPECT_NE(readme.find(row), std::string::npos) << row;
  }
}

class NoSystem final : public cli::SystemPort {
 public:
  bool Interrupted() override { return false; }
  bool WaitForEvents(hid::DeviceNotification&) override { return false; }
};

TEST(TavolixctlDocsTest, VersionIsTheProjects) {
  NoSystem system;
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(cli::Run({"--version"}, out, err, system), cli::kExitDone);
  EXPECT_EQ(out.str(), "tavolixctl " PROJECT_VERSION "\n");
  const std::string page = ReadFile(TAVOLIXCTL_MAN_PAGE);
  const std::string title = page.substr(0, page.find('\n'));
  EXPECT_EQ(title.rfind(".TH TAVOLIXCTL 1 ", 0), 0u) << title;
  EXPECT_NE(title.find(" \"Tavolix " PROJECT_VERSION "\" "), std::string::npos) << title;
}

}  // namespace
