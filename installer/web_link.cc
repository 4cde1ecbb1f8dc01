#include "installer/web_link.h"

#include <shellapi.h>

#include <cwchar>

namespace {

bool ShellOpen(HWND owner, const wchar_t* url) {
  const HINSTANCE result = ShellExecuteW(owner, L"open", url, nullptr, nullptr, SW_SHOW);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

WebLinkLauncher g_launcher = ShellOpen;

bool IsAsciiAlnum(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

// Characters that no address may hold: they let a handler's command line ("%1" in quotes) or the shell read
// the text as something other than one address.
bool IsForbidden(wchar_t c) { return c <= L' ' || (c >= 0x7F && c <= 0x9F) || c == L'"' || c == L'\\'; }

bool IsHostNameCharacter(wchar_t c) {
  return IsAsciiAlnum(c) || c == L'-' || c == L'.' || c == L'_' || c == L'~' || c == L'%' || c >= 0x80;
}

// An authority ([user information "@"] host [":" port]) with a host: a bracketed IPv6 literal, or a name of
// letters, digits, '-', '.', '_', '~', '%' and characters beyond ASCII (internationalised names).
bool IsValidAuthority(const wchar_t* begin, const wchar_t* end) {
  const wchar_t* host = begin;
  for (const wchar_t* p = begin; p < end; ++p) {
    if (*p == L'@') host = p + 1;
  }
  const wchar_t* rest = host;
  if (rest < end && *rest == L'[') {
    ++rest;
    while (rest < end && *rest != L']' && (IsAsciiAlnum(*rest) || *rest == L':' || *rest == L'.')) ++rest;
    if (rest == end || *rest != L']' || rest == host + 1) return false;
    ++rest;
  } else {
    while (rest < end && IsHostNameCharacter(*rest)) ++rest;
    if (rest == host) return false;
  }
  if (rest == end) return true;
  if (*rest != L':') return false;
  for (++rest; rest < end; ++rest) {
    if (*rest < L'0' || *rest > L'9') return false;
  }
  return true;
}

bool IsWebAddress(const wchar_t* url) {
  if (url == nullptr) return false;
  for (const wchar_t* p = url; *p != L'\0'; ++p) {
    if (IsForbidden(*p)) return false;
  }
  size_t schemeLength;
  if (_wcsnicmp(url, L"http://", 7) == 0) {
    schemeLength = 7;
  } else if (_wcsnicmp(url, L"https://", 8) == 0) {
    schemeLength = 8;
  } else {
    return false;
  }
  const wchar_t* authority = url + schemeLength;
  const wchar_t* end = authority + wcscspn(authority, L"/?#");
  return IsValidAuthority(authority, end);
}

}  // namespace

bool OpenWebLink(HWND owner, const wchar_t* url) { return IsWebAddress(url) && g_launcher(owner, url); }

void SetWebLinkLauncherForTesting(WebLinkLauncher launcher) { g_launcher = launcher != nullptr ? launcher : ShellOpen; }
