// RoZizuZu.dll through its exports, against a local test server.
#include "platform/rozizuzu/rozizuzu.h"

#include "platform/rozizuzu/test_compress.h"
#include "platform/rozizuzu/test_http_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace rozizuzu_test {
namespace {

// Windows gives the same number for the same registered name, so the test learns the library's
// message numbers from the names alone.
const UINT kNotify = RegisterWindowMessageA(ASYN_NOTIFY_MESSAGE_NAME);
const UINT kProgress = RegisterWindowMessageA(ASYN_PROGRESS_MESSAGE_NAME);

// One message as the window received it, with what the getters said at that moment. This lets a
// test check values while a body is still arriving, not just after the end.
struct Delivered {
  UINT message;
  int value;
  AsynClientHandle client;
  int announced_then;  // GetNamedDataLength when the message was handled
  int code_then;       // GetResponseCode when the message was handled
};

// Filled by ReceiverProc, which runs on the test's own thread when PumpUntil dispatches messages,
// so no lock is needed. SetUp empties it for each test.
std::vector<Delivered> g_delivered;

LRESULT CALLBACK ReceiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kNotify || message == kProgress) {
    auto client = reinterpret_cast<AsynClientHandle>(lParam);
    // The -1 stays when the getter refuses the handle, which keeps a refusal apart from a real 0.
    int announced = -1;
    GetNamedDataLength(client, &announced);
    int code = -1;
    GetResponseCode(client, &code);
    g_delivered.push_back({message, static_cast<int>(wParam), client, announced, code});
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Makes a body that can be rebuilt for comparison. The letters step by 7 (a, h, o, v, c, ...) and
// repeat after 26 bytes, so a piece that is lost or out of place shows up unless it is shifted by
// a multiple of 26.
std::string Body(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + (i * 7) % 26);
  return body;
}

// Asks for the length with a null buffer, then copies. The texts in angle brackets cannot equal a
// string from Body, so a failed call also fails the comparison and shows which step went wrong.
std::string GetBody(AsynClientHandle client) {
  int length = 0;
  if (!GetDownloadData(client, nullptr, &length)) return "<no body>";
  std::string body(length, '\0');
  if (length > 0 && !GetDownloadData(client, &body[0], &length)) return "<copy failed>";
  return body;
}

// Gives each test a ready library and a hidden window to receive messages. The window exists
// before Init and is destroyed after Finalize, so it outlives every request that may post to it.
class RoZizuZuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ReceiverProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"RoZizuZuTestReceiver";
    // The result is not checked: from the second test in the process on, the class is already
    // registered and the call fails, yet CreateWindowW can still use it.
    RegisterClassW(&wc);
    // A message-only window is not visible and gets no broadcasts, but posted messages reach it.
    window_ = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(nullptr, window_);
    g_delivered.clear();
    ASSERT_NE(0, Init());
  }
  void TearDown() override {
    Finalize();
    DestroyWindow(window_);
  }

  // Pumps messages until done() holds or the time is up; returns done().
  template <typename Done>
  bool PumpUntil(Done done, DWORD timeout_ms) {
    DWORD start = GetTickCount();
    while (!done()) {
      // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
      // gives 32 ms.
      DWORD waited = GetTickCount() - start;
      if (waited >= timeout_ms) return false;
      // Sleeps until a message comes in or the remaining time is over. Messages that an earlier
      // look has already seen do not wake it, so the queue must be emptied completely before the
      // next round.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, timeout_ms - waited, QS_ALLINPUT);
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    return true;
  }
  // The condition never holds, so this dispatches messages for the full time. Tests use it to give
  // an unwanted message the chance to appear.
  void Pump(DWORD ms) { PumpUntil([] { return false; }, ms); }

  // Gives the first Notify recorded for the handle. The pointer goes into g_delivered and may
  // dangle once further messages are recorded, so use it before pumping again.
  const Delivered* NotifyOf(AsynClientHandle client) {
    for (const Delivered& d : g_delivered) {
      if (d.message == kNotify && d.client == client) return &d;
    }
    return nullptr;
  }
  int CountOf(UINT message, AsynClientHandle client) {
    int n = 0;
    for (const Delivered& d : g_delivered) n += d.message == message && d.client == client;
    return n;
  }

  // Starts a GET to the window and waits for its Notify; returns the status, or -1 without one.
  int Fetch(AsynClientHandle client, const std::string& url, int flags = 0) {
    // A refused start and a timeout both give -1, which is neither of the two Notify statuses.
    if (!KzHttpRequest(client, url.c_str(), window_, 0, 0, 0, 0, 0, flags)) return -1;
    // A Notify left from an earlier request of the same handle would end this wait at once. Clear
    // g_delivered before a second Fetch on one handle.
    if (!PumpUntil([&] { return NotifyOf(client) != nullptr; }, 20000)) return -1;
    return NotifyOf(client)->value;
  }

  HWND window_ = nullptr;
};

