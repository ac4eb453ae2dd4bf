// What the main dialog's template must give, whatever the toolkit draws it
// with: one row per control in template order. Shared by the Qt and the
// Win32 tests; free of any toolkit.
#pragma once

#include <vector>

#include "ui/dialog_template.h"

namespace main_dialog {

// Expected controls, in template order.
struct ExpectedControl {
  // Control ID used by the tab-order lists below. In every row a -1 goes with an empty name. The
  // named IDs run from 1000 to 1043 with gaps: the step check boxes are 1004, then 1012 to 1024 by
  // twos, and their labels are 1034 to 1041.
  int number;        // -1: no number
  const char* name;  // objectName; empty for unnamed statics and group boxes
  // The numbered step labels such as IDC_STEP_LABEL_1 are Static rows, so a control with a name
  // and number is not necessarily a tab stop.
  ui::ControlKind kind;
  // True on 18 rows, all of them numbered. Every group box and static is false, and so is
  // IDC_PATH_MODE, which gains a stop only on Windows once it is checked (see
  // kTabOrderConnectedWindows).
  bool tabStop;
  // The caption as the template holds it, ampersand included, as in "&Connect". It is empty for
  // the combo boxes, the edits and the step check boxes, whose step numbers come from the separate
  // label rows.
  const char* text;
  // Each step check box sits 12 units right of the one before (x 47, 59, ... 131). Its label is 2
  // units further right and 11 lower: check 1 at (47, 95), label 1 at (49, 106). In Win32 terms a
  // horizontal unit is a quarter and a vertical unit an eighth of the dialog font's average
  // character size.
  int x, y, w, h;  // dialog units
};

// clang-format off
inline constexpr ExpectedControl kControls[] = {
    {-1,   "",                     ui::ControlKind::GroupBox,         false, "Connection",              7,   7,   293, 44},
    {1000, "IDC_DEVICE_LIST",      ui::ControlKind::ComboBox,         true,  "",                        12,  18,  271, 30},
    {1001, "IDC_CONNECT",          ui::ControlKind::PushLikeCheckBox, true,  "&Connect",                15,  34,  264, 13},
    {-1,   "",                     ui::ControlKind::GroupBox,         false, "Select Path",             7,   51,  138, 113},
    {1002, "IDC_PATH_MODE",        ui::ControlKind::RadioButton,      false, "Choose Steps and Control", 12, 63,  99,  10},
    {1043, "IDC_SET_PATH",         ui::ControlKind::PushButton,       true,  "Set",                     115, 60,  26,  14},
    {-1,   "",                     ui::ControlKind::Static,           false, "Number of Steps:",        49,  81,  57,  8},
    {1005, "IDC_STEP_COUNT",       ui::ControlKind::ComboBox,         true,  "",                        115, 78,  26,  30},
    {-1,   "",                     ui::ControlKind::Static,           false, "Control:",                16,  96,  27,  10},
    {1004, "IDC_STEP_CHECK_1",     ui::ControlKind::CheckBox,         true,  "",                        47,  95,  10,  10},
    {1034, "IDC_STEP_LABEL_1",     ui::ControlKind::Static,           false, "1",                       49,  106, 8,   8},
    {1012, "IDC_STEP_CHECK_2",     ui::ControlKind::CheckBox,         true,  "",                        59,  95,  10,  10},
    {1035, "IDC_STEP_LABEL_2",     ui::ControlKind::Static,           false, "2",                       61,  106, 8,   8},
    {1014, "IDC_STEP_CHECK_3",     ui::ControlKind::CheckBox,         true,  "",                        71,  95,  10,  10},
    {1036, "IDC_STEP_LABEL_3",     ui::ControlKind::Static,           false, "3",                       73,  106, 8,   8},
    {1016, "IDC_STEP_CHECK_4",     ui::ControlKind::CheckBox,         true,  "",                        83,  95,  10,  10},
    {1037, "IDC_STEP_LABEL_4",     ui::ControlKind::Static,           false, "4",                       85,  106, 8,   8},
    {1018, "IDC_STEP_CHECK_5",     ui::ControlKind::CheckBox,         true,  "",                        95,  95,  10,  10},
    {1038, "IDC_STEP_LABEL_5",     ui::ControlKind::Static,           false, "5",                       97,  106, 8,   8},
    {1020, "IDC_STEP_CHECK_6",     ui::ControlKind::CheckBox,         true,  "",                        107, 95,  10,  10},
    {1039, "IDC_STEP_LABEL_6",     ui::ControlKind::Static,           false, "6",                       109, 106, 8,   8},
    {1022, "IDC_STEP_CHECK_7",     ui::ControlKind::CheckBox,         true,  "",                        119, 95,  10,  10},
    {1040, "IDC_STEP_LABEL_7",     ui::ControlKind::Static,           false, "7",                       121, 106, 8,   8},
    {1024, "IDC_STEP_CHECK_8",     ui::ControlKind::CheckBox,         true,  "",                        131, 95,  10,  10},
    {1041, "IDC_STEP_LABEL_8",     ui::ControlKind::Static,           false, "8",                       133, 106, 8,   8},
    {-1,   "",                     ui::ControlKind::GroupBox,         false, "Switching Rate",          151, 52,  138, 31},
    {-1,   "",                     ui::ControlKind::Static,           false, "Frequency:",              159, 65,  39,  10},
    {1026, "IDC_RATE",             ui::ControlKind::Edit,             true,  "",                        201, 63,  40,  14},
    {-1,   "",                     ui::ControlKind::Static,           false, "Hz",                      243, 66,  9,   8},
    {1042, "IDC_SET_RATE",         ui::ControlKind::PushButton,       true,  "Set",                     257, 63,  26,  14},
    {1032, "IDC_CALC_DUTY",        ui::ControlKind::PushButton,       true,  "Calculate Duty Cycle",    168, 118, 85,  17},
    {1030, "IDC_ENABLE_SWITCHING", ui::ControlKind::PushButton,       true,  "Enable Switching",        14,  141, 123, 14},
    {1031, "IDC_RESET_J2",         ui::ControlKind::PushButton,       true,  "Reset (J2 On)",           153, 141, 134, 14},
    {-1,   "",                     ui::ControlKind::Static,           false, "Switch Rate can be set from 1 - 250 Hz", 156, 87, 133, 18},
    {1028, "IDC_DUTY_J2",          ui::ControlKind::Edit,             true,  "",                        211, 101, 27,  14},
    {-1,   "",                     ui::ControlKind::Static,           false, "J2 Duty Cycle:",          160, 103, 48,  8},
    {-1,   "",                     ui::ControlKind::Static,           false, "%",                       246, 102, 8,   8},
    {-1,   "",                     ui::ControlKind::Static,           false, "Unchecked = J2 On  J3 Off", 16, 119, 96,  8},
    {-1,   "",                     ui::ControlKind::Static,           false, "Checked =    J3 On  J2 Off", 16, 129, 90, 8},
    {-1,   "",                     ui::ControlKind::Static,           false, "    Step:",               16,  106, 27,  10},
};
// clang-format on

// The dialog: caption and size in dialog units.
inline constexpr const char* kCaption = "Orvane Tavolix";
// Every control fits inside this width: the farthest right edge is the Connection group box at 7 +
// 293 = 300 of 308.
inline constexpr int kWidth = 308;
// The lowest bottom edge is the Select Path group box at 51 + 113 = 164 of 173.
inline constexpr int kHeight = 173;

// Tab stops visited by Tab, in order, in each look: disabled controls are
// skipped (the command buttons while disconnected, the list while connected).
inline const std::vector<int> kTabOrderDisconnected = {1000, 1001, 1005, 1004, 1012, 1014, 1016,
                                                       1018, 1020, 1022, 1024, 1026, 1028};
// The 18 tab-stop rows in template order, minus IDC_DEVICE_LIST, leaving 17 entries. Template
// order puts 1028 (IDC_DUTY_J2) last, although on screen it sits above the command buttons (y 101
// against 118 and 141). The disconnected list keeps 13 entries by also dropping 1043, 1042, 1032,
// 1030 and 1031.
inline const std::vector<int> kTabOrderConnected = {1001, 1043, 1005, 1004, 1012, 1014,
                                                    1016, 1018, 1020, 1022, 1024, 1026,
                                                    1042, 1032, 1030, 1031, 1028};
// On Windows the checked radio button of a group takes a tab stop: the
// path-mode button, once enabled, comes after Connect.
inline const std::vector<int> kTabOrderConnectedWindows = {1001, 1002, 1043, 1005, 1004, 1012,
                                                           1014, 1016, 1018, 1020, 1022, 1024,
                                                           1026, 1042, 1032, 1030, 1031, 1028};

}  // namespace main_dialog
