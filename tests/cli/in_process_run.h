// tavolixctl run in-process, as the command-line tests drive it: its exit
// code and what it wrote to stdout and stderr.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/tavolixctl.h"

struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

inline Outcome RunCli(const std::vector<std::string>& args, cli::SystemPort& port) {
  std::ostringstream out;
  std::ostringstream err;
  Outcome o;
  o.code = cli::Run(args, out, err, port);
  o.out = out.str();
  o.err = err.str();
  return o;
}
