// Looks up values in the raw head of an HTTP answer ("HTTP/1.1 200 OK\r\nName: value\r\n...").
#pragma once

#include <string>

namespace rozizuzu {

// The value of the first header line named name (letter case ignored), without surrounding blanks; false when
// there is none. The status line is not a header.
bool FindResponseHeader(const std::string& raw_headers, const std::string& name, std::string* value);

// The Content-Length of the head: 0 when absent or not a plain decimal number, -1 when it exceeds limit.
long long AnnouncedLength(const std::string& raw_headers, long long limit);

}  // namespace rozizuzu
