// tavolixctl: the switch from the command line.
#include <iostream>
#include <string>
#include <vector>

#include "cli/posix_system_port.h"
#include "cli/tavolixctl.h"

int main(int argc, char** argv) {
  cli::PosixSystemPort system;
  const std::vector<std::string> args(argv + 1, argv + argc);
  return cli::Run(args, std::cout, std::cerr, system);
}
