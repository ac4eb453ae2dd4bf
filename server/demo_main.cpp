// tavolixd-demo: the server on two emulated switches (demo.h).
#include <iostream>
#include <string>
#include <vector>

#include "server/demo.h"

int main(int argc, char** argv) {
  return server::RunDemoServer(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                               std::cerr);
}
