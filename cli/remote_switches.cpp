#include "cli/remote_switches.h"

#include <algorithm>
#include <asio.hpp>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scpi/commands.h"
#include "scpi/errors.h"
#include "protocol/plain_text.h"
#include "control/switch_access.h"
#include "control/switch_control.h"
#include "protocol/switch_reports.h"
#include "scpi/syntax.h"
#include "scpi/text.h"
#include "res/version.h"

namespace cli {

namespace {

using control::Failure;
using control::SwitchIdentity;
using std::chrono::milliseconds;

// An answer line longer than this ends the connection: no answer of the
// server comes near it.
constexpr size_t kMaxAnswerBytes = 64 * 1024;
// How much of an answer that is not understood a message quotes.
constexpr size_t kQuotedAnswerBytes = 80;

std::string Duration(milliseconds time) {
  return time.count() % 1000 == 0 ? std::to_string(time.count() / 1000) + " s"
                                  : std::to_string(time.count()) + " ms";
}

// Text from the server made fit to show the person: a byte that is not part
// of valid UTF-8, and every control character (C0, DEL and C1), becomes
// U+FFFD, so nothing the server sends can steer a terminal.
std::string Printable(std::string_view bytes) { return control::ValidUtf8(bytes, true); }

// One data element of an answer.
struct Field {
  bool isString = false;
  std::string text;                // a string unquoted (and Printable), else as written
  std::optional<int64_t> integer;  // set for a plain integer: "-240", "75"
};
using Unit = std::vector<Field>;  // the fields of one query's answer

// A number written as a plain integer, "-240" or "75", of magnitude below 10^9;
// nullopt for any other number ("1.5", "1E3").
std::optional<int64_t> PlainInteger(std::string_view written) {
  const bool negative = written.starts_with('-');
  if (negative) written.remove_prefix(1);
  const std::optional<uint64_t> magnitude = protocol::ParseDigits(written, 999'999'999);
  if (!magnitude) return std::nullopt;
  const auto value = static_cast<int64_t>(*magnitude);
  return negative ? -value : value;
}

// An answer line as units separated by ";", each of fields separated by ",";
// nullopt when it is not read as answers are written.
std::optional<std::vector<Unit>> ReadAnswer(std::string_view line) {
  scpi::LineReader reader(line);
  std::vector<scpi::Param> params;
  std::vector<Unit> units;
  do {
    if (reader.ReadParams(params)) return std::nullopt;
    Unit unit;
    for (const scpi::Param& p : params) {
      Field field;
      field.isString = p.kind == scpi::Param::Kind::String;
      field.text = field.isString ? Printable(p.text) : std::string(p.written);
      if (p.kind == scpi::Param::Kind::Number) field.integer = PlainInteger(p.written);
      unit.push_back(std::move(field));
    }
    units.push_back(std::move(unit));
  } while (reader.NextUnit());
  if (!reader.AtEnd()) return std::nullopt;
  return units;
}

// "-240,"Hardware error;detail"": the code, and the detail after the
// standard text.
struct ServerError {
  int64_t code = 0;
  std::string text;    // the whole text, for messages
  std::string detail;  // after the first ";", empty when none
};

std::optional<ServerError> ReadFirstError(const Unit& unit) {
  if (unit.size() < 2 || unit.size() % 2 != 0) return std::nullopt;
  for (size_t i = 0; i < unit.size(); i += 2) {
    if (!unit[i].integer || !unit[i + 1].isString) return std::nullopt;
  }
  ServerError error;
  error.code = *unit[0].integer;
  error.text = unit[1].text;
  const size_t semicolon = error.text.find(';');
  if (semicolon != std::string::npos) error.detail = error.text.substr(semicolon + 1);
  return error;
}

// The answers to one line and the first error it made (code 0: none).
struct Reply {
  std::string line;  // as it came, for messages
  std::vector<Unit> answers;
  ServerError error;
};

// One TCP connection to the server, with a time-out on every wait.
class ServerConnection {
 public:
  ServerConnection(ServerAddress address, RemoteTimeouts timeouts)
      : address_(std::move(address)), timeouts_(timeouts) {}

