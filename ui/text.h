// Text at the boundary with 8-bit libraries, provided by the toolkit's
// implementation of this layer.
#pragma once

#include <string>
#include <string_view>

namespace ui {

// 8-bit text in the locale's encoding (the thread's ANSI code page on
// Windows) as UTF-8. Bytes the encoding cannot map are replaced, never dropped
// silently: U+FFFD on Linux, the code page's default character on Windows.
std::string LocalToUtf8(std::string_view bytes);

}  // namespace ui
