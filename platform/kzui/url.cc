/*
 * Turns references into absolute URLs by string work alone. CombineUrl passes absolute and Windows
 * forms straight through, splits the base into scheme, authority and path, joins the reference to
 * the base's folder and lets RemoveDotSegments tidy the path. The query or fragment is cut off
 * first and put back untouched.
 */
#include "platform/kzui/url.h"

#include <cwctype>
#include <vector>

#include "platform/kzui/ascii.h"

namespace kzui {

namespace {

// The length of the scheme of an absolute URL ("http" in "http://x"), 0 when it has none. A single letter is a
// drive, not a scheme.
size_t SchemeLength(const std::wstring& s) {
  size_t i = 0;
  while (i < s.size() && (std::iswalnum(s[i]) || s[i] == L'+' || s[i] == L'-' || s[i] == L'.')) ++i;
  if (i < 2 || i >= s.size() || s[i] != L':' || !std::iswalpha(s[0])) return 0;
  return i;
}

// Resolves "." and ".." on a stack of segments: "/a/./b/../c" leaves a and c and gives "/a/c". A
// ".." with nothing to remove is dropped, so a path cannot climb above its root.
std::wstring RemoveDotSegments(const std::wstring& path) {
  bool leading = !path.empty() && path[0] == L'/';
  std::vector<std::wstring> segments;
  size_t i = leading ? 1 : 0;
  for (;;) {
    size_t slash = path.find(L'/', i);
    segments.push_back(path.substr(i, slash == std::wstring::npos ? std::wstring::npos : slash - i));
    if (slash == std::wstring::npos) break;
    i = slash + 1;
  }
  std::vector<std::wstring> out;
  for (size_t k = 0; k < segments.size(); ++k) {
    bool last = k + 1 == segments.size();
    if (segments[k] == L"." || segments[k] == L"..") {
      if (segments[k] == L".." && !out.empty()) out.pop_back();
      // A final dot segment names a folder, and the empty segment keeps its slash: "/a/b/.." gives
      // "/a/".
      if (last) out.push_back(L"");
      continue;
    }
    out.push_back(segments[k]);
  }
  std::wstring result = leading ? L"/" : L"";
  for (size_t k = 0; k < out.size(); ++k) {
    if (k) result += L'/';
    result += out[k];
  }
  return result;
}

// Schemes whose first segment after "//" names a host.
bool HasAuthority(std::wstring scheme) {
  for (wchar_t& c : scheme) c = AsciiLower(c);
  return scheme == L"http" || scheme == L"https" || scheme == L"ftp" || scheme == L"file";
}

}  // namespace

std::wstring PathToUrl(const std::wstring& base) {
  bool drive = base.size() >= 3 && std::iswalpha(base[0]) && base[1] == L':' && (base[2] == L'\\' || base[2] == L'/');
  bool unc = base.size() >= 2 && base[0] == L'\\' && base[1] == L'\\';
  if (!drive && !unc) return base;
  std::wstring path = unc ? base.substr(2) : base;
  for (wchar_t& c : path)
    if (c == L'\\') c = L'/';
  return unc ? L"file://" + path : L"file:///" + path;
}

std::wstring CombineUrl(const std::wstring& base_in, const std::wstring& ref) {
  if (ref.empty()) return base_in;
  if (SchemeLength(ref)) return ref;
  std::wstring r = ref;
  bool windows_ref = r.size() >= 2 && std::iswalpha(r[0]) && r[1] == L':';
  if (windows_ref || (r.size() >= 2 && r[0] == L'\\' && r[1] == L'\\')) return PathToUrl(r);
  for (wchar_t& c : r)
    if (c == L'\\') c = L'/';
  std::wstring base = PathToUrl(base_in);
  size_t scheme = SchemeLength(base);
  if (!scheme) {
    // No usable base: the reference is all there is.
    return ref;
  }
  std::wstring prefix = base.substr(0, scheme + 1);  // "zzz:"
  std::wstring rest = base.substr(scheme + 1);
  std::wstring authority;
  bool has_authority = rest.compare(0, 2, L"//") == 0;
  if (has_authority && !HasAuthority(base.substr(0, scheme))) {
    // A scheme of the application's own ("zzz://insui/", "zzz:///insui/"): everything after "//" is the path,
    // so both spellings of a package base give "zzz:///insui/<ref>".
    size_t first = rest.find_first_not_of(L'/');
    rest = L"/" + (first == std::wstring::npos ? std::wstring() : rest.substr(first));
    authority = L"//";
  } else if (has_authority) {
    size_t slash = rest.find(L'/', 2);
    authority = rest.substr(0, slash == std::wstring::npos ? rest.size() : slash);
    rest = slash == std::wstring::npos ? L"" : rest.substr(slash);
  }
  // A reference such as "//host/x" brings its own authority and takes just the scheme from the
  // base.
  if (r.compare(0, 2, L"//") == 0) return prefix + r;

  std::wstring query;
  size_t q = r.find_first_of(L"?#");
  if (q != std::wstring::npos) {
    // Cut off before the path is tidied, so dots and slashes within a query are not taken for
    // segments.
    query = r.substr(q);
    r = r.substr(0, q);
  }
  size_t bq = rest.find_first_of(L"?#");
  std::wstring base_path = bq == std::wstring::npos ? rest : rest.substr(0, bq);
  std::wstring path;
  // A reference of just a query or fragment stays on the base's own path.
  if (r.empty()) {
    path = base_path;
  } else if (r[0] == L'/') {
    path = r;
  } else {
    size_t last = base_path.rfind(L'/');
    path = (last == std::wstring::npos ? (has_authority ? L"/" : L"") : base_path.substr(0, last + 1)) + r;
  }
  return prefix + authority + RemoveDotSegments(path) + query;
}

}  // namespace kzui