  const ServerAddress& address() const { return address_; }
  const RemoteTimeouts& timeouts() const { return timeouts_; }
  const std::optional<std::string>& problem() const { return problem_; }

  // Ends the connection for good with `problem`, said to the person.
  void Fail(std::string problem) {
    if (!problem_) problem_ = std::move(problem);
    asio::error_code ignored;
    socket_.close(ignored);
  }

  // Sends `lines` at once and reads as many answer lines; nullopt once the
  // connection failed. Connects on first use and makes sure the server is a
  // tavolixd of a version this program speaks to.
  std::optional<std::vector<std::string>> Ask(const std::vector<std::string>& lines) {
    if (problem_ || (!connected_ && !Connect())) return std::nullopt;
    return Exchange(lines);
  }

  // The version the server gave in its *IDN? answer.
  const std::string& serverVersion() const { return serverVersion_; }

 private:
  bool Connect() {
    connected_ = true;
    asio::ip::tcp::resolver resolver(io_);
    asio::error_code error;
    const auto endpoints = resolver.resolve(address_.host, std::to_string(address_.port),
                                            asio::ip::resolver_base::numeric_service, error);
    if (error) {
      Fail("cannot find the server " + address_.host + ": " + error.message());
      return false;
    }
    bool done = false;
    asio::async_connect(socket_, endpoints,
                        [&](const asio::error_code& e, const asio::ip::tcp::endpoint&) {
                          done = true;
                          error = e;
                        });
    if (!RunFor(timeouts_.connect, done)) {
      Fail("cannot connect to " + address_.Text() + ": no answer within " +
           Duration(timeouts_.connect));
      return false;
    }
    if (error) {
      Fail("cannot connect to " + address_.Text() + ": " + error.message());
      return false;
    }
    // Commands go only to a tavolixd: another instrument on the port would
    // take them for its own.
    const std::optional<std::vector<std::string>> answer = Exchange({"*IDN?"});
    if (!answer) return false;
    const std::string& identity = answer->front();
    const std::string expected =
        scpi::IdnField(TAVOLIX_COMPANY_NAME) + "," + scpi::IdnField(TAVOLIX_PRODUCT_NAME) + ",";
    if (!identity.starts_with(expected)) {
      Fail(address_.Text() + " is not a tavolixd: it answers *IDN? with " +
           protocol::Quoted(Printable(identity.substr(0, kQuotedAnswerBytes))));
      return false;
    }
    // The last field is the version; a server of another major version may
    // speak another language.
    serverVersion_ = Printable(identity.substr(identity.rfind(',') + 1, kQuotedAnswerBytes));
    const std::string major = std::to_string(TAVOLIX_VERSION_MAJOR);
    if (!serverVersion_.starts_with(major + ".")) {
      Fail(address_.Text() + " runs tavolixd " + serverVersion_ +
           ", and this tavolixctl " TAVOLIX_VERSION_STRING " speaks to tavolixd " + major +
           ".x only");
      return false;
    }
    return true;
  }

  std::optional<std::vector<std::string>> Exchange(const std::vector<std::string>& lines) {
    std::string sent;
    for (const std::string& line : lines) sent += line + "\n";
    bool done = false;
    asio::error_code error;
    asio::async_write(socket_, asio::buffer(sent), [&](const asio::error_code& e, size_t) {
      done = true;
      error = e;
    });
    if (!RunFor(timeouts_.answer, done)) {
      Fail(address_.Text() + " did not take a command within " + Duration(timeouts_.answer));
      return std::nullopt;
    }
    if (error) {
      Fail(Lost(error));
      return std::nullopt;
    }
    std::vector<std::string> answers;
    for (size_t i = 0; i < lines.size(); ++i) {
      std::optional<std::string> answer = ReadLine();
      if (!answer) return std::nullopt;
      answers.push_back(std::move(*answer));
    }
    return answers;
  }

