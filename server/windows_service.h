// tavolixd.exe as a Windows service. The Service Control Manager starts it
// with "--service" first on its command line; it then serves as RunServer
// does, stops on the manager's stop and at shutdown, and logs to a file. The
// commands that register, start, stop and remove the service are the
// program's own, so the installer and an administrator use the same ones.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "scpi/switches.h"

namespace server {

// The service's name (as `sc query tavolixd` and `net stop tavolixd` take it)
// and the name the Services console shows.
inline constexpr wchar_t kServiceName[] = L"tavolixd";
inline constexpr wchar_t kServiceDisplayName[] = L"Tavolix SCPI server";

// The service commands, each first on the command line:
//   --service [OPTIONS]          the service itself, as the manager starts it;
//   --install-service [OPTIONS]  registers this program as the service,
//                                started with Windows under the LocalService
//                                account, and starts it. Over a registered
//                                service it stops it first, then registers
//                                this program with OPTIONS when given and
//                                with the options it had otherwise;
//   --start-service, --stop-service, --remove-service (which stops it first):
//                                each waits until it is done.
// OPTIONS are the server's own (--listen, --max-clients, --quiet). Returns
// the exit status (0 done, 1 failed, 2 a wrong command line), or nullopt
// for any other command line, which is RunServer's.
std::optional<int> RunServiceCommand(std::string_view program, const std::vector<std::string>& args,
                                     scpi::Switches& switches);

// %ProgramData%\Tavolix\tavolixd.log, where the service logs.
std::wstring ServiceLogPath();

// The service's log file: each line as written, after the local time
// ("2025-01-31 14:03:07 "), written whole. The directory is made if need be.
// Once the file holds maxBytes or more, it becomes <name>.old.log (replacing
// the one there) and a new file starts, so the log never takes more than
// about twice maxBytes. Lines written while the file cannot be opened are
// lost: the service serves all the same.
class LogFile final : public std::streambuf {
 public:
  explicit LogFile(std::wstring path, uint64_t maxBytes = uint64_t{1} << 20);
  ~LogFile() override;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  bool IsOpen() const { return file_ != nullptr; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;

 private:
  void Put(char c);
  void WriteLine();
  void Open();
  void Close();

  std::wstring path_;
  uint64_t maxBytes_;
  std::mutex mutex_;
  void* file_ = nullptr;  // HANDLE
  uint64_t size_ = 0;
  std::string line_;
};

}  // namespace server
