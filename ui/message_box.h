// Messages to the person at the desk: a modal box owned by a dialog with an
// OK button, captioned with the application title.
#pragma once

#include <string_view>

namespace ui {

class Dialog;

// Shows text with the warning icon and waits for OK. Returns when the box is closed.
void WarningBox(Dialog& owner, std::string_view text);
// The same with the information icon.
void InfoBox(Dialog& owner, std::string_view text);

}  // namespace ui
