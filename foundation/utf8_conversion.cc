// The two UTF-8 conversions live apart from the other text helpers: the offer downloader links them alone.
#include "foundation/text_helpers.h"

std::wstring Utf8ToWide(const char* text, int length) {
  // Length 0 makes the API fail, and -1 is the only negative length with a meaning: text up to its
  // terminator.
  if (text == nullptr || length == 0 || length < -1) return std::wstring();
  // Asks for the size first. With length -1 it counts the terminator: "abc" gives 4, and the
  // pop_back below brings it to 3. An explicit length adds no terminator, so nothing is removed.
  int size = MultiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring wide(size, L'\0');
  if (MultiByteToWideChar(CP_UTF8, 0, text, length, &wide[0], size) != size) return std::wstring();
  if (length == -1) wide.pop_back();
  return wide;
}

std::string WideToUtf8(const wchar_t* text, int length) {
  if (text == nullptr || length == 0 || length < -1) return std::string();
  int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string bytes(size, '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, text, length, &bytes[0], size, nullptr, nullptr) != size) {
    return std::string();
  }
  if (length == -1) bytes.pop_back();
  return bytes;
}
