// The handler table and the keys, through real clicks, typing and key messages on a page of the contract's ids.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <objbase.h>

#include "installer/dialog_driver.h"
#include "installer/install_folder.h"
#include "installer/main_dlg_test_page.h"
#include "installer/web_link.h"
#include "state/process_state.h"

namespace {

using main_dlg_test::MainDlgFixture;

// Each test gets a new object, and with it a window of its own. The installer's state is global,
// however, so tests set the globals they depend on.
class MainDlgHandlersTest : public ::testing::Test {
 protected:
  // The options screen over a folder of drive C:, which has room.
  CMainDlg* OpenOptions() {
    // Set before the window opens, because opening the options screen works out the free space
    // that is checked below.
    g_installDir = L"C:\\Torvane\\";
    g_autoHide = 0;
    CMainDlg* dlg = window_.Open(1);
    EXPECT_NE(g_freeSpace, 0u);
    return dlg;
  }
  bool Disabled(const wchar_t* id) { return window_.Has(id, "disabled"); }
  // Also checks that the two start buttons agree, so every use of it covers both although it
  // returns the state of one.
  bool StartDisabled() {
    const bool install = Disabled(L"start_install");
    EXPECT_EQ(install, Disabled(L"start_use"));
    return install;
  }

  MainDlgFixture window_;
};

TEST_F(MainDlgHandlersTest, OptionCheckboxesSetTheirOptionsToOneOrZero) {
  ASSERT_NE(OpenOptions(), nullptr);
  // Neither 1 nor 0, so the test fails if the handler leaves the old value or only flips it.
  g_enableDock = 5;
  struct Case {
    const wchar_t* id;
    int* option;
  } cases[] = {{L"desktop_shortcut", &g_desktopShortcut}, {L"startup_shortcut", &g_startupShortcut},
               {L"quick_launch_shortcut", &g_quickLaunchShortcut}, {L"setdefaultbrowser", &g_setDefaultBrowser},
               {L"KzUEIP", &g_ueip},                         {L"enable_dock", &g_enableDock}};
  for (const Case& c : cases) {
    // The starting state is read from the page and not assumed. A box that begins checked must
    // give 0 after the first click and 1 after the second.
    const int before = window_.Checked(c.id) ? 1 : 0;
    window_.Click(c.id);
    EXPECT_EQ(*c.option, 1 - before) << c.id;
    window_.Click(c.id);
    EXPECT_EQ(*c.option, before) << c.id;
  }
}

TEST_F(MainDlgHandlersTest, LicenceGatesTheStartControlsAndCustomize) {
  ASSERT_NE(OpenOptions(), nullptr);
  ASSERT_TRUE(window_.Checked(L"accept_license"));
  // Unticks the box, which was checked above; each later click on either box flips it again.
  window_.Click(L"accept_license");
  EXPECT_EQ(g_userLicenseChecked, 0);
  EXPECT_TRUE(StartDisabled());
  EXPECT_TRUE(Disabled(L"customize"));

  // Ticked again without free space: accepted, customize back, the start stays disabled.
  g_freeSpace = 0;
  window_.Click(L"accept_license");
  EXPECT_EQ(g_userLicenseChecked, 1);
  EXPECT_FALSE(Disabled(L"customize"));
  // The handler skips the start buttons when there is no room, so they keep the disabled state
  // from the first click.
  EXPECT_TRUE(StartDisabled());
  // The second licence box does the same.
  window_.Click(L"accept");
  EXPECT_FALSE(window_.Checked(L"accept"));
  EXPECT_EQ(g_userLicenseChecked, 0);
  // Any nonzero number would do, since the handler only compares with zero.
  g_freeSpace = 1048576;
  window_.Click(L"accept");
  EXPECT_EQ(g_userLicenseChecked, 1);
  EXPECT_FALSE(StartDisabled());

  // A box whose parent holds no start_install changes nothing, not even the licence flag.
  SetElementAttribute(window_.Find(L"start_install"), "id", L"moved");
  // This click unticks the box, so a flag still at 1 shows that the handler returned before
  // writing it.
  window_.Click(L"accept_license");
  EXPECT_EQ(g_userLicenseChecked, 1);
  EXPECT_FALSE(Disabled(L"start_use"));
}

TEST_F(MainDlgHandlersTest, TypedFolderNeedsAnAbsolutePathOnADriveWithRoom) {
  ASSERT_NE(OpenOptions(), nullptr);
  // Kept to show that a relative path leaves the text alone even though g_freeSpace drops to zero.
  const std::wstring shown = GetElementText(window_.Find(L"disk_free"));

  window_.Type(L"Program Files");
  EXPECT_EQ(g_freeSpace, 0u);
  // The last absolute folder survives, so a half-typed path never becomes the install folder.
  EXPECT_EQ(g_installDir, L"C:\\Torvane\\");
  EXPECT_EQ(GetElementText(window_.Find(L"disk_free")), shown);
  EXPECT_TRUE(StartDisabled());
  // Enter does not start without room either.
  window_.Key(VK_RETURN);
  EXPECT_EQ(g_stage, 1);

  window_.Type(L"C:\\Apps");
  // The handler adds the closing backslash that was not typed.
  EXPECT_EQ(g_installDir, L"C:\\Apps\\");
  EXPECT_NE(g_freeSpace, 0u);
  EXPECT_EQ(GetElementText(window_.Find(L"disk_free")), FormatFreeSpace());
  EXPECT_FALSE(StartDisabled());

  // A drive that does not exist has no room.
  window_.Type(L"Q:\\Nowhere");
  EXPECT_EQ(g_installDir, L"Q:\\Nowhere\\");
  EXPECT_EQ(g_freeSpace, 0u);
  EXPECT_TRUE(StartDisabled());

  // With the licence not accepted the typed folder leaves the start controls alone.
  window_.Click(L"accept_license");
  // Sets the two buttons apart by hand. A handler that touched them would make them equal again,
  // so the difference surviving the typing proves that it did not.
  SetElementEnabled(window_.Find(L"start_use"), true);
  window_.Type(L"C:\\Apps");
  EXPECT_TRUE(Disabled(L"start_install"));
  EXPECT_FALSE(Disabled(L"start_use"));

  // Outside the options stage the edit is not looked at.
  g_stage = 2;
  window_.Type(L"C:\\Other");
  EXPECT_EQ(g_installDir, L"C:\\Apps\\");
}

// The folder picker: a choice on a drive with room enables the start controls again (after a typed relative
// path had disabled them); a cancelled choice changes nothing.
TEST_F(MainDlgHandlersTest, FolderChoiceUpdatesTheFolderAndEnablesTheStartAgain) {
  // The shell's folder dialog needs COM on this thread, in a single-threaded apartment.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ASSERT_NE(OpenOptions(), nullptr);
  harbex_test::ScopedTempDir temp;
  const std::wstring apps = temp.path() + L"Apps";
  ASSERT_TRUE(CreateDirectoryW(apps.c_str(), nullptr));
  // Disables the start first, so that the enabled buttons at the end can only come from the
  // choice.
  window_.Type(L"Program Files");
  ASSERT_TRUE(StartDisabled());

  // The click does not return until the dialog closes, so the steps that operate the dialog are
  // passed in and run while it is open.
  auto choose = [&](const std::function<void(HWND)>& drive) {
    return dialog_driver::ShowDriven(
        [&] {
          window_.Click(L"open_directory");
          return 0;
        },
        drive);
  };
  const dialog_driver::DrivenResult cancelled =
      choose([](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); });
  EXPECT_TRUE(cancelled.shown);
  EXPECT_EQ(g_installDir, L"C:\\Torvane\\");
  // Cancelling must not enable the start either: the relative path is still in the edit.
  EXPECT_TRUE(StartDisabled());

