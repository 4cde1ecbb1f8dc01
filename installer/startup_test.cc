/*
 * Runs the real start-up functions against a small installer folder built in a temporary directory
 * and checks the process-wide values they leave behind. The fixture makes install_data the current
 * directory, because the base folder is derived from it, and clears the shared values before and
 * after a test. Tests write their configuration and language files first and then call
 * InitBaseDirectory, which also selects the language. Configuration, command line and texts are
 * read after that. The last test runs the main window's message loop, with a timer playing the
 * user.
 */
#include "installer/startup.h"

#include <gtest/gtest.h>

#include <string>

#include "state/process_state.h"
#include "installer/main_dlg_test_page.h"
#include "installer/scoped_ui_strings.h"
#include "installer/ui_strings.h"
#include "platform/atl/atlapp.h"
#include "tests/test_support.h"

// The program-wide WTL module object. It stays uninitialised until the message-loop test calls
// Init, and that test calls Term when it is done.
WTL::CAppModule _Module;

namespace {

using harbex_test::ReadFileBytes;
using harbex_test::ScopedTempDir;
using harbex_test::WriteFileBytes;

// The start-up values and options as they are before wWinMain runs.
void ResetStartupState() {
  // These values outlive a test, and the functions under test do not clear them all: an empty pn
  // keeps the old partner name and the command line never resets silent mode. Without this reset
  // one test's result would show up in the next.
  g_baseDir.clear();
  g_chineseEdition = 0;
  g_silentMode = 0;
  g_languageCode.clear();
  g_languageIniPath.clear();
  g_licensePath.clear();
  g_partnerName.clear();
  g_modulePath.clear();
  g_cmdLineInstallDir.clear();
  main_dlg_test::ResetOptions();
  g_stage = 0;
}

// The buffer starts zeroed, so a call that writes nothing gives an empty string.
std::wstring CurrentDirectory() {
  wchar_t current[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, current);
  return current;
}

// A base folder in a temporary folder, with its install_data\ (the current directory during the test) and
// Language\ folders; the state and the current directory are restored afterwards.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetStartupState();
    // The current directory belongs to the whole process, so it is saved before the fixture moves
    // it.
    saved_directory_ = CurrentDirectory();
    // The trailing backslash lets base_ be compared directly with g_baseDir, which ends with one
    // too.
    base_ = temp_.path() + L"Setup\\";
    ASSERT_TRUE(CreateDirectoryW(base_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((base_ + L"install_data").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((base_ + L"Language").c_str(), nullptr));
    // With "...\Setup\install_data" current, the cut after the last backslash gives "...\Setup\",
    // which is base_.
    ASSERT_TRUE(SetCurrentDirectoryW((base_ + L"install_data").c_str()));
  }
  void TearDown() override {
    // Windows does not remove a directory that is a process's current one, so the test steps out
    // of the temporary folder before temp_ is destroyed.
    SetCurrentDirectoryW(saved_directory_.c_str());
    ResetStartupState();
  }

  // Adds the section header, so callers pass only key lines ending in \r\n. A failed ASSERT in
  // here leaves only this helper; the calling test goes on.
  void WriteConfig(const std::string& lines) {
    ASSERT_TRUE(WriteFileBytes(base_ + L"install_data\\inscfg.ini", "[Config]\r\n" + lines));
  }
  // The default content is a bare section header, enough for tests where only the presence of the
  // file matters.
  void AddLanguageFile(const std::wstring& name, const std::string& content = "[online-installer]\r\n") {
    ASSERT_TRUE(WriteFileBytes(base_ + L"Language\\" + name, content));
  }

  ScopedTempDir temp_;
  std::wstring base_;

 private:
  std::wstring saved_directory_;
};

TEST_F(StartupTest, BaseFolderIsParentOfCurrentDirectoryAndGetsStartMark) {
  InitBaseDirectory();
  EXPECT_EQ(g_baseDir, base_);
  EXPECT_EQ(StatusFilePath(), base_ + L"StartZidazada.ini");
  wchar_t mark[8] = {};
  // The default is an empty text, so a missing key or file cannot pass for the expected "1".
  GetPrivateProfileStringW(L"config", L"KzInstall", L"", mark, 8, StatusFilePath().c_str());
  EXPECT_STREQ(mark, L"1");

  // Windows reports this directory without its final backslash, so the cut now removes "Setup" and
  // leaves the temporary folder itself.
  ASSERT_TRUE(SetCurrentDirectoryW(base_.c_str()));
  InitBaseDirectory();
  EXPECT_EQ(g_baseDir, temp_.path());
}

// Drive roots and directories too long for the 260-character buffer; both leave the status file in C:\.
class StartupRootTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    root_status_ = L"C:\\StartZidazada.ini";
    // A status file that is already there would satisfy the later existence check by itself, so
    // set-up fails here.
    ASSERT_EQ(GetFileAttributesW(root_status_.c_str()), INVALID_FILE_ATTRIBUTES) << "left over from elsewhere";
  }
  void TearDown() override {
    // The base class restores the current directory first; RemoveTree could not delete the long
    // tree while the process was still inside it.
    StartupTest::TearDown();
    DeleteFileW(root_status_.c_str());
    if (!long_root_.empty()) harbex_test::RemoveTree(long_root_);
  }
  std::wstring root_status_;
  // Empty unless the long-directory test has built its tree, and TearDown then has nothing to
  // remove.
  std::wstring long_root_;
};