TEST_F(RoZizuZuTest, CompletedRequestKeepsCodeLengthBodyAndUtf8Headers) {
  // The name takes 16 bytes: 6 for the two Chinese characters and 10 for the rest. The size checks
  // below count bytes, not characters.
  const std::string name = "\xE4\xB8\xAD\xE6\x96\x87 offer.exe";  // UTF-8 with a non-ASCII name
  TestHttpServer server([&](const HttpRequest&) {
    HttpResponse r;
    r.body = Body(5000);
    r.headers = {"KZDownload-filename: " + name};
    return r;
  });
  AsynClientHandle client = CreateAsynHttpClient(0);
  ASSERT_NE(nullptr, client);
  ASSERT_EQ(ASYN_STATUS_COMPLETED, Fetch(client, server.Url("/file?x=1")));
  EXPECT_EQ(1, CountOf(kNotify, client));
  EXPECT_EQ("/file?x=1", server.received().at(0).target);

  int code = 0, announced = 0;
  ASSERT_NE(0, GetResponseCode(client, &code));
  ASSERT_NE(0, GetNamedDataLength(client, &announced));
  EXPECT_EQ(200, code);
  EXPECT_EQ(5000, announced);
  EXPECT_EQ(Body(5000), GetBody(client));
  // A buffer of 10 bytes for a body of 5000 must be refused, and the length must come back as the
  // size needed.
  int small = 10;
  char tiny[10] = {};
  EXPECT_EQ(0, GetDownloadData(client, tiny, &small));
  EXPECT_EQ(5000, small);

  char value[4097] = {};
  int size = 4096;
  ASSERT_NE(0, GetResponseHeaderValue(client, "kzdownload-filename", value, &size));
  EXPECT_EQ(name, std::string(value));
  EXPECT_EQ(static_cast<int>(name.size()), size);

  char untouched[8] = "keep";
  size = sizeof(untouched);
  EXPECT_EQ(0, GetResponseHeaderValue(client, "X-Absent", untouched, &size));
  EXPECT_STREQ("keep", untouched);
  // Four bytes are too few for 16 and the terminating zero, so the call must ask for 17 and leave
  // the buffer alone.
  size = 4;
  EXPECT_EQ(0, GetResponseHeaderValue(client, "KZDownload-filename", untouched, &size));
  EXPECT_EQ(static_cast<int>(name.size()) + 1, size);
  EXPECT_STREQ("keep", untouched);
  EXPECT_NE(0, CloseAsynClientHandle(client));
}

