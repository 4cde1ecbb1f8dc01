// ASCII case folding: names and keywords of CSS and HTML compare ASCII case-insensitively, and folding only the
// ASCII letters is also many times cheaper than the C library's towlower (a call into the runtime each).
#pragma once

namespace kzui {

inline wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c; }

}  // namespace kzui
