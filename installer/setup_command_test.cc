// The setup command line and working directory, and the run of a real small program as the package.
#include "installer/setup_command.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "state/process_state.h"
#include "tests/test_support.h"

namespace {

using harbex_test::ReadFileBytes;
using harbex_test::ScopedTempDir;
using harbex_test::WideFromUtf8;

// The code under test takes its input from process-wide variables and reports through them, so
// each test sets what it needs and the fixture puts them all back to fixed values afterwards.
// Without that, a folder or selection from one test would show up in the next one's command line.
class SetupCommandTest : public ::testing::Test {
 protected:
  void TearDown() override {
    g_desktopShortcut = 1;
    g_startupShortcut = 1;
    g_quickLaunchShortcut = 1;
    g_setDefaultBrowser = 1;
    g_ueip = 1;
    g_runWhenFinished = 1;
    g_bindInfo.clear();
    g_installDir.clear();
    g_cmdLineInstallDir.clear();
    g_packagePath.clear();
    g_setupStarted = 0;
  }
};

// Checks the whole option text, since the order of the flags and the braces around an empty
// selection are part of it.
TEST_F(SetupCommandTest, OptionTextCarriesEachFlagAsZeroOrOneAndTheSelection) {
  g_desktopShortcut = 0;
  g_startupShortcut = 1;
  g_quickLaunchShortcut = 1;
  g_setDefaultBrowser = 0;
  g_ueip = 0;
  g_runWhenFinished = 0;
  EXPECT_EQ(BuildSetupConfig(), L"/Config=\"-dsc:0 -ssc:1 -qsc:1 -sdc:0 -ueip:0 -frun:0 -binfo:{}\"");

  // Any value other than 0 has to come out as 1, negative ones too: 5, -1 and 2 are all written as
  // 1.
  g_desktopShortcut = 5;
  g_setDefaultBrowser = -1;
  g_ueip = 1;
  g_runWhenFinished = 2;
  g_bindInfo = L"A=1&";
  EXPECT_EQ(BuildSetupConfig(), L"/Config=\"-dsc:1 -ssc:1 -qsc:1 -sdc:1 -ueip:1 -frun:1 -binfo:{A=1&}\"");

  // An offer id of the offer list cannot end the quoted option text and add switches of its own.
  g_bindInfo = L"A\" /KzPath=\"C:\\Elsewhere=1&B=0&";
  // The three double quotes are dropped and the rest of the text stays, so /KzPath= remains plain
  // text inside the one quoted argument.
  EXPECT_EQ(BuildSetupConfig(),
            L"/Config=\"-dsc:1 -ssc:1 -qsc:1 -sdc:1 -ueip:1 -frun:1 -binfo:{A /KzPath=C:\\Elsewhere=1&B=0&}\"");

  // 300 entries of 9 to 11 characters make 3190 in all, enough to show that no fixed-size buffer
  // cuts the selection.
  std::wstring selection;
  for (int i = 0; i < 300; ++i) selection += L"OFFER" + std::to_wstring(i) + L"=1&";
  g_bindInfo = selection;
  const std::wstring config = BuildSetupConfig();
  EXPECT_GT(config.size(), 2048u);
  EXPECT_EQ(config, L"/Config=\"-dsc:1 -ssc:1 -qsc:1 -sdc:1 -ueip:1 -frun:1 -binfo:{" + selection + L"}\"");
}

TEST_F(SetupCommandTest, CommandLineNamesTheFolderWithoutItsTrailingBackslash) {
  const std::wstring config = L"/Config=\"x\"";
  // 412 characters, well past MAX_PATH, to show that a long folder is passed on whole.
  const std::wstring longFolder = L"D:\\" + std::wstring(400, L'f') + L"\\Torvane\\";
  struct Case {
    std::wstring package, folder, commandLine, workingDirectory;
  } cases[] = {
      {L"C:\\T\\kz_offline\\kz_setup.exe", L"C:\\Program Files\\Browser\\",
       L"\"C:\\T\\kz_offline\\kz_setup.exe\" /S /KzPath=\"C:\\Program Files\\Browser\" /Config=\"x\"",
       L"C:\\T\\kz_offline"},
      {L"C:\\T\\kz_setup.exe", L"D:\\Apps\\", L"\"C:\\T\\kz_setup.exe\" /S /KzPath=\"D:\\Apps\" /Config=\"x\"",
       L"C:\\T"},
      {L"C:\\T\\kz_setup.exe", L"C:\\", L"\"C:\\T\\kz_setup.exe\" /S /KzPath=\"C:\" /Config=\"x\"", L"C:\\T"},
      {L"C:\\T\\kz_setup.exe", L"D:\\NoBackslash", L"\"C:\\T\\kz_setup.exe\" /S /KzPath=\"D:\\NoBackslash\" /Config=\"x\"",
       L"C:\\T"},
      // A backslash left before the closing quote would turn that quote into part of the folder.
      {L"C:\\T\\kz_setup.exe", L"D:\\Apps\\\\", L"\"C:\\T\\kz_setup.exe\" /S /KzPath=\"D:\\Apps\" /Config=\"x\"",
       L"C:\\T"},
      {L"C:\\T\\kz_setup.exe", L"D:\\A\" /X \"B\\", L"\"C:\\T\\kz_setup.exe\" /S /KzPath=\"D:\\A /X B\" /Config=\"x\"",
       L"C:\\T"},
      {L"C:\\T\\kz_setup.exe", L"", L"\"C:\\T\\kz_setup.exe\" /S /Config=\"x\"", L"C:\\T"},
      {L"E:\\kz_setup.exe", L"", L"\"E:\\kz_setup.exe\" /S /Config=\"x\"", L"E:\\"},
      {L"kz_setup.exe", L"", L"\"kz_setup.exe\" /S /Config=\"x\"", L""},
      {L"C:\\T\\kz_setup.exe", longFolder,
       L"\"C:\\T\\kz_setup.exe\" /S /KzPath=\"" + longFolder.substr(0, longFolder.size() - 1) + L"\" /Config=\"x\"",
       L"C:\\T"},
  };
  for (const Case& c : cases) {
    const SetupCommand command = BuildSetupCommand(c.package, c.folder, config);
    EXPECT_EQ(command.commandLine, c.commandLine);
    EXPECT_EQ(command.workingDirectory, c.workingDirectory) << c.package;
    // As the setup's start-up code splits it: the program, /S, the folder when there is one, and the options.
    int count = 0;
    // CommandLineToArgvW applies the usual Windows quoting rules, under which a backslash before a
    // quote makes the quote literal; a wrong ending of the folder would therefore change the count
    // or the last argument.
    LPWSTR* arguments = CommandLineToArgvW(command.commandLine.c_str(), &count);
    ASSERT_NE(nullptr, arguments);
    EXPECT_EQ(count, c.folder.empty() ? 3 : 4) << command.commandLine;
    if (count > 0) {
      // The splitting removes the quotes, so /Config="x" arrives as /Config=x.
      EXPECT_STREQ(arguments[count - 1], L"/Config=x") << command.commandLine;
    }
    // The array and its strings are one block that the caller has to free.
    LocalFree(arguments);
  }
}

// The mark program stands in for the package: it records the command line it got and its current folder.
TEST_F(SetupCommandTest, RunGivesThePackageExactlyItsCommandLineAndFolder) {
  ScopedTempDir work;
  g_packagePath = work.path() + L"kz_setup.exe";
  ASSERT_TRUE(CopyFileW(harbex_test::SignedProgramPath(L"unsigned").c_str(), g_packagePath.c_str(), FALSE));
  const std::wstring folders[] = {L"", L"C:\\", L"C:\\Program Files\\" + std::wstring(300, L'p') + L"\\Torvane\\"};
  for (const std::wstring& folder : folders) {
    g_installDir = folder;
    g_bindInfo = L"A=1&B=0&";
    g_setupStarted = 0;
    DeleteFileW((g_packagePath + L".mark").c_str());
    ASSERT_TRUE(RunSetupPackage(HeldPackage(g_packagePath))) << folder;
    EXPECT_EQ(g_setupStarted, 1);
    EXPECT_EQ(g_cmdLineInstallDir, folder);
    const SetupCommand expected = BuildSetupCommand(g_packagePath, folder, BuildSetupConfig());
    const std::wstring mark = WideFromUtf8(ReadFileBytes(g_packagePath + L".mark"));
    EXPECT_EQ(mark, expected.commandLine + L"\r\n" + expected.workingDirectory + L"\r\n");
  }
}

TEST_F(SetupCommandTest, APackageThatCannotStartLeavesSetupStartedAtZero) {
  ScopedTempDir work;
  const std::wstring notAProgram = work.path() + L"kz_setup.exe";
  ASSERT_TRUE(harbex_test::WriteFileBytes(notAProgram, "not a program"));
  for (const std::wstring& package : {work.path() + L"missing.exe", notAProgram}) {
    g_packagePath = package;
    g_installDir = L"D:\\Apps\\";
    EXPECT_FALSE(RunSetupPackage(HeldPackage(package))) << package;
    EXPECT_EQ(g_setupStarted, 0);
    EXPECT_EQ(g_cmdLineInstallDir, L"D:\\Apps\\");
  }
}

}  // namespace
