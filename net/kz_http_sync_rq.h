// A small synchronous HTTP client over WinINet for one range worker: one internet handle, one connection and one
// request handle that is kept and sent again for every range, and a map of request headers. Every operation
// runs on the worker's own thread, except Close, which the stopping thread also calls to break off a read that
// waits on the network.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <cstdint>
#include <map>
#include <string>

// Sends the request up to `tries` times; true as soon as an answer's status is 200 or 206. `status` receives the
// status of the last answer (0 when no answer came or the request is null).
bool SendRequestWithRetry(HINTERNET request, int tries, int& status);

class CKzHttpSyncRq {
 public:
  CKzHttpSyncRq();
  ~CKzHttpSyncRq();
  CKzHttpSyncRq(const CKzHttpSyncRq&) = delete;
  CKzHttpSyncRq& operator=(const CKzHttpSyncRq&) = delete;

  // Opens the internet handle and the connection to the URL's host. Nothing when the URL is null or the client
  // is open already; a URL that cannot be cracked or a host that cannot be reached leaves it closed. The request
  // goes out as plain HTTP whatever the URL's scheme.
  void Open(const char* url);
  // Keeps the open request handle, or opens a GET request for the URL's path; false when not open or when no
  // request handle can be had.
  bool OpenRequest();
  // Sets a header for the next request, replacing the value of a name that is there already; nothing when either
  // text is null or the name is empty.
  void SetHeader(const char* name, const char* value);
  void ClearHeaders();
  // Puts every header of the map on the request, in name order, each replacing one sent on this handle before.
  void AddRequestHeaders(HINTERNET request);
  // The connect time-out of the internet handle; false when not open or the value is negative.
  bool SetConnectTimeout(int milliseconds);
  // Sends the request; true when the status is 200 or 206 and a Content-Length came with the answer.
  bool SendRequest();
  // One read of at most `count` bytes of the answer's body: the number of bytes read (0 at its end), -1 on error.
  int Read(void* buffer, DWORD count);
  int GetStatusCode() const { return m_status; }
  std::uint32_t GetContentLength() const { return m_contentLength; }
  // The first byte position of the last answer's Content-Range ("bytes <first>-<last>/<total>"); false when the
  // answer has none or it cannot be read.
  bool GetContentRangeStart(std::uint64_t& first);
  // Closes the request handle only; the connection stays for the next request.
  void CloseRequest();
  // Closes the request, the connection and the internet handle, each exactly once even when two threads call it,
  // and clears the opened flag, the status and the content length.
  void Close();

  // WinINet's connection limit per server, process-wide, for HTTP 1.0 and 1.1 servers (0 counts as 1); true when
  // either limit was set.
  static bool SetMaxConnections(DWORD count);

 protected:
  std::string m_url;

 private:
  HINTERNET m_internet;
  HINTERNET m_connection;
  HINTERNET m_request;
  int m_opened;
  int m_keepRequest;
  std::string m_objectPath;
  int m_status;
  std::uint32_t m_contentLength;
  int m_connectTimeout;
  std::map<std::string, std::string> m_headers;
};
