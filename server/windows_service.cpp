/*
 * Installs, controls and runs the server as a Windows service, and keeps its log.
 * RunServiceCommand chooses by the first argument: the install, start, stop and remove commands
 * talk to the Service Control Manager through ScHandle and Console, while --service hands the
 * process to the dispatcher. The dispatcher's ServiceMain then runs RunServer with a Service host,
 * which reports states to the manager and turns stop and shutdown controls into the server's stop
 * callback. ServiceMain takes no argument of ours, so its options travel through serviceRun, set
 * before dispatching and cleared after. LogFile collects one line at a time under a mutex, stamps
 * it, and moves the file aside once it reaches its size cap.
 */
#include "server/windows_service.h"

#include <asio.hpp>  // winsock2.h before windows.h

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <ostream>
#include <thread>
#include <utility>

#include "hid/windows_text.h"
#include "server/options.h"
#include "server/run.h"

namespace server {

namespace {

// The status of a command that reached the manager and failed; a malformed command returns
// kExitUsage through Console::Usage instead.
constexpr int kExitFailed = 1;
// Bounds for WaitWhile: StopService first waits out a start in progress, then the stop, so it can
// take up to both together.
constexpr DWORD kStartTimeoutMs = 30000;
constexpr DWORD kStopTimeoutMs = 30000;
// The service runs as this account; CreateServiceW and ChangeServiceConfigW pass it with an empty
// password.
constexpr wchar_t kServiceAccount[] = L"NT AUTHORITY\\LocalService";

using hid::win32::SystemErrorText;
using hid::win32::Utf8FromWide;

// Two calls: the first, with no buffer, measures the UTF-16 length and the second fills it. Empty
// input or a failed conversion gives an empty string.
std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
  return wide;
}

// One argument as CommandLineToArgvW reads it back: quoted when it holds a
// space, a tab or a quote, with the backslashes before a quote doubled.
std::wstring QuoteArgument(const std::wstring& argument) {
  // An empty argument still goes through the quoting below and comes out as "", so it stays a
  // word. Example: a\"b becomes "a\\\"b": the one backslash before the quote is doubled, plus one
  // that escapes the quote itself.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

std::wstring ThisProgram() {
  // GetModuleFileNameW truncates to the buffer and returns its size when the path does not fit, so
  // a length below the size means the whole path was read; otherwise the buffer doubles and the
  // call is repeated.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::vector<std::wstring> SplitCommandLine(const std::wstring& line) {
  std::vector<std::wstring> words;
  int count = 0;
  // A failed split leaves the vector empty; the array comes from the system as one block and is
  // freed with LocalFree.
  if (wchar_t** argv = CommandLineToArgvW(line.c_str(), &count)) {
    for (int i = 0; i < count; ++i) words.emplace_back(argv[i]);
    LocalFree(argv);
  }
  return words;
}

// What the manager runs: "<program>" --service OPTIONS.
std::wstring ServiceCommandLine(const std::wstring& program,
                                const std::vector<std::wstring>& options) {
  // The program path is always quoted because it may hold spaces.
  std::wstring line = L"\"" + program + L"\" --service";
  for (const std::wstring& option : options) line += L" " + QuoteArgument(option);
  return line;
}

// The options of a registered service's command line; nullopt when it is
// not "<program> --service OPTIONS".
std::optional<std::vector<std::wstring>> ServiceOptions(const std::wstring& commandLine) {
  std::vector<std::wstring> words = SplitCommandLine(commandLine);
  // words[0] is the program. Anything before the options other than --service means the line was
  // not written by ServiceCommandLine.
  if (words.size() < 2 || words[1] != L"--service") return std::nullopt;
  return std::vector<std::wstring>(words.begin() + 2, words.end());
}

// Owns one SC_HANDLE and closes it at destruction. Move assignment swaps, so the handle held
// before is closed when the moved-from object dies.
class ScHandle {
 public:
  explicit ScHandle(SC_HANDLE handle = nullptr) : handle_(handle) {}
  ~ScHandle() {
    if (handle_ != nullptr) CloseServiceHandle(handle_);
  }
  ScHandle(const ScHandle&) = delete;
  ScHandle& operator=(const ScHandle&) = delete;
  ScHandle(ScHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  ScHandle& operator=(ScHandle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  SC_HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  SC_HANDLE handle_;
};

// The commands' words to the person at the console.
class Console {
 public:
  explicit Console(std::string_view program) : program_(program) {}
  void Say(const std::string& line) const { std::cout << program_ << ": " << line << std::endl; }
  // Fail and Usage return the exit status, so callers can end with return console.Fail(...).
  int Fail(const std::string& line) const {
    std::cerr << program_ << ": " << line << std::endl;
    return kExitFailed;
  }
  int Usage(const std::string& line) const {
    std::cerr << program_ << ": " << line << "\nTry '" << program_ << " --help'." << std::endl;
    return kExitUsage;
  }

 private:
  std::string program_;
};

// On failure GetLastError still holds the reason, and callers read it right after.
std::optional<SERVICE_STATUS_PROCESS> QueryStatus(SC_HANDLE service) {
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                            sizeof status, &needed)) {
    return std::nullopt;
  }
  return status;
}

// Polls until the service leaves `pending` or the time runs out; its last status.
std::optional<SERVICE_STATUS_PROCESS> WaitWhile(SC_HANDLE service, DWORD pending, DWORD timeoutMs) {
  // Polls every 100 ms. It returns on a failed query, a state other than `pending`, or the
  // deadline, so the status returned may still be pending and callers check it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    std::optional<SERVICE_STATUS_PROCESS> status = QueryStatus(service);
    if (!status || status->dwCurrentState != pending ||
        std::chrono::steady_clock::now() >= deadline) {
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Stops the service and waits for its process to end, so its program can be
// replaced. An empty string when it is stopped, else what went wrong.
std::string StopService(SC_HANDLE service) {
  // A start in progress is waited out first, so the stop control is not sent to a service that is
  // still starting.
  std::optional<SERVICE_STATUS_PROCESS> status =
      WaitWhile(service, SERVICE_START_PENDING, kStartTimeoutMs);
  // The failed query is the last system call on this path, so GetLastError still names its error.
  if (!status) return SystemErrorText(GetLastError());
  if (status->dwCurrentState == SERVICE_STOPPED) return {};
  // The process handle is taken before the stop, so the process can still be waited for after the
  // manager reports it stopped. A process id of 0 or a failed open leaves it null, and that wait
  // is skipped.
  HANDLE process =
      status->dwProcessId != 0 ? OpenProcess(SYNCHRONIZE, FALSE, status->dwProcessId) : nullptr;
  SERVICE_STATUS ignored{};
  // A service already stopping gets no second control. ERROR_SERVICE_NOT_ACTIVE, a service that
  // stopped between the query and the control, counts as success.
  if (status->dwCurrentState != SERVICE_STOP_PENDING &&
      !ControlService(service, SERVICE_CONTROL_STOP, &ignored) &&
      GetLastError() != ERROR_SERVICE_NOT_ACTIVE) {
    const DWORD error = GetLastError();
    if (process != nullptr) CloseHandle(process);
    return SystemErrorText(error);
  }
  status = WaitWhile(service, SERVICE_STOP_PENDING, kStopTimeoutMs);
  const bool stopped = status && status->dwCurrentState == SERVICE_STOPPED;
  if (process != nullptr) {
    // The manager's SERVICE_STOPPED does not mean the process has exited; waiting on its handle
    // for up to 10 s frees the program file.
    if (stopped) WaitForSingleObject(process, 10000);
    CloseHandle(process);
  }
  // With 30000 ms this reads "it did not stop within 30 s".
  if (!stopped) return "it did not stop within " + std::to_string(kStopTimeoutMs / 1000) + " s";
  return {};
}

// Starts the service and waits until it serves. An empty string when it
// does, else what went wrong.
std::string StartService(SC_HANDLE service) {
  // A service already running counts as started and is then waited on like a new start.
  if (!StartServiceW(service, 0, nullptr) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING) {
    return SystemErrorText(GetLastError());
  }
  const std::optional<SERVICE_STATUS_PROCESS> status =
      WaitWhile(service, SERVICE_START_PENDING, kStartTimeoutMs);
  if (!status) return SystemErrorText(GetLastError());
  if (status->dwCurrentState == SERVICE_RUNNING) return {};
  if (status->dwCurrentState == SERVICE_STOPPED) {
    // ReportLocked reports a nonzero exit status as ERROR_SERVICE_SPECIFIC_ERROR with the status
    // in dwServiceSpecificExitCode, so this gives back the server's own exit status.
    const DWORD exit = status->dwWin32ExitCode == ERROR_SERVICE_SPECIFIC_ERROR
                           ? status->dwServiceSpecificExitCode
                           : status->dwWin32ExitCode;
    return "it stopped as it started (exit " + std::to_string(exit) +
           "); its log: " + Utf8FromWide(ServiceLogPath());
  }
  return "it did not start within " + std::to_string(kStartTimeoutMs / 1000) + " s";
}

std::optional<std::wstring> RegisteredCommandLine(SC_HANDLE service) {
  DWORD needed = 0;
  // The first call, with no buffer, fails and fills `needed`; if `needed` stays 0 the query failed
  // for some other reason.
  QueryServiceConfigW(service, nullptr, 0, &needed);
  if (needed == 0) return std::nullopt;
  std::vector<BYTE> buffer(needed);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  if (!QueryServiceConfigW(service, config, needed, &needed)) return std::nullopt;
  return std::wstring(config->lpBinaryPathName != nullptr ? config->lpBinaryPathName : L"");
}

// `status` is set only on failure, together with a null handle; access denied adds a hint about an
// administrator's prompt.
ScHandle OpenManager(DWORD access, const Console& console, int& status) {
  ScHandle manager(OpenSCManagerW(nullptr, nullptr, access));
  if (!manager) {
    const DWORD error = GetLastError();
    status = console.Fail("cannot open the Service Control Manager: " + SystemErrorText(error) +
                          (error == ERROR_ACCESS_DENIED
                               ? " The service commands need an administrator's command prompt."
                               : ""));
  }
  return manager;
}

int InstallService(const Console& console, const std::vector<std::string>& optionArgs) {
  // The options are parsed only to check them; the raw strings are what gets registered.
  const ParsedOptions parsed = ParseOptions(optionArgs);
  if (!parsed.ok) return console.Usage(parsed.error);
  if (parsed.options.mode != Options::Mode::Serve) {
    return console.Usage("--install-service takes the options of serving only");
  }
  int status = 0;
  const ScHandle manager =
      OpenManager(SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE, console, status);
  if (!manager) return status;

  std::vector<std::wstring> options;
  for (const std::string& arg : optionArgs) options.push_back(Wide(arg));
  const std::wstring program = ThisProgram();
  ScHandle service(OpenServiceW(manager.get(), kServiceName, SERVICE_ALL_ACCESS));
  if (service) {
    // Installing again with no options keeps the registered options, when the registered line has
    // the "<program> --service OPTIONS" form; otherwise the service is registered with none.
    if (optionArgs.empty()) {
      if (const std::optional<std::wstring> line = RegisteredCommandLine(service.get())) {
        if (std::optional<std::vector<std::wstring>> kept = ServiceOptions(*line)) {
          options = std::move(*kept);
        }
      }
    }
    // The running service is stopped first, so the start at the end runs the new command line and
    // the program file can be replaced.
    if (const std::string error = StopService(service.get()); !error.empty()) {
      return console.Fail("cannot stop the service " + Utf8FromWide(kServiceName) + ": " + error);
    }
    if (!ChangeServiceConfigW(service.get(), SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                              SERVICE_ERROR_NORMAL, ServiceCommandLine(program, options).c_str(),
                              nullptr, nullptr, nullptr, kServiceAccount, L"",
                              kServiceDisplayName)) {
      return console.Fail("cannot change the service " + Utf8FromWide(kServiceName) + ": " +
                          SystemErrorText(GetLastError()));
    }
  } else {
    if (GetLastError() != ERROR_SERVICE_DOES_NOT_EXIST) {
      return console.Fail("cannot open the service " + Utf8FromWide(kServiceName) + ": " +
                          SystemErrorText(GetLastError()));
    }
    // `service` was null here, so the move assignment only takes the new handle.
    service =
        ScHandle(CreateServiceW(manager.get(), kServiceName, kServiceDisplayName,
                                SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                SERVICE_ERROR_NORMAL, ServiceCommandLine(program, options).c_str(),
                                nullptr, nullptr, nullptr, kServiceAccount, L""));
    if (!service) {
      return console.Fail("cannot register the service " + Utf8FromWide(kServiceName) + ": " +
                          SystemErrorText(GetLastError()));
    }
  }

  // What the Services console shows, and a restart after a crash (twice,
  // not after a stop with an exit status, such as a port already taken).
  std::wstring description =
      L"Serves the SCPI commands of the Tavolix USB switches on TCP (127.0.0.1:5025 unless "
      L"given other addresses). Log: " +
      ServiceLogPath();
  SERVICE_DESCRIPTIONW descriptionInfo{description.data()};
  // Neither ChangeServiceConfig2W result is checked, so an install goes on without the description
  // or the failure actions.
  ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &descriptionInfo);
  SC_ACTION actions[] = {
      {SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 30000}, {SC_ACTION_NONE, 0}};
  SERVICE_FAILURE_ACTIONSW failureInfo{};
  // In seconds: a day without a failure, 86400 s, sends the count back to the first action.
  failureInfo.dwResetPeriod = 24 * 60 * 60;
  failureInfo.cActions = 3;
  failureInfo.lpsaActions = actions;
  ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_FAILURE_ACTIONS, &failureInfo);

  // Built the same way as the registered line, so what is shown is what the manager runs.
  const std::wstring line = ServiceCommandLine(program, options);
  console.Say("the service " + Utf8FromWide(kServiceName) + " runs " + Utf8FromWide(line) +
              ", started with Windows");
  if (const std::string error = StartService(service.get()); !error.empty()) {
    return console.Fail("the service " + Utf8FromWide(kServiceName) + " did not start: " + error);
  }
  console.Say("the service " + Utf8FromWide(kServiceName) + " is running; it logs to " +
              Utf8FromWide(ServiceLogPath()));
  return kExitDone;
}

enum class Action { Start, Stop, Remove };

int ControlCommand(const Console& console, Action action) {
  int status = 0;
  const ScHandle manager = OpenManager(SC_MANAGER_CONNECT, console, status);
  if (!manager) return status;
  const std::string name = Utf8FromWide(kServiceName);
  // Only the rights the action needs are asked for; DELETE only when removing.
  const DWORD access =
      SERVICE_QUERY_STATUS | SERVICE_START | SERVICE_STOP | (action == Action::Remove ? DELETE : 0);
  const ScHandle service(OpenServiceW(manager.get(), kServiceName, access));
  if (!service) {
    const DWORD error = GetLastError();
    // Stopping or removing a service that does not exist succeeds with a note; starting it fails.
    if (error == ERROR_SERVICE_DOES_NOT_EXIST && action != Action::Start) {
      console.Say("no service " + name + " is registered");
      return kExitDone;
    }
    return console.Fail("cannot open the service " + name + ": " + SystemErrorText(error));
  }
  if (action == Action::Start) {
    if (const std::string error = StartService(service.get()); !error.empty()) {
      return console.Fail("the service " + name + " did not start: " + error);
    }
    console.Say("the service " + name + " is running");
    return kExitDone;
  }
  if (const std::string error = StopService(service.get()); !error.empty()) {
    return console.Fail("cannot stop the service " + name + ": " + error);
  }
  if (action == Action::Stop) {
    console.Say("the service " + name + " is stopped");
    return kExitDone;
  }
  // A service already marked for deletion counts as removed.
  if (!DeleteService(service.get()) && GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE) {
    return console.Fail("cannot remove the service " + name + ": " +
                        SystemErrorText(GetLastError()));
  }
  console.Say("the service " + name + " is removed");
  return kExitDone;
}

// The service as the manager runs it. ServiceMain has no argument of ours:
// what it serves with is set before the dispatcher starts.
struct ServiceRun {
  std::string program;
  std::vector<std::string> options;
  scpi::Switches* switches = nullptr;
};
// Points to RunAsService's local ServiceRun while the dispatcher runs, and is null otherwise;
// ServiceMain reads it.
ServiceRun* serviceRun = nullptr;

// The host RunServer reports to. The manager's control handler and ServiceMain run on different
// threads, so mutex_ guards the stop callback, the pending stop and the reported status.
class Service final : public ServerHost {
 public:
  Service() {
    // If registration fails, handle_ stays null: ServiceMain returns at once and ReportLocked does
    // nothing.
    handle_ = RegisterServiceCtrlHandlerExW(kServiceName, &Service::OnControl, this);
    status_.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  }

  bool Registered() const { return handle_ != nullptr; }

  void Report(DWORD state, DWORD waitHintMs = 0, int exitStatus = 0) {
    const std::lock_guard<std::mutex> lock(mutex_);
    ReportLocked(state, waitHintMs, exitStatus);
  }

  // A stop that came while the server was starting is passed on at once, and RUNNING is never
  // reported.
  void Serving(std::function<void(std::string why)> stop) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (pendingStop_) {
      stop(*pendingStop_);
      return;
    }
    stop_ = std::move(stop);
    ReportLocked(SERVICE_RUNNING);
  }

  void Stopped() override {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = nullptr;
    // After this, RequestStop ignores every control.
    stopped_ = true;
  }

 private:
  static DWORD WINAPI OnControl(DWORD control, DWORD, void*, void* context) {
    auto* self = static_cast<Service*>(context);
    switch (control) {
      case SERVICE_CONTROL_STOP: self->RequestStop("service stop"); return NO_ERROR;
      case SERVICE_CONTROL_SHUTDOWN: self->RequestStop("system shutdown"); return NO_ERROR;
      // Interrogate needs no work, since the last status was already given to SetServiceStatus.
      case SERVICE_CONTROL_INTERROGATE: return NO_ERROR;
      default: return ERROR_CALL_NOT_IMPLEMENTED;
    }
  }

  void RequestStop(const std::string& why) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // A second stop or shutdown is ignored, as is any after the server has stopped.
    if (stopped_ || pendingStop_) return;
    ReportLocked(SERVICE_STOP_PENDING, 10000);
    // Without a callback yet, the reason is kept for Serving to pass on.
    if (stop_) {
      stop_(why);
    } else {
      pendingStop_ = why;
    }
  }

