// Device paths as the dialog shows and compares them (UTF-8).
#pragma once

#include <cstddef>
#include <string>

// The library's 8-bit path (at most bufferSize bytes, NUL-ended or not) as
// text, converted with the locale's 8-bit encoding.
std::string PathFromLibrary(const char* buffer, size_t bufferSize);
// Whole-text comparison that folds only the letters A-Z and a-z.
bool SamePath(const std::string& a, const std::string& b);
