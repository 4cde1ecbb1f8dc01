#include "platform/rozizuzu/request_line_escape.h"

#include <gtest/gtest.h>

namespace rozizuzu {
namespace {

// A caller that signs the escaped URL relies on the library sending it unchanged: escaping it again must keep it.
TEST(RequestLineEscapeTest, EncodesWhatARequestLineCannotCarryAndKeepsWhatItEncoded) {
  struct Case {
    const char* url;
    const char* escaped;
  } cases[] = {
      {"http://h/pr?A=1&B=0&", "http://h/pr?A=1&B=0&"},
      {"http://h/pr?Tool B\xC3\xA4r=1&", "http://h/pr?Tool%20B%C3%A4r=1&"},
      {"http://h/a\"<>\\^`{|}\x7F\t", "http://h/a%22%3C%3E%5C%5E%60%7B%7C%7D%7F%09"},
      {"http://h/?x=50%25&y=a%20b!'()*-._~:/@;,+$", "http://h/?x=50%25&y=a%20b!'()*-._~:/@;,+$"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeRequestUrl(c.url), c.escaped) << c.url;
    EXPECT_EQ(EscapeRequestUrl(c.escaped), c.escaped) << c.url;
  }
}

}  // namespace
}  // namespace rozizuzu