  void ReportLocked(DWORD state, DWORD waitHintMs = 0, int exitStatus = 0) {
    if (handle_ == nullptr) return;
    status_.dwCurrentState = state;
    status_.dwControlsAccepted =
        state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    status_.dwWin32ExitCode = exitStatus == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
    status_.dwServiceSpecificExitCode = static_cast<DWORD>(exitStatus);
    status_.dwWaitHint = waitHintMs;
    // The checkpoint counts pending reports and resets at RUNNING or STOPPED. A stop during a
    // start reports START_PENDING with 1, then STOP_PENDING with 2.
    status_.dwCheckPoint =
        state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : status_.dwCheckPoint + 1;
    SetServiceStatus(handle_, &status_);
  }

  SERVICE_STATUS_HANDLE handle_ = nullptr;
  SERVICE_STATUS status_{};
  std::mutex mutex_;
  std::function<void(std::string why)> stop_;
  std::optional<std::string> pendingStop_;
  bool stopped_ = false;
};

void WINAPI ServiceMain(DWORD, wchar_t**) {
  // Static: the manager's controls may come until the process ends.
  static Service service;
  if (!service.Registered()) return;
  service.Report(SERVICE_START_PENDING, 10000);
  int status = 0;
  {
    // The log's scope ends before STOPPED is reported, so the file is written and closed while the
    // process is still known to run.
    LogFile logFile(ServiceLogPath());
    std::ostream log(&logFile);
    const std::string& program = serviceRun->program;
    log << program << ": started as the service " << Utf8FromWide(kServiceName) << std::endl;
    // Both output streams go to the log; passing &service makes RunServer report Serving and
    // Stopped to it.
    status = RunServer(program, serviceRun->options, *serviceRun->switches, log, log, &service);
    log << program << ": the service stops (exit " << status << ")" << std::endl;
  }
  // The server's exit status reaches the manager here, as a service-specific error when it is
  // nonzero.
  service.Report(SERVICE_STOPPED, 0, status);
}

