// The local services as the programs under Wine see them: control requests and the log through
// services_client, and answers read with WinINet, the transport of the ranged downloader.
#include "tests/services_client.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <wininet.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "build_settings.h"
#include "tests/internet_handle.h"

namespace {

using harbex_test::ControlService;
using harbex_test::InternetHandle;
using harbex_test::ReadServicesLog;

// The defaults are what Get returns when the request could not be sent: status 0, no body, not
// complete.
struct Answer {
  DWORD status = 0;
  std::string contentRange;
  std::string body;
  bool complete = false;  // the whole body arrived without a read error
};

// A GET over an open WinINet connection, with the extra request headers given (CR LF separated).
Answer Get(HINTERNET connection, const char* path, const char* headers) {
  Answer answer;
  InternetHandle request(
      HttpOpenRequestA(connection, "GET", path, "HTTP/1.1", nullptr, nullptr,
                       INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION, 0));
  // A header length of -1 lets WinINet measure the null-terminated text itself.
  if (!request.get() || !HttpSendRequestA(request.get(), headers, static_cast<DWORD>(-1), nullptr, 0)) return answer;
  DWORD size = sizeof(answer.status);
  HttpQueryInfoA(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &answer.status, &size, nullptr);
  char text[256] = {};
  // The query above has overwritten size with the length of the status, so it is set again to the
  // room in text. An answer without a Content-Range header leaves contentRange empty.
  size = sizeof(text);
  if (HttpQueryInfoA(request.get(), HTTP_QUERY_CONTENT_RANGE, text, &size, nullptr)) answer.contentRange = text;
  char buffer[8192];
  DWORD read = 0;
  // ok outlives the loop because two things end it: a successful read of 0 bytes is the end of the
  // body, a failed read is an error. Only the first makes the answer complete.
  BOOL ok;
  while ((ok = InternetReadFile(request.get(), buffer, sizeof(buffer), &read)) && read > 0) {
    answer.body.append(buffer, read);
  }
  answer.complete = ok != FALSE;
  return answer;
}

// The log lines of the requests for a path.
std::vector<std::string> LogLinesOf(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream log(ReadServicesLog());
  std::string line;
  while (std::getline(log, line)) {
    // The closing quote is part of the search, so "/pkg.bin" does not also match "/pkg.bin2". The
    // lines stay in the order of the log.
    if (line.find("\"path\": \"" + path + "\"") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// The number of the TCP connection that a log line names.
int ConnectionOf(const std::string& line) {
  size_t at = line.find("\"connection\": ");
  return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 15);
}

// Gives each test freshly reset services and one WinINet connection to the download server, which
// its Get calls share; that sharing is what lets a test see whether the TCP connection is kept.
class ServicesClient : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ControlService(HARBEX_DOWNLOAD_HOST, "/_control/reset", "{}"));
    std::string host = HARBEX_DOWNLOAD_HOST;
    size_t colon = host.rfind(':');
    ASSERT_NE(colon, std::string::npos);
    internet_.reset(
        new InternetHandle(InternetOpenW(L"HarbexTests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0)));
    connection_.reset(new InternetHandle(InternetConnectA(internet_->get(), host.substr(0, colon).c_str(),
                                                          static_cast<INTERNET_PORT>(std::stoi(host.substr(colon + 1))),
                                                          nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0)));
    // For HTTP, InternetConnectA does not contact the server yet, so a handle here proves nothing
    // about reaching it; the reset above has done that.
    ASSERT_NE(connection_->get(), nullptr);
  }
  // The connection was opened from the session, so it is closed first.
  void TearDown() override {
    connection_.reset();
    internet_.reset();
  }

  HINTERNET connection() const { return connection_->get(); }

 private:
  // Declared before connection_ so that it is also destroyed after it.
  std::unique_ptr<InternetHandle> internet_;
  std::unique_ptr<InternetHandle> connection_;
};

TEST_F(ServicesClient, PutsAFileAndServesItsRangesOnOneKeptConnection) {
  std::string response;
  ASSERT_TRUE(ControlService(HARBEX_DOWNLOAD_HOST, "/_control/file",
                             R"({"path": "/pkg.bin", "content": "0123456789abcdefghij"})", &response));
  EXPECT_NE(response.find("\"size\": 20"), std::string::npos) << response;

  // An open range from 0 asks for the whole file, and the part after the slash in Content-Range
  // tells its size: 20 bytes, the last at offset 19.
  Answer probe = Get(connection(), "/pkg.bin", "Range: bytes=0-\r\n");
  EXPECT_EQ(probe.status, 206u);
  EXPECT_EQ(probe.contentRange, "bytes 0-19/20");
  // Both ends of a range are included: offsets 10 to 14 are five bytes, and offset 10 is the "a"
  // after the ten digits.
  Answer range = Get(connection(), "/pkg.bin", "Connection: Keep-Alive\r\nRange: bytes=10-14\r\n");
  EXPECT_EQ(range.status, 206u);
  EXPECT_EQ(range.body, "abcde");

  std::vector<std::string> lines = LogLinesOf("/pkg.bin");
  // Two lines for the two GETs; the control request that put the file has a path of its own and is
  // not counted.
  ASSERT_EQ(lines.size(), 2u) << ReadServicesLog();
  EXPECT_NE(lines[1].find("\"Range\": \"bytes=10-14\""), std::string::npos);
  EXPECT_EQ(ConnectionOf(lines[0]), ConnectionOf(lines[1])) << "the connection was not kept alive";
}

TEST_F(ServicesClient, MisbehaviourRulesReachWinInet) {
  ASSERT_TRUE(ControlService(HARBEX_DOWNLOAD_HOST, "/_control/file",
                             R"({"path": "/pkg.bin", "generate": {"size": 100000}})"));
  // Each rule serves one request, in the order given: the first GET gets the 404, the second is
  // cut after 3000 bytes, and the third finds no rule left and gets the whole file.
  ASSERT_TRUE(ControlService(HARBEX_DOWNLOAD_HOST, "/_control",
                             R"([{"path": "/pkg.bin", "status": 404, "body": "", "times": 1},
                                 {"path": "/pkg.bin", "cut_after": 3000, "times": 1}])"));
  Answer missing = Get(connection(), "/pkg.bin", "Range: bytes=0-\r\n");
  EXPECT_EQ(missing.status, 404u);
  EXPECT_TRUE(missing.body.empty());

  Answer cut = Get(connection(), "/pkg.bin", "Range: bytes=0-\r\n");
  // The cut falls in the body, after the headers, so the status is still that of a good range
  // answer.
  EXPECT_EQ(cut.status, 206u);
  EXPECT_EQ(cut.body.size(), 3000u);

  Answer whole = Get(connection(), "/pkg.bin", "Range: bytes=0-\r\n");
  EXPECT_EQ(whole.status, 206u);
  EXPECT_TRUE(whole.complete);
  EXPECT_EQ(whole.body.size(), 100000u);
}

TEST_F(ServicesClient, BadControlRequestsFail) {
  std::string response;
  // The misspelt key is the input under test: the service must refuse a member it does not know
  // and name it in its answer. The check on response also shows that the body is handed over when
  // the status is not 200.
  EXPECT_FALSE(ControlService(HARBEX_DOWNLOAD_HOST, "/_control", R"({"path": "/x", "stauts": 1})", &response));
  EXPECT_NE(response.find("stauts"), std::string::npos);
  EXPECT_FALSE(ControlService(HARBEX_DOWNLOAD_HOST, "/_control", "not json"));
  EXPECT_FALSE(ControlService("127.0.0.1:1", "/_control/reset", "{}")) << "nothing listens there";
}

}  // namespace
