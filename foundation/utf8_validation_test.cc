/*
 * Runs IsValidUtf8 over a table of byte strings that sit on both sides of its limits: shortest and
 * longest forms, surrogates, the last code point, truncated sequences and noncharacters.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/text_helpers.h"

namespace {

TEST(Utf8ValidationTest, FollowsRfc3629AndRejectsNoncharacters) {
  struct Case {
    // A std::string rather than a char pointer, so that the case with embedded zero bytes keeps
    // all its 6 bytes.
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {std::string("ab\0cd\0", 6), true},
      {"\xC2\x80\xDF\xBF", true},
      {"\xE0\xA0\x80", true},
      {"\xE4\xB8\xAD", true},
      {"\xED\x9F\xBF", true},
      {"\xEF\xB7\x90", true},  // U+FDD0 counts as valid
      {"\xEF\xBF\xBD", true},
      {"\xF0\x90\x80\x80", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBD", true},
      {"\xC0\x80", false},  // overlong
      {"\xC1\xBF", false},
      {"\x80", false},
      {"\xBF", false},
      {"\xE0\x9F\xBF", false},  // overlong
      {"\xED\xA0\x80", false},  // surrogate
      {"\xF0\x8F\xBF\xBF", false},
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xFF", false},
      {"\xE4\xB8", false},  // cut off
      {"\xF0\x9F\x98", false},
      {"\xC2", false},
      {"\xC2\x41", false},
      {"\xE4\x41\xAD", false},
      {"\xEF\xBF\xBE", false},  // U+FFFE
      {"\xEF\xBF\xBF", false},  // U+FFFF
      {"\xF0\x9F\xBF\xBE", false},  // U+1FFFE
      {"\xF0\x9F\xBF\xBF", false},
      {"\xF4\x8F\xBF\xBF", false},  // U+10FFFF
      {"\xF3\xBF\xBF\xBE", false},  // U+FFFFE
      {"ok \xE4\xB8\xAD then \xEF\xBF\xBF", false},
  };
  for (const Case& c : cases) {
    std::string hex;
    // b is unsigned so that the shift gives an index from 0 to 15: E4 yields 14 and 4, printed as
    // "E4". A negative char would index before the digits.
    for (unsigned char b : c.bytes) hex += "0123456789ABCDEF"[b >> 4], hex += "0123456789ABCDEF"[b & 15], hex += ' ';
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << hex;
  }
}

}  // namespace
