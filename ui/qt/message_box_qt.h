// Message boxes on Qt: modal, owned by a window, captioned with the
// application title, text shown as plain text.
#pragma once

#include <QString>

#include "ui/dialog.h"

class QWidget;

namespace ui::qt {

// Object names of the two kinds of box, for tests and automation.
inline constexpr const char* kWarningBoxName = "WarningBox";
inline constexpr const char* kInfoBoxName = "InfoBox";

void ShowMessageBox(QWidget* owner, MessageIcon icon, const QString& text);

}  // namespace ui::qt
