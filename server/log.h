// The server's log: one line on stderr per event, the program's name in
// front and no time stamp (journald adds its own). Failures are written
// even when quiet. A line that cannot be written (stderr a pipe nobody
// reads any more, a full disk) is dropped; the server goes on.
#pragma once

#include <csignal>
#include <ostream>
#include <string>
#include <string_view>

namespace server {

class Log {
 public:
  Log(std::ostream& stream, std::string program, bool quiet)
      : stream_(stream), program_(std::move(program)), quiet_(quiet) {
#ifndef _WIN32
    // Writing to a closed pipe then fails instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
#endif
  }

  // Connections, disconnections, plugging and unplugging; silenced by quiet.
  void Event(std::string_view line) {
    if (!quiet_) Write(line);
  }
  // What failed, and warnings a person must see.
  void Failure(std::string_view line) { Write(line); }

 private:
  void Write(std::string_view line) {
    stream_ << program_ << ": " << line << '\n';
    stream_.flush();
    stream_.clear();  // the next line is tried again
  }

  std::ostream& stream_;
  std::string program_;
  bool quiet_ = false;
};

}  // namespace server
