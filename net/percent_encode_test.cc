/*
 * Runs PercentEncode over a table of texts and checks both the returned length and the text left
 * in place.
 */
#include "net/percent_encode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PercentEncodeTest, KeepsTheUnreservedSetAndEncodesEveryOtherByte) {
  struct Case {
    // std::string rather than a char pointer, so that the last row can hold a NUL inside its text.
    std::string text, encoded;
  } cases[] = {
      {"", ""},
      {"AZaz09!'()*-._~", "AZaz09!'()*-._~"},
      {"a b", "a%20b"},
      {"\"pm\": \"win\"", "%22pm%22%3A%20%22win%22"},
      {"caf\xC3\xA9", "caf%C3%A9"},
      {"{}&=+/%?#\\\x7f\x01\xff", "%7B%7D%26%3D%2B%2F%25%3F%23%5C%7F%01%FF"},
      {std::string("ab\0cd", 5), "ab"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(PercentEncode(text), static_cast<int>(c.encoded.size())) << c.text;
    EXPECT_EQ(text, c.encoded);
  }
}

}  // namespace