TEST_F(RoZizuZuTest, ALargeBodyIsReadBackInPieces) {
  // 3145851 bytes make 48 full pieces of 65536 and one of 123; the call after those succeeds with
  // length 0 and ends the loop.
  const int size = 3 * 1024 * 1024 + 123;
  TestHttpServer server([&](const HttpRequest&) {
    HttpResponse r;
    r.body = Body(size);
    return r;
  });
  AsynClientHandle client = CreateAsynHttpClient(0);
  ASSERT_EQ(ASYN_STATUS_COMPLETED, Fetch(client, server.Url("/large")));
  std::string pieces;
  std::string piece(65536, '\0');
  for (;;) {
    int length = static_cast<int>(piece.size());
    // What has been collected so far is the next offset, so a short piece would not leave a gap.
    ASSERT_NE(0, GetDownloadDataAt(client, static_cast<int>(pieces.size()), &piece[0], &length));
    if (length == 0) break;
    pieces.append(piece, 0, length);
  }
  // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both strings of 3 MB on a failure.
  EXPECT_TRUE(pieces == Body(size)) << "the pieces make up the body";
  EXPECT_TRUE(GetBody(client) == pieces);

  int length = 10;
  EXPECT_NE(0, GetDownloadDataAt(client, size - 3, &piece[0], &length));
  EXPECT_EQ(3, length) << "the last piece is short";
  length = 10;
  EXPECT_EQ(0, GetDownloadDataAt(client, -1, &piece[0], &length));
  // Tests the null buffer only while length is above 0, since a null buffer with length 0 is
  // allowed, as the next call shows.
  EXPECT_EQ(0, GetDownloadDataAt(client, 0, nullptr, &length));
  length = 0;
  EXPECT_NE(0, GetDownloadDataAt(client, 0, nullptr, &length));
  EXPECT_NE(0, CloseAsynClientHandle(client));
  length = 10;
  EXPECT_EQ(0, GetDownloadDataAt(client, 0, &piece[0], &length)) << "a closed handle is refused";
}

TEST_F(RoZizuZuTest, AddedHeadersGoWithTheNextRequestOnly) {
  TestHttpServer server([](const HttpRequest&) { return HttpResponse(); });
  AsynClientHandle client = CreateAsynHttpClient(0);
  EXPECT_NE(0, AddHeader(client, "Range", "bytes=0-"));
  // If this value were accepted, its line break would make "Injected: 1" a header line of its own
  // in the request.
  EXPECT_EQ(0, AddHeader(client, "X-Evil", "a\r\nInjected: 1"));
  EXPECT_EQ(0, AddHeader(client, "Bad Name", "x"));
  EXPECT_EQ(0, AddHeader(client, "", "x"));
  ASSERT_EQ(ASYN_STATUS_COMPLETED, Fetch(client, server.Url("/one")));
  // Without this, the second Fetch would find the first request's Notify and return before its own
  // request had ended.
  g_delivered.clear();
  ASSERT_EQ(ASYN_STATUS_COMPLETED, Fetch(client, server.Url("/two")));
  std::vector<HttpRequest> received = server.received();
  ASSERT_EQ(2u, received.size());
  // The line breaks on both sides make sure that the text is a whole header line and not a part of
  // another.
  EXPECT_NE(std::string::npos, received[0].head.find("\r\nRange: bytes=0-\r\n"));
  EXPECT_EQ(std::string::npos, received[0].head.find("Injected"));
  EXPECT_EQ(std::string::npos, received[1].head.find("Range:"));
}