  const dialog_driver::DrivenResult chosen = choose([&](HWND dialog) {
    EXPECT_EQ(dialog_driver::TextOf(dialog), L"Please select installation directory:");
    // The folder is entered as text before OK is posted, so the test does not depend on how the
    // folder tree is laid out.
    SetDlgItemTextW(dialog, 1152, apps.c_str());
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  });
  ASSERT_TRUE(chosen.shown);
  EXPECT_FALSE(chosen.guardFired);
  // The picker adds the product folder to the choice, so picking ...\Apps gives ...\Apps\Torvane\.
  // The edit must show this final path and not the one picked.
  EXPECT_EQ(g_installDir, apps + L"\\Torvane\\");
  EXPECT_EQ(GetElementText(window_.Find(L"inst_directory")), g_installDir);
  EXPECT_NE(g_freeSpace, 0u);
  EXPECT_EQ(GetElementText(window_.Find(L"disk_free")), FormatFreeSpace());
  EXPECT_FALSE(StartDisabled());
  CoUninitialize();
}

TEST_F(MainDlgHandlersTest, StartControlsStartTheDownload) {
  for (const wchar_t* id : {L"start_install", L"start_use"}) {
    // A new window for each button, because the first click moves the stage to 2 and the options
    // screen is gone.
    MainDlgFixture window;
    g_installDir = L"C:\\Torvane\\";
    g_autoHide = 0;
    ASSERT_NE(window.Open(1), nullptr);
    window.Click(id);
    EXPECT_EQ(g_stage, 2) << id;
    EXPECT_EQ(window.Screen("page"), L"download") << id;
    // Ranged download: the size probe first.
    EXPECT_EQ(window.requests().Params(WM_Harbex_Message_SendQuery), std::vector<WPARAM>{4}) << id;
  }
}

