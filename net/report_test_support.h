// Test support for the reports: their JSON read back with the project's JSON reader, and the requests that the
// local services logged (for programs made with harbex_add_service_test).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace harbex_test {

using JsonMembers = std::vector<std::pair<std::wstring, std::wstring>>;

// The members of a report's JSON text in order as (key, text), those of a nested object as "<name>.<key>".
// Whatever a report's one flat object with string values and named objects would not hold (a syntax error,
// an array, a value that is not a string, an unnamed nested object, other than one top-level object) adds a
// member "!", so that a broken text never equals the members expected.
JsonMembers ReadJsonMembers(const std::wstring& text);

// One logged request, as the log line gives it (UTF-8).
struct LoggedRequest {
  std::string service;      // "stats", "offer", ...
  std::string query;        // as sent
  std::string signature;    // "valid", "invalid", "none"; empty for paths without a verdict
  long long bytesSent = 0;  // body bytes of the answer that were sent
};

// The requests of that path (e.g. "/kz4/web", "/pr") in the order they were logged, after the services have
// logged every request they were answering.
std::vector<LoggedRequest> LoggedRequests(const std::string& path);

}  // namespace harbex_test