  // One answer line, its LF (and a CR before it) taken off. Framed here with
  // Asio rather than by scpi::Session, whose framing is of a client's program
  // messages: 1024 bytes, and a longer line skipped as -363 while the session
  // goes on. An answer may be far longer, and one beyond kMaxAnswerBytes ends
  // the connection: there is no error queue to tell it to.
  std::optional<std::string> ReadLine() {
    bool done = false;
    asio::error_code error;
    size_t length = 0;
    asio::async_read_until(socket_, asio::dynamic_buffer(buffer_, kMaxAnswerBytes), '\n',
                           [&](const asio::error_code& e, size_t n) {
                             done = true;
                             error = e;
                             length = n;
                           });
    if (!RunFor(timeouts_.answer, done)) {
      Fail(address_.Text() + " did not answer within " + Duration(timeouts_.answer));
      return std::nullopt;
    }
    if (error == asio::error::not_found) {
      Fail(address_.Text() + " sent an answer longer than " + std::to_string(kMaxAnswerBytes) +
           " bytes");
      return std::nullopt;
    }
    if (error) {
      Fail(Lost(error));
      return std::nullopt;
    }
    answered_ = true;
    std::string answer = buffer_.substr(0, length - 1);
    buffer_.erase(0, length);
    if (answer.ends_with('\r')) answer.pop_back();
    return answer;
  }

  std::string Lost(const asio::error_code& error) const {
    const bool closed = error == asio::error::eof || error == asio::error::connection_reset ||
                        error == asio::error::broken_pipe;
    std::string problem = "lost the connection to " + address_.Text() + ": " +
                          (error == asio::error::eof ? "the server closed it" : error.message());
    // Closed before any answer: a server that serves its most clients closes at once.
    if (closed && !answered_) problem += " (it closes connections beyond its --max-clients)";
    return problem;
  }

  // Runs the loop until done or the time is up; on time-out the operation
  // is cancelled and false returned.
  bool RunFor(milliseconds time, const bool& done) {
    io_.restart();
    io_.run_for(time);
    if (done) return true;
    asio::error_code ignored;
    socket_.close(ignored);
    io_.restart();
    io_.run();
    return false;
  }

  ServerAddress address_;
  RemoteTimeouts timeouts_;
  asio::io_context io_{1};
  asio::ip::tcp::socket socket_{io_};
  std::string buffer_;
  bool connected_ = false;
  bool answered_ = false;
  std::string serverVersion_;
  std::optional<std::string> problem_;
};

class Remote;

class RemoteSwitch final : public OpenedSwitch {
 public:
  RemoteSwitch(Remote& remote, std::string path) : remote_(remote), path_(std::move(path)) {}

  control::PatternResult SendPattern(const control::Steps& steps) override;
  control::RateResult SendRate(int hz) override;
  control::Result Start() override;
  control::Result Stop() override;
  control::DutyResult ReadDuty() override;
  control::InfoResult ReadInfo() override;

 private:
  // Runs command and says how it went; on success the reply is in `reply`.
  control::Result Run(const std::string& command, Reply* reply = nullptr);

  Remote& remote_;
  std::string path_;
};

class Remote final : public SwitchSource {
 public:
  Remote(const ServerAddress& address, RemoteTimeouts timeouts) : connection_(address, timeouts) {}

  // Runs `commands` (one line) and reads the errors they made; nullopt once
  // the connection failed. A command error skips the rest of its line, so
  // the error query goes as a line of its own, sent with the commands; the
  // commands' line starts with *OPC?, so that it is always answered and the
  // two answers are told apart. A command error means the server does not
  // take a command this program sends: the connection ends with it.
  std::optional<Reply> Run(const std::string& commands) {
    const std::string errorQuery = "SYST:ERR:ALL?";
    const std::optional<std::vector<std::string>> lines =
        connection_.Ask({"*OPC?;" + commands, errorQuery});
    if (!lines) return std::nullopt;
    const std::string& line = (*lines)[0];
    std::optional<std::vector<Unit>> units = ReadAnswer(line);
    const bool completed =
        units && !units->empty() && units->front().size() == 1 && units->front()[0].integer == 1;
    if (!completed) {
      NotUnderstood(commands, line);
      return std::nullopt;
    }
    units->erase(units->begin());
    const std::optional<std::vector<Unit>> errors = ReadAnswer((*lines)[1]);
    std::optional<ServerError> error;
    if (errors && errors->size() == 1) error = ReadFirstError(errors->front());
    if (!error) {
      NotUnderstood(errorQuery, (*lines)[1]);
      return std::nullopt;
    }
    if (error->code <= -100 && error->code > -200) {  // a command error
      Refused(commands, *error);
      return std::nullopt;
    }
    // The answers to the commands alone, for messages.
    return Reply{line.size() > 1 ? line.substr(2) : std::string(), std::move(*units),
                 std::move(*error)};
  }

