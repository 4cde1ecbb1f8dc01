/*
 * Compares both overloads with exact expected strings, the narrow one through a table and the wide
 * one through a single mixed text.
 */
#include "foundation/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JsonTextTest, EscapesWhatAJsonStringCannotHoldAndNothingElse) {
  // The fields are std::string so that a case can give its length, 6, and keep a zero byte that
  // would end a plain literal.
  struct Case {
    std::string text, escaped;
  } cases[] = {
      {"", ""},
      {"plain text/with:punctuation", "plain text/with:punctuation"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"C:\\Program Files\\", "C:\\\\Program Files\\\\"},
      {"\b\f\n\r\t", "\\b\\f\\n\\r\\t"},
      {std::string("a\0b\x01\x1f\x7f", 6), "a\\u0000b\\u0001\\u001f\x7f"},
      {"caf\xC3\xA9 \xE4\xB8\xAD", "caf\xC3\xA9 \xE4\xB8\xAD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JsonEscape(c.text), c.escaped) << c.text;
  }
  // The surrogate pair d83d de00 has to come through as two unchanged units.
  EXPECT_EQ(JsonEscape(std::wstring(L"\"\\\x0001\n\x00e9\x4e2d\xd83d\xde00")),
            L"\\\"\\\\\\u0001\\n\x00e9\x4e2d\xd83d\xde00");
}

}  // namespace