// StartServiceCtrlDispatcherW blocks until the service has stopped, so `run` outlives every use of
// serviceRun; the pointer is cleared on both paths.
int RunAsService(const Console& console, std::string_view program,
                 const std::vector<std::string>& options, scpi::Switches& switches) {
  ServiceRun run{std::string(program), options, &switches};
  serviceRun = &run;
  SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(kServiceName), &ServiceMain},
                                  {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcherW(table)) {
    const DWORD error = GetLastError();
    serviceRun = nullptr;
    // This error means the process was not started by the manager, for example --service typed at
    // a console.
    if (error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) {
      return console.Usage("--service is for the Service Control Manager; '" +
                           std::string(program) + " --install-service' registers the service");
    }
    return console.Fail("cannot run as a service: " + SystemErrorText(error));
  }
  serviceRun = nullptr;
  return kExitDone;
}

}  // namespace

// The shared application-data folder, or a fixed path when it cannot be found; LogFile::Open
// creates the last folder.
std::wstring ServiceLogPath() {
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(
          SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) {
    return L"C:\\ProgramData\\Tavolix\\tavolixd.log";
  }
  return std::wstring(folder) + L"\\Tavolix\\tavolixd.log";
}

std::optional<int> RunServiceCommand(std::string_view program, const std::vector<std::string>& args,
                                     scpi::Switches& switches) {
  // nullopt means the arguments are no service command, so main runs the server in the ordinary
  // way. The command must be the first argument.
  if (args.empty()) return std::nullopt;
  const std::string& command = args.front();
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  const Console console(program);
  // --service and --install-service take the remaining arguments as server options; the other
  // commands take none.
  if (command == "--service") return RunAsService(console, program, rest, switches);
  if (command == "--install-service") return InstallService(console, rest);
  Action action = Action::Start;
  if (command == "--start-service") {
    action = Action::Start;
  } else if (command == "--stop-service") {
    action = Action::Stop;
  } else if (command == "--remove-service") {
    action = Action::Remove;
  } else {
    return std::nullopt;
  }
  if (!rest.empty())
    return console.Usage(command + " takes no argument, not '" + rest.front() + "'");
  return ControlCommand(console, action);
}

