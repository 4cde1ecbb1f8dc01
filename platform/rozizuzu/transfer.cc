/*
 * Performs a blocking WinINet GET and hands the result to the client. RunTransfer owns the body
 * buffer and calls Transfer, which sends the request, gives the client the head and then lets
 * ReadBody pass the data through the decoder into that buffer. The client is asked between
 * blocking steps whether it was closed. The WinINet handles are released when Transfer returns,
 * before End receives the status and the body.
 */
#include "platform/rozizuzu/transfer.h"

#include "platform/rozizuzu/client.h"
#include "platform/rozizuzu/content_decoder.h"
#include "platform/rozizuzu/response_headers.h"

#include <algorithm>
#include <new>
#include <vector>

namespace rozizuzu {
namespace {

constexpr DWORD kReadChunk = 64 * 1024;
constexpr DWORD kMaxHeadBytes = 256 * 1024;

// Owns a WinINet handle.
class InternetHandle {
 public:
  explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
  ~InternetHandle() {
    if (handle_ != nullptr) InternetCloseHandle(handle_);
  }
  // A copy would close the same handle twice.
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  HINTERNET get() const { return handle_; }

 private:
  HINTERNET handle_;
};

// The first query has no buffer and is expected to fail, leaving the needed size in size; the
// second fetches the text. A failed query or a head above 256 KiB gives an empty string.
std::string RawHeaders(HINTERNET request) {
  DWORD size = 0;
  HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &size, nullptr);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0 || size > kMaxHeadBytes) return std::string();
  std::vector<char> buffer(size + 1);
  if (!HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(), &size, nullptr)) return std::string();
  return std::string(buffer.data(), std::min<DWORD>(size, static_cast<DWORD>(buffer.size())));
}

// The body of a request whose head has arrived; true when it arrived whole and decoded.
bool ReadBody(HINTERNET request, Client& client, ContentCoding coding, long long announced, BodyBuffer* body) {
  ContentDecoder decoder(coding, ASYN_MAX_BODY_BYTES);
  std::vector<char> chunk(kReadChunk);
  // Counts bytes as read, before decoding, to match Content-Length: 600 received of 1000 announced
  // fails at the end, while an announced 0 leaves the verdict to the decoder alone.
  long long received = 0;
  for (;;) {
    if (client.closed()) return false;
    // Asking what is there first keeps each read from waiting for a whole chunk, so progress and a cancel are
    // seen as the data trickles in.
    DWORD available = 0;
    if (!InternetQueryDataAvailable(request, &available, 0, 0)) return false;
    // Nothing available may mean the end, but only a successful read of 0 bytes settles that, so a
    // read is still made.
    DWORD wanted = available == 0 ? kReadChunk : std::min(available, kReadChunk);
    DWORD got = 0;
    if (!InternetReadFile(request, chunk.data(), wanted, &got)) return false;
    if (got == 0) break;
    received += got;
    if (!decoder.Feed(chunk.data(), got, body)) return false;
    client.Progress(received, announced);
  }
  // A connection that ended before the announced length, or inside a coded stream, did not bring the body.
  return decoder.Finished() && (announced <= 0 || received >= announced);
}

int Transfer(HINTERNET session, Client& client, const RequestUrl& parts, const std::string& headers,
             BodyBuffer* body) {
  InternetHandle connection(InternetConnectA(session, parts.host.c_str(), parts.port, nullptr, nullptr,
                                             INTERNET_SERVICE_HTTP, 0, 0));
  if (connection.get() == nullptr || client.closed()) return ASYN_STATUS_FAILED;
  // Bypasses the cache in both directions, keeps WinINet from adding or storing cookies and
  // suppresses its dialogs.
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI |
                INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_KEEP_CONNECTION;
  if (parts.secure) flags |= INTERNET_FLAG_SECURE;
  InternetHandle request(
      HttpOpenRequestA(connection.get(), "GET", parts.target.c_str(), nullptr, nullptr, nullptr, flags, 0));
  if (request.get() == nullptr) return ASYN_STATUS_FAILED;
  if (!HttpSendRequestA(request.get(), headers.empty() ? nullptr : headers.c_str(),
                        static_cast<DWORD>(headers.size()), nullptr, 0)) {
    return ASYN_STATUS_FAILED;
  }
  if (client.closed()) return ASYN_STATUS_FAILED;

  // The code is only passed on: a 404 whose body arrives whole still counts as completed.
  DWORD code = 0;
  DWORD size = sizeof(code);
  if (!HttpQueryInfoA(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &size, nullptr)) {
    return ASYN_STATUS_FAILED;
  }
  std::string head = RawHeaders(request.get());
  long long announced = AnnouncedLength(head, ASYN_MAX_BODY_BYTES);
  std::string encoding;
  FindResponseHeader(head, "Content-Encoding", &encoding);
  ContentCoding coding = ContentCoding::kIdentity;
  bool known_coding = ParseContentCoding(encoding, &coding);
  // Comes before the checks below, so the client has the status and head even when the length or
  // coding is refused. A negative length is passed as 0.
  client.SetHead(static_cast<int>(code), announced > 0 ? static_cast<int>(announced) : 0, std::move(head));
  if (announced < 0 || !known_coding) return ASYN_STATUS_FAILED;
  return ReadBody(request.get(), client, coding, announced, body) ? ASYN_STATUS_COMPLETED : ASYN_STATUS_FAILED;
}

}  // namespace

void RunTransfer(HINTERNET session, Client& client, const RequestUrl& url, const std::string& headers) {
  // Declared outside the try so that it outlives a throw and can be emptied in the handler.
  BodyBuffer body;
  int status = ASYN_STATUS_FAILED;
  try {
    status = Transfer(session, client, url, headers, &body);
  } catch (const std::bad_alloc&) {
    // Only running out of memory discards the partial body here; after other failures End gets
    // what was decoded so far.
    body.Clear();
    status = ASYN_STATUS_FAILED;
  }
  client.End(status, std::move(body));
}

}  // namespace rozizuzu