TEST_F(RoZizuZuTest, CodedBodiesArriveDecoded) {
  const std::string text = Body(300000);
  struct Case {
    const char* coding;
    // In zlib's terms 31 means a gzip wrapper, 15 a zlib wrapper and -15 bare deflate data.
    // Servers send both of the last two as "deflate", so both must decode.
    int window_bits;
  } cases[] = {{"gzip", 31}, {"deflate", 15}, {"deflate", -15}};
  for (const Case& c : cases) {
    const std::string coded = Compress(text, c.window_bits);
    TestHttpServer server([&](const HttpRequest&) {
      HttpResponse r;
      r.body = coded;
      r.headers = {std::string("Content-Encoding: ") + c.coding};
      r.chunk = 4096;
      return r;
    });
    AsynClientHandle client = CreateAsynHttpClient(0);
    AddHeader(client, "Accept-Encoding", "gzip, deflate");
    ASSERT_EQ(ASYN_STATUS_COMPLETED, Fetch(client, server.Url("/package"), ASYN_REQUEST_PROGRESS)) << c.coding;
    EXPECT_EQ(text, GetBody(client)) << c.coding << c.window_bits;
    int announced = 0;
    GetNamedDataLength(client, &announced);
    // The announced length is that of the coded bytes sent, not the 300000 bytes that come out of
    // decoding.
    EXPECT_EQ(static_cast<int>(coded.size()), announced);
    // Progress follows the bytes on the wire, so it ends at 100 and never goes beyond.
    int last = -1;
    for (const Delivered& d : g_delivered) {
      // Messages of earlier cases are still in g_delivered; the handle picks out those of this
      // case, as handle values are not reused.
      if (d.message == kProgress && d.client == client) last = d.value;
    }
    EXPECT_EQ(100, last) << c.coding;
    CloseAsynClientHandle(client);
  }
}

// Each case pairs a server answer with the expected Notify status and HTTP code. The two are
// independent: a 404 completes, while a 200 fails when its body is incomplete, too large or cannot
// be decoded.
TEST_F(RoZizuZuTest, AnswersThatBringNoWholeBodyFail) {
  struct Case {
    const char* what;
    HttpResponse response;
    int status;
    int code;
  };
  HttpResponse not_found;
  not_found.status = 404;
  not_found.body = "Len:...";
  HttpResponse cut;
  cut.body = Body(100000);
  cut.cut_after = 30000;
  HttpResponse too_large;
  // 600 MB is above the cap of 512 MB, so the announcement alone must fail the request, although
  // one byte follows.
  too_large.announce = 600LL * 1024 * 1024;
  too_large.body = "x";
  HttpResponse unknown_coding;
  unknown_coding.headers = {"Content-Encoding: br"};
  unknown_coding.body = "whatever";
  HttpResponse corrupt_gzip;
  corrupt_gzip.headers = {"Content-Encoding: gzip"};
  corrupt_gzip.body = "this is not a gzip stream at all";
  HttpResponse cut_gzip;
  cut_gzip.headers = {"Content-Encoding: gzip"};
  cut_gzip.body = Compress(Body(100000), 31).substr(0, 200);
  cut_gzip.announce = -1;  // no length: only the stream itself shows that it was cut
  HttpResponse no_length;
  no_length.announce = -1;
  no_length.body = Body(777);
  Case cases[] = {
      {"404 with a body completes", not_found, ASYN_STATUS_COMPLETED, 404},
      {"connection cut before the length", cut, ASYN_STATUS_FAILED, 200},
      {"length beyond the cap", too_large, ASYN_STATUS_FAILED, 200},
      {"coding that cannot be removed", unknown_coding, ASYN_STATUS_FAILED, 200},
      {"corrupt gzip", corrupt_gzip, ASYN_STATUS_FAILED, 200},
      {"gzip stream cut short", cut_gzip, ASYN_STATUS_FAILED, 200},
      {"no length, read to the end", no_length, ASYN_STATUS_COMPLETED, 200},
  };
  for (const Case& c : cases) {
    TestHttpServer server([&](const HttpRequest&) { return c.response; });
    AsynClientHandle client = CreateAsynHttpClient(0);
    ASSERT_EQ(c.status, Fetch(client, server.Url("/x"))) << c.what;
    int code = 0;
    GetResponseCode(client, &code);
    EXPECT_EQ(c.code, code) << c.what;
    int length = -1;
    EXPECT_NE(0, GetDownloadData(client, nullptr, &length));
    // A failed request must show length 0 even when part of its body arrived, such as the 30000 of
    // 100000 bytes in the cut case.
    EXPECT_EQ(c.status == ASYN_STATUS_COMPLETED ? static_cast<int>(c.response.body.size()) : 0, length) << c.what;
    CloseAsynClientHandle(client);
  }

  AsynClientHandle client = CreateAsynHttpClient(0);
  // The URL itself is usable, so the request starts and fails later with a Notify; a refused start
  // would give -1 here.
  EXPECT_EQ(ASYN_STATUS_FAILED, Fetch(client, "http://127.0.0.1:1/nobody-listens")) << "no server";
}

