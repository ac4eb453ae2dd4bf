// One instrument on the control layer over the emulated switches, its device
// events wired as a server wires them, and a session; helpers that run lines
// and read back the error queue and the reports on the wire.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scpi/control_switches.h"
#include "hid/emulated/emulated_switch_bank.h"
#include "hid/hid_device.h"
#include "scpi/instrument.h"
#include "scpi/session.h"

namespace scpi_test {

// Paths of the switches the fixture attaches; they get serial numbers
// TVX0001, TVX0002, ... in attach order.
inline const char* const kPaths[] = {"/dev/hidraw0", "/dev/hidraw1", "/dev/hidraw2"};

class ScpiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bank.Reset();
    listener_ = bank.AddListener([this](bool arrived, const std::string& path) {
      if (arrived) {
        instrument.DeviceArrived(path);
      } else {
        instrument.DeviceRemoved(path);
      }
    });
  }
  void TearDown() override {
    bank.RemoveListener(listener_);
    bank.Reset();
  }

  void AttachSwitches(int count) {
    for (int i = 0; i < count; ++i) bank.Attach(kPaths[i]);
  }

  // One line (LF added); the bytes answered.
  static std::string Line(scpi::Session& s, std::string_view line) {
    return s.Input(std::string(line) + "\n");
  }
  std::string Line(std::string_view line) { return Line(session, line); }

  // The codes in the session's error queue, oldest first, read with
  // SYSTem:ERRor:ALL?, which empties it.
  static std::vector<int> Errors(scpi::Session& s) { return Codes(Line(s, "SYST:ERR:ALL?")); }
  std::vector<int> Errors() { return Errors(session); }

  // The codes of an answer of <code>,"<text>" entries; none for 0,"No error".
  static std::vector<int> Codes(const std::string& answer) {
    std::vector<int> codes;
    size_t at = 0;
    while (at < answer.size() && answer[at] != '\n') {
      int code = 0;
      int used = 0;
      if (std::sscanf(answer.c_str() + at, "%d,%n", &code, &used) != 1 || used == 0) {
        ADD_FAILURE() << "not an error list: " << answer;
        return codes;
      }
      at += static_cast<size_t>(used);
      // The quoted text, with "" standing for one quote.
      if (at >= answer.size() || answer[at] != '"') {
        ADD_FAILURE() << "no text in " << answer;
        return codes;
      }
      for (++at; at < answer.size(); ++at) {
        if (answer[at] == '"') {
          if (at + 1 < answer.size() && answer[at + 1] == '"') {
            ++at;
          } else {
            break;
          }
        }
      }
      ++at;
      if (at < answer.size() && answer[at] == ',') ++at;
      if (code != 0) codes.push_back(code);
    }
    return codes;
  }

  // Output reports since the log was last cleared, as hex ("02 01 00 ..."),
  // cut after the bytes that carry meaning for their report.
  std::vector<std::string> Wire() const {
    std::vector<std::string> reports;
    for (const ReportRecord& r : bank.Log()) {
      if (r.direction != ReportRecord::Direction::Output || r.bytes.empty()) continue;
      const size_t meaningful = r.bytes[0] == 1 ? 9 : r.bytes[0] == 2 ? 2 : 3;
      std::string hex;
      for (size_t i = 0; i < r.bytes.size() && i < meaningful; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%s%02X", i == 0 ? "" : " ", r.bytes[i]);
        hex += byte;
      }
      reports.push_back(hex);
    }
    return reports;
  }

  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
  scpi::ControlSwitches switches;
  scpi::Instrument instrument{switches};
  scpi::Session session{instrument, "192.0.2.10:50001"};

 private:
  int listener_ = 0;
};

// One line of a session: what it answers, sends and leaves in the queue.
struct LineCase {
  const char* name;
  std::string_view line;               // "..."sv when it holds a NUL
  const char* answer;                  // without its LF; "" when nothing is answered
  std::vector<int> errors = {};        // the queue after, oldest first
  std::vector<std::string> wire = {};  // output reports, in order
  int switches = 1;                    // attached first (TVX0001 at /dev/hidraw0, ...)
  const char* before = "";             // lines run first: answers and reports dropped, errors kept
};

inline void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name << ": " << c.line; }

// Test names from the cases' names.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& p) {
  return p.param.name;
}

class ScpiCommandTest : public ScpiTest, public ::testing::WithParamInterface<LineCase> {};

}  // namespace scpi_test
