#include "scpi/session.h"

#include <cstdio>
#include <exception>

#include "scpi/commands.h"

namespace scpi {

Session::Session(Instrument& instrument, std::string peer, size_t maxLineLength)
    : instrument_(instrument), peer_(std::move(peer)), maxLineLength_(maxLineLength) {}

Session::~Session() {
  const bool wasRunning = running_;
  task_.Reset();  // the waiting coroutines go; an outcome still to come finds no line
  if (wasRunning) instrument_.switches().LineEnded(*this);
  instrument_.UnlockAll(*this);
}

size_t Session::Feed(std::string_view bytes) {
  if (running_) return 0;
  const size_t end = bytes.find('\n');
  const bool complete = end != std::string_view::npos;
  const std::string_view piece = bytes.substr(0, complete ? end : bytes.size());

  if (!skipping_) {
    // The line held may reach maxLineLength + 1 bytes when the last is the
    // CR of a CR LF still to come.
    bool over = piece.size() > maxLineLength_ + 1 - line_.size();
    if (!over) {
      line_ += piece;
      const size_t content = line_.size() - (!line_.empty() && line_.back() == '\r' ? 1 : 0);
      over = content > maxLineLength_;
    }
    if (over) {
      Report(
          Error::InputBufferOverrun,
          "the line is longer than " + std::to_string(maxLineLength_) + " bytes; it was skipped");
      line_.clear();
      skipping_ = true;
    }
  }
  if (complete) {
    if (!skipping_) StartLine();
    line_.clear();
    skipping_ = false;
  }
  return complete ? end + 1 : bytes.size();
}

std::string Session::Input(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t taken = Feed(bytes);
    if (taken == 0) break;  // a line waits for a switch: not for this use
    bytes.remove_prefix(taken);
  }
  return TakeAnswers();
}

void Session::StartLine() {
  running_ = true;
  ++lineNumber_;
  lineAnswers_.clear();
  task_ = RunLine(std::move(line_));
  line_.clear();
  task_.Start();
  if (task_.Done()) EndLine();
}

void Session::Submit(const SwitchInfo& target, Switches::Operation operation,
                     std::function<void(Session&, DutyOutcome)> done) {
  instrument_.switches().Run(
      target, *this, std::move(operation),
      [self = std::weak_ptr<Session*>(self_), line = lineNumber_,
       done = std::move(done)](DutyOutcome outcome) {
        const std::shared_ptr<Session*> session = self.lock();
        if (!session || !(*session)->running_ || (*session)->lineNumber_ != line) return;
        done(**session, std::move(outcome));
      });
}

void Session::Resume(std::coroutine_handle<> waiting) {
  waiting.resume();
  if (task_.Done()) EndLine();
}

void Session::EndLine() {
  std::string failure;
  if (const std::exception_ptr exception = task_.Exception()) {
    // A fault in the program, not in what the client sent: the line ends
    // here, the session and the server go on.
    try {
      std::rethrow_exception(exception);
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "an unknown exception";
    }
    Report(Error::DeviceSpecific, "an internal failure ended the line: " + failure);
  }
  task_.Reset();
  running_ = false;
  if (!lineAnswers_.empty()) {
    answers_ += lineAnswers_;
    answers_ += '\n';
    lineAnswers_.clear();
  }
  instrument_.switches().LineEnded(*this);
  if (lineEnd_) lineEnd_(failure);
}

Task<> Session::RunLine(std::string line) {
  // A line with a byte outside ASCII is refused whole, before anything in it runs.
  for (size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (byte == 0 || byte > 0x7F) {
      char detail[80];
      std::snprintf(detail, sizeof detail, "byte 0x%02X at column %zu; nothing on the line ran",
                    byte, i + 1);
      Report(Error::InvalidCharacter, detail);
      co_return;
    }
  }

  LineReader reader(line);
  branch_.clear();  // each line starts at the root
  reader.SkipSpace();
  while (!reader.AtEnd()) {
    if (reader.Peek() == ';') {
      Report(Error::Command, "an empty command before ';'");
      break;
    }
    if (const std::optional<SyntaxError> error = reader.ReadHeader(header_)) {
      Report(error->error, error->detail);
      break;
    }
    // A header is read from the branch of the previous one unless it begins
    // with ':'; common commands neither use nor move the branch.
    nodes_.clear();
    if (!header_.common && !header_.absolute) nodes_ = branch_;
    nodes_.insert(nodes_.end(), header_.nodes.begin(), header_.nodes.end());
    const Lookup lookup = FindCommand(nodes_, header_.query, header_.common);
    if (lookup.command == nullptr) {
      Report(lookup.error, lookup.detail);
      break;
    }
    if (!header_.common) branch_.assign(nodes_.begin(), nodes_.end() - 1);

    if (const std::optional<SyntaxError> error = reader.ReadParams(params_)) {
      Report(error->error, error->detail);
      break;
    }
    Call call(*this, params_, lineAnswers_);
    if (lookup.command->run != nullptr) {
      lookup.command->run(call);
    } else {
      co_await lookup.command->reach(call);
    }
    if (call.commandFailed() || !reader.NextUnit()) break;
    reader.SkipSpace();
  }
}

void Session::Report(Error error, std::string detail) {
  status_.esr |= EventBit(error);
  const size_t before = errors_.Count();
  errors_.Push(error, std::move(detail));
  if (errors_.Count() == before) status_.esr |= EventBit(Error::QueueOverflow);
}

uint8_t Session::StatusByte(bool messageAvailable) const {
  uint8_t stb = 0;
  if (errors_.Count() > 0) stb |= 4;
  if ((status_.quesEvent & status_.quesEnable) != 0) stb |= 8;
  if (messageAvailable) stb |= 16;
  if ((status_.esr & status_.ese) != 0) stb |= 32;
  if ((status_.operEvent & status_.operEnable) != 0) stb |= 128;
  if ((stb & status_.sre) != 0) stb |= 64;
  return stb;
}

void Session::SeeOperation(uint16_t condition) {
  status_.operEvent |= static_cast<uint16_t>(condition & ~status_.operCondition);
  status_.operCondition = condition;
}

}  // namespace scpi
