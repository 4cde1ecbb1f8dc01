/*
 * Talks to the local test services over WinINet and reads the log they write. GET and POST alike
 * go through Request, which opens and closes a session of its own; ControlService reduces the
 * outcome to whether the status was 200, and PutServiceFile builds on that with a JSON body.
 * ReadServicesLog has to post its flush before it opens the log file.
 */
#include "tests/services_client.h"

#include <windows.h>
#include <wincrypt.h>
#include <wininet.h>

#include <cstdlib>

#include "build_settings.h"
#include "tests/internet_handle.h"
#include "tests/test_support.h"

namespace harbex_test {
namespace {

// The log path of HARBEX_SERVICES_LOG (a Unix path) as Wine's drive Z: sees it.
std::wstring ServicesLogPath() {
  wchar_t unix_path[1024] = {};
  // The call returns 0 for a missing variable and the needed size for one that is too long; both
  // give an empty path. "/tmp/s.log" becomes "Z:\tmp\s.log".
  DWORD n = GetEnvironmentVariableW(L"HARBEX_SERVICES_LOG", unix_path, ARRAYSIZE(unix_path));
  if (n == 0 || n >= ARRAYSIZE(unix_path)) return std::wstring();
  std::wstring path = unix_path[0] == L'/' ? L"Z:" : L"";
  path += unix_path;
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

// One request on a fresh WinINet session; the HTTP status, 0 when no answer came.
int Request(const std::string& hostPort, const char* verb, const std::string& path, const std::string& headers,
            const std::string& requestBody, std::string* response) {
  std::string host = hostPort;
  INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT;
  size_t colon = hostPort.rfind(':');
  if (colon != std::string::npos) {
    host = hostPort.substr(0, colon);
    port = static_cast<INTERNET_PORT>(std::atoi(hostPort.c_str() + colon + 1));
  }
  // The three handles close in reverse order: request, connection, session.
  InternetHandle internet(InternetOpenW(L"HarbexTests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  if (!internet.get()) return 0;
  InternetHandle connection(InternetConnectA(internet.get(), host.c_str(), port, nullptr, nullptr,
                                             INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection.get()) return 0;
  // The flags keep WinINet's cache out, so the request reaches the service instead of being
  // answered locally.
  InternetHandle request(HttpOpenRequestA(connection.get(), verb, path.c_str(), "HTTP/1.1", nullptr, nullptr,
                                          INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0));
  if (!request.get()) return 0;
  if (!HttpSendRequestA(request.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                        const_cast<char*>(requestBody.data()), static_cast<DWORD>(requestBody.size()))) {
    return 0;
  }
  DWORD status = 0;
  DWORD size = sizeof(status);
  if (!HttpQueryInfoA(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) {
    return 0;
  }
  // A failed read ends the loop just as the end of the body does, so a cut answer still returns
  // its status with the bytes that came. Earlier failures return 0 and leave *response untouched.
  std::string body;
  char buffer[8192];
  DWORD read = 0;
  while (InternetReadFile(request.get(), buffer, sizeof(buffer), &read) && read > 0) body.append(buffer, read);
  if (response) *response = body;
  return static_cast<int>(status);
}

}  // namespace

bool ControlService(const std::string& hostPort, const std::string& path, const std::string& jsonBody,
                    std::string* response) {
  return Request(hostPort, "POST", path, "Content-Type: application/json\r\n", jsonBody, response) == 200;
}

int GetFromService(const std::string& hostPort, const std::string& pathAndQuery, const std::string& headers,
                   std::string* body) {
  return Request(hostPort, "GET", pathAndQuery, headers, std::string(), body);
}

std::string ReadServicesLog() {
  // Without HARBEX_SERVICES_LOG no flush is sent. The flush's result is ignored, and the log is
  // then read as it stands.
  std::wstring path = ServicesLogPath();
  if (path.empty()) return std::string();
  // A request whose answer the client has just read may not be logged yet: wait until none is in flight.
  ControlService(HARBEX_DOWNLOAD_HOST, "/_control/flush", "{}");
  return ReadFileBytes(path);
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      wsprintfA(escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

bool PutServiceFile(const std::string& hostPort, const std::string& path, const std::string& bytes,
                    const std::string& moreMembers, std::string* response) {
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
  DWORD size = 0;
  std::string base64;
  if (!bytes.empty()) {
    // The first call gives the size with the terminating null, the second the length without it,
    // so the last resize drops the null: "abc" gives 5, then 4 for "YWJj". Empty bytes skip both
    // calls and send an empty string.
    if (!CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), flags, nullptr, &size)) return false;
    base64.assign(size, '\0');
    if (!CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), flags, &base64[0], &size)) return false;
    base64.resize(size);
  }
  return ControlService(hostPort, "/_control/file",
                        "{\"path\": " + JsonString(path) + ", \"content_base64\": \"" + base64 + "\"" + moreMembers + "}",
                        response);
}

}  // namespace harbex_test
