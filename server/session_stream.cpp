/*
 * Feeds the bytes a client sent to its SCPI session, at most one line per turn, and gathers the
 * answers of each line that ends into waiting_, from which BeginSend moves them to sending_.
 */
#include "server/session_stream.h"

namespace server {

SessionStream::SessionStream(scpi::Instrument& instrument, std::string peer)
    : session_(instrument, std::move(peer), kMaxLineLength) {
  session_.OnLineEnd([this](std::string_view failure) {
    waiting_ += session_.TakeAnswers();
    if (lineEnd_) lineEnd_(failure);
  });
}

bool SessionStream::RunLine() {
  while (HasWork()) {
    std::string_view rest(held_);
    rest.remove_prefix(heldStart_);
    const size_t taken = session_.Feed(rest);
    heldStart_ += taken;
    if (heldStart_ == held_.size()) {
      held_.clear();
      heldStart_ = 0;
    }
    // A turn ends once the bytes taken end with a newline; when every held byte is taken without
    // one, HasWork turns false and RunLine returns false.
    if (taken > 0 && rest[taken - 1] == '\n') return true;
  }
  return false;
}

std::string_view SessionStream::BeginSend() {
  if (!sending_.empty() || waiting_.empty()) return {};
  sending_.swap(waiting_);
  return sending_;
}

}  // namespace server
