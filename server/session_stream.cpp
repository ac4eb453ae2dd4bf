#include "session_stream.h"

namespace server {

void SessionStream::Run() {
  catalog_.SetClient(session_.peer());
  while (HasWork()) {
    // One line at a time (or the unfinished rest), so the limit is checked
    // between lines and the failure of one line can hand over to others.
    std::string_view rest(held_);
    rest.remove_prefix(heldStart_);
    const size_t end = rest.find('\n');
    const size_t take = end == std::string_view::npos ? rest.size() : end + 1;
    waiting_ += session_.Input(rest.substr(0, take));
    heldStart_ += take;
    if (heldStart_ == held_.size()) {
      held_.clear();
      heldStart_ = 0;
    }
    if (end != std::string_view::npos && catalog_.LineEnded()) break;
  }
}

std::string_view SessionStream::BeginSend() {
  if (!sending_.empty() || waiting_.empty()) return {};
  sending_.swap(waiting_);
  return sending_;
}

}  // namespace server