// A failed open leaves file_ null, and each later line tries to open the file again.
LogFile::LogFile(std::wstring path, uint64_t maxBytes)
    : path_(std::move(path)), maxBytes_(maxBytes) {
  Open();
}

LogFile::~LogFile() {
  const std::lock_guard<std::mutex> lock(mutex_);
  // A last line without a newline is still written.
  if (!line_.empty()) WriteLine();
  Close();
}

LogFile::int_type LogFile::overflow(int_type c) {
  // EOF writes nothing and reports success. Both overflow and xsputn take the mutex, so line_ is
  // never changed by two threads at once.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const std::lock_guard<std::mutex> lock(mutex_);
  Put(traits_type::to_char_type(c));
  return c;
}

std::streamsize LogFile::xsputn(const char* text, std::streamsize count) {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (std::streamsize i = 0; i < count; ++i) Put(text[i]);
  return count;
}

void LogFile::Put(char c) {
  // A newline ends a line and a carriage return is dropped, so CRLF text is not doubled when
  // WriteLine adds its own "\r\n".
  if (c == '\n') {
    WriteLine();
    line_.clear();
  } else if (c != '\r') {
    line_ += c;
  }
}

void LogFile::WriteLine() {
  if (file_ == nullptr) Open();
  if (file_ == nullptr) return;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char stamp[32];
  // "%04u-%02u-%02u %02u:%02u:%02u " is 20 characters, within the 32 of `stamp`.
  std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u ", now.wYear, now.wMonth,
                now.wDay, now.wHour, now.wMinute, now.wSecond);
  const std::string text = stamp + line_ + "\r\n";
  DWORD written = 0;
  WriteFile(static_cast<HANDLE>(file_), text.data(), static_cast<DWORD>(text.size()), &written,
            nullptr);
  // size_ started from the file's size at open, so the cap counts what earlier runs wrote too.
  size_ += written;
  if (size_ >= maxBytes_) {
    Close();
    std::wstring old = path_;
    // A trailing ".log" is cut so tavolixd.log moves to tavolixd.old.log, replacing the one
    // before; a path without ".log" gets ".old.log" appended. If the move fails, Open reopens the
    // same file with its full size, and the next line tries again.
    if (old.size() >= 4 && old.compare(old.size() - 4, 4, L".log") == 0) old.resize(old.size() - 4);
    MoveFileExW(path_.c_str(), (old + L".old.log").c_str(), MOVEFILE_REPLACE_EXISTING);
    Open();
  }
}

void LogFile::Open() {
  const size_t slash = path_.find_last_of(L'\\');
  // CreateDirectoryW makes only the last folder; its failure when the folder exists is ignored.
  if (slash != std::wstring::npos) CreateDirectoryW(path_.substr(0, slash).c_str(), nullptr);
  // Append-only writes always land at the end, and the sharing flags let others read the log while
  // it is open.
  HANDLE file = CreateFileW(path_.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER size{};
  GetFileSizeEx(file, &size);
  size_ = static_cast<uint64_t>(size.QuadPart);
  file_ = file;
}

void LogFile::Close() {
  // Safe to call twice: file_ is null after the first.
  if (file_ != nullptr) CloseHandle(static_cast<HANDLE>(file_));
  file_ = nullptr;
}

}  // namespace server
