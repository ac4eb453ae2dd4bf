// One client's session: the bytes it sends in, the bytes to answer out.
// A session keeps its own selection, error queue, status registers and
// parser state; what it sends to the switches goes through the shared
// Instrument. Its lines run in order, one at a time; a line that waits for a
// switch goes on when the switch's outcome comes. The commands and their
// behaviour are in commands.h.
#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scpi/errors.h"
#include "scpi/instrument.h"
#include "scpi/syntax.h"
#include "scpi/task.h"

namespace scpi {

// IEEE 488.2 and SCPI status registers of one session.
struct StatusRegisters {
  uint8_t esr = 0;  // standard event status register
  uint8_t ese = 0;  // its enable register
  uint8_t sre = 0;  // service request enable (bit 6 always 0)
  uint16_t operEvent = 0;
  uint16_t operEnable = 0;
  uint16_t operCondition = 0;  // as last seen, for the event register's transitions
  uint16_t quesEvent = 0;
  uint16_t quesEnable = 0;
};

class Session {
 public:
  static constexpr size_t kDefaultMaxLineLength = 1024;

  // instrument must outlive the session. peer: the client's address as
  // "ADDR:PORT", which SYSTem:LOCK:OWNer? shows to others. A line longer
  // than maxLineLength bytes (its CR LF or LF not counted) is -363 and
  // skipped up to its LF.
  Session(Instrument& instrument, std::string peer, size_t maxLineLength = kDefaultMaxLineLength);
  ~Session();  // abandons a line that waits; releases the session's locks
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Takes the client's next bytes up to and including the first LF (all of
  // them when there is none) and returns how many it took: none while a line
  // runs. The LF ends a line, which starts at once and runs until it ends or
  // waits for a switch (Running()). When it ends, its answers join
  // TakeAnswers() and the line-end callback runs.
  size_t Feed(std::string_view bytes);
  bool Running() const { return running_; }
  // The answers of the lines ended since the last call, each ending in LF.
  std::string TakeAnswers() { return std::exchange(answers_, {}); }
  // Called when a line ends, with a description of the internal failure
  // that ended it early, if any (empty otherwise).
  void OnLineEnd(std::function<void(std::string_view failure)> callback) {
    lineEnd_ = std::move(callback);
  }

  // For switches whose operations complete at once (the default Run): the
  // bytes in any pieces, and the answers of the lines they complete.
  std::string Input(std::string_view bytes);

  const std::string& peer() const { return peer_; }
  // Bytes of an unfinished line held (never more than maxLineLength + 1).
  size_t PendingBytes() const { return line_.size(); }
  size_t ErrorCount() const { return errors_.Count(); }

 private:
  friend class Call;
  friend class SwitchWait;

  void StartLine();
  Task<> RunLine(std::string line);
  void EndLine();
  // Runs an operation on a switch for the line running; `done` gets its
  // outcome, at once or later, unless the line was abandoned meanwhile.
  void Submit(const SwitchInfo& target, Switches::Operation operation,
              std::function<void(Session&, DutyOutcome)> done);
  // Resumes the line's coroutine that waited, and ends the line if that was its last step.
  void Resume(std::coroutine_handle<> waiting);
  void Report(Error error, std::string detail);
  // The status byte; messageAvailable: answers wait to be sent.
  uint8_t StatusByte(bool messageAvailable) const;
  // Latches rising condition bits into the OPERation event register.
  void SeeOperation(uint16_t condition);

  Instrument& instrument_;
  std::string peer_;
  size_t maxLineLength_;
  std::string line_;       // the unfinished line
  bool skipping_ = false;  // an over-long line is being skipped up to its LF

  // The line running: its coroutine, its answers so far, and a token that
  // outcomes arriving for it check, so they never reach a line abandoned.
  Task<> task_;
  bool running_ = false;
  std::string lineAnswers_;
  std::shared_ptr<Session*> self_ = std::make_shared<Session*>(this);
  uint64_t lineNumber_ = 0;
  std::string answers_;  // of the lines ended, not yet taken
  std::function<void(std::string_view)> lineEnd_;

  ErrorQueue errors_;
  StatusRegisters status_;
  std::optional<Identity> selected_;

  // Reused from one unit to the next.
  Header header_;
  std::vector<Node> nodes_;
  std::vector<Node> branch_;
  std::vector<Param> params_;
};

}  // namespace scpi
