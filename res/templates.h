// The dialog templates and the string table.
#pragma once

#include <QIcon>
#include <QString>

#include "dialog_template.h"

// IDD_MAIN_DIALOG: the main window.
const ui::DialogTemplate& MainDialogTemplate();
// IDD_ABOUT_DIALOG: the About box.
const ui::DialogTemplate& AboutDialogTemplate();
// A string of the string table; empty for an unknown number.
QString LoadResString(int id);
// Resource path of the application icon's 32 x 32 image.
QString AppIconPath();
// The application icon IDI_APP at one of its sizes (16, 32, 48, 64, 128 or
// 256 pixels); only that image is read.
QIcon LoadAppIcon(int size);