// Enter starts the download only at stage 1 with both room and licence, so each of the two is
// taken away once. Escape asks at stages 0 and 1, hides at 2 and 3, and ends the run at 4.
TEST_F(MainDlgHandlersTest, EnterAndEscapeByStage) {
  struct Case {
    int stage;
    UINT key;
    std::uint64_t freeSpace;
    int licence;
    int stageAfter;
    bool alive;
    const wchar_t* alert;
    const wchar_t* autohide;
  } cases[] = {
      {0, VK_RETURN, 1048576, 1, 0, true, L"", L""},
      {1, VK_RETURN, 1048576, 1, 2, true, L"", L""},
      {1, VK_RETURN, 0, 1, 1, true, L"", L""},
      {1, VK_RETURN, 1048576, 0, 1, true, L"", L""},
      {2, VK_RETURN, 1048576, 1, 2, true, L"", L""},
      {3, VK_RETURN, 1048576, 1, 3, true, L"", L""},
      {0, VK_ESCAPE, 0, 1, 0, true, L"exit", L""},
      {1, VK_ESCAPE, 0, 1, 1, true, L"exit", L""},
      {2, VK_ESCAPE, 0, 1, 2, true, L"", L"1"},
      {3, VK_ESCAPE, 0, 1, 3, true, L"", L"1"},
      {4, VK_ESCAPE, 0, 1, 4, false, L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stage " << c.stage << ", key " << c.key << ", free " << c.freeSpace
                                    << ", licence " << c.licence);
    MainDlgFixture window;
    g_autoHide = 0;
    ASSERT_NE(window.Open(c.stage), nullptr);
    // Set after opening, which works out values of its own and would overwrite these.
    g_freeSpace = c.freeSpace;
    g_userLicenseChecked = c.licence;
    window.Key(c.key);
    // Escape only posts its close message, so messages have to run before the outcome can be seen.
    window.Pump(100);
    EXPECT_EQ(g_stage, c.stageAfter);
    EXPECT_EQ(window.alive(), c.alive);
    // A closed window has no page left to read, so the screen checks apply only to the living
    // ones.
    if (!window.alive()) continue;
    EXPECT_EQ(window.Screen("alert"), c.alert);
    EXPECT_EQ(window.Screen("autohide"), c.autohide);
  }
}

