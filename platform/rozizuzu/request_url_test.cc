/*
 * Runs ParseRequestUrl over two tables: URLs that must split into an exact host, port, scheme flag
 * and target, and strings that must be refused. A port missing from the URL comes from the scheme
 * (80 or 443), an empty path becomes "/", and a fragment is dropped.
 */
#include "platform/rozizuzu/request_url.h"

#include <gtest/gtest.h>

namespace rozizuzu {
namespace {

TEST(RequestUrlTest, SplitsHttpAndHttpsUrls) {
  struct Case {
    const char* url;
    const char* host;
    int port;
    bool secure;
    const char* target;
  } cases[] = {
      {"http://127.0.0.1:18083/online_install/?l=en&pn=x&c=en&pd=kz4-pc", "127.0.0.1", 18083, false,
       "/online_install/?l=en&pn=x&c=en&pd=kz4-pc"},
      {"https://example.com/a/b.exe", "example.com", 443, true, "/a/b.exe"},
      {"http://example.com", "example.com", 80, false, "/"},
      {"http://example.com/file#part", "example.com", 80, false, "/file"},
      // Bytes a request line cannot carry are encoded; what is encoded already stays.
      {"http://h/my file\xE4.exe?x=a b%20c", "h", 80, false, "/my%20file%E4.exe?x=a%20b%20c"},
      {"http://h/a\r\nX-Injected: 1", "h", 80, false, "/a%0D%0AX-Injected:%201"},
  };
  for (const Case& c : cases) {
    // A fresh RequestUrl for each case, so that no part left by the previous URL can make a
    // comparison pass.
    RequestUrl parts;
    ASSERT_TRUE(ParseRequestUrl(c.url, &parts)) << c.url;
    EXPECT_EQ(c.host, parts.host) << c.url;
    EXPECT_EQ(c.port, parts.port) << c.url;
    EXPECT_EQ(c.secure, parts.secure) << c.url;
    EXPECT_EQ(c.target, parts.target) << c.url;
  }
}

TEST(RequestUrlTest, RefusesWhatIsNoHttpUrl) {
  for (const char* url : {"", "ftp://example.com/file", "file:///C:/x.txt", "not a url", "http://"}) {
    RequestUrl parts;
    EXPECT_FALSE(ParseRequestUrl(url, &parts)) << url;
  }
}

}  // namespace
}  // namespace rozizuzu
