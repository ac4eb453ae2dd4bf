// What every handler uses: parameter checks, answers and errors, finding
// the switch commands go to, and the operations that record what was sent.
#include <algorithm>
#include <string>

#include "scpi/commands.h"
#include "protocol/plain_text.h"
#include "scpi/text.h"

namespace scpi {

namespace {

// Puts the count before the word. For example, Plural(1, ...) gives "1 parameter", and Plural(3,
// ...) or Plural(0, ...) gives "3 parameters" or "0 parameters".
std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Describes an identity for error messages by the way it was chosen, serial number or path, with
// its text quoted.
std::string ForPeople(const Identity& id) {
  return (id.bySerial ? "serial number " : "path ") + protocol::Quoted(id.text);
}

}  // namespace

// ---- Parameters ----------------------------------------------------------------

bool Call::Count(size_t least, size_t most) {
  // Handlers call this before Integer, Text, Channels or param, because those index params_[i]
  // directly; i must be below the count accepted here. On failure the error is already reported,
  // so the handler only returns.
  if (params_.size() < least) {
    Fail(Error::MissingParameter, Plural(least, "parameter", "parameters") + " expected, " +
                                      std::to_string(params_.size()) + " given");
    return false;
  }
  if (params_.size() > most) {
    // For example, "*CLS 5" gets "this command takes none", and three parameters where at most 1
    // is allowed get "at most 1 parameter taken, 3 given".
    Fail(Error::ParameterNotAllowed,
         most == 0 ? "this command takes none"
                   : "at most " + Plural(most, "parameter", "parameters") + " taken, " +
                         std::to_string(params_.size()) + " given");
    return false;
  }
  return true;
}

// Accepts only a plain number: a string or word fails with DataType, and any unit suffix fails
// with InvalidSuffix. The value comes from RoundHalfUp.
std::optional<int64_t> Call::Integer(size_t i) {
  const Param& p = params_[i];
  if (p.kind != Param::Kind::Number) {
    Fail(Error::DataType, "a number is expected, not " + protocol::Quoted(p.written));
    return std::nullopt;
  }
  if (!p.suffix.empty()) {
    Fail(Error::InvalidSuffix, protocol::Quoted(p.suffix) + " is not a unit here");
    return std::nullopt;
  }
  return p.number.RoundHalfUp();
}

std::optional<int64_t> Call::Integer(size_t i, int64_t least, int64_t most) {
  const std::optional<int64_t> value = Integer(i);
  if (!value) return std::nullopt;
  // Both bounds are inclusive. For example, Integer(0, 0, 255) on "300" reports "300 is outside 0
  // to 255" and returns nullopt.
  if (*value < least || *value > most) {
    Fail(Error::DataOutOfRange, std::string(params_[i].written) + " is outside " +
                                    std::to_string(least) + " to " + std::to_string(most));
    return std::nullopt;
  }
  return value;
}

std::optional<std::string> Call::Text(size_t i) {
  const Param& p = params_[i];
  // Accepts both a quoted string and bare character data, so INST:SEL can take a serial number
  // with or without quotes.
  if (p.kind != Param::Kind::String && p.kind != Param::Kind::Characters) {
    Fail(Error::DataType, "a string is expected, not " + protocol::Quoted(p.written));
    return std::nullopt;
  }
  return p.text;
}

// Expands each range into single channels in written order and keeps duplicates. For example,
// (@3:2,2) has ranges 3:2 and 2:2 and gives {3, 2, 2}.
std::optional<std::vector<uint8_t>> Call::Channels(size_t i) {
  const Param& p = params_[i];
  if (p.kind != Param::Kind::Channels) {
    Fail(Error::DataType,
         "a channel list such as (@2,3) is expected, not " + protocol::Quoted(p.written));
    return std::nullopt;
  }
  std::vector<uint8_t> channels;
  for (const ChannelRange& r : p.channels) {
    for (const int64_t end : {r.first, r.last}) {
      // Only the ends of a range are checked. Both must be 2 or 3, so every value between them is
      // valid too, and the loop below reaches the last end within two steps.
      if (end != 2 && end != 3) {
        Fail(Error::DataOutOfRange, "channel " + std::to_string(end) +
                                        " does not exist; the channels are 2 (J2) and 3 (J3)");
        return std::nullopt;
      }
    }
    // A descending range such as 3:2 counts down, so channels keep the order in which they were
    // written.
    const int step = r.first <= r.last ? 1 : -1;
    // The break comes after the push, so both ends are included and a one-channel range such as
    // 2:2 yields only 2.
    for (int64_t c = r.first;; c += step) {
      channels.push_back(static_cast<uint8_t>(c));
      if (c == r.last) break;
    }
  }
  // This happens only when the parameter holds no ranges at all, since every range adds at least
  // one channel.
  if (channels.empty()) {
    Fail(Error::DataOutOfRange, "the channel list is empty");
    return std::nullopt;
  }
  return channels;
}

// ---- Answers and errors ------------------------------------------------------------

void Call::Answer(std::string_view text) {
  // Several answers within one call are joined by semicolons. For example, answers "1" and "0"
  // give "1;0".
  if (!answers_.empty()) answers_ += ';';
  answers_ += text;
}

// Every error goes to the session's report. Only errors that IsCommandError accepts also set
// commandFailed_; the others leave it as it was.
void Call::Fail(Error error, std::string detail) {
  session_.Report(error, std::move(detail));
  if (IsCommandError(error)) commandFailed_ = true;
}

void Call::Fail(const Outcome& failed) {
  // Transfer failures, and any failure value not listed below, are reported as HardwareError. The
  // outcome's reason becomes the error detail.
  Error error = Error::HardwareError;
  switch (failed.failure) {
    case Outcome::Failure::Transfer: break;
    case Outcome::Failure::CannotOpen: error = Error::SwitchCannotBeOpened; break;
    case Outcome::Failure::NoLongerAttached: error = Error::SwitchNoLongerAttached; break;
    case Outcome::Failure::NotAnswering: error = Error::SwitchNotAnswering; break;
  }
  Fail(error, failed.reason);
}

// ---- The switch commands go to ---------------------------------------------------

std::vector<SwitchInfo> Call::List() {
  // The fresh list is passed to KeepOnly before it is returned, so every listing, from any
  // handler, also updates the instrument's records.
  std::vector<SwitchInfo> attached = instrument().switches().List();
  instrument().KeepOnly(attached);
  return attached;
}

// Picks the switch a command applies to without reporting any error; the caller decides whether
// problem becomes one. With a selection, exactly one attached switch must match it. For example,
// two matches by serial give "2 switches have the selected serial number ...; select one by its
// path". With no selection, a single attached switch is taken as it is.
Target Call::Resolve() {
  Target target;
  target.attached = List();
  const std::vector<SwitchInfo>& attached = target.attached;
  const std::optional<Identity>& selection = selected();
  if (selection) {
    size_t matches = 0;
    for (size_t i = 0; i < attached.size(); ++i) {
      if (selection->Matches(attached[i])) {
        // index keeps the first match, while matches goes on counting so that duplicates can be
        // detected.
        if (matches++ == 0) target.index = i;
      }
    }
    target.found = matches == 1;
    if (matches == 0) {
      target.problem = "the selected switch (" + ForPeople(*selection) + ") is not attached";
    } else if (matches > 1) {
      target.problem = std::to_string(matches) + " switches have the selected " +
                       ForPeople(*selection) + "; select one by its path";
    }
  } else if (attached.size() == 1) {
    target.found = true;
  } else if (attached.empty()) {
    target.problem = "no switch is attached";
  } else {
    target.problem = std::to_string(attached.size()) +
                     " switches are attached and none is selected (INSTrument:SELect)";
  }
  return target;
}

// Read access only needs a resolved switch. Change access is also refused when another session
// holds that switch's lock; no lock, or this session's own lock, passes.
std::optional<Target> Call::SwitchFor(Access access) {
  Target target = Resolve();
  if (!target.found) {
    Fail(Error::HardwareMissing, target.problem);
    return std::nullopt;
  }
  if (access == Access::Change) {
    const Session* holder = instrument().LockHolder(target.info());
    if (holder != nullptr && holder != &session_) {
      Fail(Error::CommandProtected, "the switch is locked by " + holder->peer());
      return std::nullopt;
    }
  }
  return target;
}

// ---- Operations --------------------------------------------------------------------

bool SwitchWait::await_suspend(std::coroutine_handle<> waiting) {
  // The state is shared with the callback, so it stays alive for as long as either side needs it.
  // If Submit runs the callback at once, completed is already set and waiting is still empty, so
  // the callback does not resume anything.
  state_ = std::make_shared<State>();
  session_.Submit(target_, std::move(operation_),
                  [state = state_](Session& session, DutyOutcome outcome) {
                    state->outcome = std::move(outcome);
                    state->completed = true;
                    if (state->waiting) session.Resume(state->waiting);
                  });
  if (state_->completed) return false;  // done at once: go on without waiting
  // The handle is stored only after that check. A callback that runs later finds it and resumes
  // the coroutine through the session.
  state_->waiting = waiting;
  return true;
}

namespace {

// The operations as Switches::Run takes them, made outside the coroutines
// that await them (GCC 12 mishandles lambdas made inside a co_await).
DutyOutcome Widened(Outcome outcome) {
  // Copies the Outcome into the base part of a DutyOutcome. The duty-specific fields keep their
  // defaults.
  DutyOutcome duty;
  static_cast<Outcome&>(duty) = std::move(outcome);
  return duty;
}

// The switch and steps are captured by value, so the operation owns its data and does not depend
// on the awaiting coroutine's frame.
Switches::Operation PatternOperation(SwitchInfo s, std::vector<bool> steps) {
  return [s = std::move(s), steps = std::move(steps)](Switches& switches) {
    return Widened(switches.SendPattern(s, steps));
  };
}

Switches::Operation RateOperation(SwitchInfo s, int hz) {
  return [s = std::move(s), hz](Switches& switches) { return Widened(switches.SendRate(s, hz)); };
}

Switches::Operation SwitchingOperation(SwitchInfo s, bool on) {
  return [s = std::move(s), on](Switches& switches) {
    return Widened(on ? switches.Start(s) : switches.Stop(s));
  };
}

}  // namespace

// Channel 3 becomes a true step and channel 2 a false one. For example, {3,3,3,3,2,2,2,2} gives
// four true steps and then four false steps.
Task<bool> Call::SendPattern(SwitchInfo s, std::vector<uint8_t> channels) {
  std::vector<bool> steps;
  for (const uint8_t c : channels) steps.push_back(c == 3);
  SwitchWait wait(session_, s, PatternOperation(s, std::move(steps)));
  const DutyOutcome outcome = co_await wait;
  Instrument::Sent& sent = instrument().SentTo(s);
  // After a failure the recorded pattern is cleared rather than kept, so ROUT:SCAN? then answers
  // (@) and the size answers 0.
  sent.pattern = outcome.ok ? std::move(channels) : std::vector<uint8_t>{};
  if (!outcome.ok) Fail(outcome);
  co_return outcome.ok;
}

Task<bool> Call::SendRate(SwitchInfo s, int hz) {
  SwitchWait wait(session_, s, RateOperation(s, hz));
  const DutyOutcome outcome = co_await wait;
  Instrument::Sent& sent = instrument().SentTo(s);
  // A failed send forgets the rate, so FREQ? answers not-a-number until a rate is sent
  // successfully.
  sent.rateHz = outcome.ok ? std::optional<int>(hz) : std::nullopt;
  if (!outcome.ok) Fail(outcome);
  co_return outcome.ok;
}

Task<bool> Call::Start(SwitchInfo s) { return Switching(std::move(s), true); }
Task<bool> Call::Stop(SwitchInfo s) { return Switching(std::move(s), false); }

Task<bool> Call::Switching(SwitchInfo s, bool on) {
  SwitchWait wait(session_, s, SwitchingOperation(s, on));
  const DutyOutcome outcome = co_await wait;
  Instrument::Sent& sent = instrument().SentTo(s);
  sent.switching = outcome.ok ? std::optional<bool>(on) : std::nullopt;
  // The operation status is refreshed from the record whether or not the send succeeded; a failure
  // has just cleared switching to unknown, which counts as not switching.
  SeeOperationOf(&s);
  if (!outcome.ok) Fail(outcome);
  co_return outcome.ok;
}

// Returns the awaiter itself for the caller to await. ReadDuty already yields a DutyOutcome, so no
// widening is needed, and nothing is recorded afterwards.
SwitchWait Call::ReadDuty(const SwitchInfo& s) {
  return SwitchWait(session_, s, [s](Switches& switches) { return switches.ReadDuty(s); });
}

// If no single switch resolves, the operation status is set to 0.
void Call::RefreshOperation() {
  const Target target = Resolve();
  SeeOperationOf(target.found ? &target.info() : nullptr);
}

// Reports switching only when the last recorded switching state for the switch is true. A missing
// record or an unknown state counts as off.
void Call::SeeOperationOf(const SwitchInfo* s) {
  const Instrument::Sent* sent = s != nullptr ? instrument().FindSent(*s) : nullptr;
  const bool switching = sent != nullptr && sent->switching.value_or(false);
  session_.SeeOperation(switching ? kOperationSwitching : 0);
}

// ---- Finding a command -------------------------------------------------------------

namespace {

// One header level. shortForm holds the capitals of the notation, and longForm holds the whole
// notation in upper case.
struct PatternNode {
  std::string shortForm;
  std::string longForm;
  bool optional = false;
};

struct Pattern {
  const Command* command = nullptr;
  bool common = false;
  bool query = false;
  std::vector<PatternNode> nodes;
};

// For example, "SYSTem:ERRor[:NEXT]?" gives query true and the nodes SYST/SYSTEM, ERR/ERROR and
// the optional NEXT/NEXT. A leading * sets common, and a trailing ? sets query.
Pattern Compile(const Command& command) {
  Pattern pattern;
  pattern.command = &command;
  std::string_view text = command.pattern;
  if (text.starts_with('*')) {
    pattern.common = true;
    text.remove_prefix(1);
  }
  if (text.ends_with('?')) {
    pattern.query = true;
    text.remove_suffix(1);
  }
  bool optional = false;
  PatternNode node;
  // Empty nodes are skipped, so separators that follow each other, such as ":[" or "]:", add
  // nothing.
  const auto flush = [&] {
    if (node.longForm.empty()) return;
    node.optional = optional;
    pattern.nodes.push_back(std::move(node));
    node = {};
  };
  for (const char c : text) {
    if (c == '[' || c == ']' || c == ':') {
      flush();
      // A colon leaves the optional state unchanged. That is why a colon inside brackets, as in
      // "[SOURce:]", still flushes its node as optional.
      if (c != ':') optional = c == '[';
    } else {
      if (!IsAlpha(c) || UpperAscii(c) == c) node.shortForm += c;
      node.longForm += UpperAscii(c);
    }
  }
  flush();
  return pattern;
}

// Compiled once on first use, in table order. FindCommand therefore takes the first matching
// pattern in kCommands order.
const std::vector<Pattern>& Patterns() {
  static const std::vector<Pattern> patterns = [] {
    std::vector<Pattern> compiled;
    for (const Command& command : Commands()) compiled.push_back(Compile(command));
    return compiled;
  }();
  return patterns;
}

// Only the two exact forms match, ignoring case. For example, "SYS" and "SYSTE" match neither SYST
// nor SYSTEM.
bool NodeMatches(const PatternNode& p, std::string_view written) {
  return protocol::EqualsIgnoringAsciiCase(written, p.shortForm) ||
         protocol::EqualsIgnoringAsciiCase(written, p.longForm);
}

// Nodes from j on against pattern nodes from i on; an optional pattern node
// may be left out.
bool Matches(const Pattern& pattern, size_t i, const std::vector<Node>& nodes, size_t j) {
  // When the written nodes run out, every remaining pattern node must be optional. For example,
  // "SYST:ERR?" ends at NEXT, which is optional, so it matches.
  if (j == nodes.size()) {
    return std::all_of(pattern.nodes.begin() + static_cast<std::ptrdiff_t>(i), pattern.nodes.end(),
                       [](const PatternNode& p) { return p.optional; });
  }
  if (i == pattern.nodes.size()) return false;
  // Common commands compare the node's whole text, others compare its base. Suffixes are checked
  // separately in FindCommand.
  const std::string_view written = pattern.common ? nodes[j].text : nodes[j].base;
  if (NodeMatches(pattern.nodes[i], written) && Matches(pattern, i + 1, nodes, j + 1)) return true;
  // Tries leaving an optional node out when it does not match or when the rest fails. For example,
  // "FREQ" skips [SOURce] and then matches FREQuency, and [CW] is left out at the end.
  return pattern.nodes[i].optional && Matches(pattern, i + 1, nodes, j);
}

// Rebuilds the header for the undefined-header message. For example, nodes FOO and BAR as a query
// give "FOO:BAR?".
std::string Written(const std::vector<Node>& nodes, bool query, bool common) {
  std::string text = common ? "*" : "";
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (i > 0) text += ':';
    text += nodes[i].text;
  }
  if (query) text += '?';
  return text;
}

}  // namespace

