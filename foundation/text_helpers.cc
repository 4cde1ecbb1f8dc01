/*
 * Replaces, formats, converts and trims text without keeping state between calls. The conversions
 * and trims return new strings, while replacing and formatting write to the caller's string and
 * return it for chaining.
 */
#include "foundation/text_helpers.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

std::wstring& ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
  // An empty pattern matches at every position, so the loop would never end.
  if (from.empty()) return text;
  // Stepping over the inserted text is what ends the loop when to contains from, as in "a" to
  // "aa".
  for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::wstring& FormatWide(std::wstring& out, const wchar_t* format, ...) {
  out.clear();
  if (format == nullptr) return out;
  constexpr int kCapacity = 2048;
  wchar_t buffer[kCapacity];
  va_list arguments;
  va_start(arguments, format);
  // The CRT's own formatter, for the Windows meaning of "%s"; it writes at most kCapacity - 1 characters and leaves
  // the terminator to us when it has to cut.
  int written = _vsnwprintf(buffer, kCapacity - 1, format, arguments);
  va_end(arguments);
  // A negative result covers cut output, so the terminator goes into the last slot, index 2047.
  buffer[written < 0 ? kCapacity - 1 : written] = L'\0';
  out.assign(buffer);
  return out;
}

std::wstring MultiByteToWide(UINT codePage, const char* text, int length) {
  if (text == nullptr || length == 0 || length < -1) return std::wstring();
  // With -1 the API converts the terminator too, so it is counted; 64-bit arithmetic keeps the
  // doubling from overflowing.
  const long long bytes = length == -1 ? static_cast<long long>(std::strlen(text)) + 1 : length;
  long long capacity = 2 * bytes;
  std::vector<wchar_t> buffer;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (capacity > 0x7FFFFFFF) return std::wstring();
    buffer.resize(static_cast<size_t>(capacity));
    int converted = MultiByteToWideChar(codePage, 0, text, length, buffer.data(), static_cast<int>(capacity));
    if (converted > 0) {
      // Drops the terminator that -1 brought in; with an explicit length a final NUL is data and
      // stays.
      if (length == -1 && buffer[converted - 1] == L'\0') --converted;
      return std::wstring(buffer.data(), converted);
    }
    // More room helps with no other error, so the second try is kept for this one.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    capacity = 4 * bytes + 2;
  }
  return std::wstring();
}

std::string TrimA(const char* text) {
  if (text == nullptr) return std::string();
  // Compares ranges instead of calling isspace, whose answer depends on the locale and which must
  // not be given negative chars.
  auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  const char* first = text;
  while (blank(*first)) ++first;
  const char* last = first + std::strlen(first);
  while (last > first && blank(last[-1])) --last;
  return std::string(first, last);
}

namespace {

bool IsWideBlank(wchar_t c) {
  if (c == L' ' || (c >= L'\t' && c <= L'\r') || c == 0x00A0) return true;
  // Settled without asking the platform, so U+0085 is not trimmed.
  if (c <= 0x00FF) return false;
  WORD type = 0;
  return GetStringTypeW(CT_CTYPE1, &c, 1, &type) && (type & C1_SPACE) != 0;
}

}  // namespace

std::wstring TrimW(const std::wstring& text) {
  size_t first = 0, last = text.size();
  while (first < last && IsWideBlank(text[first])) ++first;
  while (last > first && IsWideBlank(text[last - 1])) --last;
  // For all-blank text first meets last and the result is empty.
  return text.substr(first, last - first);
}
