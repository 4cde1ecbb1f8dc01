#include "foundation/url_helpers.h"

#include <windows.h>
#include <wininet.h>

#include <vector>

#include "foundation/text_helpers.h"

std::wstring DecodeUrl(const std::wstring& url) {
  if (url.empty()) return std::wstring();
  const DWORD flags = ICU_DECODE | ICU_NO_ENCODE;
  wchar_t probe[1] = {};
  DWORD size = 1;
  std::wstring decoded;
  if (InternetCanonicalizeUrlW(url.c_str(), probe, &size, flags)) {
    decoded = probe;
  } else {
    // One unit more than reported, so that the text is terminated whatever the reported size counts.
    std::vector<wchar_t> buffer(static_cast<size_t>(size) + 1, L'\0');
    if (!InternetCanonicalizeUrlW(url.c_str(), buffer.data(), &size, flags)) return std::wstring();
    decoded = buffer.data();
  }
  if (decoded.empty()) return decoded;
  for (wchar_t unit : decoded) {
    if (unit >= 0x00FF) return decoded;
  }
  // Decoded escapes come back one unit per byte: read the bytes as UTF-8 when they are, else as ANSI.
  std::string bytes(decoded.begin(), decoded.end());
  if (bytes.size() > 7 && bytes.compare(0, 7, "file://") == 0) {
    for (char& c : bytes) {
      if (c == '\\') c = '/';
    }
  }
  return IsValidUtf8(bytes) ? Utf8ToWide(bytes.c_str(), -1) : MultiByteToWide(CP_ACP, bytes.c_str(), -1);
}
