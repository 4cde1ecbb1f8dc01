// Test support: the report requests that the local services logged (scripts/with-services), read with the
// project's JSON reader. For programs made with harbex_add_service_test.
#pragma once

#include <string>
#include <vector>

namespace harbex_test {

// One logged request, as the log line gives it (UTF-8).
struct LoggedRequest {
  std::string service;    // "stats", "offer", ...
  std::string query;      // as sent
  std::string signature;  // "valid", "invalid", "none"; empty for paths without a verdict
};

// The requests of that path (e.g. "/kz4/web", "/pr") in the order they were logged, after the services have
// logged every request they were answering.
std::vector<LoggedRequest> LoggedRequests(const std::string& path);

}  // namespace harbex_test
