// The bytes of one connection around its SCPI session: what the client
// sent runs one line per turn, and the answers wait here until they are
// sent. Once kMaxUnsent bytes of answers wait (those being sent included),
// no further line runs and no further byte should be read, so a client that
// sends queries and never reads holds the server to a bounded buffer: the
// limit, plus the answers of one line, plus one read.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "scpi/instrument.h"
#include "scpi/session.h"

namespace server {

class SessionStream {
 public:
  static constexpr size_t kMaxUnsent = 64 * 1024;
  static constexpr size_t kMaxLineLength = scpi::Session::kDefaultMaxLineLength;

  SessionStream(scpi::Instrument& instrument, std::string peer);

  // Called when a line ends, at once or after waiting for a switch, with
  // the internal failure that ended it early (empty when none).
  void OnLineEnd(std::function<void(std::string_view failure)> callback) {
    lineEnd_ = std::move(callback);
  }

  // Bytes read from the client; they run with RunLine() or Run().
  void Received(std::string_view bytes) { held_.append(bytes); }
  // One turn: hands the session the bytes received up to the end of the
  // next line, which starts running. Returns false when no line started.
  bool RunLine();
  // Runs turns while there is work (for switches that answer at once).
  void Run() {
    while (RunLine()) {
    }
  }
  // A line waits for a switch.
  bool Running() const { return session_.Running(); }
  // Bytes received wait to run, and there is room for their answers.
  bool HasWork() const { return !Running() && Held() > 0 && Unsent() < kMaxUnsent; }
  // Everything received has run and there is room: read more.
  bool WantsInput() const { return !Running() && Held() == 0 && Unsent() < kMaxUnsent; }

  // The answers to send next, moved into the send buffer, which stays
  // unchanged until SendDone(); empty when a send is under way or nothing waits.
  std::string_view BeginSend();
  void SendDone() { sending_.clear(); }
  size_t Unsent() const { return sending_.size() + waiting_.size(); }
  // Bytes received that have not run yet.
  size_t Held() const { return held_.size() - heldStart_; }

  const std::string& peer() const { return session_.peer(); }

 private:
  scpi::Session session_;
  std::function<void(std::string_view)> lineEnd_;
  std::string held_;  // received, from heldStart_ on not yet run
  size_t heldStart_ = 0;
  std::string waiting_;  // answers not yet handed to a send
  std::string sending_;  // answers being sent
};

}  // namespace server
