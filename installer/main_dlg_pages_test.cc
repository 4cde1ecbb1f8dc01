// The page writers of the main window against a page of the contract's ids: the screens, the options screen,
// the offer list and the offers kept, the progress, the language and the caption.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/install_folder.h"
#include "installer/main_dlg_test_page.h"
#include "installer/scoped_ui_strings.h"
#include "installer/ui_strings.h"
#include "state/process_state.h"

namespace {

using main_dlg_test::MainDlgFixture;

class MainDlgPagesTest : public ::testing::Test {
 protected:
  MainDlgFixture window_;
};

BOOL CALLBACK CountOne(HELEMENT, LPVOID param) {
  ++*static_cast<int*>(param);
  return FALSE;
}

// The elements of a page's subtree that the CSS selector selects.
int CountSelected(HELEMENT start, const char* selector) {
  int count = 0;
  HTMLayoutSelectElements(start, selector, &CountOne, &count);
  return count;
}

TEST_F(MainDlgPagesTest, LoadingScreenHidesTheOptionsAndAsksOnceTheTimerFires) {
  g_advView = 7;
  ASSERT_NE(window_.Open(0), nullptr);
  EXPECT_EQ(window_.Screen("devVersion"), L"0");
  EXPECT_EQ(window_.Screen("page"), L"loading");
  EXPECT_EQ(window_.Screen("advanceView"), L"hide");
  EXPECT_EQ(window_.Screen("lang"), L"en");
  // The window's creation names it DlgTitle after the first document; the title counts from the next one.
  wchar_t caption[64] = {};
  GetWindowTextW(window_.hwnd(), caption, 64);
  EXPECT_EQ(caption, ui_text::DlgTitle);
  window_.dlg()->SetCaptionFromTitle();
  GetWindowTextW(window_.hwnd(), caption, 64);
  EXPECT_STREQ(caption, L"Test Setup");

  // Offers disabled: the version information is asked for first, 1 s after the loading screen, once.
  ASSERT_TRUE(window_.PumpUntil([&] { return window_.requests().Count(WM_Harbex_Message_SendQuery) > 0; }, 3000));
  window_.Pump(1200);
  EXPECT_EQ(window_.requests().Params(WM_Harbex_Message_SendQuery), std::vector<WPARAM>{2});
}

TEST_F(MainDlgPagesTest, OffersEnabledAskForTheOfferListThenTheVersionWhateverItsOutcome) {
  g_softBind = 1;
  ASSERT_NE(window_.Open(0), nullptr);
  ASSERT_TRUE(window_.PumpUntil([&] { return window_.requests().Count(WM_Harbex_Message_SendQuery) > 0; }, 3000));
  PostMessageW(window_.hwnd(), WM_Harbex_Message_Process_Finished, 1, 0);
  window_.Pump(200);
  EXPECT_EQ(window_.requests().Params(WM_Harbex_Message_SendQuery), (std::vector<WPARAM>{1, 2}));
}

// The offer list's answer finds the request window gone: the version query cannot be asked, and the run ends at
// once with the failure recorded instead of keeping the loading screen for ever.
TEST_F(MainDlgPagesTest, OfferListAnswerWithoutTheRequestWindowEndsTheRun) {
  g_softBind = 1;
  ASSERT_NE(window_.Open(0), nullptr);
  ASSERT_TRUE(window_.PumpUntil([&] { return window_.requests().Count(WM_Harbex_Message_SendQuery) > 0; }, 3000));
  g_downloadWnd = nullptr;
  PostMessageW(window_.hwnd(), WM_Harbex_Message_Process_Finished, 1, 1);
  EXPECT_TRUE(window_.PumpUntil([&] { return !window_.alive(); }, 2000));
  EXPECT_EQ(g_installResult, 2);
  EXPECT_EQ(g_installError, 2);
  EXPECT_EQ(window_.requests().Params(WM_Harbex_Message_SendQuery), std::vector<WPARAM>{1});
}

TEST_F(MainDlgPagesTest, OptionsScreenReflectsTheOptions) {
  struct Case {
    const char* name;
    int advView, previousInstall, licence, eula, desktop, startup, quickLaunch, ueip, defaultBrowser;
    std::uint64_t freeSpace;
    const wchar_t* advanceView;
  } cases[] = {
      {"defaults", 0, 0, 1, 0, 1, 1, 1, 1, 1, 5000000000ull, L"hide"},
      {"licence view, previous install", 1, 1, 1, 1, 0, 1, 0, 0, 1, 1048576, L"license"},
      {"advanced options, licence not accepted", 2, 0, 0, 1, 1, 0, 1, 1, 0, 1048576, L"advoptions"},
      {"any other view, no free space", 7, 0, 1, 0, 0, 0, 0, 0, 0, 0, L"show"},
  };
  ASSERT_NE(window_.Open(2), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_advView = c.advView;
    g_previousInstall = c.previousInstall;
    g_userLicenseChecked = c.licence;
    g_showEula = c.eula;
    g_desktopShortcut = c.desktop;
    g_startupShortcut = c.startup;
    g_quickLaunchShortcut = c.quickLaunch;
    g_ueip = c.ueip;
    g_setDefaultBrowser = c.defaultBrowser;
    g_freeSpace = c.freeSpace;
    g_installDir = L"D:\\Apps\\Torvane\\";
    SetElementAttribute(window_.Find(L"firsttitle"), "hide", L"first");
    SetElementAttribute(window_.Find(L"overtitle"), "hide", L"over");
    window_.dlg()->ShowInstallPage();

    EXPECT_EQ(window_.Screen("page"), L"install");
    EXPECT_EQ(window_.Screen("advanceView"), c.advanceView);
    // Without a previous installation the titles keep the page's own attributes.
    EXPECT_EQ(window_.Attr(L"firsttitle", "hide"), c.previousInstall ? L"1" : L"first");
    EXPECT_EQ(window_.Attr(L"overtitle", "hide"), c.previousInstall ? L"0" : L"over");
    EXPECT_EQ(GetElementText(window_.Find(L"disk_free")), FormatFreeSpace());
    EXPECT_EQ(window_.Checked(L"accept_license"), c.licence != 0);
    EXPECT_EQ(window_.Checked(L"accept"), c.licence != 0);
    EXPECT_EQ(GetElementAttribute(FindFirstElement(window_.Root(), "div[class='license']"), "hide"),
              c.eula ? L"0" : L"1");
    EXPECT_EQ(window_.Attr(L"inst_directory", "value"), L"D:\\Apps\\Torvane\\");
    EXPECT_EQ(GetElementText(window_.Find(L"inst_directory")), L"D:\\Apps\\Torvane\\");
    EXPECT_EQ(window_.Checked(L"desktop_shortcut"), c.desktop != 0);
    EXPECT_EQ(window_.Checked(L"startup_shortcut"), c.startup != 0);
    EXPECT_EQ(window_.Checked(L"quick_launch_shortcut"), c.quickLaunch != 0);
    EXPECT_EQ(window_.Checked(L"KzUEIP"), c.ueip != 0);
    EXPECT_EQ(window_.Checked(L"setdefaultbrowser"), c.defaultBrowser != 0);
    // Only the licence gates the start controls here, the free space does not.
    for (const wchar_t* id : {L"start_install", L"start_use"}) {
      EXPECT_EQ(window_.Attr(id, "disabled"), c.licence == 0 ? L"disabled" : L"") << id;
      EXPECT_EQ(window_.Has(id, "disabled"), c.licence == 0) << id;
    }
  }
}

TEST_F(MainDlgPagesTest, OptionsStageOfTheDocumentMeasuresTheFolderAndShowsTheScreen) {
  g_installDir = L"C:\\Program Files\\Torvane\\";
  ASSERT_NE(window_.Open(1), nullptr);
  EXPECT_GT(g_freeSpace, 0u);
  EXPECT_EQ(window_.Screen("page"), L"install");
  EXPECT_EQ(GetElementText(window_.Find(L"disk_free")), FormatFreeSpace());
  // The offer query was not made: the list is emptied and left as the page has it.
  EXPECT_EQ(GetElementText(window_.Find(L"KzSoftBindList")), L"");
  EXPECT_FALSE(window_.Has(L"KzSoftBindList", "hide"));
  EXPECT_FALSE(window_.Has(L"install_div", "bundle"));
  window_.Pump(1200);
  EXPECT_EQ(window_.requests().Count(WM_Harbex_Message_SendQuery), 0);
}

BindOffer Offer(const std::wstring& id, const std::wstring& name, const std::wstring& description,
                const std::wstring& agreement) {
  return BindOffer{id, name, description, L"http://127.0.0.1:9/" + id + L".exe", agreement};
}

TEST_F(MainDlgPagesTest, OfferListByTheStateOfTheOfferQuery) {
  ASSERT_NE(window_.Open(2), nullptr);
  HELEMENT list = window_.Find(L"KzSoftBindList");

  // Answered with no usable offer: hidden.
  g_offerListReady = 1;
  g_hasBindOffers = 0;
  window_.dlg()->ShowOfferList();
  EXPECT_EQ(window_.Attr(L"KzSoftBindList", "hide"), L"1");
  EXPECT_FALSE(window_.Has(L"install_div", "bundle"));

  // The query failed: the start value says there are offers, the list is empty, so an empty list shows.
  g_hasBindOffers = 1;
  window_.dlg()->ShowOfferList();
  EXPECT_EQ(window_.Screen("bundle"), L"1");
  EXPECT_FALSE(window_.Has(L"KzSoftBindList", "hide"));
  EXPECT_EQ(CountSelected(list, "div"), 0);

  // Three offers, the second without an agreement: three lines, all checked.
  g_bindOffers = {Offer(L"A", L"Alpha", L"first", L"http://127.0.0.1:9/a.html"), Offer(L"B", L"Beta", L"second", L""),
                  Offer(L"C", L"Gamma", L"third", L"https://127.0.0.1:9/c.html")};
  window_.dlg()->ShowOfferList();
  EXPECT_EQ(CountSelected(list, "div"), 3);
  for (const wchar_t* id : {L"A", L"B", L"C"}) EXPECT_TRUE(window_.Checked(id)) << id;
  EXPECT_EQ(GetElementText(window_.Find(L"A")), L"Alpha");
  EXPECT_EQ(CountSelected(list, "a[id='BindLicense']"), 2);
  EXPECT_EQ(GetElementAttribute(FindFirstElement(list, "a[id='BindLicense']"), "url"), L"http://127.0.0.1:9/a.html");
  EXPECT_EQ(GetElementText(FindFirstElement(list, "a[id='BindLicense']")), L" [ View user license ]");
  EXPECT_EQ(CountSelected(list, "span.note"), 1);
  EXPECT_EQ(GetElementText(FindFirstElement(list, "span.note")), L" [ second ]");
}

// The offer service's texts are text: no markup, attribute or script-like handler of theirs reaches the page,
// the checkbox is still found by the offer's Id, and long texts are shown whole.
TEST_F(MainDlgPagesTest, OfferTextsWithMarkupShowAsText) {
  ASSERT_NE(window_.Open(2), nullptr);
  HELEMENT list = window_.Find(L"KzSoftBindList");
  const std::wstring id = L"x\" onclick=\"run()\" data-a='1";
  const std::wstring name = L"<b id=\"bold\">Bold</b> & <script>go()</script>";
  const std::wstring agreement = L"http://127.0.0.1:9/a\" onmouseover=\"steal()";
  const std::wstring description = L"</span><a type=\"check\" id=\"start_install\">";
  const std::wstring longName(5000, L'n');
  g_offerListReady = 1;
  g_bindOffers = {Offer(id, name, L"", agreement), Offer(L"plain", L"Plain", description, L""),
                  Offer(L"long", longName, std::wstring(3000, L'd'), L"")};
  window_.dlg()->ShowOfferList();

  EXPECT_EQ(CountSelected(list, "div"), 3);
  EXPECT_EQ(CountSelected(list, "b"), 0);
  EXPECT_EQ(CountSelected(list, "script"), 0);
  EXPECT_EQ(CountSelected(list, "[onclick]"), 0);
  EXPECT_EQ(CountSelected(list, "[onmouseover]"), 0);
  EXPECT_EQ(CountSelected(list, "[data-a]"), 0);
  EXPECT_EQ(FindElementById(list, L"start_install"), nullptr);
  HELEMENT box = FindElementById(list, id.c_str());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(GetElementText(box), name);
  EXPECT_EQ(GetElementAttribute(FindFirstElement(list, "a[id='BindLicense']"), "url"), agreement);
  EXPECT_EQ(GetElementText(FindFirstElement(list, "span.note")), L" [ " + description + L" ]");
  EXPECT_EQ(GetElementText(FindElementById(list, L"long")), longName);

  window_.dlg()->CollectSelectedOffers();
  EXPECT_EQ(g_bindInfo, id + L"=1&plain=1&long=1&");
}

// An offer cannot take the place of the page's own elements or of another offer: an Id of the page, of the
// handler table or of an earlier offer, or an empty one, keeps the offer out of the list and out of the offers
// handed over, whatever that element's state.
TEST_F(MainDlgPagesTest, OffersWithIdsOfThePageAreLeftOut) {
  ASSERT_NE(window_.Open(2), nullptr);
  HELEMENT list = window_.Find(L"KzSoftBindList");
  SetElementChecked(window_.Find(L"accept"), true);
  g_offerListReady = 1;
  BindOffer again = Offer(L"A", L"Alpha again", L"", L"");
  again.DownloadUrl = L"http://127.0.0.1:9/again.exe";
  g_bindOffers = {Offer(L"accept", L"Takes the licence box", L"", L""), Offer(L"", L"No id", L"", L""),
                  Offer(L"BindLicense", L"A link's id", L"", L""), Offer(L"A", L"Alpha", L"", L""), again};
  window_.dlg()->ShowOfferList();
  EXPECT_EQ(CountSelected(list, "div"), 1);
  EXPECT_EQ(CountSelected(list, "[id='accept']"), 0);
  window_.dlg()->CollectSelectedOffers();
  EXPECT_EQ(g_bindInfo, L"A=1&");
  ASSERT_EQ(g_bindOffers.size(), 1u);
  EXPECT_EQ(g_bindOffers[0].DownloadUrl, L"http://127.0.0.1:9/A.exe");
}

TEST_F(MainDlgPagesTest, CollectSelectedOffersKeepsTheCheckedInListOrder) {
  ASSERT_NE(window_.Open(2), nullptr);
  g_offerListReady = 1;
  g_bindOffers = {Offer(L"A", L"Alpha", L"", L""), Offer(L"B", L"Beta", L"", L"")};
  window_.dlg()->ShowOfferList();
  SetElementChecked(window_.Find(L"A"), false);
  // An offer without a checkbox on the page is neither named nor kept.
  g_bindOffers.push_back(Offer(L"missing", L"Missing", L"", L""));
  window_.dlg()->CollectSelectedOffers();
  EXPECT_EQ(g_bindInfo, L"A=0&B=1&");
  ASSERT_EQ(g_bindOffers.size(), 1u);
  EXPECT_EQ(g_bindOffers[0].Id, L"B");
  EXPECT_EQ(g_bindOffers[0].DownloadUrl, L"http://127.0.0.1:9/B.exe");
}

TEST_F(MainDlgPagesTest, DownloadInstallingAndLaunchScreensMoveTheStage) {
  ASSERT_NE(window_.Open(1), nullptr);
  window_.dlg()->SetProgress(42);
  EXPECT_EQ(GetElementText(window_.Find(L"download_rate")), L"42%");
  window_.dlg()->ShowDownloadPage();
  EXPECT_EQ(g_stage, 2);
  EXPECT_EQ(window_.Screen("page"), L"download");
  EXPECT_EQ(GetElementText(window_.Find(L"download_rate")), L"0%");
  window_.dlg()->SetProgress(100);
  EXPECT_EQ(GetElementText(window_.Find(L"download_rate")), L"100%");
  VALUE value;
  ValueInit(&value);
  ASSERT_EQ(HTMLayoutControlGetValue(window_.Find(L"download_progress"), &value), HLDOM_OK);
  INT percent = -1;
  ValueIntData(&value, &percent);
  ValueClear(&value);
  EXPECT_EQ(percent, 100);

  window_.dlg()->ShowInstallingPage();
  EXPECT_EQ(g_stage, 3);
  EXPECT_EQ(window_.Screen("page"), L"installing");

  // Timer 7 hides the window to the tray; the launch screen brings it back.
  SendMessageW(window_.hwnd(), WM_TIMER, CMainDlg::kHideTimer, 0);
  EXPECT_FALSE(IsWindowVisible(window_.hwnd()));
  EXPECT_EQ(window_.Screen("autohide"), L"0");
  window_.dlg()->ShowLaunchPage();
  EXPECT_EQ(g_stage, 4);
  EXPECT_EQ(window_.Screen("page"), L"launch");
  EXPECT_TRUE(IsWindowVisible(window_.hwnd()));
}

TEST_F(MainDlgPagesTest, LanguageAutoHideAlertAndCaption) {
  ScopedUiStrings texts;
  ASSERT_NE(window_.Open(2), nullptr);
  struct Case {
    int edition;
    const wchar_t* code;
    const wchar_t* lang;
  } cases[] = {{0, L"ZH-CN", L"zh-cn"}, {0, L"zh-tw", L"en"}, {1, L"en", L"zh-cn"}, {0, L"en-us", L"en"}};
  for (const Case& c : cases) {
    g_chineseEdition = c.edition;
    g_languageCode = c.code;
    window_.dlg()->SetPageLanguage();
    EXPECT_EQ(window_.Screen("lang"), c.lang) << c.code;
  }

  window_.dlg()->SetAutoHide(true);
  EXPECT_EQ(window_.Screen("autohide"), L"1");
  window_.dlg()->SetAutoHide(false);
  EXPECT_EQ(window_.Screen("autohide"), L"0");
  SetElementAttribute(window_.Find(L"install_div"), "alert", L"exit");
  window_.dlg()->ClearAlert();
  EXPECT_TRUE(window_.Has(L"install_div", "alert"));
  EXPECT_EQ(window_.Screen("alert"), L"");

  // An empty title gives the caption DlgTitle.
  ui_text::DlgTitle = L"Installer caption";
  SetElementText(FindFirstElement(window_.Root(), "title"), L"");
  window_.dlg()->SetCaptionFromTitle();
  wchar_t caption[64] = {};
  GetWindowTextW(window_.hwnd(), caption, 64);
  EXPECT_STREQ(caption, L"Installer caption");
}

}  // namespace
