#include "platform/kzui/css.h"

#include <cwctype>
#include <string_view>

#include "platform/kzui/ascii.h"

namespace kzui {

namespace {

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f'; }

std::wstring Trim(const std::wstring& s) {
  size_t a = 0, b = s.size();
  while (a < b && IsSpace(s[a])) ++a;
  while (b > a && IsSpace(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// Quoted text is copied untouched, so a comment opener inside a string survives.
std::wstring StripComments(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  wchar_t quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
      out += c;
    } else if (c == L'/' && i + 1 < text.size() && text[i + 1] == L'*') {
      size_t end = text.find(L"*/", i + 2);
      // Stops on the closing slash, which the loop's increment then passes. An unclosed comment
      // swallows the rest of the text.
      i = (end == std::wstring::npos) ? text.size() : end + 1;
      // The space keeps the neighbours apart: two names separated only by a comment must not fuse
      // into one.
      out += L' ';
    } else {
      if (c == L'"' || c == L'\'') quote = c;
      out += c;
    }
  }
  return out;
}

// The index of the '}' that closes the block opened at open (or the end of the text).
size_t BlockEnd(const std::wstring& s, size_t open) {
  int depth = 0;
  wchar_t quote = 0;
  for (size_t i = open; i < s.size(); ++i) {
    wchar_t c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == L'"' || c == L'\'') {
      quote = c;
    } else if (c == L'{') {
      ++depth;
    } else if (c == L'}') {
      if (--depth == 0) return i;
    }
  }
  return s.size();
}

std::wstring Unquote(const std::wstring& s) {
  std::wstring t = Trim(s);
  // The length test keeps a lone quote character from serving as both its own opener and closer.
  if (t.size() >= 2 && (t[0] == L'"' || t[0] == L'\'') && t.back() == t[0]) return t.substr(1, t.size() - 2);
  return t;
}

// Rewrites every url(x) of a value to url("absolute").
std::wstring ResolveUrls(const std::wstring& value, const std::wstring& base, const UrlResolver& resolve) {
  std::wstring out;
  size_t i = 0;
  for (;;) {
    size_t u = value.find(L"url(", i);
    if (u == std::wstring::npos) break;
    size_t close = value.find(L')', u + 4);
    if (close == std::wstring::npos) break;
    std::wstring ref = Unquote(value.substr(u + 4, close - u - 4));
    out += value.substr(i, u - i);
    // An empty reference stays empty; resolving it could turn it into the base URI itself.
    out += L"url(\"" + (ref.empty() ? ref : resolve(base, ref)) + L"\")";
    i = close + 1;
  }
  // Also carries over an url( that never closes, unchanged.
  out += value.substr(i);
  return out;
}

// The declarations of text that has no comments left.
void ParseStrippedDeclarations(const std::wstring& s, const std::wstring& base, const UrlResolver& resolve,
                               std::vector<Declaration>* out) {
  // Sliced as views: only what a declaration keeps is copied (allocations are dear under Wine).
  auto trim = [](std::wstring_view v) {
    while (!v.empty() && IsSpace(v.front())) v.remove_prefix(1);
    while (!v.empty() && IsSpace(v.back())) v.remove_suffix(1);
    return v;
  };
  // The views point into s, so each part kept must be copied into the Declaration.
  const std::wstring_view all(s);
  size_t i = 0;
  while (i < all.size()) {
    size_t semi = i;
    wchar_t quote = 0;
    int parens = 0;
    for (; semi < all.size(); ++semi) {
      wchar_t c = all[semi];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == L'"' || c == L'\'') {
        quote = c;
      } else if (c == L'(') {
        ++parens;
      } else if (c == L')') {
        --parens;
      } else if (c == L';' && parens <= 0) {
        // Semicolons in quotes or parentheses belong to the value, as in
        // url(data:image/png;base64,AAAA). Testing for <= 0 lets splitting go on after a stray
        // ')'.
        break;
      }
    }
    std::wstring_view decl = all.substr(i, semi - i);
    i = semi + 1;
    size_t colon = decl.find(L':');
    if (colon == std::wstring_view::npos) continue;
    std::wstring_view name = trim(decl.substr(0, colon)), value = trim(decl.substr(colon + 1));
    if (name.empty() || value.empty()) continue;
    Declaration d;
    d.property.reserve(name.size());
    for (wchar_t c : name) d.property += c < 128 ? static_cast<char>(AsciiLower(c)) : '?';
    size_t bang = value.rfind(L'!');
    if (bang != std::wstring_view::npos) {
      std::wstring_view flag = trim(value.substr(bang + 1));
      // The flag must be exactly the nine letters, in any case, with spaces allowed after the '!':
      // "red ! IMPORTANT" gives the value "red". Any other text after '!' stays in the value.
      bool important = flag.size() == 9;
      for (size_t k = 0; important && k < 9; ++k) important = AsciiLower(flag[k]) == L"important"[k];
      if (important) {
        d.important = true;
        value = trim(value.substr(0, bang));
      }
    }
    d.value.assign(value);
    if (d.value.find(L"url(") != std::wstring::npos) d.value = ResolveUrls(d.value, base, resolve);
    // Taken after the URLs are resolved and the flag is cut, so both forms describe the same text.
    // Case-sensitive parts such as URLs must be read from value.
    d.lower = d.value;
    for (wchar_t& c : d.lower) c = AsciiLower(c);
    out->push_back(std::move(d));
  }
}

// Whether the rules of an @media block with this query list apply to a window: every list but those only
// for other media (print, speech); the features of a query (widths and the like) are not weighed.
bool ForScreen(const std::wstring& queries) {
  std::wstring q = queries;
  for (wchar_t& c : q) c = AsciiLower(c);
  size_t i = 0;
  // The <= lets an empty list through once as an empty query, which counts as applying. "print,
  // screen" applies through its second entry, "only print" does not.
  while (i <= q.size()) {
    size_t comma = q.find(L',', i);
    if (comma == std::wstring::npos) comma = q.size();
    std::wstring one = Trim(q.substr(i, comma - i));
    if (one.compare(0, 4, L"only") == 0) one = Trim(one.substr(4));
    if (one.compare(0, 5, L"print") != 0 && one.compare(0, 6, L"speech") != 0) return true;
    i = comma + 1;
  }
  return false;
}

// @media blocks nested deeper than this are dropped with their rules, as a browser drops what it cannot
// parse: each level is parsed by a call of its own and scans its block once to find its end.
const int kMaxBlockDepth = 16;

// The rules of s[begin, end), a sheet's top level (depth 0) or the inside of a block nested depth deep.
void ParseBlock(const std::wstring& s, size_t begin, size_t end, int depth, StyleSheet* out,
                const UrlResolver& resolve) {
  size_t i = begin;
  while (i < end) {
    while (i < end && IsSpace(s[i])) ++i;
    if (i >= end) break;
    if (s[i] == L'@') {
      size_t j = i + 1;
      while (j < end && (std::iswalnum(s[j]) || s[j] == L'-')) ++j;
      std::wstring keyword = s.substr(i + 1, j - i - 1);
      for (wchar_t& c : keyword) c = AsciiLower(c);
      // The prelude ends at the first ';' or '{', found in one search: a search for each could scan the rest
      // of the sheet for every at-rule.
      size_t stop = s.find_first_of(L";{", j);
      if (stop >= end) break;
      if (s[stop] == L';') {
        if (keyword == L"import") {
          std::wstring ref = Trim(s.substr(j, stop - j));
          if (ref.compare(0, 4, L"url(") == 0) {
            size_t close = ref.find(L')');
            ref = Unquote(ref.substr(4, close == std::wstring::npos ? std::wstring::npos : close - 4));
          } else {
            size_t space = ref.find_first_of(L" \t\r\n", 1);
            ref = Unquote(ref.substr(0, space));
          }
          if (!ref.empty() && out->rules.empty()) out->imports.push_back(resolve(out->uri, ref));
        }
        i = stop + 1;
        continue;
      }
      size_t close = BlockEnd(s, stop);
      if (keyword == L"media" && depth < kMaxBlockDepth && ForScreen(s.substr(j, stop - j)))
        ParseBlock(s, stop + 1, close, depth + 1, out, resolve);
      i = close + 1;
      continue;
    }
    size_t brace = s.find(L'{', i);
    if (brace == std::wstring::npos || brace >= end) break;
    size_t close = BlockEnd(s, brace);
    if (close > end) close = end;
    std::wstring selectors = Trim(s.substr(i, brace - i));
    std::vector<Selector> group;
    if (!selectors.empty() && ParseSelectorGroup(selectors, &group)) {
      auto decls = std::make_shared<std::vector<Declaration>>();
      ParseStrippedDeclarations(s.substr(brace + 1, close - brace - 1), out->uri, resolve, decls.get());
      for (Selector& sel : group) out->rules.push_back(Rule{std::move(sel), decls});
    }
    i = close + 1;
  }
}

}  // namespace

void ParseDeclarations(const std::wstring& text, const std::wstring& base, const UrlResolver& resolve,
                       std::vector<Declaration>* out) {
  ParseStrippedDeclarations(StripComments(text), base, resolve, out);
}

void ParseStyleSheet(const std::wstring& text, const std::wstring& uri, const UrlResolver& resolve, StyleSheet* out) {
  out->uri = uri;
  std::wstring s = StripComments(text);
  ParseBlock(s, 0, s.size(), 0, out, resolve);
}

std::vector<std::wstring> UrlsOf(const std::wstring& value) {
  std::vector<std::wstring> out;
  size_t i = 0;
  for (;;) {
    size_t u = value.find(L"url(", i);
    if (u == std::wstring::npos) break;
    size_t close = value.find(L')', u + 4);
    if (close == std::wstring::npos) break;
    std::wstring ref = Unquote(value.substr(u + 4, close - u - 4));
    if (!ref.empty()) out.push_back(ref);
    i = close + 1;
  }
  return out;
}

}  // namespace kzui
