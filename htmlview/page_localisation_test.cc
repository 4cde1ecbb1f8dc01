/*
 * Checks the token scan and the key lookup separately. The scan tests use small callbacks in place
 * of a language file, so only the token rules decide the result. The lookup tests share a fixture
 * that writes a small language file into a temporary folder before each test; the licence file is
 * written only by the test that reads it.
 */
#include "htmlview/page_localisation.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace {

// Marks every token so that the scanning rules can be seen apart from any language file.
bool Bracket(const std::string& token, std::string& result, void*) {
  // Drops both dollar signs; for "$$" the length is 2 - 2 = 0, which gives "[]".
  result = "[" + token.substr(1, token.size() - 2) + "]";
  return true;
}

TEST(ExpandKeys, TokenRules) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a$K$b", "a[K]b"},
      {"$A$ and $B$", "[A] and [B]"},
      {"$$", "[]"},
      {"lone $ sign and more", "lone $ sign and more"},
      {"$\nword$key$rest", "$\nword[key]rest"},
      {"x $A$$B", "x [A]$B"},
      {"last line $T$", "last line [T]"},
      {"cr $A\rB$", "cr [A\rB]"},
  };
  for (const Case& c : cases) {
    // The old content must vanish, even for the empty input.
    std::string output = "stale";
    ExpandKeys(c.text, output, Bracket, nullptr);
    EXPECT_EQ(output, c.expected) << c.text;
  }
}

TEST(ExpandKeys, RefusedTokenStays) {
  std::string output;
  // A callback that answers false gets its token copied back with both signs.
  ExpandKeys("a$K$b", output, [](const std::string&, std::string&, void*) { return false; }, nullptr);
  EXPECT_EQ(output, "a$K$b");
}

class ResolvePageKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ini_ = dir_.path() + L"en.ini";
    licence_ = dir_.path() + L"license_en.txt";
    // Both has different values in two sections to show the order, and EmptyFirst is empty in the
    // first to show that the search goes on.
    ASSERT_TRUE(harbex_test::WriteFileBytes(ini_,
                                            "[kz4-installer]\r\nBoth=from kz4\r\nEmptyFirst=\r\n"
                                            "[installer]\r\nEmptyFirst=from installer\r\n"
                                            "[online-installer]\r\nBoth=from online\r\nOnlyOnline=online text\r\n"));
  }
  harbex_test::ScopedTempDir dir_;
  std::wstring ini_;
  std::wstring licence_;
};

TEST_F(ResolvePageKeyTest, SectionsInOrder) {
  EXPECT_EQ(ResolvePageKey(L"$OnlyOnline$", ini_, licence_), L"online text");
  EXPECT_EQ(ResolvePageKey(L"$Both$", ini_, licence_), L"from kz4");
  EXPECT_EQ(ResolvePageKey(L"$EmptyFirst$", ini_, licence_), L"from installer");
  EXPECT_EQ(ResolvePageKey(L"$Missing$", ini_, licence_), L"$Missing$");
  EXPECT_EQ(ResolvePageKey(L"$$", ini_, licence_), L"$$");
  EXPECT_EQ(ResolvePageKey(L"$Both$", dir_.path() + L"none.ini", licence_), L"$Both$");
}

TEST_F(ResolvePageKeyTest, LongValueIsCut) {
  // The value buffer holds 1000 characters including the terminator, so 999 of the 1500 remain.
  ASSERT_TRUE(harbex_test::WriteFileBytes(ini_, "[installer]\r\nLong=" + std::string(1500, 'v') + "\r\n"));
  EXPECT_EQ(ResolvePageKey(L"$Long$", ini_, licence_), std::wstring(999, L'v'));
}

TEST_F(ResolvePageKeyTest, LicenceTokenInAnyCase) {
  const wchar_t text[] = L"\xFEFFSay \"yes\"";
  // Writes the wide characters as raw bytes without the terminator; the leading 0xFEFF is expected
  // back in the result.
  ASSERT_TRUE(harbex_test::WriteFileBytes(licence_, std::string(reinterpret_cast<const char*>(text),
                                                                sizeof(text) - sizeof(wchar_t))));
  EXPECT_EQ(ResolvePageKey(L"$licensecontent$", ini_, licence_), L"\xFEFFSay &quot;yes&quot;");
  // An unreadable licence gives empty text, not the token, because this branch returns before the
  // fallback.
  EXPECT_EQ(ResolvePageKey(L"$LicenseContent$", ini_, dir_.path() + L"missing.txt"), L"");
}

}  // namespace