  void NotUnderstood(const std::string& commands, const std::string& answer) {
    connection_.Fail(connection_.address().Text() + " answered " +
                     protocol::Quoted(Printable(answer.substr(0, kQuotedAnswerBytes))) + " to " +
                     commands + ", which is not understood");
  }

  // A server error the actions are not meant to meet: the server is not the
  // one this program knows.
  void Refused(const std::string& commands, const ServerError& error) {
    const std::string server = connection_.address().Text() + " (tavolixd " +
                               connection_.serverVersion() + ", this tavolixctl " +
                               TAVOLIX_VERSION_STRING ")";
    if (error.code == scpi::Code(scpi::Error::UndefinedHeader)) {
      connection_.Fail(server + " does not know the command " +
                       (error.detail.empty() ? commands : error.detail));
      return;
    }
    connection_.Fail(server + " refused " + commands + ": " + std::to_string(error.code) + ", " +
                     error.text);
  }

  std::optional<std::vector<SwitchIdentity>> List() override {
    // A listing is taken again when a switch comes or goes while it is read.
    for (int attempt = 0; attempt < 3; ++attempt) {
      bool changed = false;
      std::optional<std::vector<SwitchIdentity>> listed = ListOnce(changed);
      if (!changed) return listed;
    }
    connection_.Fail("the switches of " + connection_.address().Text() +
                     " kept changing while they were listed");
    return std::nullopt;
  }

  Opening Open(const SwitchIdentity& chosen) override {
    Opening opening;
    const auto tryAt = [&](uint32_t index, bool) {
      const std::string select = "INST:NSEL " + std::to_string(index + 1);
      std::optional<Reply> reply = Run(select + ";:INST:INF?");
      std::optional<SwitchIdentity> selected;
      if (reply && reply->error.code == 0) selected = Identity(select, *reply);
      if (!Working()) {
        opening = Broken();
        return control::OpenTry::Failed;
      }
      if (!selected || !protocol::SamePath(selected->path, chosen.path)) {
        return control::OpenTry::Moved;
      }
      opening.chosen = std::make_unique<RemoteSwitch>(*this, selected->path);
      return control::OpenTry::Opened;
    };
    const auto list = [&] {
      std::optional<std::vector<SwitchIdentity>> listed = List();
      if (!listed) opening = Broken();
      return listed;
    };
    control::Reopening reopening = control::OpenByPosition(chosen, list, tryAt);
    if (reopening.failure != Failure::None) {
      opening.failure = reopening.failure;
      opening.message = std::move(reopening.message);
    }
    return opening;
  }

  int Watch(const WatchHandler& report, const Started& started, SystemPort& system,
            std::string& problem) override {
    std::optional<std::vector<SwitchIdentity>> known = List();
    if (known) {
      started("at " + connection_.address().Text() + " (its list, asked for every " +
              Duration(connection_.timeouts().watchInterval) + ")");
    }
    // The server says nothing of its own accord: its list is asked for at
    // an interval and compared with the one before.
    while (known && system.Sleep(connection_.timeouts().watchInterval)) {
      std::optional<std::vector<SwitchIdentity>> now = List();
      if (!now) break;
      const auto in = [](const std::vector<SwitchIdentity>& list, const SwitchIdentity& s) {
        return std::any_of(list.begin(), list.end(), [&](const SwitchIdentity& other) {
          return protocol::SamePath(other.path, s.path);
        });
      };
      for (const SwitchIdentity& s : *known) {
        if (!in(*now, s)) report(control::SwitchWatch::Change::Removal, s);
      }
      for (const SwitchIdentity& s : *now) {
        if (!in(*known, s)) report(control::SwitchWatch::Change::Arrival, s);
      }
      known = std::move(now);
    }
    if (const std::optional<std::string> lost = Lost()) {
      problem = *lost;
      return kExitUnreachable;
    }
    return kExitInterrupted;
  }