TEST_F(RoZizuZuTest, ProgressAndAnnouncedLengthWhileTheBodyArrives) {
  TestHttpServer server([](const HttpRequest&) {
    HttpResponse r;
    // Ten pieces of 1000 bytes with 60 ms for each leave time for several progress messages before
    // the end.
    r.body = Body(10000);
    r.chunk = 1000;
    r.delay_ms = 60;
    return r;
  });
  AsynClientHandle with = CreateAsynHttpClient(0);
  AsynClientHandle without = CreateAsynHttpClient(0);
  ASSERT_EQ(ASYN_STATUS_COMPLETED, Fetch(with, server.Url("/slow"), ASYN_REQUEST_PROGRESS));
  ASSERT_EQ(ASYN_STATUS_COMPLETED, Fetch(without, server.Url("/slow"), 0));

  EXPECT_EQ(0, CountOf(kProgress, without));
  std::vector<int> percents;
  bool after_notify = false;
  for (const Delivered& d : g_delivered) {
    if (d.client != with) continue;
    if (d.message == kNotify) after_notify = true;
    if (d.message != kProgress) continue;
    EXPECT_FALSE(after_notify) << "progress after the end";
    EXPECT_EQ(10000, d.announced_then) << "the length is known while the body arrives";
    EXPECT_EQ(200, d.code_then) << "and so is the status";
    percents.push_back(d.value);
  }
  // Ten pieces need not give ten messages, since one read may take in several pieces, so five are
  // enough. The loop below also rules out repeated and falling percents.
  ASSERT_GE(percents.size(), 5u);
  for (std::size_t i = 1; i < percents.size(); ++i) EXPECT_GT(percents[i], percents[i - 1]);
  EXPECT_EQ(100, percents.back());
}

// The callback writes these on a worker thread while the test reads them on its own, hence the
// atomics.
std::atomic<int> g_callbackCalls{0};
std::atomic<int> g_callbackProgress{0};
std::atomic<DWORD> g_callbackThread{0};
// -1 means that the callback has not got this far, 0 that the closed handle was refused, and
// another value is the code still readable after the close.
std::atomic<int> g_codeAfterClose{-1};
HANDLE g_callbackDone = nullptr;

// Progress calls return early, so the handle is closed at the Notify. The code is read before the
// close, because afterwards the getter refuses the handle.
int __stdcall ClosingCallback(UINT message, int status, AsynClientHandle client) {
  if (message == kProgress) {
    ++g_callbackProgress;
    return 1;
  }
  ++g_callbackCalls;
  g_callbackThread = GetCurrentThreadId();
  int code = 0;
  GetResponseCode(client, &code);
  CloseAsynClientHandle(client);
  int after = 0;
  g_codeAfterClose = GetResponseCode(client, &after) ? after : 0;
  // Set last, so that the waiting test finds the results above already written.
  SetEvent(g_callbackDone);
  return code == 200 ? 1 : 0;
}

