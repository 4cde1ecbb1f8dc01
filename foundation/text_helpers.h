// Small stateless text helpers: replacing, formatting, UTF-8 checks and conversions, trimming. None of them fails
// loudly: failure is an empty string or false. A length of -1 means "up to the terminating NUL", and the terminator
// is then never part of the result.
#pragma once

#include <windows.h>

#include <string>

// Replaces every occurrence of from in text, left to right; the search goes on right behind each inserted to, so
// text that to brings in is never matched again. An empty from changes nothing. Returns text.
std::wstring& ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to);

// True when bytes (all of them, NUL bytes included) are well-formed UTF-8 as RFC 3629 defines it and hold none of
// the noncharacters U+nFFFE and U+nFFFF. The empty string is valid.
bool IsValidUtf8(const std::string& bytes);

// printf-style formatting of wide text with the Windows conventions ("%s" takes a wide string), assigned to out.
// Output longer than 2047 characters is cut to its first 2047. Returns out.
std::wstring& FormatWide(std::wstring& out, const wchar_t* format, ...);

// text in the code page as UTF-16; empty on failure, for a null text or for a length of 0.
std::wstring MultiByteToWide(UINT codePage, const char* text, int length = -1);

// UTF-8 to UTF-16 and back. Ill-formed input is no error: the platform's replacement applies. Empty on failure, for
// a null text or for a length of 0.
std::wstring Utf8ToWide(const char* text, int length = -1);
std::string WideToUtf8(const wchar_t* text, int length = -1);
inline std::wstring Utf8ToWide(const std::string& text) {
  return Utf8ToWide(text.data(), static_cast<int>(text.size()));
}
inline std::string WideToUtf8(const std::wstring& text) {
  return WideToUtf8(text.data(), static_cast<int>(text.size()));
}

// text without leading and trailing white space (0x20 and 0x09 to 0x0D; no byte from 0x80 up). A null text gives
// an empty string.
std::string TrimA(const char* text);

// text without leading and trailing white space: U+0009 to U+000D, U+0020, U+00A0 and every character above U+00FF
// that the platform classes as a space.
std::wstring TrimW(const std::wstring& text);
