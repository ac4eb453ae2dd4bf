// tavolixd-demo: the server on two emulated switches, as the dialog's demo
// has them, so it can be tried with no switch attached; with --hang, on a
// switch that stops answering as well.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace server {

// Attaches the two switches (TVX0001, TVX0002), takes every "--hang SERIAL"
// out of args and hangs that switch, and serves with the rest of args as
// RunServer does; returns the exit status. A --hang without a serial
// number, or with one no switch has, is a usage error (exit 2).
int RunDemoServer(std::vector<std::string> args, std::ostream& out, std::ostream& err);

}  // namespace server
