#include "platform/rozizuzu/request_url.h"

#include "platform/rozizuzu/request_line_escape.h"

namespace rozizuzu {

bool ParseRequestUrl(const std::string& url, RequestUrl* parts) {
  std::string escaped = EscapeRequestUrl(url);
  if (escaped.empty() || escaped.size() > 0x7FFFFFFF) return false;
  // With null buffers and non-zero lengths, InternetCrackUrl points into the text instead of copying into
  // buffers of ours, so no part of the URL can overrun anything.
  URL_COMPONENTSA components = {};
  components.dwStructSize = sizeof(components);
  components.dwSchemeLength = 1;
  components.dwHostNameLength = 1;
  components.dwUrlPathLength = 1;
  components.dwExtraInfoLength = 1;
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
  if (parts->target.empty() || parts->target[0] != '/') parts->target.insert(0, "/");
  return true;
}

}  // namespace rozizuzu
