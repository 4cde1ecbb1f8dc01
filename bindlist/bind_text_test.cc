#include "bindlist/bind_text.h"

#include <gtest/gtest.h>

namespace {

TEST(BindText, TrimsOnlyTheSixAsciiBlanks) {
  struct Case {
    const wchar_t* text;
    const wchar_t* both;
    const wchar_t* left;
  } cases[] = {
      {L"", L"", L""},
      {L" \t\n\v\f\r", L"", L""},
      {L" \t url \r\n", L"url", L"url \r\n"},
      {L"a b", L"a b", L"a b"},
      {L"\u00a0url\u00a0", L"\u00a0url\u00a0", L"\u00a0url\u00a0"},  // no-break space is no blank here
      {L"\u3000url", L"\u3000url", L"\u3000url"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.both, TrimBothW(c.text)) << c.text;
    EXPECT_EQ(c.left, TrimLeftW(c.text)) << c.text;
  }
}

TEST(BindText, LastNameComponentKeepsTheTextAfterTheLastSeparator) {
  struct Case {
    const wchar_t* name;
    const wchar_t* component;
  } cases[] = {
      {L"offer.exe", L"offer.exe"},
      {L"sub\\offer.exe", L"offer.exe"},
      {L"..\\..\\Windows\\evil.exe", L"evil.exe"},
      {L"C:offer.exe", L"offer.exe"},
      {L"setup.exe?id=5", L"id=5"},
      {L"a/b:c*d?e\"f<g>h|i'j", L"j"},
      {L"dir\\", L""},
      {L"dir\\  name ", L"name "},  // leading blanks only
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.component, LastNameComponent(c.name)) << c.name;
}

}  // namespace
