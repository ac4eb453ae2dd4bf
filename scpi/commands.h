// The command tree: one table of header patterns in the usual notation
// ("SYSTem:ERRor[:NEXT]?": capitals are the short form, brackets an
// optional node, "?" a query), each with its handler. A new command is one
// row and one handler. Handlers see the session through a Call.
//
// Where the command language leaves a choice, the commands do this:
// - Selection. INSTrument:SELect takes a string or a bare word; it matches a
//   serial number exactly first, then a path with A-Z folded (-224 when none
//   or several match). The selection is kept as the switch's identity: its
//   serial number, or its path when it has none or shares it with another
//   attached switch. INSTrument[:SELect]? and :NSELect? report only a
//   selection made ("" and 0 while commands go to the only switch); :NSELect?
//   is 0 while the selected switch is unplugged. A selected serial number
//   that later matches several switches is -241, as is no switch to use.
// - *IDN? and *TST? never answer -241: *IDN? has serial 0 and *TST? answers 1
//   with -330 whose detail says which switch is missing. *IDN? fields keep
//   printable ASCII only ("," and ";" become "_").
// - *RST with no switch to use is -241 and changes nothing. *RST sends, in
//   order, switching off, the pattern (@3,3,3,3,2,2,2,2) and 10 Hz, and stops
//   at the first failure. It keeps the selection, the error queue and every
//   status register (*CLS and STATus:PRESet clear those).
// - What was sent is recorded per switch on success; a failed sending
//   (-240, 1 or 2) makes that value unknown: ROUT:SCAN? answers (@), FREQ?
//   9.91E+37, ROUT:CLOSe? 0 for both channels.
// - ROUTe:CLOSe? with nothing about switching sent answers 0 for both
//   channels; stopped (sent by ABORt, ROUT:CLOS (@2) or *RST) is J2 even
//   when no pattern was sent. ROUT:CLOS (@2,2) is (@2); (@2,3) and (@2:3) are
//   -221; (@) is -222, as for ROUT:SCAN. Ranges run either way: (@3:2) is 3,2.
// - Numbers are exact decimals rounded half up (towards +infinity) before
//   any range check: FREQ 250.4 is 250, FREQ 2.505E2 is -222, 0.1KHZ is 100.
//   Integers of *ESE, *SRE, STAT:...:ENABle and INST:NSEL round the same way.
//   A unit other than HZ or KHZ on a rate, or any unit elsewhere, is -131;
//   FREQ with a word other than MIN, MAX, DEF (or MINimum, MAXimum, DEFault)
//   is -224; another kind of data is -104.
// - Answers: counts, registers, rates and duty cycles in NR1 ("25"); a rate
//   never sent as 9.91E+37; SYSTem:VERSion? 1999.0.
// - MEASure:DUTYcycle? takes only (@2) (anything else is -222).
// - Status: each error sets its class's bit in the standard event register:
//   command errors (-1xx) 32, execution errors (-2xx) 16, device-specific
//   errors (-3xx and the positive codes, -350 too) 8. A session starts with every
//   register 0 (no power-on bit). The status byte has bit 2 while the error
//   queue holds an entry, 3 and 7 for the QUEStionable and OPERation
//   summaries (event AND enable), 4 while answers of the same line wait to be
//   sent, 5 for ESR AND ESE, 6 for the summary of the others AND SRE.
//   OPERation bit 3 is set while the switch commands go to is switching as
//   this program last sent it; its event bit latches on the rising edge, as
//   seen by this session after its own commands and when it reads status
//   (*STB?, STAT:OPER?, STAT:OPER:COND?). QUEStionable has no condition; it
//   reads 0. The enable registers take 0 to 65535 and keep bits 0 to 14;
//   *SRE ignores bit 6; *ESE and *SRE take 0 to 255.
// - Locks belong to a switch identity, as a selection does, so a lock stays
//   held while its switch is unplugged and replugged, until released or the
//   session ends. SYSTem:LOCK:RELease for a selected switch that is unplugged
//   releases the lock on its identity.
// - Syntax: a numeric header suffix of 1 is accepted ("SOURce1:FREQ");
//   another is -114. An empty unit (";;", or ";" first on a line) is -100; a
//   ";" at the end of a line is accepted; an empty line does nothing. A
//   header must be followed by white space, ";" or the line's end
//   ("ROUT:SCAN(@2)" is -103). Block, non-decimal and expression data are
//   -104. An unclosed string or a malformed channel list is -102.
#pragma once

#include <coroutine>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scpi/errors.h"
#include "scpi/instrument.h"
#include "scpi/session.h"
#include "scpi/syntax.h"
#include "scpi/task.h"

