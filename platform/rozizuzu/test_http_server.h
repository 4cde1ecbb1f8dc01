// A small HTTP/1.1 server on 127.0.0.1 for the library's tests: each answer is made by the test's handler and
// can be slowed, held back, announced with a wrong length or cut. It counts how many requests it serves at once.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rozizuzu_test {

struct HttpRequest {
  std::string target;  // path and query as received
  std::string head;    // the whole request head
};

struct HttpResponse {
  int status = 200;
  std::vector<std::string> headers;  // extra "Name: value" lines
  std::string body;
  long long announce = -2;           // Content-Length sent: -2 the body's length, -1 none, else this value
  std::size_t chunk = 0;             // send the body in pieces of this size (0: at once) ...
  DWORD delay_ms = 0;                // ... with this pause before each piece
  DWORD hold_ms = 0;                 // pause before the answer
  std::size_t cut_after = std::string::npos;  // close the connection after this many body bytes
};

class TestHttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;
  explicit TestHttpServer(Handler handler);
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  // "http://127.0.0.1:<port>" followed by target.
  std::string Url(const std::string& target) const;
  // The most requests that were being answered at the same time.
  int max_concurrent() const { return max_concurrent_.load(); }
  std::vector<HttpRequest> received() const;

 private:
  void AcceptLoop();
  void Serve(SOCKET connection);

  Handler handler_;
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> active_{0};
  std::atomic<int> max_concurrent_{0};
  mutable std::mutex mutex_;
  std::vector<HttpRequest> received_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace rozizuzu_test