// Enter on the options screen while the exit question is shown, and Enter or a start control once the close
// path has begun (the window still hides for 500 ms, waiting for the final report), start no download.
TEST_F(MainDlgHandlersTest, NoDownloadStartsUnderTheExitQuestionOrOnTheWayOut) {
  struct Case {
    const char* name;
    std::function<void(MainDlgFixture&)> before;
    std::function<void(MainDlgFixture&)> start;
  } cases[] = {
      {"Enter under the exit question", [](MainDlgFixture& w) { w.Key(VK_ESCAPE); },
       [](MainDlgFixture& w) { w.Key(VK_RETURN); }},
      {"Enter on the way out", [](MainDlgFixture& w) { PostMessageW(w.hwnd(), WM_CLOSE, 1, 0); },
       [](MainDlgFixture& w) { w.Key(VK_RETURN); }},
      {"start_install on the way out", [](MainDlgFixture& w) { PostMessageW(w.hwnd(), WM_CLOSE, 1, 0); },
       [](MainDlgFixture& w) { w.Click(L"start_install"); }},
      {"start_use on the way out", [](MainDlgFixture& w) { PostMessageW(w.hwnd(), WM_CLOSE, 1, 0); },
       [](MainDlgFixture& w) { w.Click(L"start_use"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainDlgFixture window;
    g_installDir = L"C:\\Torvane\\";
    g_autoHide = 0;
    ASSERT_NE(window.Open(1), nullptr);
    ASSERT_NE(g_freeSpace, 0u);
    g_reportState = 3;
    c.before(window);
    window.Pump(50);
    c.start(window);
    window.Pump(100);
    EXPECT_TRUE(window.alive());
    EXPECT_EQ(g_stage, 1);
    EXPECT_NE(window.Screen("page"), L"download");
    EXPECT_EQ(window.requests().Count(WM_Harbex_Message_SendQuery), 0);
  }
}

// Enter on the launch screen, "Finish" and "Launch" all end the run once the window is out of sight.
TEST_F(MainDlgHandlersTest, LaunchScreenEndsTheRun) {
  {
    MainDlgFixture window;
    ASSERT_NE(window.Open(4), nullptr);
    window.Key(VK_RETURN);
    // Enter starts the hiding and the window outlives the key; the close follows once the hiding
    // is over.
    EXPECT_EQ(window.Screen("autohide"), L"1");
    EXPECT_TRUE(window.alive());
    ASSERT_TRUE(window.PumpUntil([&] { return !window.alive(); }, 3000));
    // Exactly one close: the end of the hiding must not post a second.
    EXPECT_EQ(window.requests().Count(WM_CLOSE), 1);
  }
  for (const wchar_t* id : {L"complete", L"launch_now"}) {
    MainDlgFixture window;
    // A folder without a browser, so "Launch" starts no program and the run must end all the same.
    g_installDir = L"C:\\Nowhere\\";
    ASSERT_NE(window.Open(4), nullptr);
    window.Click(id);
    // Right after the click the window may be gone or only hidden, and both count as out of sight.
    EXPECT_FALSE(window.alive() && IsWindowVisible(window.hwnd())) << id;
    ASSERT_TRUE(window.PumpUntil([&] { return !window.alive(); }, 3000)) << id;
  }
}

TEST_F(MainDlgHandlersTest, WindowButtonsOfThePage) {
  ASSERT_NE(OpenOptions(), nullptr);
  window_.Click(L"close");
  // Close is posted and needs the message loop, while minimize acts within the click and is
  // checked without pumping.
  window_.Pump(50);
  EXPECT_EQ(window_.Screen("alert"), L"exit");
  window_.Click(L"minimize");
  EXPECT_TRUE(IsIconic(window_.hwnd()));
}

TEST_F(MainDlgHandlersTest, ExitQuestionButtons) {
  CMainDlg* dlg = OpenOptions();
  ASSERT_NE(dlg, nullptr);
  // Puts the question on screen directly, without going through a close request.
  SetElementAttribute(window_.Find(L"install_div"), "alert", L"exit");
  window_.Click(L"BTN_CONTINUE");
  window_.Pump(50);
  // The button's handler is empty, so the question is still there after the messages have run.
  EXPECT_EQ(window_.Screen("alert"), L"exit");
  window_.Click(L"BTN_CANCEL");
  window_.Pump(50);
  EXPECT_EQ(window_.Screen("alert"), L"");

  // No reason checked: an empty reason.
  dlg->GetFeedBackInfo();
  EXPECT_EQ(dlg->feedbackReason(), L"");
  EXPECT_EQ(dlg->feedbackSuggestion(), L"");
  // The later checked reason wins; the suggestion is cut to 100 characters.
  SetElementChecked(window_.Find(L"slow"), true);
  SetElementChecked(window_.Find(L"other"), true);
  VALUE text;
  ValueInit(&text);
  // Longer than the limit, so the cut is visible: 150 characters go in and the first 100 must come
  // out.
  const std::wstring suggestion(150, L's');
  ValueStringDataSet(&text, suggestion.c_str(), static_cast<UINT>(suggestion.size()), 0);
  HTMLayoutControlSetValue(window_.Find(L"suggestion-text"), &text);
  ValueClear(&text);
  dlg->GetFeedBackInfo();
  EXPECT_EQ(dlg->feedbackReason(), L"other");
  EXPECT_EQ(dlg->feedbackSuggestion(), suggestion.substr(0, 100));

  const __time32_t before = g_downloadEndTime;
  window_.Click(L"BTN_EXIT");
  ASSERT_TRUE(window_.PumpUntil([&] { return !window_.alive(); }, 3000));
  EXPECT_EQ(g_installResult, 2);
  // Error 1 marks an end by the user; failed queries store 2 beside the same result.
  EXPECT_EQ(g_installError, 1);
  // The clock counts whole seconds, so the new end can equal the old one.
  EXPECT_GE(g_downloadEndTime, before);
}

// The launcher hook is a plain function pointer and cannot capture a local list, so the record is
// a global that the test empties first.
std::vector<std::wstring> g_opened;

bool RecordOpened(HWND, const wchar_t* url) {
  g_opened.push_back(url);
  return true;
}

TEST_F(MainDlgHandlersTest, LinksOpenOnlyWebAddresses) {
  ASSERT_NE(OpenOptions(), nullptr);
  g_opened.clear();
  // From here links are recorded instead of opened, so no browser starts during the test.
  SetWebLinkLauncherForTesting(&RecordOpened);
  g_offerListReady = 1;
  // Two offers that differ in what matters here: the licence address of the first is a web
  // address, that of the second a local program.
  g_bindOffers = {BindOffer{L"A", L"Alpha", L"", L"http://127.0.0.1:9/a.exe", L"https://127.0.0.1:9/eula.html"},
                  BindOffer{L"B", L"Beta", L"", L"http://127.0.0.1:9/b.exe", L"file:///C:/windows/notepad.exe"}};
  window_.dlg()->ShowOfferList();
  window_.Click(L"ueipLink");
  // The lines repeat the id BindLicense, so each link is looked up under its own offer's parent; a
  // search from the page would not tell them apart.
  for (HELEMENT offer : {window_.Find(L"A"), window_.Find(L"B")}) {
    HELEMENT line = nullptr;
    HTMLayoutGetParentElement(offer, &line);
    window_.Click(FindElementById(line, L"BindLicense"));
  }
  // Taken out before the check, so later tests get the normal launcher back.
  SetWebLinkLauncherForTesting(nullptr);
  // Three clicks but two entries, in click order: the file address never reached the launcher.
  EXPECT_EQ(g_opened, (std::vector<std::wstring>{L"http://127.0.0.1:9/ueip", L"https://127.0.0.1:9/eula.html"}));
}

}  // namespace
