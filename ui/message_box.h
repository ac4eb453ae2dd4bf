// Messages to the person at the desk: a modal box owned by a dialog with an
// OK button, captioned with the application title.
#pragma once

#include <QString>

class QWidget;

namespace ui {

// Shows text with the warning icon and waits for OK. Returns when the box is closed.
void WarningBox(QWidget* owner, const QString& text);
// The same with the information icon.
void InfoBox(QWidget* owner, const QString& text);

}  // namespace ui