  std::optional<std::string> Lost() const override { return connection_.problem(); }

  std::string AccessHint() const override {
    return "tavolixd on " + connection_.address().Text() +
           " opens the switch on its own machine, where the user it runs as needs access to "
           "it: see \"When access is denied\" in the README";
  }

  bool Working() const { return !connection_.problem(); }

  // The switch an INST:INF? answer names, at the position `select` chose.
  std::optional<SwitchIdentity> Identity(const std::string& command, const Reply& reply) {
    const bool fourStrings = reply.answers.size() == 1 && reply.answers[0].size() == 4 &&
                             std::all_of(reply.answers[0].begin(), reply.answers[0].end(),
                                         [](const Field& f) { return f.isString; });
    if (!fourStrings || reply.answers[0][0].text.empty()) {
      NotUnderstood(command, reply.line);
      return std::nullopt;
    }
    const Unit& info = reply.answers[0];
    SwitchIdentity identity;
    identity.path = info[0].text;
    identity.serial = info[1].text;
    identity.manufacturer = info[2].text;
    identity.product = info[3].text;
    return identity;
  }

 private:
  Opening Broken() {
    Opening opening;
    opening.failure = Failure::TransferFailed;
    opening.message = Lost().value_or("");
    return opening;
  }

  // One pass over the server's catalog; `changed` when the switches changed
  // during it.
  std::optional<std::vector<SwitchIdentity>> ListOnce(bool& changed) {
    const std::string catalog = "INST:CAT:FULL?";
    const std::optional<Reply> names = Run(catalog);
    if (!names) return std::nullopt;
    // "name",1,"name",2,... or "",0 when none is attached.
    const bool understood = names->error.code == 0 && names->answers.size() == 1 &&
                            names->answers[0].size() % 2 == 0 && !names->answers[0].empty();
    if (!understood) {
      NotUnderstood(catalog, names->line);
      return std::nullopt;
    }
    const Unit& fields = names->answers[0];
    const bool none = fields.size() == 2 && fields[1].integer == 0;
    std::vector<SwitchIdentity> switches;
    const size_t count = none ? 0 : fields.size() / 2;
    for (size_t i = 0; i < count; ++i) {
      if (!fields[2 * i].isString || fields[2 * i + 1].integer != static_cast<int64_t>(i + 1)) {
        NotUnderstood(catalog, names->line);
        return std::nullopt;
      }
    }
    for (size_t i = 0; i < count; ++i) {
      const std::string select = "INST:NSEL " + std::to_string(i + 1);
      const std::optional<Reply> reply = Run(select + ";:INST:INF?");
      if (!reply) return std::nullopt;
      if (reply->error.code != 0) {
        changed = true;  // the position is gone, or its switch with it
        return std::nullopt;
      }
      std::optional<SwitchIdentity> identity = Identity(select, *reply);
      if (!identity) return std::nullopt;
      identity->index = static_cast<uint32_t>(i);
      switches.push_back(std::move(*identity));
    }
    return switches;
  }

