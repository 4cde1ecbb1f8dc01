/*
 * Scans narrow text for dollar-sign tokens and, separately, looks up the text for one wide token.
 * The scan leaves each replacement to its callback and copies the rest unchanged. The lookup takes
 * wide strings, so a callback that uses it must convert both ways.
 */
#include "htmlview/page_localisation.h"

#include <windows.h>

#include "foundation/file_helpers.h"
#include "foundation/text_helpers.h"

void ExpandKeys(const std::string& text, std::string& output, ExpandKeyCallback callback, void* context) {
  output.clear();
  size_t current = 0;
  size_t open = text.find('$');
  while (open != std::string::npos) {
    size_t close = text.find('$', open + 1);
    const size_t lineFeed = text.find('\n', open + 1);
    // In "$\nword$key$rest" the sign at 0 meets the line feed at 1 before the sign at 6, so 6
    // becomes the opener; current stays 0, which keeps the skipped text for the next append.
    if (close != std::string::npos && lineFeed < close) {
      // The opening sign has no partner on its line: the candidate may open a token of its own.
      open = close;
      continue;
    }
    output.append(text, current, open - current);
    if (close == std::string::npos) {
      current = open;
      break;
    }
    const std::string token = text.substr(open, close - open + 1);
    std::string result;
    if (callback == nullptr || !callback(token, result, context)) result = token;
    output += result;
    current = close + 1;
    open = text.find('$', current);
  }
  output.append(text, current, std::string::npos);
}

std::wstring ResolvePageKey(const std::wstring& token, const std::wstring& languageIniPath,
                            const std::wstring& licensePath) {
  std::wstring key = token;
  ReplaceAll(key, L"$", L"");
  if (lstrcmpiW(key.c_str(), L"LicenseContent") == 0) {
    std::wstring licence = ReadUtf16File(licensePath);
    ReplaceAll(licence, L"\"", L"&quot;");
    return licence;
  }
  // "$$" leaves an empty key and comes back unchanged.
  if (!key.empty()) {
    static const wchar_t* const kSections[] = {L"kz4-installer", L"installer", L"online-installer"};
    for (const wchar_t* section : kSections) {
      wchar_t value[1000] = {};
      GetPrivateProfileStringW(section, key.c_str(), L"", value, ARRAYSIZE(value), languageIniPath.c_str());
      if (value[0] != L'\0') return value;
    }
  }
  return token;
}
