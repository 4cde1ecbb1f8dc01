/*
 * Checks header lookup on one fixed head and length parsing on small heads built for each case.
 * Both tests are tables, and a failure prints the name or the header line of its case.
 */
#include "platform/rozizuzu/response_headers.h"

#include <gtest/gtest.h>

namespace rozizuzu {
namespace {

// X-Twice stands twice to show that the first line wins, and X-Empty shows that an empty value
// still counts as found.
const char kHead[] =
    "HTTP/1.1 206 Partial Content\r\n"
    "Content-Length:  1234 \r\n"
    "kzdownload-FILENAME: \xE5\x90\x8D.exe\r\n"
    "X-Twice: first\r\n"
    "X-Twice: second\r\n"
    "X-Empty:\r\n"
    "\r\n";

TEST(ResponseHeadersTest, FindsTheFirstValueIgnoringLetterCase) {
  struct Case {
    const char* name;
    bool found;
    const char* value;
  } cases[] = {
      {"Content-Length", true, "1234"}, {"KZDownload-filename", true, "\xE5\x90\x8D.exe"},
      {"X-Twice", true, "first"},       {"X-Empty", true, ""},
      {"X-Twic", false, ""},            {"HTTP/1.1 206 Partial Content", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    std::string value = "unchanged";
    EXPECT_EQ(c.found, FindResponseHeader(kHead, c.name, &value)) << c.name;
    if (c.found) {
      EXPECT_EQ(c.value, value) << c.name;
    }
  }
}

TEST(ResponseHeadersTest, AnnouncedLengthIsAPlainNumberWithinTheLimit) {
  struct Case {
    const char* length_line;
    long long expected;
  } cases[] = {
      {"Content-Length: 0\r\n", 0},          {"Content-Length: 536870912\r\n", 536870912},
      {"Content-Length: 536870913\r\n", -1}, {"Content-Length: 99999999999999999999999\r\n", -1},
      {"Content-Length: -5\r\n", 0},         {"Content-Length: 12abc\r\n", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    std::string head = std::string("HTTP/1.1 200 OK\r\n") + c.length_line + "\r\n";
    // The limit is 536870912, so that number is the largest one accepted and 536870913 already
    // gives -1. The 23-digit number passes the limit at its ninth digit.
    EXPECT_EQ(c.expected, AnnouncedLength(head, 512LL * 1024 * 1024)) << c.length_line;
  }
}

}  // namespace
}  // namespace rozizuzu
