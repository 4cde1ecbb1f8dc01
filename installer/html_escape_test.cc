/*
 * Checks EscapeHtml against a table of inputs: angle brackets and both kinds of quote become
 * references, an ampersand that already starts a reference is escaped again, and other text stays
 * unchanged.
 */
#include "installer/html_escape.h"

#include <gtest/gtest.h>

namespace {

TEST(HtmlEscapeTest, WritesMarkupCharactersAsReferences) {
  struct Case {
    const wchar_t* text;
    const wchar_t* escaped;
  } cases[] = {
      {L"", L""},
      {L"Plain offer 1.0", L"Plain offer 1.0"},
      {L"<b onclick=\"x\">", L"&lt;b onclick=&quot;x&quot;&gt;"},
      {L"a' id='b", L"a&#39; id=&#39;b"},
      {L"&amp; stays text", L"&amp;amp; stays text"},
      {L"\x62F0\x5E06", L"\x62F0\x5E06"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeHtml(c.text), c.escaped) << c.text;
}

}  // namespace
