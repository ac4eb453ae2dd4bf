// The dialog templates and the string table.
#pragma once

#include <string>

#include "ui/dialog_template.h"

// IDD_MAIN_DIALOG: the main window.
const ui::DialogTemplate& MainDialogTemplate();
// IDD_ABOUT_DIALOG: the About box.
const ui::DialogTemplate& AboutDialogTemplate();
// A string of the string table (UTF-8); empty for an unknown number.
std::string LoadResString(int id);
