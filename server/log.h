// The server's log: one line on stderr per event, the program's name in
// front and no time stamp (journald adds its own). Failures are written
// even when quiet.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace server {

class Log {
 public:
  Log(std::ostream& stream, std::string program, bool quiet)
      : stream_(stream), program_(std::move(program)), quiet_(quiet) {}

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
  }

  std::ostream& stream_;
  std::string program_;
  bool quiet_ = false;
};

}  // namespace server
