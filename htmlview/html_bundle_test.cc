/*
 * Checks three string helpers of the bundle with literal text, without a window, an engine or a
 * package: splitting an add-on URL, joining a URL with its base and finding the debug switch in a
 * command line. The tests share no state.
 */
#include "htmlview/html_bundle.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseAddonUrl, Parts) {
  struct Case {
    const wchar_t* url;
    bool isAddon;
    bool hasQuery;
    const wchar_t* addon;
    const wchar_t* path;
  } cases[] = {
      {L"kzaddon://x?./a.htm", true, true, L"x", L"a.htm"},
      {L"kzaddon://x//?.\\./b", true, true, L"x", L"b"},
      {L"kzaddon://x", true, false, L"", L""},
      {L"kzaddon://", false, false, L"", L""},
      {L"KZADDON://x?a", false, false, L"", L""},
      {L"zzz:///insui/a.htm", false, false, L"", L""},
  };
  for (const Case& c : cases) {
    // A new AddonUrl per case, because a case without "?" or with another scheme expects the
    // default values: hasQuery false and both strings empty. In the second case "x//" loses both
    // slashes and ".\./b" loses two pairs, which leaves "x" and "b".
    AddonUrl parts;
    EXPECT_EQ(ParseAddonUrl(c.url, &parts), c.isAddon) << c.url;
    EXPECT_EQ(parts.hasQuery, c.hasQuery) << c.url;
    EXPECT_EQ(parts.addon, c.addon) << c.url;
    EXPECT_EQ(parts.path, c.path) << c.url;
  }
}

TEST(CombineUrl, HttpStaysOtherUrlsAreCombined) {
  std::wstring url = L"http://host/a b";
  EXPECT_TRUE(HtmlBundle::CombineUrl(L"zzz://", url));
  EXPECT_EQ(url, L"http://host/a b");

  // Windows gives "zzz:///insui/", Wine "zzz://insui/"; the bundle reads entry paths from either.
  url = L"insui/";
  EXPECT_TRUE(HtmlBundle::CombineUrl(L"zzz://", url));
  EXPECT_TRUE(url == L"zzz:///insui/" || url == L"zzz://insui/") << url;

  url = L"images/a.png";
  EXPECT_TRUE(HtmlBundle::CombineUrl(L"zzz:///insui/", url));
  EXPECT_EQ(url, L"zzz:///insui/images/a.png");

  // Not the exact "http://" prefix: the combination runs (and canonicalises the text).
  url = L"HTTP://Host/x/../y";
  EXPECT_TRUE(HtmlBundle::CombineUrl(L"", url));
  EXPECT_NE(url, L"HTTP://Host/x/../y");
}

TEST(CommandLineAsksForUiDebugging, AnyCaseAnywhere) {
  EXPECT_TRUE(CommandLineAsksForUiDebugging(L"\"C:\\a\\Harbex.exe\" -debugui"));
  EXPECT_TRUE(CommandLineAsksForUiDebugging(L"x.exe /S -DEBUGUI /KzPath=D:\\"));
  // The switch counts wherever its text occurs: "--DebugUiMore" holds "-DebugUi".
  EXPECT_TRUE(CommandLineAsksForUiDebugging(L"x.exe --DebugUiMore"));
  EXPECT_FALSE(CommandLineAsksForUiDebugging(L"x.exe -Debug Ui"));
  EXPECT_FALSE(CommandLineAsksForUiDebugging(nullptr));
}

}  // namespace
