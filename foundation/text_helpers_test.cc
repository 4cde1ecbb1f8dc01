/*
 * Pins down the edge cases of the text helpers: where a search resumes, where long output is cut,
 * when a terminator counts as data and which characters are blank. Most tests run a table of
 * inputs with their expected results.
 */
#include "foundation/text_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextHelpersTest, ReplaceAllGoesOnBehindWhatItInserted) {
  struct Case {
    const wchar_t *text, *from, *to, *result;
  } cases[] = {
      {L"aa", L"a", L"aa", L"aaaa"},
      {L"abc", L"x", L"y", L"abc"},
      {L"$Title$ - $Title$!", L"$Title$", L"Setup", L"Setup - Setup!"},
      {L"a\"b\"", L"\"", L"\\\"", L"a\\\"b\\\""},
      {L"aaa", L"aa", L"b", L"ba"},
      {L"abab", L"ab", L"", L""},
      {L"text", L"", L"x", L"text"},
  };
  // "aaa" with "aa" to "b" gives "ba": matches are taken from the left and do not overlap.
  for (const Case& c : cases) {
    std::wstring text = c.text;
    // Comparing addresses shows that the caller's own string comes back, not a copy.
    EXPECT_EQ(&ReplaceAll(text, c.from, c.to), &text);
    EXPECT_EQ(text, c.result) << c.text << L" / " << c.from;
  }
}

TEST(TextHelpersTest, FormatWideCutsAt2047Characters) {
  std::wstring out = L"previous";
  EXPECT_EQ(FormatWide(out, L"%d-%02x-%s-%c", 42, 10, L"wide", L'Z'), L"42-0a-wide-Z");

  const std::wstring long_text(3000, L'x');
  FormatWide(out, L"<%s>", long_text.c_str());
  // The full output has 3002 characters; the opening bracket and 2046 of the x's make up the 2047
  // kept.
  EXPECT_EQ(out, L"<" + std::wstring(2046, L'x'));
  // One below, at and one above the limit, where an off-by-one in the terminator's place would
  // show.
  for (size_t length : {2046u, 2047u, 2048u}) {
    FormatWide(out, L"%s", std::wstring(length, L'y').c_str());
    EXPECT_EQ(out.size(), length < 2047 ? length : 2047u) << length;
  }
}

TEST(TextHelpersTest, MultiByteToWideReadsTheCodePage) {
  EXPECT_EQ(MultiByteToWide(CP_ACP, "abc", -1), L"abc");
  EXPECT_EQ(MultiByteToWide(CP_ACP, "abc", 2), L"ab");
  EXPECT_EQ(MultiByteToWide(CP_ACP, "abc", 0), L"");
  EXPECT_EQ(MultiByteToWide(CP_ACP, "", -1), L"");
  EXPECT_EQ(MultiByteToWide(CP_ACP, nullptr, -1), L"");
  // The same two bytes are one character in code page 936 and two in 1252, so the argument must
  // really reach the conversion.
  EXPECT_EQ(MultiByteToWide(936, "\xC4\xE3", -1), L"\x4F60");
  EXPECT_EQ(MultiByteToWide(1252, "\xC4\xE3", -1), L"\x00C4\x00E3");
  // An explicit length carries the conversion past an inner NUL.
  EXPECT_EQ(MultiByteToWide(CP_UTF8, "a\0b", 3), std::wstring(L"a\0b", 3));
}

TEST(TextHelpersTest, Utf8ConversionsDropTheTerminatorOnly) {
  EXPECT_EQ(Utf8ToWide("", -1), L"");
  EXPECT_EQ(Utf8ToWide("abc", 0), L"");
  EXPECT_EQ(Utf8ToWide(nullptr, -1), L"");
  EXPECT_EQ(WideToUtf8(L"", -1), "");
  EXPECT_EQ(WideToUtf8(L"abc", 0), "");
  EXPECT_EQ(WideToUtf8(nullptr, -1), "");

  EXPECT_EQ(Utf8ToWide("\xE4\xB8\xAD-x", -1), L"\x4E2D-x");
  // Three bytes are exactly the first character, so the rest must not appear.
  EXPECT_EQ(Utf8ToWide("\xE4\xB8\xAD-x", 3), L"\x4E2D");
  EXPECT_EQ(WideToUtf8(L"\x4E2D-x", -1), "\xE4\xB8\xAD-x");
  // A surrogate pair is one character and becomes a single four-byte sequence, not two of three
  // bytes.
  EXPECT_EQ(WideToUtf8(L"\xD83D\xDE00", 2), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToWide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
  // The final NUL lies within the given length and is kept: two bytes for U+00E9 and one for the
  // NUL.
  EXPECT_EQ(WideToUtf8(std::wstring(L"\x00E9\0", 2)), std::string("\xC3\xA9\0", 3));
  // Ill-formed input is no error: the platform puts its replacement character in.
  EXPECT_EQ(Utf8ToWide("a\xC0z", -1), L"a\xFFFDz");
}

TEST(TextHelpersTest, TrimARemovesAsciiBlanksOnly) {
  struct Case {
    const char *text, *result;
  } cases[] = {
      {"  \t abc def \r\n", "abc def"},
      {"\v\fx", "x"},
      {"abc\xA0", "abc\xA0"},
      {"\xA0 abc", "\xA0 abc"},
      {" \r\n\t ", ""},
      {"", ""},
  };
  // 0xA0 stays, and in front it also shields the space behind it, since trimming stops at the
  // first non-blank.
  for (const Case& c : cases) EXPECT_EQ(TrimA(c.text), c.result) << c.text;
  EXPECT_EQ(TrimA(nullptr), "");
}

TEST(TextHelpersTest, TrimWRemovesUnicodeSpaces) {
  struct Case {
    const wchar_t *text, *result;
  } cases[] = {
      {L"\x00A0\tabc def\r", L"abc def"},
      {L"\x3000\x2003x\x2002", L"x"},
      {L"\x4E2Dx\x4E2D", L"\x4E2Dx\x4E2D"},
      {L"\x0085x", L"\x0085x"},
      {L" \x00A0\n\x3000", L""},
      {L"", L""},
  };
  // U+3000, U+2003 and U+2002 go through the platform's classification, while U+00A0 is matched
  // directly.
  for (const Case& c : cases) EXPECT_EQ(TrimW(c.text), c.result) << c.text;
}

}  // namespace