namespace scpi {

// The switch a session's commands go to: the selected one, or the only one
// attached while none is selected.
struct Target {
  std::vector<SwitchInfo> attached;  // the listing it was found in
  size_t index = 0;                  // of the switch in attached, when found
  bool found = false;
  std::string problem;  // why there is none, when not found
  const SwitchInfo& info() const { return attached[index]; }
};

// Waits for one operation on a switch (Switches::Run) and gives its
// outcome. The session's line waits with it; the outcome resumes it only
// while the session still runs that line.
class SwitchWait {
 public:
  SwitchWait(Session& session, SwitchInfo target, Switches::Operation operation)
      : session_(session), target_(std::move(target)), operation_(std::move(operation)) {}

  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> waiting);
  DutyOutcome await_resume() { return std::move(state_->outcome); }

 private:
  struct State {
    DutyOutcome outcome;
    bool completed = false;
    std::coroutine_handle<> waiting;  // set once suspended
  };
  Session& session_;
  SwitchInfo target_;
  Switches::Operation operation_;
  std::shared_ptr<State> state_;
};

// One command being run: its parameters, the session, and where answers and
// errors go.
class Call {
 public:
  Call(Session& session, const std::vector<Param>& params, std::string& answers)
      : session_(session), params_(params), answers_(answers) {}

  Instrument& instrument() { return session_.instrument_; }
  StatusRegisters& status() { return session_.status_; }
  ErrorQueue& errors() { return session_.errors_; }
  std::optional<Identity>& selected() { return session_.selected_; }
  const Session& session() const { return session_; }

  // Parameters. Each check reports what is wrong and returns false or nullopt.
  const Param& param(size_t i) const { return params_[i]; }
  size_t paramCount() const { return params_.size(); }
  bool Count(size_t least, size_t most);                                  // -109, -108
  std::optional<int64_t> Integer(size_t i);                               // -104, -131
  std::optional<int64_t> Integer(size_t i, int64_t least, int64_t most);  // and -222
  std::optional<std::string> Text(size_t i);                              // string or word; -104
  // The channels of a list, ranges expanded; each must be 2 or 3 and the
  // list not empty (-222); not a channel list: -104.
  std::optional<std::vector<uint8_t>> Channels(size_t i);

  void Answer(std::string_view text);
  void Fail(Error error, std::string detail = {});
  // A failed operation on a switch: -240, or 1 (cannot be opened) or 2 (no
  // longer attached) with the reason.
  void Fail(const Outcome& failed);
  bool commandFailed() const { return commandFailed_; }
  // The status byte as *STB? reads it.
  uint8_t StatusByte() const { return session_.StatusByte(!answers_.empty()); }

  // The attached switches; what was sent to others is forgotten.
  std::vector<SwitchInfo> List();
  // The switch commands go to, without reporting.
  Target Resolve();
  // The same for a command that reads it (-241 when there is none) or
  // changes it (also -203 while another session holds its lock).
  enum class Access { Read, Change };
  std::optional<Target> SwitchFor(Access access);

  // Operations that record what was sent; a failure is Fail(Outcome) and false.
  // Each may wait for the switch.
  Task<bool> SendPattern(SwitchInfo s, std::vector<uint8_t> channels);
  Task<bool> SendRate(SwitchInfo s, int hz);
  Task<bool> Start(SwitchInfo s);
  Task<bool> Stop(SwitchInfo s);
  // Reads the duty cycle, reporting nothing.
  SwitchWait ReadDuty(const SwitchInfo& s);
  // Brings the OPERation condition up to date for the switch commands go to.
  void RefreshOperation();

 private:
  Task<bool> Switching(SwitchInfo s, bool on);
  void SeeOperationOf(const SwitchInfo* s);

  Session& session_;
  const std::vector<Param>& params_;
  std::string& answers_;
  bool commandFailed_ = false;
};

// A command that never waits, and one that may wait for a switch.
using Handler = void (*)(Call&);
using SwitchHandler = Task<> (*)(Call&);

struct Command {
  constexpr Command(const char* p, Handler h) : pattern(p), run(h) {}
  constexpr Command(const char* p, SwitchHandler h) : pattern(p), reach(h) {}

  const char* pattern;
  Handler run = nullptr;
  SwitchHandler reach = nullptr;
};

// The table, in the order the tree is documented.
std::span<const Command> Commands();

struct Lookup {
  const Command* command = nullptr;
  Error error = Error::None;
  std::string detail;
};
// The command that header nodes (the branch already in front) name.
Lookup FindCommand(const std::vector<Node>& nodes, bool query, bool common);

// "(@2,3,3)"; "(@)" when empty.
std::string ChannelListText(const std::vector<uint8_t>& channels);

// OPERation condition bit: the switch is switching.
constexpr uint16_t kOperationSwitching = 8;

}  // namespace scpi
