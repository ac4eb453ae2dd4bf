// The handlers of the command tree and its table (at the end of the file).
#include "scpi/commands.h"

#include <algorithm>
#include <string>

#include "protocol/plain_text.h"
#include "protocol/switch_reports.h"
#include "scpi/text.h"
#include "res/version.h"

namespace scpi {

namespace {

// The dialog's defaults, which *RST sends.
const std::vector<uint8_t> kResetPattern = {3, 3, 3, 3, 2, 2, 2, 2};
constexpr int kResetRateHz = 10;
// DEF and *RST share one rate, so FREQ DEF and a reset send the same 10 Hz.
constexpr int kDefaultRateHz = kResetRateHz;
// SCPI's "not a number".
constexpr const char* kNotANumber = "9.91E+37";

std::string Number(int64_t value) { return std::to_string(value); }

// A word such as "MAX" against its notation "MAXimum": the capitals or all.
bool IsWord(std::string_view written, std::string_view notation) {
  // For example, "MAXimum" has the short form "MAX", so "max" and "maximum" match but "maxi" does
  // not. A notation written all in capitals, such as "KHZ", has only one form.
  std::string shortForm;
  for (const char c : notation) {
    if (!IsAlpha(c) || UpperAscii(c) == c) shortForm += c;
  }
  return protocol::EqualsIgnoringAsciiCase(written, shortForm) ||
         protocol::EqualsIgnoringAsciiCase(written, notation);
}

// How the catalog names a switch: its serial number, or its path when it has none.
const std::string& CatalogName(const SwitchInfo& s) { return s.serial.empty() ? s.path : s.serial; }

// ---- IEEE 488.2 common commands ----------------------------------------------------

void Identify(Call& c) {
  // Uses Resolve rather than SwitchFor, so a missing or ambiguous switch reports no error; the
  // serial field then reads "0", as it does for a switch without a serial number.
  if (!c.Count(0, 0)) return;
  const Target target = c.Resolve();
  const std::string serial =
      target.found && !target.info().serial.empty() ? IdnField(target.info().serial) : "0";
  c.Answer(IdnField(TAVOLIX_COMPANY_NAME) + "," + IdnField(TAVOLIX_PRODUCT_NAME) + "," + serial +
           "," + IdnField(c.instrument().version()));
}

// Stops switching, then sends the default pattern, then the default rate, in that order. Each
// failed step ends the sequence, and Call has already reported its error. Change access refuses a
// switch locked by another session.
Task<> Reset(Call& c) {
  if (!c.Count(0, 0)) co_return;
  const std::optional<Target> target = c.SwitchFor(Call::Access::Change);
  if (!target) co_return;
  const SwitchInfo s = target->info();
  if (!co_await c.Stop(s)) co_return;
  if (!co_await c.SendPattern(s, kResetPattern)) co_return;
  co_await c.SendRate(s, kResetRateHz);
}

// A readable duty cycle answers 0. Otherwise the reason is queued as SelfTestFailed and the answer
// is 1. With no resolved switch, the reason is Resolve's problem text.
Task<> SelfTest(Call& c) {
  if (!c.Count(0, 0)) co_return;
  const Target target = c.Resolve();
  std::string problem = target.problem;
  if (target.found) {
    SwitchWait wait = c.ReadDuty(target.info());
    const DutyOutcome duty = co_await wait;
    if (duty.ok) {
      c.Answer("0");
      co_return;
    }
    problem = "the duty cycle cannot be read: " + duty.reason;
  }
  c.Fail(Error::SelfTestFailed, problem);
  c.Answer("1");
}

// Empties the error queue and the three event registers; the enable registers are left as they
// are.
void ClearStatus(Call& c) {
  if (!c.Count(0, 0)) return;
  c.errors().Clear();
  c.status().esr = 0;
  c.status().operEvent = 0;
  c.status().quesEvent = 0;
}

// Sets a register from the one integer parameter, within least to most,
// keeping the bits of `keep`.
template <typename T>
void SetRegister(Call& c, T& reg, int64_t most, int64_t keep) {
  // A value that is not an integer or is out of range leaves the register unchanged. For example,
  // *SRE 255 stores 255 & 0xBF = 191, with bit 6 dropped, and *ESE 300 fails with DataOutOfRange.
  if (!c.Count(1, 1)) return;
  if (const std::optional<int64_t> value = c.Integer(0, 0, most)) {
    reg = static_cast<T>(*value & keep);
  }
}

void AnswerRegister(Call& c, int64_t value) {
  if (c.Count(0, 0)) c.Answer(Number(value));
}

// Reading clears the register, so a second *ESR? answers 0 unless a new event has set a bit.
void EventStatusRead(Call& c) {
  if (!c.Count(0, 0)) return;
  c.Answer(Number(c.status().esr));
  c.status().esr = 0;
}

void StatusByteRead(Call& c) {
  if (!c.Count(0, 0)) return;
  // The operation status is refreshed first, so the status byte reflects the switch's current
  // switching state.
  c.RefreshOperation();
  c.Answer(Number(c.StatusByte()));
}

void OperationComplete(Call& c) {
  // Sets bit 0 of the event status register at once, since every command has finished before the
  // next one runs.
  if (c.Count(0, 0)) c.status().esr |= 1;
}

void OperationCompleteQuery(Call& c) {
  if (c.Count(0, 0)) c.Answer("1");
}

// Every command has run to its end before the next begins.
void Wait(Call& c) { c.Count(0, 0); }

// ---- SYSTem ------------------------------------------------------------------------

void ErrorNext(Call& c) {
  if (!c.Count(0, 0)) return;
  // With an empty queue, a default-constructed ErrorEntry is formatted instead.
  c.Answer(FormatError(c.errors().Pop().value_or(ErrorEntry{})));
}

void ErrorCount(Call& c) { AnswerRegister(c, static_cast<int64_t>(c.errors().Count())); }

// Empties the whole queue into one comma-separated answer. An empty queue gives the single
// formatted default entry.
void ErrorAll(Call& c) {
  if (!c.Count(0, 0)) return;
  std::string all;
  while (const std::optional<ErrorEntry> entry = c.errors().Pop()) {
    if (!all.empty()) all += ',';
    all += FormatError(*entry);
  }
  c.Answer(all.empty() ? FormatError({}) : all);
}

void Version(Call& c) {
  if (c.Count(0, 0)) c.Answer("1999.0");
}

// Read access, so this fails only when no single switch resolves. It answers 1 when the lock is
// taken now or is already held by this session, and 0 when another session holds it.
void LockRequest(Call& c) {
  if (!c.Count(0, 0)) return;
  const std::optional<Target> target = c.SwitchFor(Call::Access::Read);
  if (target) c.Answer(TakeLock(c, *target) ? "1" : "0");
}

// An error is reported only when ReleaseLockOf finds neither a resolved switch nor a selection.
void LockRelease(Call& c) {
  if (!c.Count(0, 0)) return;
  if (std::optional<std::string> problem = ReleaseLockOf(c)) {
    c.Fail(Error::HardwareMissing, std::move(*problem));
  }
}

void LockOwner(Call& c) {
  if (!c.Count(0, 0)) return;
  const std::optional<Target> target = c.SwitchFor(Call::Access::Read);
  if (!target) return;
  const Session* holder = c.instrument().LockHolder(target->info());
  // Answers the holder's peer text, or NONE when the switch is not locked.
  c.Answer(QuotedString(holder != nullptr ? holder->peer() : "NONE"));
}

// ---- STATus ------------------------------------------------------------------------

constexpr int64_t kEnableMost = 65535;
// For example, STAT:OPER:ENAB 65535 is accepted and stored as 65535 & 0x7FFF = 32767.
constexpr int64_t kEnableBits = 0x7FFF;  // bit 15 is always 0

void OperationEvent(Call& c) {
  if (!c.Count(0, 0)) return;
  // The status is refreshed before reading, so the answer includes the current switching state;
  // reading then clears the event register.
  c.RefreshOperation();
  c.Answer(Number(c.status().operEvent));
  c.status().operEvent = 0;
}

void OperationCondition(Call& c) {
  if (!c.Count(0, 0)) return;
  c.RefreshOperation();
  // The condition register is read without being cleared.
  c.Answer(Number(c.status().operCondition));
}

// No refresh here: nothing in this file sets questionable bits.
void QuestionableEvent(Call& c) {
  if (!c.Count(0, 0)) return;
  c.Answer(Number(c.status().quesEvent));
  c.status().quesEvent = 0;
}

// Only the two enable registers are zeroed; the event registers and the error queue stay as they
// are.
void StatusPreset(Call& c) {
  if (!c.Count(0, 0)) return;
  c.status().operEnable = 0;
  c.status().quesEnable = 0;
}

// ---- INSTrument --------------------------------------------------------------------

void Catalog(Call& c) {
  if (!c.Count(0, 0)) return;
  std::string names;
  for (const SwitchInfo& s : c.List()) {
    if (!names.empty()) names += ',';
    names += QuotedString(CatalogName(s));
  }
  // With no switch attached the answer is one empty quoted string. The FULL form below then
  // answers "",0.
  c.Answer(names.empty() ? "\"\"" : names);
}

void CatalogFull(Call& c) {
  if (!c.Count(0, 0)) return;
  std::string names;
  int position = 0;
  for (const SwitchInfo& s : c.List()) {
    if (!names.empty()) names += ',';
    // Positions count from 1 in listing order, the same numbering INST:NSEL uses.
    names += QuotedString(CatalogName(s)) + "," + Number(++position);
  }
  c.Answer(names.empty() ? "\"\",0" : names);
}

// A serial-number match wins over a path match. More than one switch with that serial, no match at
// all, or several paths that differ only in case is refused with IllegalParameterValue, and the
// selection then stays unchanged.
void Select(Call& c) {
  if (!c.Count(1, 1)) return;
  const std::optional<std::string> wanted = c.Text(0);
  if (!wanted) return;
  const std::vector<SwitchInfo> attached = c.List();
  std::vector<const SwitchInfo*> bySerial;
  std::vector<const SwitchInfo*> byPath;
  for (const SwitchInfo& s : attached) {
    // Serial numbers are compared exactly, and a switch without a serial never matches by serial.
    // Paths are compared with SamePath.
    if (!s.serial.empty() && s.serial == *wanted) bySerial.push_back(&s);
    if (protocol::SamePath(s.path, *wanted)) byPath.push_back(&s);
  }
  if (bySerial.size() > 1) {
    c.Fail(Error::IllegalParameterValue,
           std::to_string(bySerial.size()) + " switches have serial number " +
               protocol::Quoted(*wanted) + "; select one by its path");
    return;
  }
  const std::vector<const SwitchInfo*>& found = bySerial.empty() ? byPath : bySerial;
  if (found.empty()) {
    c.Fail(Error::IllegalParameterValue,
           "no attached switch has the serial number or path " + protocol::Quoted(*wanted));
    return;
  }
  if (found.size() > 1) {
    // Paths that differ only in case: the one meant cannot be told.
    c.Fail(Error::IllegalParameterValue, std::to_string(found.size()) + " switches have the path " +
                                             protocol::Quoted(*wanted) +
                                             " (case aside); select one by " + "its serial number");
    return;
  }
  c.selected() = IdentityOf(*found.front(), attached);
}

void SelectQuery(Call& c) {
  if (!c.Count(0, 0)) return;
  // Answers the stored selection text even when that switch is no longer attached, and an empty
  // quoted string when nothing is selected.
  c.Answer(QuotedString(c.selected() ? c.selected()->text : ""));
}

void SelectByNumber(Call& c) {
  if (!c.Count(1, 1)) return;
  const std::optional<int64_t> position = c.Integer(0);
  if (!position) return;
  const std::vector<SwitchInfo> attached = c.List();
  // Counts from 1. For example, with 2 attached, INST:NSEL 3 reports "no switch at position 3; 2
  // attached, counted from 1".
  if (*position < 1 || *position > static_cast<int64_t>(attached.size())) {
    c.Fail(Error::DataOutOfRange, "no switch at position " + Number(*position) + "; " +
                                      Number(static_cast<int64_t>(attached.size())) +
                                      " attached, counted from 1");
    return;
  }
  c.selected() = IdentityOf(attached[static_cast<size_t>(*position - 1)], attached);
}

void SelectByNumberQuery(Call& c) {
  if (!c.Count(0, 0)) return;
  int64_t position = 0;
  if (c.selected()) {
    const std::vector<SwitchInfo> attached = c.List();
    const auto it = std::find_if(attached.begin(), attached.end(),
                                 [&](const SwitchInfo& s) { return c.selected()->Matches(s); });
    // The answer stays 0 when nothing is selected or when the selected switch is no longer
    // attached.
    if (it != attached.end()) position = it - attached.begin() + 1;
  }
  c.Answer(Number(position));
}

void Information(Call& c) {
  if (!c.Count(0, 0)) return;
  const std::optional<Target> target = c.SwitchFor(Call::Access::Read);
  if (!target) return;
  const SwitchInfo& s = target->info();
  c.Answer(QuotedString(s.path) + "," + QuotedString(s.serial) + "," +
           QuotedString(s.manufacturer) + "," + QuotedString(s.product));
}

// ---- ROUTe -------------------------------------------------------------------------

const std::vector<uint8_t>& SentPattern(Call& c, const SwitchInfo& s) {
  // A static empty list lets the returned reference stay valid when nothing has been recorded for
  // the switch.
  static const std::vector<uint8_t> none;
  const Instrument::Sent* sent = c.instrument().FindSent(s);
  return sent != nullptr ? sent->pattern : none;
}

Task<> Scan(Call& c) {
  if (!c.Count(1, 1)) co_return;
  const std::optional<std::vector<uint8_t>> steps = c.Channels(0);
  if (!steps) co_return;
  // An empty list is already refused by Channels, so a pattern has 1 to MAX_STEPS steps. Parameter
  // errors are reported before the switch is looked up.
  if (steps->size() > static_cast<size_t>(MAX_STEPS)) {
    c.Fail(Error::TooMuchData, std::to_string(steps->size()) + " steps; a pattern has 1 to 8");
    co_return;
  }
  const std::optional<Target> target = c.SwitchFor(Call::Access::Change);
  if (target) co_await c.SendPattern(target->info(), *steps);
}

void ScanQuery(Call& c) {
  if (!c.Count(0, 0)) return;
  const std::optional<Target> target = c.SwitchFor(Call::Access::Read);
  // Answers what was last sent successfully, not what the device reports; the answer is (@) when
  // nothing has been recorded.
  if (target) c.Answer(ChannelListText(SentPattern(c, target->info())));
}

void ScanSize(Call& c) {
  if (!c.Count(0, 0)) return;
  const std::optional<Target> target = c.SwitchFor(Call::Access::Read);
  if (target) c.Answer(Number(static_cast<int64_t>(SentPattern(c, target->info()).size())));
}

Task<> Close(Call& c) {
  if (!c.Count(1, 1)) co_return;
  const std::optional<std::vector<uint8_t>> channels = c.Channels(0);
  if (!channels) co_return;
  // Duplicates are allowed, so (@3,3) counts as J3 only.
  const bool j2 = std::count(channels->begin(), channels->end(), 2) > 0;
  const bool j3 = std::count(channels->begin(), channels->end(), 3) > 0;
  if (j2 && j3) {
    c.Fail(Error::SettingsConflict, "J2 and J3 cannot both stay on");
    co_return;
  }
  const std::optional<Target> target = c.SwitchFor(Call::Access::Change);
  if (!target) co_return;
  // (@2) stops switching. (@3) sends a one-step pattern of J3 and then starts switching, but only
  // if that pattern was sent.
  if (j2) {
    co_await c.Stop(target->info());
    co_return;
  }
  std::vector<uint8_t> onlyJ3(1, 3);
  const bool sent = co_await c.SendPattern(target->info(), std::move(onlyJ3));
  if (sent) co_await c.Start(target->info());
}

void CloseQuery(Call& c) {
  if (!c.Count(1, 1)) return;
  const std::optional<std::vector<uint8_t>> channels = c.Channels(0);
  if (!channels) return;
  const std::optional<Target> target = c.SwitchFor(Call::Access::Read);
  if (!target) return;
  // The channel that stays on by what was sent, 0 when none does.
  uint8_t on = 0;
  if (const Instrument::Sent* sent = c.instrument().FindSent(target->info())) {
    const std::vector<uint8_t>& p = sent->pattern;
    // Comparing the optional with false holds only when the state is known and false. An unknown
    // state falls through both branches and leaves on at 0.
    if (sent->switching == false) {
      on = 2;
    } else if (sent->switching == true && !p.empty() &&
               std::all_of(p.begin(), p.end(), [&](uint8_t ch) { return ch == p.front(); })) {
      on = p.front();
    }
  }
  std::string states;
  for (const uint8_t ch : *channels) {
    if (!states.empty()) states += ',';
    states += ch == on ? '1' : '0';
  }
  c.Answer(states);
}

// ---- SOURce, INITiate, ABORt, MEASure ----------------------------------------------

// MIN, MAX or DEF as a rate; nullopt (and -224) for another word.
std::optional<int> RateWord(Call& c, const Param& p) {
  // Matching ignores case. For example, "max" gives MAX_RATE_HZ and "def" gives 10; any other word
  // is refused with IllegalParameterValue.
  if (IsWord(p.text, "MINimum")) return MIN_RATE_HZ;
  if (IsWord(p.text, "MAXimum")) return MAX_RATE_HZ;
  if (IsWord(p.text, "DEFault")) return kDefaultRateHz;
  c.Fail(Error::IllegalParameterValue, protocol::Quoted(p.text) + " is not MIN, MAX or DEF");
  return std::nullopt;
}

Task<> Frequency(Call& c) {
  if (!c.Count(1, 1)) co_return;
  const Param& p = c.param(0);
  std::optional<int> hz;
  if (p.kind == Param::Kind::Characters) {
    hz = RateWord(c, p);
  } else if (p.kind == Param::Kind::Number) {
    // A KHZ suffix, in either case, sets scale 3 for RoundHalfUp. No suffix or HZ keeps scale 0,
    // and any other suffix is refused.
    int64_t scale = 0;
    if (IsWord(p.suffix, "KHZ")) {
      scale = 3;
    } else if (!p.suffix.empty() && !IsWord(p.suffix, "HZ")) {
      c.Fail(Error::InvalidSuffix, protocol::Quoted(p.suffix) + " is not HZ or KHZ");
      co_return;
    }
    const int64_t rounded = p.number.RoundHalfUp(scale);
    // The rounded result is compared with the limits in Hz. Only a value within them reaches the
    // switch.
    if (rounded < MIN_RATE_HZ || rounded > MAX_RATE_HZ) {
      c.Fail(Error::DataOutOfRange, std::string(p.written) + " is outside 1 to 250 Hz");
      co_return;
    }
    hz = static_cast<int>(rounded);
  } else {
    // hz stays empty, so the check below ends the call without touching the switch.
    c.Fail(Error::DataType, "a rate in Hz, MIN, MAX or DEF is expected");
  }
  if (!hz) co_return;
  const std::optional<Target> target = c.SwitchFor(Call::Access::Change);
  if (target) co_await c.SendRate(target->info(), *hz);
}

void FrequencyQuery(Call& c) {
  if (!c.Count(0, 1)) return;
  // With a word, the query answers the rate that word stands for without resolving a switch.
  // Without a parameter, it answers the last rate sent successfully, or 9.91E+37 when none is
  // recorded.
  if (c.paramCount() == 1) {
    const Param& p = c.param(0);
    if (p.kind != Param::Kind::Characters) {
      c.Fail(Error::DataType, "MIN, MAX or DEF is expected");
      return;
    }
    if (const std::optional<int> hz = RateWord(c, p)) c.Answer(Number(*hz));
    return;
  }
  const std::optional<Target> target = c.SwitchFor(Call::Access::Read);
  if (!target) return;
  const Instrument::Sent* sent = c.instrument().FindSent(target->info());
  c.Answer(sent != nullptr && sent->rateHz ? Number(*sent->rateHz) : kNotANumber);
}

Task<> Initiate(Call& c) {
  if (!c.Count(0, 0)) co_return;
  const std::optional<Target> target = c.SwitchFor(Call::Access::Change);
  if (target) co_await c.Start(target->info());
}

Task<> Abort(Call& c) {
  if (!c.Count(0, 0)) co_return;
  const std::optional<Target> target = c.SwitchFor(Call::Access::Change);
  if (target) co_await c.Stop(target->info());
}

Task<> MeasureDuty(Call& c) {
  if (!c.Count(0, 1)) co_return;
  if (c.paramCount() == 1) {
    const std::optional<std::vector<uint8_t>> channels = c.Channels(0);
    if (!channels) co_return;
    // The list must be exactly (@2); (@2,2) and (@3) are both refused.
    if (*channels != std::vector<uint8_t>{2}) {
      c.Fail(Error::DataOutOfRange, "only channel 2 (J2) is measured: (@2)");
      co_return;
    }
  }
  const std::optional<Target> target = c.SwitchFor(Call::Access::Read);
  if (!target) co_return;
  SwitchWait wait = c.ReadDuty(target->info());
  const DutyOutcome duty = co_await wait;
  if (!duty.ok) {
    c.Fail(duty);
    co_return;
  }
  // Answers percent as an integer, and only when the read succeeds; a failure is reported through
  // Fail.
  c.Answer(Number(duty.percent));
}

// ---- The table -----------------------------------------------------------------------

const Command kCommands[] = {
    {"*IDN?", Identify},
    {"*RST", Reset},
    {"*TST?", SelfTest},
    {"*CLS", ClearStatus},
    {"*ESE", [](Call& c) { SetRegister(c, c.status().ese, 255, 0xFF); }},
    {"*ESE?", [](Call& c) { AnswerRegister(c, c.status().ese); }},
    {"*ESR?", EventStatusRead},
    {"*SRE", [](Call& c) { SetRegister(c, c.status().sre, 255, 0xBF); }},
    {"*SRE?", [](Call& c) { AnswerRegister(c, c.status().sre); }},
    {"*STB?", StatusByteRead},
    {"*OPC", OperationComplete},
    {"*OPC?", OperationCompleteQuery},
    {"*WAI", Wait},

    {"SYSTem:ERRor[:NEXT]?", ErrorNext},
    {"SYSTem:ERRor:COUNt?", ErrorCount},
    {"SYSTem:ERRor:ALL?", ErrorAll},
    {"SYSTem:VERSion?", Version},
    {"SYSTem:LOCK:REQuest?", LockRequest},
    {"SYSTem:LOCK:RELease", LockRelease},
    {"SYSTem:LOCK:OWNer?", LockOwner},

    {"STATus:OPERation[:EVENt]?", OperationEvent},
    {"STATus:OPERation:CONDition?", OperationCondition},
    {"STATus:OPERation:ENABle",
     [](Call& c) { SetRegister(c, c.status().operEnable, kEnableMost, kEnableBits); }},
    {"STATus:OPERation:ENABle?", [](Call& c) { AnswerRegister(c, c.status().operEnable); }},
    {"STATus:QUEStionable[:EVENt]?", QuestionableEvent},
    {"STATus:QUEStionable:CONDition?", [](Call& c) { AnswerRegister(c, 0); }},
    {"STATus:QUEStionable:ENABle",
     [](Call& c) { SetRegister(c, c.status().quesEnable, kEnableMost, kEnableBits); }},
    {"STATus:QUEStionable:ENABle?", [](Call& c) { AnswerRegister(c, c.status().quesEnable); }},
    {"STATus:PRESet", StatusPreset},

    {"INSTrument:CATalog?", Catalog},
    {"INSTrument:CATalog:FULL?", CatalogFull},
    {"INSTrument[:SELect]", Select},
    {"INSTrument[:SELect]?", SelectQuery},
    {"INSTrument:NSELect", SelectByNumber},
    {"INSTrument:NSELect?", SelectByNumberQuery},
    {"INSTrument:INFormation?", Information},

    {"ROUTe:SCAN", Scan},
    {"ROUTe:SCAN?", ScanQuery},
    {"ROUTe:SCAN:SIZE?", ScanSize},
    {"ROUTe:CLOSe", Close},
    {"ROUTe:CLOSe?", CloseQuery},

    {"[SOURce:]FREQuency[:CW]", Frequency},
    {"[SOURce:]FREQuency[:CW]?", FrequencyQuery},
    {"INITiate[:IMMediate]", Initiate},
    {"ABORt", Abort},
    {"MEASure:DUTYcycle?", MeasureDuty},
};

}  // namespace

// The table's order is also the order FindCommand searches.
std::span<const Command> Commands() { return kCommands; }

bool TakeLock(Call& c, const Target& target) {
  const Session* holder = c.instrument().LockHolder(target.info());
  if (holder == nullptr) {
    // A free lock is taken under an identity built from the switch and the current list.
    c.instrument().Lock(IdentityOf(target.info(), target.attached), c.session());
    return true;
  }
  // When the lock is held, the result is true only when this session is the holder.
  return holder == &c.session();
}

std::optional<std::string> ReleaseLockOf(Call& c) {
  Target target = c.Resolve();
  if (target.found) {
    // The selection is used when the switch no longer resolves, so a selected switch can still be
    // released after it has been detached.
    c.instrument().Unlock(c.session(), target.info());
  } else if (c.selected()) {
    c.instrument().Unlock(c.session(), *c.selected());
  } else {
    // With neither a resolved switch nor a selection, Resolve's problem text is returned for the
    // caller to report. Success returns nullopt.
    return std::move(target.problem);
  }
  return std::nullopt;
}

}  // namespace scpi
