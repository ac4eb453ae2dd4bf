// Whole client sessions through the server's session code: two connections'
// streams (so locks and selections meet) over the emulated switches, with
// their catalog and device events as the server wires them. The input is a
// script: bytes a client sends (taken only while its stream wants input, as
// the server reads), sends of the answers waiting, over-long lines,
// unplugging and replugging, and failed transfers. The driver traps when the
// answers held grow past their bound, when an answer is not whole lines of
// printable ASCII, or when a lock outlives its session.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "server/catalog.h"
#include "scpi/control_switches.h"
#include "hid/emulated/emulated_switch_bank.h"
#include "hid/hid_device.h"
#include "scpi/instrument.h"
#include "server/log.h"
#include "server/session_stream.h"

namespace {

using server::SessionStream;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// A Windows-style path and a hidraw one, as the demo has them.
constexpr const char* kPaths[] = {
    "\\\\?\\hid#vid_10c4&pid_82cd#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}",
    "/dev/hidraw1"};
constexpr const char* kSerials[] = {"TVX0001", "TVX0002"};
// Answers of one line beyond the limit: a line of 1024 bytes makes at most a
// few KiB of answers; anything near this means answers are held without bound.
constexpr size_t kSlack = 64 * 1024;

void RequireWholeLines(std::string_view answers) {
  Require(!answers.empty() && answers.back() == '\n');
  for (const char c : answers) Require(c == '\n' || (c >= 0x20 && c <= 0x7E));
}

// Sends everything that waits, as a client that reads.
void Drain(SessionStream& stream) {
  for (int guard = 0; guard < 1000; ++guard) {
    const std::string_view answers = stream.BeginSend();
    if (answers.empty()) return;
    RequireWholeLines(answers);
    stream.SendDone();
    stream.Run();
  }
  Require(false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
  bank.Reset();
  for (const char* path : kPaths) bank.Attach(path);

  std::ostringstream logText;
  server::Log log(logText, "tavolixd", false);
  scpi::ControlSwitches switches;
  server::Catalog catalog(switches, log);
  scpi::Instrument instrument(catalog);
  catalog.ReadAtStart(true);
  const auto deviceEvent = [&](bool arrived, const std::string& path) {
    if (arrived) {
      instrument.DeviceArrived(path);
      catalog.DeviceArrived(path);
    } else {
      instrument.DeviceRemoved(path);
      catalog.DeviceRemoved(path);
    }
  };

  {
    std::unique_ptr<SessionStream> streams[2] = {
        std::make_unique<SessionStream>(instrument, "127.0.0.1:1"),
        std::make_unique<SessionStream>(instrument, "127.0.0.1:2")};
    size_t at = 0;
    while (at < size) {
      const uint8_t op = data[at++];
      SessionStream& stream = *streams[op >> 7];
      switch (op & 7) {
        case 0:
        case 1:
        case 2:
        case 3: {  // bytes from the client
          size_t n = 0;
          if (at < size) {
            n = data[at++];
            n = std::min(n, size - at);
          }
          if (stream.WantsInput()) {
            stream.Received(std::string_view(reinterpret_cast<const char*>(data + at), n));
          }
          at += n;
          stream.Run();
          break;
        }
        case 4: {  // the client reads what waits
          const std::string_view answers = stream.BeginSend();
          if (!answers.empty()) {
            RequireWholeLines(answers);
            stream.SendDone();
          }
          stream.Run();
          break;
        }
        case 5: {  // a line over the limit, of one byte repeated
          if (at < size && stream.WantsInput()) {
            stream.Received(
                std::string(SessionStream::kMaxLineLength + 7, static_cast<char>(data[at])));
          }
          ++at;
          stream.Run();
          break;
        }
        case 6: {  // unplug a switch, or plug it back with its serial number
          const int sw = (op >> 3) & 1;
          if (bank.IsAttached(kPaths[sw])) {
            bank.Detach(kPaths[sw]);
            deviceEvent(false, kPaths[sw]);
          } else {
            bank.Attach(kPaths[sw]);
            bank.SetDeviceString(kPaths[sw], HID_STRING_SERIAL, kSerials[sw]);
            deviceEvent(true, kPaths[sw]);
          }
          break;
        }
        case 7:  // the next transfer fails
          bank.FailNext((op & 8) ? HidOperation::SetOutputReport_Interrupt
                                 : HidOperation::GetInputReport_Control);
          break;
      }
      for (const auto& s : streams) {
        Require(s->Unsent() < SessionStream::kMaxUnsent + kSlack);
        Require(s->Held() <= SessionStream::kMaxLineLength + 256);
      }
    }
    for (const auto& s : streams) Drain(*s);
  }
  // Both sessions have ended: their locks with them.
  Require(instrument.LockCount() == 0);
  Require(bank.OpenHandleCount() == 0);
  bank.Reset();  // what the run attached goes with it, so the run leaves nothing allocated
  return 0;
}
