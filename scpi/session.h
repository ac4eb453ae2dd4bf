// One client's session: the bytes it sends in, the bytes to answer out.
// A session keeps its own selection, error queue, status registers and
// parser state; what it sends to the switches goes through the shared
// Instrument. The commands and their behaviour are in commands.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"
#include "instrument.h"
#include "syntax.h"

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
  ~Session();  // releases the session's locks
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The next bytes from the client, in any pieces; returns the answers of
  // the lines they complete, each line ending in LF.
  std::string Input(std::string_view bytes);

  const std::string& peer() const { return peer_; }
  // Bytes of an unfinished line held (never more than maxLineLength + 1).
  size_t PendingBytes() const { return line_.size(); }
  size_t ErrorCount() const { return errors_.Count(); }

 private:
  friend class Call;

  void RunLine(std::string_view line, std::string& out);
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
