/*
 * Tests the built-in English and Chinese texts and the language file laid over them. The tests
 * call the functions under test and then compare the global strings directly, so the fixture has
 * to restore those strings between tests. Language files are written to a temporary folder, and
 * the last test runs the start-up order for a Chinese user: built-in set first, file second.
 */
#include "installer/ui_strings.h"

#include <gtest/gtest.h>

#include <string>

#include "build_settings.h"
#include "installer/scoped_ui_strings.h"
#include "tests/test_support.h"

namespace {

// A language file as the installers ship it: UTF-16 with a byte-order mark.
bool WriteLanguageFile(const std::wstring& path, const std::wstring& text) {
  // The byte-order mark makes the profile functions read the file as UTF-16; without it they would
  // take the bytes for text in the ANSI code page.
  std::string bytes("\xFF\xFE", 2);
  // On Windows wchar_t is two bytes, low byte first, which is the order the mark FF FE announces.
  bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
  return harbex_test::WriteFileBytes(path, bytes);
}

// Puts the built-in English texts back after each test.
class UiStringsTest : public ::testing::Test {
 protected:
  ScopedUiStrings texts_;
  harbex_test::ScopedTempDir dir_;
};

TEST_F(UiStringsTest, BuiltInSets) {
  EXPECT_EQ(ui_text::DlgTitle, L"Torvane Breeze Browser Installer");
  EXPECT_EQ(ui_text::Retry, L"Retry");
  EXPECT_EQ(ui_text::FolderMissingFormat, L"%s doesn't exist!\r\nPlease choose again!");
  // Built from the same macro as the text under test, so the check holds for any configured host.
  const std::wstring offlineUrl = L"http://" HARBEX_DOWNLOAD_HOST "/kz3/";
  EXPECT_EQ(ui_text::OfflineUrl, offlineUrl);

  InitChineseUiStrings();
  EXPECT_EQ(ui_text::DlgTitle, L"拓帆飞浏览器");
  EXPECT_EQ(ui_text::MainTitle, L"拓帆飞浏览器在线安装");
  EXPECT_EQ(ui_text::Retry, L"重试");
  EXPECT_EQ(ui_text::Exit, L"退出");
  EXPECT_EQ(ui_text::SelectInstallDir, L"请选择安装目录：");
  EXPECT_EQ(ui_text::ViewUserLicense, L"查看用户许可协议");
  EXPECT_EQ(ui_text::OfflineUrl, offlineUrl);
}

TEST_F(UiStringsTest, MissingFileOrNullKeepsTexts) {
  LoadUiStrings((dir_.path() + L"missing.ini").c_str());
  LoadUiStrings(nullptr);
  EXPECT_EQ(ui_text::FAILED_NETWORK, L"Some network error occurred, the installation was failure.");
  InitChineseUiStrings();
  // Repeated after the switch to show that a missing file keeps the current text, here the Chinese
  // one, and does not bring back the English default.
  LoadUiStrings((dir_.path() + L"missing.ini").c_str());
  EXPECT_EQ(ui_text::FAILED_NETWORK, L"出现网络错误，安装失败。");
}

TEST_F(UiStringsTest, LanguageFileOverlaysNonEmptyKeyedValues) {
  // Longer than the 1024-character read buffer, which leaves room for 1023 characters and the
  // terminator.
  const std::wstring longValue(2000, L'x');
  const std::wstring path = dir_.path() + L"de.ini";
  // Each entry tries one rule: a plain value, an empty one, one that is too long, a name that is
  // not a key (Warning), and a key in the wrong section (OK).
  ASSERT_TRUE(WriteLanguageFile(path, L"[online-installer]\r\n"
                                      L"DlgTitle=Torvane Installationsprogramm\r\n"
                                      L"FAILED_NETWORK=\r\n"
                                      L"FAILED_SYSTEM=" + longValue + L"\r\n"
                                      L"Cancel=Abbrechen\r\n"
                                      L"Warning=Achtung\r\n"
                                      L"[installer]\r\n"
                                      L"OK=Nicht hier\r\n"));
  LoadUiStrings(path.c_str());
  EXPECT_EQ(ui_text::DlgTitle, L"Torvane Installationsprogramm");
  EXPECT_EQ(ui_text::FAILED_NETWORK, L"Some network error occurred, the installation was failure.");
  EXPECT_EQ(ui_text::FAILED_SYSTEM, longValue.substr(0, 1023));
  EXPECT_EQ(ui_text::Cancel, L"Abbrechen");
  EXPECT_EQ(ui_text::OK, L"OK");            // other sections do not count
  EXPECT_EQ(ui_text::Warning, L"Warning");  // texts without a key keep their built-in value
  EXPECT_EQ(ui_text::Retry, L"Retry");

  // The switch replaces the German title, and loading the file again puts it back. Retry is not in
  // the file, so it shows the Chinese text.
  InitChineseUiStrings();
  LoadUiStrings(path.c_str());
  EXPECT_EQ(ui_text::DlgTitle, L"Torvane Installationsprogramm");
  EXPECT_EQ(ui_text::Retry, L"重试");
  EXPECT_EQ(ui_text::Warning, L"警告");
}

}  // namespace
