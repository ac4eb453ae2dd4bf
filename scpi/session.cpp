#include "session.h"

#include <cstdio>

#include "commands.h"

namespace scpi {

Session::Session(Instrument& instrument, std::string peer, size_t maxLineLength)
    : instrument_(instrument), peer_(std::move(peer)), maxLineLength_(maxLineLength) {}

Session::~Session() { instrument_.UnlockAll(*this); }

std::string Session::Input(std::string_view bytes) {
  std::string out;
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    const bool complete = end != std::string_view::npos;
    const std::string_view piece = bytes.substr(0, complete ? end : bytes.size());
    bytes.remove_prefix(complete ? end + 1 : bytes.size());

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
      if (!skipping_) RunLine(line_, out);
      line_.clear();
      skipping_ = false;
    }
  }
  return out;
}

void Session::RunLine(std::string_view line, std::string& out) {
  // A line with a byte outside ASCII is refused whole, before anything in it runs.
  for (size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (byte == 0 || byte > 0x7F) {
      char detail[80];
      std::snprintf(detail, sizeof detail, "byte 0x%02X at column %zu; nothing on the line ran",
                    byte, i + 1);
      Report(Error::InvalidCharacter, detail);
      return;
    }
  }

  LineReader reader(line);
  std::string answers;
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
    Call call(*this, params_, answers);
    lookup.command->run(call);
    if (call.commandFailed() || !reader.NextUnit()) break;
    reader.SkipSpace();
  }
  if (!answers.empty()) {
    out += answers;
    out += '\n';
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
