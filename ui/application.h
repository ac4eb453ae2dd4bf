// The program-wide set-up a dialog program does before its first dialog,
// provided by the toolkit's implementation of this layer.
#pragma once

#include <string>
#include <string_view>

namespace ui {

// Makes the common controls (lists, buttons, edits, statics) ready for use.
void InitCommonControls();
// Names the root under which the program's settings would be kept. Nothing
// is stored there.
void SetRegistryKey(std::string_view root);
// The system's default icon size in pixels (width = height).
int DefaultIconSize();
// The application title: the executable's file name without extension.
std::string AppTitle();

}  // namespace ui
