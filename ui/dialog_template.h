// Dialog templates as data: one row per control, positions and sizes in
// dialog units. Each toolkit turns a template into its own controls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

enum class ControlKind {
  GroupBox,
  ComboBox,          // drop-down list, no edit field
  CheckBox,          // automatic check box
  PushLikeCheckBox,  // check box drawn as a push button; toggles only when told to
  RadioButton,       // automatic radio button
  PushButton,
  DefPushButton,  // the dialog's default push button
  Static,         // static text
  Icon,           // static icon
  Edit,
};

// Control styles that change behaviour here.
enum Style : uint32_t {
  kGroup = 1u << 0,        // starts a group
  kTabStop = 1u << 1,      // reached with Tab
  kDigits = 1u << 2,       // edit: only digits can be typed
  kReadOnly = 1u << 3,     // edit: read-only
  kAutoHScroll = 1u << 4,  // edit: scrolls horizontally as text is typed
  kBorder = 1u << 5,
  kVScroll = 1u << 6,   // combo: vertical scroll bar in the dropped-down list
  kNoPrefix = 1u << 7,  // static: '&' is shown as it is
};

constexpr int kNoId = -1;  // control without a number

struct ControlTemplate {
  int id = kNoId;
  const char* name = "";  // IDC_/IDOK name; the Qt widget's objectName
  ControlKind kind = ControlKind::Static;
  uint32_t style = 0;
  std::string text;                // UTF-8
  int x = 0, y = 0, w = 0, h = 0;  // dialog units
  std::vector<std::string> items;  // combo box: initial items
  int icon = 0;                    // icon: resource number of the icon shown
};

struct DialogTemplate {
  int id = 0;
  std::string caption;
  int w = 0, h = 0;  // dialog units
  std::string fontFamily;
  int fontPointSize = 8;
  bool minimizeBox = false;
  bool appWindow = false;                 // its own taskbar button
  std::vector<ControlTemplate> controls;  // creation order = tab order

  // The row of the control with this number, or null.
  const ControlTemplate* Find(int controlId) const {
    for (const ControlTemplate& c : controls)
      if (c.id == controlId && controlId != kNoId) return &c;
    return nullptr;
  }
};

}  // namespace ui
