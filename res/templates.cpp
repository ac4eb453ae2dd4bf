/*
 * Builds the main window and About box layouts as data and hands each out as a single shared
 * object. Each control is one row giving its id, id name, kind, style bits, text, x, y, width,
 * height and list items. Labels and group boxes that are never addressed use kNoId and an empty
 * name. The main layout has a device combo with a connect toggle, eight step check boxes with
 * number labels, a rate edit with its Set button, a read-only J2 duty field and the switching
 * buttons. LoadResString turns a string id into UTF-8 text.
 */
#include "res/templates.h"

#include "res/resource.h"
#include "res/version.h"

using ui::ControlKind;
using ui::kNoId;

namespace {
// One-letter aliases keep the control rows short: G marks a control with the group style, and T
// adds it to the tab order.
constexpr uint32_t G = ui::kGroup;
constexpr uint32_t T = ui::kTabStop;

// Styles shared by several rows.
constexpr uint32_t kListStyle = ui::kVScroll | T;
constexpr uint32_t kStaticStyle = G;  // every static and group box starts a group

// Builds a fresh template on each call; MainDialogTemplate calls it once and keeps the result. The
// window is 308 by 173 and sets the minimize-box and app-window flags, which the About box leaves
// unset.
ui::DialogTemplate BuildMainDialogTemplate() {
  ui::DialogTemplate t;
  t.id = IDD_MAIN_DIALOG;
  t.caption = "Orvane Tavolix";
  t.w = 308;
  t.h = 173;
  t.fontFamily = "MS Shell Dlg";
  t.fontPointSize = 8;
  t.minimizeBox = true;
  t.appWindow = true;
  // The items of the step-count combo box, one for each possible number of steps from 1 to 8, to
  // match the eight step check boxes.
  const std::vector<std::string> stepCounts = {"1", "2", "3", "4", "5", "6", "7", "8"};
  // The eight step check boxes sit 12 units apart from x 47 to x 131 at y 95, each with a number
  // label 2 units to its right at y 106. Only the first check box carries G. The rate edit takes
  // kDigits, and the J2 duty field is kReadOnly with a border so it shows a value without taking
  // input. The two static lines near the bottom explain what a checked box means.
  t.controls = {
      {kNoId, "", ControlKind::GroupBox, kStaticStyle, "Connection", 7, 7, 293, 44, {}},
      {IDC_DEVICE_LIST,
       "IDC_DEVICE_LIST",
       ControlKind::ComboBox,
       kListStyle,
       "",
       12,
       18,
       271,
       30,
       {}},
      {IDC_CONNECT,
       "IDC_CONNECT",
       ControlKind::PushLikeCheckBox,
       G | T,
       "&Connect",
       15,
       34,
       264,
       13,
       {}},
      {kNoId, "", ControlKind::GroupBox, kStaticStyle, "Select Path", 7, 51, 138, 113, {}},
      {IDC_PATH_MODE,
       "IDC_PATH_MODE",
       ControlKind::RadioButton,
       G,
       "Choose Steps and Control",
       12,
       63,
       99,
       10,
       {}},
      {IDC_SET_PATH, "IDC_SET_PATH", ControlKind::PushButton, G | T, "Set", 115, 60, 26, 14, {}},
      {kNoId, "", ControlKind::Static, kStaticStyle, "Number of Steps:", 49, 81, 57, 8, {}},
      {IDC_STEP_COUNT, "IDC_STEP_COUNT", ControlKind::ComboBox, kListStyle, "", 115, 78, 26, 30,
       stepCounts},
      {kNoId, "", ControlKind::Static, kStaticStyle, "Control:", 16, 96, 27, 10, {}},
      {IDC_STEP_CHECK_1, "IDC_STEP_CHECK_1", ControlKind::CheckBox, G | T, "", 47, 95, 10, 10, {}},
      {IDC_STEP_LABEL_1,
       "IDC_STEP_LABEL_1",
       ControlKind::Static,
       kStaticStyle,
       "1",
       49,
       106,
       8,
       8,
       {}},
      {IDC_STEP_CHECK_2, "IDC_STEP_CHECK_2", ControlKind::CheckBox, T, "", 59, 95, 10, 10, {}},
      {IDC_STEP_LABEL_2,
       "IDC_STEP_LABEL_2",
       ControlKind::Static,
       kStaticStyle,
       "2",
       61,
       106,
       8,
       8,
       {}},
      {IDC_STEP_CHECK_3, "IDC_STEP_CHECK_3", ControlKind::CheckBox, T, "", 71, 95, 10, 10, {}},
      {IDC_STEP_LABEL_3,
       "IDC_STEP_LABEL_3",
       ControlKind::Static,
       kStaticStyle,
       "3",
       73,
       106,
       8,
       8,
       {}},
      {IDC_STEP_CHECK_4, "IDC_STEP_CHECK_4", ControlKind::CheckBox, T, "", 83, 95, 10, 10, {}},
      {IDC_STEP_LABEL_4,
       "IDC_STEP_LABEL_4",
       ControlKind::Static,
       kStaticStyle,
       "4",
       85,
       106,
       8,
       8,
       {}},
      {IDC_STEP_CHECK_5, "IDC_STEP_CHECK_5", ControlKind::CheckBox, T, "", 95, 95, 10, 10, {}},
      {IDC_STEP_LABEL_5,
       "IDC_STEP_LABEL_5",
       ControlKind::Static,
       kStaticStyle,
       "5",
       97,
       106,
       8,
       8,
       {}},
      {IDC_STEP_CHECK_6, "IDC_STEP_CHECK_6", ControlKind::CheckBox, T, "", 107, 95, 10, 10, {}},
      {IDC_STEP_LABEL_6,
       "IDC_STEP_LABEL_6",
       ControlKind::Static,
       kStaticStyle,
       "6",
       109,
       106,
       8,
       8,
       {}},
      {IDC_STEP_CHECK_7, "IDC_STEP_CHECK_7", ControlKind::CheckBox, T, "", 119, 95, 10, 10, {}},
      {IDC_STEP_LABEL_7,
       "IDC_STEP_LABEL_7",
       ControlKind::Static,
       kStaticStyle,
       "7",
       121,
       106,
       8,
       8,
       {}},
      {IDC_STEP_CHECK_8, "IDC_STEP_CHECK_8", ControlKind::CheckBox, T, "", 131, 95, 10, 10, {}},
      {IDC_STEP_LABEL_8,
       "IDC_STEP_LABEL_8",
       ControlKind::Static,
       kStaticStyle,
       "8",
       133,
       106,
       8,
       8,
       {}},
      {kNoId, "", ControlKind::GroupBox, kStaticStyle, "Switching Rate", 151, 52, 138, 31, {}},
      {kNoId, "", ControlKind::Static, kStaticStyle, "Frequency:", 159, 65, 39, 10, {}},
      {IDC_RATE,
       "IDC_RATE",
       ControlKind::Edit,
       ui::kDigits | ui::kAutoHScroll | ui::kBorder | T,
       "",
       201,
       63,
       40,
       14,
       {}},
      {kNoId, "", ControlKind::Static, kStaticStyle, "Hz", 243, 66, 9, 8, {}},
      {IDC_SET_RATE, "IDC_SET_RATE", ControlKind::PushButton, G | T, "Set", 257, 63, 26, 14, {}},
      {IDC_CALC_DUTY,
       "IDC_CALC_DUTY",
       ControlKind::PushButton,
       G | T,
       "Calculate Duty Cycle",
       168,
       118,
       85,
       17,
       {}},
      {IDC_ENABLE_SWITCHING,
       "IDC_ENABLE_SWITCHING",
       ControlKind::PushButton,
       G | T,
       "Enable Switching",
       14,
       141,
       123,
       14,
       {}},
      {IDC_RESET_J2,
       "IDC_RESET_J2",
       ControlKind::PushButton,
       T,
       "Reset (J2 On)",
       153,
       141,
       134,
       14,
       {}},
      {kNoId,
       "",
       ControlKind::Static,
       kStaticStyle,
       "Switch Rate can be set from 1 - 250 Hz",
       156,
       87,
       133,
       18,
       {}},
      {IDC_DUTY_J2,
       "IDC_DUTY_J2",
       ControlKind::Edit,
       ui::kReadOnly | ui::kAutoHScroll | ui::kBorder | T,
       "",
       211,
       101,
       27,
       14,
       {}},
      {kNoId, "", ControlKind::Static, kStaticStyle, "J2 Duty Cycle:", 160, 103, 48, 8, {}},
      {kNoId, "", ControlKind::Static, kStaticStyle, "%", 246, 102, 8, 8, {}},
      {kNoId,
       "",
       ControlKind::Static,
       kStaticStyle,
       "Unchecked = J2 On  J3 Off",
       16,
       119,
       96,
       8,
       {}},
      {kNoId,
       "",
       ControlKind::Static,
       kStaticStyle,
       "Checked =    J3 On  J2 Off",
       16,
       129,
       90,
       8,
       {}},
      {kNoId, "", ControlKind::Static, kStaticStyle, "    Step:", 16, 106, 27, 10, {}},
  };
  return t;
}

// Builds the About box layout: 293 by 54, with no minimize box. The icon row carries an eleventh
// field, IDI_APP, naming the icon it shows. The OK button uses the literal id 1 with the name
// IDOK. IDC_LIB_VERSION starts with the text Major.Minor.
ui::DialogTemplate BuildAboutDialogTemplate() {
  ui::DialogTemplate t;
  t.id = IDD_ABOUT_DIALOG;
  t.caption = "About Orvane Tavolix";
  t.w = 293;
  t.h = 54;
  t.fontFamily = "MS Shell Dlg";
  t.fontPointSize = 8;
  // The version line joins the caption text and TAVOLIX_SHORT_VERSION_STRING by adjacent-literal
  // concatenation, so that macro must expand to a string literal. kNoPrefix keeps an & in the text
  // from being read as a mnemonic.
  t.controls = {
      {kNoId, "", ControlKind::Icon, kStaticStyle, "", 11, 17, 20, 20, {}, IDI_APP},
      {kNoId,
       "",
       ControlKind::Static,
       kStaticStyle | ui::kNoPrefix,
       "Orvane Tavolix " TAVOLIX_SHORT_VERSION_STRING,
       40,
       10,
       119,
       8,
       {}},
      {kNoId, "", ControlKind::Static, kStaticStyle, TAVOLIX_LEGAL_NOTICE, 39, 31, 240, 8, {}},
      {1, "IDOK", ControlKind::DefPushButton, G | T, "OK", 186, 7, 50, 16, {}},
      {kNoId,
       "",
       ControlKind::Static,
       kStaticStyle,
       "HID Device Library Version:",
       40,
       21,
       88,
       8,
       {}},
      {IDC_LIB_VERSION,
       "IDC_LIB_VERSION",
       ControlKind::Static,
       kStaticStyle,
       "Major.Minor",
       132,
       21,
       39,
       8,
       {}},
  };
  return t;
}
}  // namespace

// Built on the first call and kept until the program ends. C++ runs a function-local static
// initializer only once, even when the first calls race from several threads. Every caller gets a
// reference to the same object.
const ui::DialogTemplate& MainDialogTemplate() {
  static const ui::DialogTemplate t = BuildMainDialogTemplate();
  return t;
}

// Built once on the first call in the same way as the main template, and shared by reference.
const ui::DialogTemplate& AboutDialogTemplate() {
  static const ui::DialogTemplate t = BuildAboutDialogTemplate();
  return t;
}

// Only IDS_CONNECT_FIRST has text here. Every other id reaches the default branch and gives an
// empty string, as the header promises.
std::string LoadResString(int id) {
  switch (id) {
    case IDS_CONNECT_FIRST: return "Please connect to a device first.";
    default: return {};
  }
}