TEST_F(RoZizuZuTest, CallbackRunsOnAWorkerAndMayCloseItsHandle) {
  TestHttpServer server([](const HttpRequest&) {
    HttpResponse r;
    r.body = Body(3000);
    r.chunk = 500;
    r.delay_ms = 20;
    return r;
  });
  g_callbackCalls = 0;
  g_callbackProgress = 0;
  g_codeAfterClose = -1;
  g_callbackDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  AsynClientHandle client = CreateAsynHttpClient(0);
  ASSERT_NE(0, SetPara(client, 0x1234));
  INT_PTR para = 0;
  ASSERT_NE(0, GetPara(client, &para));
  EXPECT_EQ(0x1234, para);
  ASSERT_NE(0, KzHttpRequestByCallBack(client, server.Url("/cb").c_str(), ClosingCallback, 0, 0, 0, 0, 0,
                                       ASYN_REQUEST_PROGRESS));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_callbackDone, 20000));
  // Leaves time for a second Notify call to show up, which the count of 1 below would catch.
  Sleep(200);
  EXPECT_EQ(1, g_callbackCalls.load());
  EXPECT_GT(g_callbackProgress.load(), 0);
  EXPECT_NE(GetCurrentThreadId(), g_callbackThread.load());
  EXPECT_EQ(0, g_codeAfterClose.load()) << "a closed handle is refused";
  EXPECT_EQ(0, GetPara(client, &para));
  EXPECT_EQ(0, CloseAsynClientHandle(client));
  CloseHandle(g_callbackDone);
}

TEST_F(RoZizuZuTest, ClosingASlowRequestCancelsItAndFreesItsWorker) {
  // A single worker makes the fast request depend on the slow one: it cannot run until the
  // cancelled request has ended.
  ASSERT_NE(0, SetTotalThreadCount(1));
  TestHttpServer server([](const HttpRequest& request) {
    HttpResponse r;
    r.body = Body(40000);
    if (request.target == "/slow") {
      r.chunk = 1000;
      r.delay_ms = 150;  // six seconds in all
    }
    return r;
  });
  AsynClientHandle slow = CreateAsynHttpClient(0);
  AsynClientHandle fast = CreateAsynHttpClient(0);
  ASSERT_NE(0, KzHttpRequest(slow, server.Url("/slow").c_str(), window_, 0, 0, 0, 0, 0, ASYN_REQUEST_PROGRESS));
  ASSERT_TRUE(PumpUntil([&] { return CountOf(kProgress, slow) > 0; }, 10000));
  ASSERT_NE(0, CloseAsynClientHandle(slow));
  // Marks where the records after the close begin; none from here on may carry the slow handle.
  std::size_t seen = g_delivered.size();
  // With one worker, the fast request runs only once the cancelled one has let go of the worker.
  DWORD start = GetTickCount();
  ASSERT_EQ(ASYN_STATUS_COMPLETED, Fetch(fast, server.Url("/fast")));
  // The slow answer takes six seconds in full, so ending within three shows that the close cut it
  // short.
  EXPECT_LT(GetTickCount() - start, 3000u);
  Pump(300);
  for (std::size_t i = seen; i < g_delivered.size(); ++i) EXPECT_NE(slow, g_delivered[i].client);
  EXPECT_EQ(nullptr, NotifyOf(slow));
}

// Eight requests held for 400 ms each go through three workers in about three rounds. The exact 3
// at the end checks both that the limit holds and that all three workers are used.
TEST_F(RoZizuZuTest, ThreadCountBoundsTheRequestsRunningAtOnce) {
  ASSERT_NE(0, SetTotalThreadCount(3));
  TestHttpServer server([](const HttpRequest&) {
    HttpResponse r;
    r.body = "held";
    r.hold_ms = 400;
    return r;
  });
  std::vector<AsynClientHandle> clients;
  for (int i = 0; i < 8; ++i) {
    clients.push_back(CreateAsynHttpClient(0));
    ASSERT_NE(0, KzHttpRequest(clients.back(), server.Url("/held").c_str(), window_, 0, 0, 0, 0, 0, 0));
  }
  // Waits until every handle has its own Notify, in whatever order they come.
  ASSERT_TRUE(PumpUntil(
      [&] {
        for (AsynClientHandle c : clients) {
          if (NotifyOf(c) == nullptr) return false;
        }
        return true;
      },
      20000));
  for (AsynClientHandle c : clients) EXPECT_EQ(ASYN_STATUS_COMPLETED, NotifyOf(c)->value);
  EXPECT_EQ(3, server.max_concurrent());
}

