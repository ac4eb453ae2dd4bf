// The six switch commands with what each one says when the library fails
// it, call by call: one table for every test that checks failures.
#pragma once

#include <QString>
#include <ostream>
#include <vector>

#include "tests/support/dialog_texts.h"
#include "hid/emulated/emulated_switch_bank.h"
#include "res/resource.h"

struct CommandRow {
  int id;
  const char* name;
  bool reads;      // reads the duty-cycle report instead of writing one
  QString failed;  // said when the exchange fails; empty: the failure is silent
};
inline void PrintTo(const CommandRow& c, std::ostream* os) { *os << c.name; }

inline const CommandRow kCommands[] = {
    {IDC_PATH_MODE, "PathMode", false, {}},
    {IDC_SET_PATH, "SetPath", false, {}},
    {IDC_SET_RATE, "SetRate", false, {}},
    {IDC_ENABLE_SWITCHING, "EnableSwitching", false, {}},
    {IDC_RESET_J2, "ResetJ2", false, texts::kResetFailed},
    {IDC_CALC_DUTY, "CalcDuty", true, texts::kDutyFailed},
};

// One library call of a connected command, failing.
struct CommandFailure {
  HidOperation op;
  QString message;    // empty: nothing is said
  int reportsHanded;  // reports handed to the library all the same
};

// Every call a connected command makes to the library, in order, with what
// its failure leads to.
inline std::vector<CommandFailure> FailuresOf(const CommandRow& c) {
  const HidOperation length = c.reads ? HidOperation::GetInputReportBufferLength
                                      : HidOperation::GetOutputReportBufferLength;
  const HidOperation transfer =
      c.reads ? HidOperation::GetInputReport_Control : HidOperation::SetOutputReport_Interrupt;
  return {{HidOperation::IsOpened, texts::kConnectFirst, 0},
          {length, c.failed, 0},
          {transfer, c.failed, 1}};
}