TEST_F(StartupRootTest, DriveRootIsItsOwnBaseFolder) {
  // In "C:\" the last backslash is also the last character, so the cut takes nothing away.
  ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\"));
  InitBaseDirectory();
  EXPECT_EQ(g_baseDir, L"C:\\");
  // This needs a process that may create files in the root of C:, since a status file that cannot
  // be written is ignored without an error.
  EXPECT_NE(GetFileAttributesW(root_status_.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(StartupRootTest, CurrentDirectoryTooLongGivesSingleBackslash) {
  long_root_ = L"C:\\harbex_long_cwd";
  std::wstring path = long_root_;
  CreateDirectoryW(path.c_str(), nullptr);
  // CreateDirectoryW makes only the last folder of a path, so the tree grows one level at a time.
  // It starts at 18 characters and gains 41 a round: after six rounds it has 264, after the
  // seventh 305, and the loop stops. Failures are not checked here; they show when the directory
  // is entered.
  while (path.size() < 300) {
    path += L"\\" + std::wstring(40, L'd');
    CreateDirectoryW(path.c_str(), nullptr);
  }
  if (!SetCurrentDirectoryW(path.c_str()) && !SetCurrentDirectoryW((L"\\\\?\\" + path).c_str())) {
    GTEST_SKIP() << "this system cannot have a current directory of 300 characters";
  }
  InitBaseDirectory();
  EXPECT_EQ(g_baseDir, L"\\");
  ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\"));
}

// One row of the table. Rows are filled by position, so a new field has to go into the same place
// in each row.
struct ConfigCase {
  const char* name;
  // Empty means that no configuration file is written at all, which is not the same as a file
  // without keys.
  std::string lines;
  const wchar_t* arguments;  // command line read after the configuration, or null
  // The values expected after the defaults and forcing rules, not the ones written in the file.
  // For example, mt=7 gives 1 but setdefaultbrowser_checked=5 stays 5. With finished_runtorvane=1,
  // ShowNewFeatures=2 turns runWhenFinished to 0, while ShowNewFeatures=3 becomes 0 itself and
  // leaves runWhenFinished at 1.
  int silent, mt, softBind, advView, showNewFeatures, dock, eula, license, desktop, defaultBrowser, ueip,
      runWhenFinished, autoHide;
};

class StartupConfigTest : public StartupTest, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(StartupConfigTest, KeysDefaultsAndForcing) {
  const ConfigCase& c = GetParam();
  if (!c.lines.empty()) WriteConfig(c.lines);
  InitBaseDirectory();
  // False is not a failure here: it says that pn was not set, and no row has a pn key.
  EXPECT_FALSE(LoadInstallConfig());
  // Has to follow LoadInstallConfig. The forcing for silent mode happens while the file is read,
  // so "/S" leaves runWhenFinished at 1 where silent=1 in the file makes it 0.
  ReadCommandLine(c.arguments);
  EXPECT_EQ(g_silentMode, c.silent);
  EXPECT_EQ(g_multiThreadDownload, c.mt);
  EXPECT_EQ(g_softBind, c.softBind);
  EXPECT_EQ(g_advView, c.advView);
  EXPECT_EQ(g_showNewFeatures, c.showNewFeatures);
  EXPECT_EQ(g_enableDock, c.dock);
  EXPECT_EQ(g_showEula, c.eula);
  EXPECT_EQ(g_userLicenseChecked, c.license);
  EXPECT_EQ(g_desktopShortcut, c.desktop);
  EXPECT_EQ(g_setDefaultBrowser, c.defaultBrowser);
  EXPECT_EQ(g_ueip, c.ueip);
  EXPECT_EQ(g_runWhenFinished, c.runWhenFinished);
  EXPECT_EQ(g_autoHide, c.autoHide);
  EXPECT_EQ(g_partnerName, L"");
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartupConfigTest,
    ::testing::Values(
        //          name, lines, arguments, silent mt soft adv snf dock eula lic desk sdb ueip run hide
        ConfigCase{"NoFile", "", nullptr, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
        ConfigCase{"EveryKey",
                   "silent=0\r\nmt=0\r\nSoftBind=-3\r\nAdvView=2\r\nShowNewFeatures=0\r\nKzDock=1\r\nShowEULA=1\r\n"
                   "ShowSetDefBrowser=1\r\nuserlicense_checked=0\r\ndesktopshortcut_checked=1\r\n"
                   "setdefaultbrowser_checked=5\r\nUEIP_checked=1\r\nfinished_runtorvane=1\r\nautohide=1\r\n",
                   nullptr, 0, 0, -3, 2, 0, 1, 1, 0, 1, 5, 1, 1, 1},
        ConfigCase{"SilentAndMtAreFlags", "silent=5\r\nmt=7\r\n", nullptr, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
        ConfigCase{"NotANumberReadsZero", "mt=abc\r\n", nullptr, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
        ConfigCase{"SilentKeyForcesLaunchOptionsOff",
                   "silent=1\r\nfinished_runtorvane=1\r\nShowNewFeatures=2\r\n", nullptr,
                   1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
        ConfigCase{"LaunchPageForcesRunOff", "finished_runtorvane=1\r\nShowNewFeatures=2\r\n", nullptr,
                   0, 1, 0, 0, 2, 0, 0, 1, 0, 0, 0, 0, 0},
        ConfigCase{"LaunchPageOneForcesRunOff", "finished_runtorvane=1\r\nShowNewFeatures=1\r\n", nullptr,
                   0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0},
        ConfigCase{"UnknownLaunchPageIsZero", "finished_runtorvane=1\r\nShowNewFeatures=3\r\n", nullptr,
                   0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0},
        ConfigCase{"NegativeLaunchPageIsZero", "finished_runtorvane=1\r\nShowNewFeatures=-1\r\n", nullptr,
                   0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0},
        // The command-line forms of silent mode force nothing.
        ConfigCase{"SlashSForcesNothing", "finished_runtorvane=1\r\n", L"/S", 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0},
        ConfigCase{"SlashSKeepsLaunchPage", "finished_runtorvane=1\r\nShowNewFeatures=2\r\n", L"/S",
                   1, 1, 0, 0, 2, 0, 0, 1, 0, 0, 0, 0, 0},
        ConfigCase{"SubstringStartIsSilent", "", L"/Start", 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
        ConfigCase{"SwitchMinusSIsSilent", "", L"-s", 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
        ConfigCase{"OtherSwitchesAreNotSilent", "", L"-x /KzPath=D:\\s", 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

TEST_F(StartupTest, PartnerNameIsCutTo99Characters) {
  WriteConfig("pn=partner-1\r\n");
  InitBaseDirectory();
  EXPECT_TRUE(LoadInstallConfig());
  EXPECT_EQ(g_partnerName, L"partner-1");

  // 150 characters go in and the first 99 are kept; the call still returns true.
  WriteConfig("pn=" + std::string(150, 'p') + "\r\n");
  EXPECT_TRUE(LoadInstallConfig());
  EXPECT_EQ(g_partnerName, std::wstring(99, L'p'));

  // An empty pn leaves what is there.
  WriteConfig("pn=\r\n");
  // The result speaks only of this call: after false, g_partnerName may still hold a name from an
  // earlier one.
  EXPECT_FALSE(LoadInstallConfig());
  EXPECT_EQ(g_partnerName, std::wstring(99, L'p'));
}

TEST_F(StartupTest, KzPathSwitchGetsTrailingBackslash) {
  ParseCommandLine(L"/KzPath=D:\\Apps");
  EXPECT_EQ(g_cmdLineInstallDir, L"D:\\Apps\\");
  // The key matches in lower case, the quotes are dropped and the existing backslash is not
  // doubled. The backslash before the closing quote counts as part of the path, not as an escape.
  ParseCommandLine(L"/kzpath=\"E:\\Program Files\\\"");
  EXPECT_EQ(g_cmdLineInstallDir, L"E:\\Program Files\\");
  // An empty value counts as no value, so the folder from the previous call stays.
  ParseCommandLine(L"/KzPath=");
  EXPECT_EQ(g_cmdLineInstallDir, L"E:\\Program Files\\");
  ParseCommandLine(nullptr);
  ReadCommandLine(nullptr);
  EXPECT_EQ(g_silentMode, 0);
}

// The UI language code that this system reports, which names the language files below.
std::wstring SystemCode() { return GetSystemLanguageCode(); }

TEST_F(StartupTest, SystemLanguageCodeShape) {
  const std::wstring code = SystemCode();
  ASSERT_GE(code.size(), 2u);
  for (wchar_t c : code) EXPECT_TRUE((c >= L'a' && c <= L'z') || c == L'-') << static_cast<int>(c);
  // For a code without a country, find returns npos and substr gives the whole code.
  EXPECT_EQ(GetUiLocaleInfo(LOCALE_SISO639LANGNAME, L"fallback"), code.substr(0, code.find(L'-')));
  EXPECT_EQ(GetUiLocaleInfo(0x7fffffff, L"fallback"), L"fallback");
}

// The files are named after the code this machine reports, so the test works under any UI
// language. They must exist before InitBaseDirectory, which looks for them at once.
TEST_F(StartupTest, LanguageFileOfFullCode) {
  const std::wstring code = SystemCode();
  AddLanguageFile(code + L".ini");
  AddLanguageFile(L"license_" + code + L".txt");
  WriteConfig("product_type=en\r\n");
  InitBaseDirectory();
  EXPECT_EQ(g_chineseEdition, 0);
  EXPECT_EQ(g_languageCode, code);
  EXPECT_EQ(g_languageIniPath, base_ + L"Language\\" + code + L".ini");
  EXPECT_EQ(g_licensePath, base_ + L"Language\\license_" + code + L".txt");
}

TEST_F(StartupTest, LanguageFileOfFirstTwoLetters) {
  const std::wstring code = SystemCode();
  if (code.size() <= 2) GTEST_SKIP() << "the system's language code has no country: " << code.size();
  // The first two characters are taken, not the part before the hyphen; the two differ for
  // three-letter language names.
  const std::wstring shortCode = code.substr(0, 2);
  AddLanguageFile(shortCode + L".ini");
  AddLanguageFile(L"license_" + code + L".txt");  // the licence follows the shortened code
  InitBaseDirectory();
  EXPECT_EQ(g_languageCode, shortCode);
  EXPECT_EQ(g_languageIniPath, base_ + L"Language\\" + shortCode + L".ini");
  // With a system code of "de-de", de.ini shortens the code to "de". The licence is then sought as
  // license_de.txt, which is absent, so English is used although license_de-de.txt exists.
  EXPECT_EQ(g_licensePath, base_ + L"Language\\license_en.txt");
}

TEST_F(StartupTest, NoLanguageFilesGiveEnglish) {
  InitBaseDirectory();
  EXPECT_EQ(g_languageCode, L"en");
  // Neither English file exists here, so a path in these values is no proof that there is a file
  // behind it.
  EXPECT_EQ(g_languageIniPath, base_ + L"Language\\en.ini");
  EXPECT_EQ(g_licensePath, base_ + L"Language\\license_en.txt");
}

TEST_F(StartupTest, ChineseEditionKeepsProductTypeAsWritten) {
  AddLanguageFile(L"ZH-CN.ini");
  AddLanguageFile(L"license_ZH-CN.txt");
  WriteConfig("product_type=ZH-CN\r\n");
  InitBaseDirectory();
  // The edition is recognised whatever the case of product_type, while the code and both paths
  // keep the letters as written.
  EXPECT_EQ(g_chineseEdition, 1);
  EXPECT_EQ(g_languageCode, L"ZH-CN");
  EXPECT_EQ(g_languageIniPath, base_ + L"Language\\ZH-CN.ini");
  EXPECT_EQ(g_licensePath, base_ + L"Language\\license_ZH-CN.txt");
}

TEST_F(StartupTest, ChineseEditionWithoutFilesFallsBackToEnglishCode) {
  WriteConfig("product_type=zh-cn\r\n");
  InitBaseDirectory();
  // The edition and the language code are separate: missing files change the code to "en" but do
  // not take back the edition.
  EXPECT_EQ(g_chineseEdition, 1);
  EXPECT_EQ(g_languageCode, L"en");
  EXPECT_EQ(g_languageIniPath, base_ + L"Language\\en.ini");
}

TEST_F(StartupTest, UiTextsFollowEditionAndLanguageFile) {
  ScopedUiStrings texts;
  // Leaves out Retry on purpose, so that one text comes from the file and the other shows which
  // built-in set lies beneath it.
  const std::string lacksRetry = "[online-installer]\r\nDlgTitle=From the file\r\n";

  AddLanguageFile(L"en.ini", lacksRetry);
  InitBaseDirectory();
  InitUiStrings();
  EXPECT_EQ(ui_text::DlgTitle, L"From the file");
  EXPECT_EQ(ui_text::Retry, L"Retry");

  AddLanguageFile(L"zh-cn.ini", lacksRetry);
  WriteConfig("product_type=zh-cn\r\n");
  ResetStartupState();
  InitBaseDirectory();
  InitUiStrings();
  EXPECT_EQ(ui_text::DlgTitle, L"From the file");
  // DlgTitle is the same in both halves; the change of Retry is what shows that the Chinese texts
  // were loaded before the file was applied.
  EXPECT_EQ(ui_text::Retry, L"重试");
}

TEST_F(StartupTest, ModulePathIsThisProgram) {
  StoreModulePath();
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  EXPECT_EQ(g_modulePath, path);
}

// The question and answer passed through EnumThreadWindows; a null owner accepts a window with any
// owner or none.
struct WindowSearch {
  const wchar_t* className;
  HWND owner;
  HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM param) {
  WindowSearch* search = reinterpret_cast<WindowSearch*>(param);
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  // TRUE asks for the next window; FALSE, returned only on a match, ends the enumeration so that
  // the first match is kept.
  if (lstrcmpW(name, search->className) != 0) return TRUE;
  if (search->owner != nullptr && GetWindow(window, GW_OWNER) != search->owner) return TRUE;
  search->found = window;
  return FALSE;
}

// The first window of this thread of the class (and owner, when given), or null; other test programs of the
// prefix share the desktop.
HWND ThreadWindow(const wchar_t* className, HWND owner = nullptr) {
  WindowSearch search = {className, owner, nullptr};
  // The return value is no use here, because it is FALSE also when the callback stops at a match;
  // found carries the answer.
  EnumThreadWindows(GetCurrentThreadId(), &MatchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Stands in for the user and the flow while Run's loop runs: a message box of the main window is answered with
// OK; otherwise the main window is ended as a query that could not be posted ends it.
VOID CALLBACK EndMainWindow(HWND, UINT, UINT_PTR, DWORD) {
  HWND main = ThreadWindow(L"HarbexWndCls");
  // The timer may fire before the window exists or after it has gone, and such a tick does
  // nothing.
  if (main == nullptr) return;
  // The box is looked for first because it runs a message loop of its own, in which this timer
  // still fires. It has to be answered before the main window is closed.
  HWND box = ThreadWindow(L"#32770", main);
  if (box != nullptr) {
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  } else {
    PostMessageW(main, WM_CLOSE, static_cast<WPARAM>(-2), 0);
  }
}

TEST_F(StartupTest, RunEndsWithOneOnceMainWindowIsGone) {
  // A value other than 0, so that the later check proves that Run resets it.
  g_stage = 3;
  _Module.Init(nullptr, GetModuleHandleW(nullptr));
  // A timer without a window is delivered through the thread's message queue, so it fires inside
  // the loop that Run starts. It repeats every 100 ms and serves both runs.
  const UINT_PTR timer = SetTimer(nullptr, 0, 100, &EndMainWindow);
  // Silent without a UI package: the run goes on without a page until it is ended.
  g_silentMode = 1;
  // The leading :: is needed, because inside a test the plain name Run finds the member of
  // testing::Test.
  EXPECT_EQ(::Run(L"/S", SW_SHOWNORMAL), 1);
  EXPECT_EQ(g_stage, 0);
  EXPECT_EQ(_Module.GetMessageLoop(), nullptr);
  EXPECT_EQ(ThreadWindow(L"HarbexWndCls"), nullptr);
  // Shown without a UI package: the system-failure box, then the end.
  g_silentMode = 0;
  EXPECT_EQ(::Run(L"", SW_SHOWNORMAL), 1);
  EXPECT_EQ(ThreadWindow(L"HarbexWndCls"), nullptr);
  KillTimer(nullptr, timer);
  _Module.Term();
}

}  // namespace