TEST_F(RoZizuZuTest, RequestsThatCannotStartAreRefusedWithoutAMessage) {
  TestHttpServer server([](const HttpRequest&) {
    HttpResponse r;
    r.hold_ms = 500;
    return r;
  });
  AsynClientHandle client = CreateAsynHttpClient(0);
  const std::string url = server.Url("/held");
  // Stands for a handle that the library did not give; it must be refused by its value, without
  // being used as a pointer.
  auto unknown = reinterpret_cast<AsynClientHandle>(static_cast<INT_PTR>(0x77));
  EXPECT_EQ(0, KzHttpRequest(unknown, url.c_str(), window_, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(0, KzHttpRequest(nullptr, url.c_str(), window_, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(0, KzHttpRequest(client, url.c_str(), nullptr, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(0, KzHttpRequestByCallBack(client, url.c_str(), nullptr, 0, 0, 0, 0, 0, 0));
  for (const char* bad : {"", "ftp://127.0.0.1/file", "no url", "http:///path"}) {
    EXPECT_EQ(0, KzHttpRequest(client, bad, window_, 0, 0, 0, 0, 0, 0)) << bad;
  }
  EXPECT_EQ(0, KzHttpRequest(client, nullptr, window_, 0, 0, 0, 0, 0, 0));
  // The same handle starts here, which shows that the refused calls above did not leave it busy.
  ASSERT_NE(0, KzHttpRequest(client, url.c_str(), window_, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(0, KzHttpRequest(client, url.c_str(), window_, 0, 0, 0, 0, 0, 0)) << "busy handle";
  ASSERT_TRUE(PumpUntil([&] { return NotifyOf(client) != nullptr; }, 10000));
  // A refused call that posted a message after all would raise the count of 1 below.
  Pump(200);
  EXPECT_EQ(1, CountOf(kNotify, client));
}

TEST_F(RoZizuZuTest, FinalizeClosesEveryHandleAndReportsNothingMore) {
  TestHttpServer server([](const HttpRequest&) {
    HttpResponse r;
    r.body = Body(20000);
    r.chunk = 1000;
    // Twenty pieces at 100 ms take about two seconds, so a Finalize that waited for the whole body
    // would miss the limit of 1500 ms below.
    r.delay_ms = 100;
    return r;
  });
  AsynClientHandle running = CreateAsynHttpClient(0);
  AsynClientHandle idle = CreateAsynHttpClient(0);
  ASSERT_NE(0, KzHttpRequest(running, server.Url("/slow").c_str(), window_, 0, 0, 0, 0, 0, ASYN_REQUEST_PROGRESS));
  ASSERT_TRUE(PumpUntil([&] { return CountOf(kProgress, running) > 0; }, 10000));
  DWORD start = GetTickCount();
  Finalize();
  EXPECT_LT(GetTickCount() - start, 1500u) << "the running request stops at its next piece";
  // Taken after Finalize has returned; the count must not grow while messages are pumped for
  // another half second.
  std::size_t seen = g_delivered.size();
  Pump(500);
  EXPECT_EQ(seen, g_delivered.size());
  int code = 0;
  // Finalize must also have closed the handle that had no request.
  EXPECT_EQ(0, GetResponseCode(idle, &code));
  EXPECT_EQ(nullptr, CreateAsynHttpClient(0)) << "not ready after Finalize";
  EXPECT_EQ(0, SetTotalThreadCount(4));

  ASSERT_NE(0, Init());
  EXPECT_NE(0, Init()) << "a second Init is harmless";
  AsynClientHandle again = CreateAsynHttpClient(0);
  // The new handle must differ from both old ones; otherwise an old handle kept by a caller would
  // reach the new client.
  EXPECT_NE(running, again);
  EXPECT_NE(idle, again);
  EXPECT_EQ(0, GetResponseCode(running, &code)) << "old handles stay unknown";
}

}  // namespace
}  // namespace rozizuzu_test
