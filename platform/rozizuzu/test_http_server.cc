/*
 * Listens on a loopback port and answers HTTP requests with whatever the test's handler returns.
 * The accept thread gives a connection its own thread, which reads and records the request head,
 * calls the handler, writes the answer in paced pieces and closes. The mutex guards the request
 * record and the thread list; atomics carry the stop flag and the concurrency counts.
 */
#include "platform/rozizuzu/test_http_server.h"

#include <algorithm>

namespace rozizuzu_test {
namespace {

// send may take fewer bytes than offered, so the loop advances by the count it returned; an empty
// input counts as sent.
bool SendAll(SOCKET s, const char* data, std::size_t size) {
  while (size > 0) {
    int sent = send(s, data, static_cast<int>(std::min<std::size_t>(size, 1 << 20)), 0);
    if (sent <= 0) return false;
    data += sent;
    size -= sent;
  }
  return true;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 404: return "Not Found";
    default: return "Status";
  }
}

}  // namespace

TestHttpServer::TestHttpServer(Handler handler) : handler_(std::move(handler)) {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  listen(listener_, 64);
  // The port was left 0, so bind picked a free one; getsockname reads it back.
  int size = sizeof(address);
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

TestHttpServer::~TestHttpServer() {
  stopping_ = true;
  closesocket(listener_);
  acceptor_.join();
  // With the accept thread joined, nothing adds to threads_ any more, so no lock is needed here.
  for (std::thread& t : threads_) t.join();
  WSACleanup();
}

std::string TestHttpServer::Url(const std::string& target) const {
  return "http://127.0.0.1:" + std::to_string(port_) + target;
}

std::vector<HttpRequest> TestHttpServer::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void TestHttpServer::AcceptLoop() {
  for (;;) {
    SOCKET connection = accept(listener_, nullptr, nullptr);
    if (connection == INVALID_SOCKET) return;
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.emplace_back([this, connection] { Serve(connection); });
  }
}

void TestHttpServer::Serve(SOCKET connection) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    int got = recv(connection, buffer, sizeof(buffer), 0);
    if (got <= 0) break;
    head.append(buffer, got);
  }
  std::size_t first_space = head.find(' ');
  std::size_t second_space = head.find(' ', first_space + 1);
  if (first_space == std::string::npos || second_space == std::string::npos) {
    closesocket(connection);
    return;
  }
  HttpRequest request;
  request.target = head.substr(first_space + 1, second_space - first_space - 1);
  request.head = head;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back(request);
  }
  int now = ++active_;
  int seen = max_concurrent_.load();
  // A failed exchange reloads seen: with now 3 and seen 2, another thread storing 4 ends the loop
  // and keeps the higher peak.
  while (now > seen && !max_concurrent_.compare_exchange_weak(seen, now)) {
  }

  // Runs outside the mutex, so handlers of parallel requests can overlap.
  HttpResponse response = handler_(request);
  if (response.hold_ms > 0) Sleep(response.hold_ms);
  std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
  long long length = response.announce == -2 ? static_cast<long long>(response.body.size()) : response.announce;
  if (length >= 0) out += "Content-Length: " + std::to_string(length) + "\r\n";
  for (const std::string& line : response.headers) out += line + "\r\n";
  out += "Connection: close\r\n\r\n";
  bool ok = SendAll(connection, out.data(), out.size());
  std::size_t to_send = std::min(response.body.size(), response.cut_after);
  // A 10-byte body with cut_after 7 and chunk 3 goes out as 3, 3 and 1 bytes.
  std::size_t piece = response.chunk == 0 ? std::max<std::size_t>(to_send, 1) : response.chunk;
  for (std::size_t sent = 0; ok && sent < to_send && !stopping_; sent += piece) {
    if (response.delay_ms > 0) Sleep(response.delay_ms);
    ok = SendAll(connection, response.body.data() + sent, std::min(piece, to_send - sent));
  }
  // Counted down before closing, so a client that waits for the close before its next request
  // isn't counted as overlapping.
  --active_;
  shutdown(connection, SD_SEND);
  closesocket(connection);
}

}  // namespace rozizuzu_test
