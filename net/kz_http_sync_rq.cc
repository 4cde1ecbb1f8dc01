/*
 * Runs synchronous GET requests over WinINet. Open cracks the URL and builds the internet and
 * connection handles, OpenRequest makes or reuses the request, SendRequest puts the stored headers
 * on it and sends it, and Read then takes the body piece by piece. Requesting, sending and reading
 * all depend on m_opened, so a successful Open comes first. Handles are taken out by an atomic
 * exchange before they are closed, so two threads closing at once cannot close the same one twice.
 */
#include "net/kz_http_sync_rq.h"

#include <cstdlib>
#include <cstring>

namespace {

// The stopping thread and the worker may both close a handle; whoever takes it out first closes it.
void CloseHandleOnce(HINTERNET& handle) {
  HINTERNET taken = static_cast<HINTERNET>(InterlockedExchangePointer(&handle, nullptr));
  if (taken != nullptr) InternetCloseHandle(taken);
}

}  // namespace

bool SendRequestWithRetry(HINTERNET request, int tries, int& status) {
  status = 0;
  if (request == nullptr) return false;
  for (int i = 0; i < tries; ++i) {
    // A send that fails uses up a try but leaves status alone. With three tries, a 503 followed by
    // two failed sends returns false with status still 503.
    if (!HttpSendRequestA(request, nullptr, 0, nullptr, 0)) continue;
    DWORD code = 0;
    DWORD size = sizeof(code);
    if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &size, nullptr)) continue;
    status = static_cast<int>(code);
    if (status == 200 || status == 206) return true;
  }
  return false;
}

CKzHttpSyncRq::CKzHttpSyncRq()
    : m_internet(nullptr),
      m_connection(nullptr),
      m_request(nullptr),
      m_opened(0),
      m_keepRequest(1),
      m_status(0),
      m_contentLength(0),
      m_connectTimeout(-1) {}

CKzHttpSyncRq::~CKzHttpSyncRq() { Close(); }

