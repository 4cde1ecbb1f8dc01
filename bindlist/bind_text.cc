#include "bindlist/bind_text.h"

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

}  // namespace

std::wstring TrimLeftW(const std::wstring& text) {
  size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  return text.substr(first);
}

std::wstring TrimBothW(const std::wstring& text) {
  std::wstring left = TrimLeftW(text);
  size_t end = left.size();
  while (end > 0 && IsBlank(left[end - 1])) --end;
  left.resize(end);
  return left;
}

std::wstring LastNameComponent(const std::wstring& name) {
  size_t last = name.find_last_of(L"\\/:*?\"<>|'");
  return TrimLeftW(last == std::wstring::npos ? name : name.substr(last + 1));
}