Lookup FindCommand(const std::vector<Node>& nodes, bool query, bool common) {
  Lookup lookup;
  for (const Pattern& pattern : Patterns()) {
    if (pattern.common != common || pattern.query != query) continue;
    if (!Matches(pattern, 0, nodes, 0)) continue;
    for (const Node& node : nodes) {
      // The suffix check applies only after the header has matched. Any node suffix other than -1
      // or 1 fails the whole header with HeaderSuffixOutOfRange instead of trying later patterns.
      if (node.suffix != -1 && node.suffix != 1) {
        lookup.error = Error::HeaderSuffixOutOfRange;
        lookup.detail = std::string(node.text) + ": this node takes no suffix other than 1";
        return lookup;
      }
    }
    lookup.command = pattern.command;
    return lookup;
  }
  lookup.error = Error::UndefinedHeader;
  lookup.detail = Written(nodes, query, common);
  return lookup;
}

// Each channel is written as one digit. For example, {3, 2} gives "(@3,2)", and an empty list
// gives "(@)".
std::string ChannelListText(const std::vector<uint8_t>& channels) {
  std::string text = "(@";
  for (size_t i = 0; i < channels.size(); ++i) {
    if (i > 0) text += ',';
    text += static_cast<char>('0' + channels[i]);
  }
  return text + ")";
}

}  // namespace scpi