void CKzHttpSyncRq::Open(const char* url) {
  if (url == nullptr || m_opened) return;

  char host[256] = {};
  char user[128] = {};
  char password[128] = {};
  char path[2084] = {};
  URL_COMPONENTSA parts = {};
  // WinINet needs the structure size, and the buffers with their lengths make it copy each part
  // out as terminated text.
  parts.dwStructSize = sizeof(parts);
  parts.lpszHostName = host;
  parts.dwHostNameLength = sizeof(host);
  parts.lpszUserName = user;
  parts.dwUserNameLength = sizeof(user);
  parts.lpszPassword = password;
  parts.dwPasswordLength = sizeof(password);
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = sizeof(path);
  if (!InternetCrackUrlA(url, 0, 0, &parts)) return;

  m_internet = InternetOpenW(L"ReVidedozEzore", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (m_internet == nullptr) return;
  m_connection = InternetConnectA(m_internet, host, parts.nPort, user, password, INTERNET_SERVICE_HTTP, 0, 0);
  if (m_connection == nullptr) {
    // Gives back the internet handle already obtained, so a later Open starts from nothing.
    Close();
    return;
  }
  m_url = url;
  // A URL that names only a host has an empty path, and the request line needs at least "/".
  m_objectPath = path[0] != '\0' ? path : "/";
  // Set last, so a failure at an earlier step leaves the client closed.
  m_opened = 1;
}

bool CKzHttpSyncRq::OpenRequest() {
  if (!m_opened) return false;
  if (m_request != nullptr && m_keepRequest) return true;
  // The reload flag makes WinINet fetch from the server instead of answering from its cache.
  m_request = HttpOpenRequestA(m_connection, "GET", m_objectPath.c_str(), "HTTP/1.1", "", nullptr,
                               INTERNET_FLAG_RELOAD, 0);
  return m_request != nullptr;
}

void CKzHttpSyncRq::SetHeader(const char* name, const char* value) {
  if (name == nullptr || value == nullptr || name[0] == '\0') return;
  m_headers[name] = value;
}

void CKzHttpSyncRq::ClearHeaders() { m_headers.clear(); }

void CKzHttpSyncRq::AddRequestHeaders(HINTERNET request) {
  for (const auto& header : m_headers) {
    const std::string line = header.first + ":" + header.second + "\r\n";
    // A length of -1 lets WinINet measure the terminated line. Add together with replace covers
    // both a first use of the name and a reused handle; without replace, the value of an earlier
    // send would stay on the request.
    HttpAddRequestHeadersA(request, line.c_str(), static_cast<DWORD>(-1),
                           HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
  }
}

bool CKzHttpSyncRq::SetConnectTimeout(int milliseconds) {
  if (!m_opened || m_internet == nullptr || milliseconds < 0) return false;
  m_connectTimeout = milliseconds;
  DWORD value = static_cast<DWORD>(milliseconds);
  return InternetSetOptionA(m_internet, INTERNET_OPTION_CONNECT_TIMEOUT, &value, sizeof(value)) != FALSE;
}

bool CKzHttpSyncRq::SendRequest() {
  if (!m_opened || m_request == nullptr) return false;
  m_status = 0;
  // Cleared before sending, so a failed send cannot show the length of the previous answer.
  m_contentLength = 0;
  AddRequestHeaders(m_request);
  if (!SendRequestWithRetry(m_request, 1, m_status)) return false;
  DWORD length = 0;
  DWORD size = sizeof(length);
  // An answer without a length counts as a failure here, though m_status already holds its 200 or
  // 206.
  if (!HttpQueryInfoA(m_request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr)) {
    return false;
  }
  m_contentLength = length;
  return true;
}

int CKzHttpSyncRq::Read(void* buffer, DWORD count) {
  // Close on another thread may null the member at any moment; the local copy makes the check and
  // the read use the same value.
  HINTERNET request = m_request;
  if (!m_opened || request == nullptr) return -1;
  DWORD read = 0;
  if (!InternetReadFile(request, buffer, count, &read)) return -1;
  return static_cast<int>(read);
}

bool CKzHttpSyncRq::GetContentRangeStart(std::uint64_t& first) {
  if (m_request == nullptr) return false;
  char text[128] = {};
  // One byte is held back so that the text stays terminated.
  DWORD size = sizeof(text) - 1;
  if (!HttpQueryInfoA(m_request, HTTP_QUERY_CONTENT_RANGE, text, &size, nullptr)) return false;
  const char* p = text;
  while (*p == ' ') ++p;
  if (_strnicmp(p, "bytes", 5) != 0) return false;
  p += 5;
  while (*p == ' ') ++p;
  if (*p < '0' || *p > '9') return false;
  char* end = nullptr;
  // For "bytes 500-999/1234" this gives 500 and stops at the "-" checked next. The out value is
  // written before that check, so it may change even when the result is false.
  first = std::strtoull(p, &end, 10);
  return end != nullptr && *end == '-';
}

void CKzHttpSyncRq::CloseRequest() { CloseHandleOnce(m_request); }

void CKzHttpSyncRq::Close() {
  // Handles go from the innermost outward: request, connection, internet. The URL, the headers and
  // the time-out value are kept.
  CloseHandleOnce(m_request);
  CloseHandleOnce(m_connection);
  CloseHandleOnce(m_internet);
  m_opened = 0;
  m_status = 0;
  m_contentLength = 0;
}

bool CKzHttpSyncRq::SetMaxConnections(DWORD count) {
  if (count == 0) count = 1;
  // The null handle makes these process-wide settings. Both calls run before the results are
  // combined, so success of the first does not skip the second.
  const BOOL http10 = InternetSetOptionA(nullptr, INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER, &count, sizeof(count));
  const BOOL http11 = InternetSetOptionA(nullptr, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &count, sizeof(count));
  return http10 || http11;
}
