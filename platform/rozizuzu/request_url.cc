/*
 * Turns the text of a URL into the host, port, secure flag and target that a request needs. The
 * text is escaped first, then split by InternetCrackUrl, and the path and query are joined again
 * into one target. The parts are written only after the scheme and host have passed, so a refused
 * URL leaves the caller's structure as it was.
 */
#include "platform/rozizuzu/request_url.h"

#include <cstring>

namespace rozizuzu {
namespace {

bool NeedsEscape(unsigned char c) {
  // The percent sign is not listed, so a URL that already contains "%20" is not escaped twice.
  return c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c) != nullptr;
}

std::string EscapeUrl(const std::string& url) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (unsigned char c : url) {
    if (NeedsEscape(c)) {
      out += '%';
      // The high half of the byte comes first: 0xE9 becomes "%E9".
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

bool ParseRequestUrl(const std::string& url, RequestUrl* parts) {
  std::string escaped = EscapeUrl(url);
  if (escaped.empty() || escaped.size() > 0x7FFFFFFF) return false;
  // With null buffers and non-zero lengths, InternetCrackUrl points into the text instead of copying into
  // buffers of ours, so no part of the URL can overrun anything.
  URL_COMPONENTSA components = {};
  components.dwStructSize = sizeof(components);
  components.dwSchemeLength = 1;
  components.dwHostNameLength = 1;
  components.dwUrlPathLength = 1;
  components.dwExtraInfoLength = 1;
  // The pointers it sets lead into escaped, which must stay unchanged until the parts are copied
  // out.
  if (!InternetCrackUrlA(escaped.c_str(), static_cast<DWORD>(escaped.size()), 0, &components)) return false;
  if (components.nScheme != INTERNET_SCHEME_HTTP && components.nScheme != INTERNET_SCHEME_HTTPS) return false;
  if (components.lpszHostName == nullptr || components.dwHostNameLength == 0) return false;
  parts->host.assign(components.lpszHostName, components.dwHostNameLength);
  parts->port = components.nPort;
  parts->secure = components.nScheme == INTERNET_SCHEME_HTTPS;
  parts->target.clear();
  if (components.lpszUrlPath != nullptr) parts->target.assign(components.lpszUrlPath, components.dwUrlPathLength);
  if (components.lpszExtraInfo != nullptr) {
    parts->target.append(components.lpszExtraInfo, components.dwExtraInfoLength);
  }
  // A fragment is never sent.
  std::size_t hash = parts->target.find('#');
  if (hash != std::string::npos) parts->target.erase(hash);
  // A request target starts with a slash, so an empty one becomes "/" and "?q=1" becomes "/?q=1".
  if (parts->target.empty() || parts->target[0] != '/') parts->target.insert(0, "/");
  return true;
}

}  // namespace rozizuzu
