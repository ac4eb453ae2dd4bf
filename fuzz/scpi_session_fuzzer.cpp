// Whole SCPI sessions over the control layer and the emulated switches. The
// first byte sets the bench up: bits 0-1 the switches attached (0 to 3),
// bit 2 takes the second one's serial number away, bit 3 gives the third the
// second's, bits 4-7 the piece size of the second run. The rest is the bytes
// of two sessions: 0xFF followed by a letter switches what follows it:
// 'A' and 'B' to session A or B, 'u' + a digit plugs or unplugs that switch,
// 'e' ends session B and starts another (its locks go with it).
//
// Each input runs twice from the same start, once with every stretch of
// bytes given whole and once in pieces; the answers must be the same. After
// every piece: the answers are lines of printable ASCII, the held line and
// the error queue stay within their limits, and what the instrument keeps
// grows only with the switches plugged, never with the bytes sent.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "scpi/control_switches.h"
#include "hid/emulated/emulated_switch_bank.h"
#include "scpi/errors.h"
#include "hid/hid_device.h"
#include "scpi/instrument.h"
#include "scpi/session.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr const char* kPaths[] = {"/dev/hidraw0", "/dev/hidraw1", "/dev/hidraw2"};
constexpr size_t kLineA = scpi::Session::kDefaultMaxLineLength;
constexpr size_t kLineB = 40;  // short, so over-long lines come often
constexpr uint8_t kEscape = 0xFF;

scpi::Instrument* current = nullptr;

void RequireAnswerLines(const std::string& out) {
  Require(out.empty() || out.back() == '\n');
  for (const char c : out) {
    const auto byte = static_cast<unsigned char>(c);
    Require(c == '\n' || (byte >= 0x20 && byte < 0x7F));
  }
}

struct Run {
  std::string answersA;
  std::string answersB;
};

Run RunOnce(uint8_t setup, std::string_view script, size_t piece) {
  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
  bank.Reset();
  scpi::ControlSwitches switches;
  scpi::Instrument instrument(switches, "1.0");
  current = &instrument;

  const int attached = setup & 3;
  for (int i = 0; i < attached; ++i) bank.Attach(kPaths[i]);
  if ((setup & 4) && attached >= 2)
    bank.SetDeviceString(kPaths[1], HID_STRING_SERIAL, std::nullopt);
  if ((setup & 8) && attached >= 3) bank.SetDeviceString(kPaths[2], HID_STRING_SERIAL, "TVX0002");

  scpi::Session a(instrument, "192.0.2.1:1000", kLineA);
  auto b = std::make_unique<scpi::Session>(instrument, "192.0.2.2:2000", kLineB);
  Run run;
  scpi::Session* to = &a;
  int attaches = attached;

  const auto feed = [&](std::string_view bytes) {
    for (size_t at = 0; at < bytes.size(); at += piece) {
      const std::string out = to->Input(bytes.substr(at, piece));
      RequireAnswerLines(out);
      (to == &a ? run.answersA : run.answersB) += out;
      Require(to->PendingBytes() <= (to == &a ? kLineA : kLineB) + 1);
      Require(to->ErrorCount() <= scpi::ErrorQueue::kCapacity);
      Require(instrument.TrackedSwitches() <= 3);
      // Two live sessions, each locking at most every identity seen.
      Require(instrument.LockCount() <= 2 * static_cast<size_t>(6 + attaches));
    }
  };

  while (!script.empty()) {
    const size_t escape = script.find(static_cast<char>(kEscape));
    feed(script.substr(0, escape));
    if (escape == std::string_view::npos || escape + 1 >= script.size()) break;
    const char what = script[escape + 1];
    script.remove_prefix(escape + 2);
    if (what == 'A') {
      to = &a;
    } else if (what == 'B') {
      to = b.get();
    } else if (what == 'e') {
      b = std::make_unique<scpi::Session>(instrument, "192.0.2.3:3000", kLineB);
      if (to != &a) to = b.get();
    } else if (what == 'u' && !script.empty()) {
      const char* path = kPaths[static_cast<unsigned char>(script[0]) % 3];
      script.remove_prefix(1);
      if (bank.IsAttached(path)) {
        bank.Detach(path);
      } else {
        bank.Attach(path);
        ++attaches;
      }
    }
  }
  b.reset();
  current = nullptr;
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Device events reach the instrument of the run, as a server wires them.
  EmulatedSwitchBank::Instance().AddListener([](bool arrived, const std::string& path) {
    if (current == nullptr) return;
    if (arrived) {
      current->DeviceArrived(path);
    } else {
      current->DeviceRemoved(path);
    }
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t setup = data[0];
  const std::string_view script(reinterpret_cast<const char*>(data + 1), size - 1);
  const Run whole = RunOnce(setup, script, script.size() + 1);
  const Run pieces = RunOnce(setup, script, static_cast<size_t>(setup >> 4) + 1);
  Require(whole.answersA == pieces.answersA);
  Require(whole.answersB == pieces.answersB);
  return 0;
}
