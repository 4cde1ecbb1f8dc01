// Turns the caller's UTF-8 URL into the parts of a WinINet request.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <string>

namespace rozizuzu {

struct RequestUrl {
  std::string host;
  INTERNET_PORT port = 0;
  bool secure = false;   // https
  std::string target;    // path and query as they go on the request line, "/" at least
};

// Splits an http or https URL with a host; false for any other URL. The URL is escaped first (EscapeRequestUrl),
// so that a decoded URL with blanks or UTF-8 still makes a valid request and no byte of it can end the request
// line.
bool ParseRequestUrl(const std::string& url, RequestUrl* parts);

}  // namespace rozizuzu
