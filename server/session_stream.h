// The bytes of one connection around its SCPI session: what the client
// sent is run one line at a time, and the answers wait here until they are
// sent. Once kMaxUnsent bytes of answers wait (those being sent included),
// no further line runs and no further byte should be read, so a client that
// sends queries and never reads holds the server to a bounded buffer: the
// limit, plus the answers of one line, plus one read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "catalog.h"
#include "instrument.h"
#include "session.h"

namespace server {

class SessionStream {
 public:
  static constexpr size_t kMaxUnsent = 64 * 1024;
  static constexpr size_t kMaxLineLength = 1024;

  SessionStream(scpi::Instrument& instrument, Catalog& catalog, std::string peer)
      : catalog_(catalog), session_(instrument, std::move(peer), kMaxLineLength) {}

  // Bytes read from the client; they run with Run().
  void Received(std::string_view bytes) { held_.append(bytes); }
  // Runs the lines received while fewer than kMaxUnsent bytes of answers
  // wait. Stops early after a line on which a transfer failed, so that other
  // clients are served before this one goes on (HasWork() then says so).
  void Run();
  // Lines received wait to run, and there is room for their answers.
  bool HasWork() const { return held_.size() > heldStart_ && Unsent() < kMaxUnsent; }
  // Everything received has run and there is room: read more.
  bool WantsInput() const { return held_.size() == heldStart_ && Unsent() < kMaxUnsent; }

  // The answers to send next, moved into the send buffer, which stays
  // unchanged until SendDone(); empty when a send is under way or nothing waits.
  std::string_view BeginSend();
  void SendDone() { sending_.clear(); }
  size_t Unsent() const { return sending_.size() + waiting_.size(); }
  // Bytes received that have not run yet.
  size_t Held() const { return held_.size() - heldStart_; }

  const std::string& peer() const { return session_.peer(); }

 private:
  Catalog& catalog_;
  scpi::Session session_;
  std::string held_;  // received, from heldStart_ on not yet run
  size_t heldStart_ = 0;
  std::string waiting_;  // answers not yet handed to a send
  std::string sending_;  // answers being sent
};

}  // namespace server
