// The demo setup package and the stand-in browser it carries, run the way the installer and its launch screen run
// them.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "demo/launcher/child_process.h"
#include "demo/launcher/screen_watch.h"
#include "tests/screen_capture.h"
#include "tests/test_support.h"

namespace {

using harbex_test::BinDir;
using harbex_test::BuildDir;
using harbex_test::ReadFileBytes;
using harbex_test::ScopedTempDir;

// Upper bound for each single wait, so a stuck program fails its test instead of hanging the run.
// The painting loop below uses it as its limit too.
const DWORD kTimeoutMs = 60000;

// Sizes the buffer for the worst case, since one UTF-16 unit becomes at most three UTF-8 bytes (a
// surrogate pair makes four out of two units), then cuts it to the count the conversion returns.
// Empty text gives an empty string.
std::string Utf8(const std::wstring& text) {
  std::string out(text.size() * 3, '\0');
  out.resize(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0],
                                 static_cast<int>(out.size()), nullptr, nullptr));
  return out;
}

// The program copied into a fresh folder of the scratch folder, where it leaves its start record.
std::wstring CopyProgram(const ScopedTempDir& temp, const wchar_t* folder, const wchar_t* name) {
  // The folder name is appended directly, so temp.path() has to end with a backslash; the same
  // goes for BinDir() below.
  const std::wstring target = temp.path() + folder;
  CreateDirectoryW(target.c_str(), nullptr);
  CopyFileW((BinDir() + name).c_str(), (target + L"\\" + name).c_str(), FALSE);
  return target + L"\\" + name;
}

TEST(KzSetupTest, LaysOutTheBrowserUnderTheInstallFolderAndRecordsItsStart) {
  ScopedTempDir temp;
  const std::wstring package = CopyProgram(temp, L"kz_offline", L"kz_setup.exe");
  const std::wstring workDir = temp.path() + L"kz_offline";
  const std::wstring installDir = temp.path() + L"Install Folder";
  // The quotes open in the middle of the argument and the folder name has a space in it, so this
  // also checks that /KzPath="...Install Folder" reaches the setup as one argument. The folder
  // does not exist yet; the setup has to create it together with Bin.
  const std::wstring commandLine = L"\"" + package + L"\" /S /KzPath=\"" + installDir +
                                   L"\" /Config=\"-dsc:0 -ssc:1 -qsc:1 -sdc:0 -ueip:0 -frun:0 -binfo:{}\"";
  ChildProcess setup;
  ASSERT_TRUE(setup.Start(commandLine, workDir, nullptr));
  ASSERT_TRUE(setup.Wait(kTimeoutMs));
  EXPECT_EQ(setup.ExitCode(), 0);

  EXPECT_EQ(ReadFileBytes(package + L".mark"), Utf8(commandLine) + "\r\n" + Utf8(workDir) + "\r\n");
  const std::string browser = ReadFileBytes(installDir + L"\\Bin\\Torvane.exe");
  // Checked apart from the comparison below, which two empty reads would also pass.
  EXPECT_FALSE(browser.empty());
  EXPECT_EQ(browser, ReadFileBytes(BinDir() + L"Torvane.exe"));
}

TEST(KzSetupTest, WithoutAnInstallFolderItLaysOutNothing) {
  ScopedTempDir temp;
  const std::wstring package = CopyProgram(temp, L"kz_offline", L"kz_setup.exe");
  // Three ways to have no folder: no switch at all, a switch whose value ends at once at the
  // space, and a quoted empty value that unquotes to nothing. Each must end with 2.
  for (const wchar_t* arguments : {L"/S", L"/S /KzPath= /Config=\"-binfo:{}\"", L"/S /KzPath=\"\""}) {
    SCOPED_TRACE(arguments);
    // A new object for each round, because Start refuses one that already holds a program.
    ChildProcess setup;
    ASSERT_TRUE(setup.Start(L"\"" + package + L"\" " + arguments, temp.path(), nullptr));
    ASSERT_TRUE(setup.Wait(kTimeoutMs));
    EXPECT_EQ(setup.ExitCode(), 2);
    // The setup writes its record before it looks for the folder, so a refused run has one too.
    EXPECT_FALSE(ReadFileBytes(package + L".mark").empty());
  }
  EXPECT_EQ(GetFileAttributesW((temp.path() + L"kz_offline\\Bin").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(TorvaneTest, ShowsItsPageAndRecordsItsStart) {
  ScopedTempDir temp;
  const std::wstring browser = CopyProgram(temp, L"Bin", L"Torvane.exe");
  ChildProcess process;
  ASSERT_TRUE(process.Start(L"\"" + browser + L"\"", temp.path() + L"Bin", nullptr));

  HWND window = nullptr;
  ScreenImage image;
  // A window can be visible before it has drawn anything, so the loop goes on until its captured
  // image looks painted. The first check sees the still empty image, which must not count as
  // painted. At 20 ms a round this makes at most 3000 rounds, not counting the time the captures
  // take.
  for (DWORD waited = 0; waited < kTimeoutMs && !LooksPainted(image); waited += 20) {
    Sleep(20);
    window = FindVisibleWindow(process.id(), L"TorvaneStandInWnd");
    if (window != nullptr) image = CaptureWindowImage(window);
  }
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(LooksPainted(image));
  wchar_t title[64] = {};
  GetWindowTextW(window, title, ARRAYSIZE(title));
  EXPECT_STREQ(title, L"Torvane");
  EXPECT_EQ(harbex_test::ScreenPixel(window, 8, 8), 0x1f5fbfu) << "the banner of the page";
  EXPECT_TRUE(harbex_test::SaveWindowScreenshot(window, BuildDir() + L"torvane_stand_in.bmp"));

  // Closing the window lets the browser end by itself, so its own exit code 0 can be checked; Kill
  // would give 9.
  PostMessageW(window, WM_CLOSE, 0, 0);
  ASSERT_TRUE(process.Wait(kTimeoutMs));
  EXPECT_EQ(process.ExitCode(), 0);
  const std::string mark = ReadFileBytes(browser + L".mark");
  EXPECT_EQ(mark, "\"" + Utf8(browser) + "\"\r\n" + Utf8(temp.path() + L"Bin") + "\r\n");
}

}  // namespace
