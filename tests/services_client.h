// Test-side access to the local services (scripts/with-services): control requests that make a path misbehave
// or put a file in place, and the request log. Meant for programs made with harbex_add_service_test.
#pragma once

#include <string>

namespace harbex_test {

// POSTs the JSON body to http://<hostPort><path> (path "/_control", "/_control/reset", "/_control/file", ...;
// the keys are in services/README.md). True when the service answered 200; the answer's body goes to *response
// when it is given (for "/_control/file": the JSON with the file's size and MD5).
bool ControlService(const std::string& hostPort, const std::string& path, const std::string& jsonBody,
                    std::string* response = nullptr);

// GETs http://<hostPort><pathAndQuery> with the extra request headers (each ending in CR LF) and returns the
// HTTP status, 0 when no answer came; the body goes to *body when it is given.
int GetFromService(const std::string& hostPort, const std::string& pathAndQuery, const std::string& headers,
                   std::string* body);

// The text as a JSON string literal: quotes and backslashes escaped, control characters as \u escapes.
std::string JsonString(const std::string& text);

// Puts bytes in place on the download server at path ("/_control/file"), with further JSON members of the
// request appended as given (", \"filename\": ..."). True when the service took it; its answer (the file's size
// and MD5) goes to *response when it is given.
bool PutServiceFile(const std::string& hostPort, const std::string& path, const std::string& bytes,
                    const std::string& moreMembers = std::string(), std::string* response = nullptr);

// The whole request log named by HARBEX_SERVICES_LOG (one JSON object per line), read after the services have
// finished logging the requests that are still being answered (at most 5 s); empty when there is none.
std::string ReadServicesLog();

}  // namespace harbex_test
