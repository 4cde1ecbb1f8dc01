/*
 * Pins down which reading DecodeUrl chooses for the decoded units: UTF-8, the ANSI code page, or
 * none when a wide unit is present.
 */
#include "foundation/url_helpers.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/text_helpers.h"

namespace {

TEST(UrlHelpersTest, DecodesEscapedUtf8) {
  EXPECT_EQ(DecodeUrl(L""), L"");
  EXPECT_EQ(DecodeUrl(L"http://dl.example.com/setup/kz_setup.exe"), L"http://dl.example.com/setup/kz_setup.exe");
  EXPECT_EQ(DecodeUrl(L"http://h/%E4%B8%AD/a%20b.exe"), L"http://h/\x4E2D/a b.exe");
  EXPECT_EQ(DecodeUrl(L"http%3A%2F%2Fh%2Fkz_setup.exe%3Fv%3D1"), L"http://h/kz_setup.exe?v=1");
}

TEST(UrlHelpersTest, BytesThatAreNoUtf8AreReadInTheAnsiCodePage) {
  // E3 is no continuation byte, so C4 E3 fails as UTF-8; computing the expected text keeps the
  // test independent of the machine's code page.
  EXPECT_EQ(DecodeUrl(L"http://h/%C4%E3"), L"http://h/" + MultiByteToWide(CP_ACP, "\xC4\xE3", -1));
}

TEST(UrlHelpersTest, FileUrlsGetSlashes) {
  EXPECT_EQ(DecodeUrl(L"file://C:\\dir\\a%20b.htm"), L"file://C:/dir/a b.htm");
  EXPECT_EQ(DecodeUrl(L"FILE://C:\\dir\\a.htm"), L"FILE://C:\\dir\\a.htm");
}

TEST(UrlHelpersTest, TextWithWideUnitsIsReturnedAsDecoded) {
  EXPECT_EQ(DecodeUrl(L"file://C:\\\x4E2D\\a%20b"), L"file://C:\\\x4E2D\\a b");
  // The literal is split because the hex escape would otherwise swallow the A.
  EXPECT_EQ(DecodeUrl(L"http://h/\x00FF%41"), L"http://h/\x00FF" L"A");
}

}  // namespace