  ServerConnection connection_;
};

// ---- The operations over the connection -------------------------------------

// What the server's -240 detail says beyond "<what> failed on <path>": the
// system's reason, as the local run gives it.
std::string ReasonAfter(const std::string& detail, const std::string& path) {
  const std::string mark = " failed on " + path;
  const size_t at = detail.find(mark);
  if (at == std::string::npos) return detail;
  const std::string rest = detail.substr(at + mark.size());
  return rest.starts_with(": ") ? rest.substr(2) : std::string();
}

control::Result RemoteSwitch::Run(const std::string& command, Reply* out) {
  control::Result result;
  std::optional<Reply> reply = remote_.Run(command);
  if (!reply) {
    result.failure = Failure::TransferFailed;
    return result;
  }
  const ServerError& error = reply->error;
  if (error.code == 0) {
    if (out != nullptr) *out = std::move(*reply);
    return result;
  }
  // Each error as the failure it would be on this machine, by its code.
  result.detail = error.detail;
  switch (error.code) {
    case scpi::Code(scpi::Error::HardwareMissing):
    case scpi::Code(scpi::Error::SwitchNoLongerAttached):
      result.failure = Failure::NoSuchSwitch;
      break;
    case scpi::Code(scpi::Error::CommandProtected):
    case scpi::Code(scpi::Error::SwitchCannotBeOpened): result.failure = Failure::CannotOpen; break;
    case scpi::Code(scpi::Error::HardwareError):
      result.failure = Failure::TransferFailed;
      result.detail = ReasonAfter(error.detail, path_);
      break;
    case scpi::Code(scpi::Error::SwitchNotAnswering):
      result.failure = Failure::TransferFailed;
      break;
    default:
      remote_.Refused(command, error);
      result.failure = Failure::TransferFailed;
      break;
  }
  return result;
}

control::PatternResult RemoteSwitch::SendPattern(const control::Steps& steps) {
  std::vector<uint8_t> channels;
  int checks[MAX_STEPS] = {};
  for (size_t i = 0; i < steps.size() && i < static_cast<size_t>(MAX_STEPS); ++i) {
    channels.push_back(steps[i] ? 3 : 2);
    checks[i] = steps[i] ? 1 : 0;
  }
  control::PatternResult result;
  static_cast<control::Result&>(result) = Run("ROUT:SCAN " + scpi::ChannelListText(channels));
  result.sent = BuildStepPattern(static_cast<int>(channels.size()), checks);
  return result;
}

control::RateResult RemoteSwitch::SendRate(int hz) {
  control::RateResult result;
  static_cast<control::Result&>(result) = Run("FREQ " + std::to_string(hz));
  // The server sends the value this program's encoder gives.
  result.hz = hz;
  result.value = EncodeSwitchRate(hz);
  result.effectiveHz = SwitchRateHz(result.value);
  return result;
}

control::Result RemoteSwitch::Start() { return Run("INIT"); }
control::Result RemoteSwitch::Stop() { return Run("ABOR"); }

control::DutyResult RemoteSwitch::ReadDuty() {
  const std::string command = "MEAS:DUTY?";
  Reply reply;
  control::DutyResult result;
  static_cast<control::Result&>(result) = Run(command, &reply);
  if (!result.ok()) return result;
  // 0 to 255, as the switch's report byte holds it.
  const std::vector<Unit>& answers = reply.answers;
  const bool understood = answers.size() == 1 && answers[0].size() == 1 && answers[0][0].integer &&
                          *answers[0][0].integer >= 0 && *answers[0][0].integer <= 255;
  if (!understood) {
    remote_.NotUnderstood(command, reply.line);
    result.failure = Failure::TransferFailed;
    return result;
  }
  result.percent = static_cast<int>(*answers[0][0].integer);
  return result;
}

control::InfoResult RemoteSwitch::ReadInfo() {
  const std::string command = "INST:INF?";
  Reply reply;
  control::InfoResult result;
  static_cast<control::Result&>(result) = Run(command, &reply);
  if (!result.ok()) return result;
  const std::optional<SwitchIdentity> identity = remote_.Identity(command, reply);
  if (!identity) {
    result.failure = Failure::TransferFailed;
    return result;
  }
  result.identity = *identity;
  return result;  // report lengths: the server does not say
}

}  // namespace

std::unique_ptr<SwitchSource> RemoteSwitches(const ServerAddress& address,
                                             RemoteTimeouts timeouts) {
  return std::make_unique<Remote>(address, timeouts);
}

}  // namespace cli
