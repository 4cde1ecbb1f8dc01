// The built UI package against the contract that the installer's windows rely on: the elements they look for,
// the screens that install_div's attributes show, the texts of the demo language files and the window size.
// Every screen is left as a screenshot in the build folder (insui_<screen>[_<language>].bmp).
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "installer/insui/page_preview.h"
#include "tests/screen_capture.h"
#include "tests/test_support.h"

// WTL's application object, a global that a WTL program defines once under this customary name.
WTL::CAppModule _Module;

namespace {

// Returning FALSE lets the selection go on, so each match adds one to the int behind param.
BOOL CALLBACK Count(HELEMENT, LPVOID param) {
  ++*static_cast<int*>(param);
  return FALSE;
}

// A null root gives 0, so a page without a root fails the caller's count instead of handing null
// to the engine.
int CountMatches(HELEMENT root, const char* selector) {
  int n = 0;
  if (root != nullptr) HTMLayoutSelectElements(root, selector, &Count, &n);
  return n;
}

// Returning TRUE ends the enumeration at the first match. Without a match nothing is written, so
// callers set their variable to null beforehand.
BOOL CALLBACK TakeFirst(HELEMENT element, LPVOID param) {
  *static_cast<HELEMENT*>(param) = element;
  return TRUE;
}

// Whether the element with this id lies below the parent of `child` (the installer's handlers look there).
bool BelowParentOf(HELEMENT child, const wchar_t* id) {
  // The search starts at the parent and not at the page's root, so an element that sits elsewhere
  // on the page does not satisfy the check. A null child, or one without a parent, counts as not
  // found.
  HELEMENT parent = nullptr;
  if (child == nullptr || HTMLayoutGetParentElement(child, &parent) != HLDOM_OK || parent == nullptr) return false;
  HELEMENT found = nullptr;
  HTMLayoutVisitElements(parent, nullptr, "id", id, &TakeFirst, &found, 0);
  return found != nullptr;
}

// The box inside the element's padding, relative to the root element; all zeros for a null
// element.
RECT ContentBox(HELEMENT element) {
  RECT r = {};
  if (element != nullptr) HTMLayoutGetElementLocation(element, &r, ROOT_RELATIVE | CONTENT_BOX);
  return r;
}

// Runs each page test once for each language name listed at the end of the file. SetUp points the
// global language and licence paths at that language's demo files before a page is opened, Open
// creates the windows, and TearDown destroys them and clears the paths, also after a failed
// assertion.
class PageTest : public ::testing::TestWithParam<const wchar_t*> {
 protected:
  void SetUp() override {
    const std::wstring languages = harbex_test::SourceDir() + L"demo\\Language\\";
    g_languageIniPath = languages + GetParam() + L".ini";
    g_licensePath = languages + L"license_" + GetParam() + L".txt";
  }

  void TearDown() override {
    for (HWND window : windows_) {
      // Window handles are kept instead of view pointers, so that a window which is already gone
      // can be recognised and skipped.
      if (IsWindow(window)) DestroyWindow(window);
    }
    g_languageIniPath.clear();
    g_licensePath.clear();
  }

  // The page of the built package in a window of its minimum size; install.htm starts as the installer starts it.
  CPagePreview* Open(const wchar_t* page) {
    CPagePreview* view = CPagePreview::Open(harbex_test::BuildDir() + L"ui\\insui.zip", page);
    if (view == nullptr) return nullptr;
    windows_.push_back(view->m_hWnd);
    // Only a page with an install_div gets these starting values; another page is shown as it
    // stands. They must be set before FitAndShow, so that size_ is measured on the loading screen
    // in the right language.
    if (HELEMENT top = view->Find(L"install_div")) {
      SetElementAttribute(top, "lang", chinese() ? L"zh-cn" : L"en");
      SetElementAttribute(top, "devVersion", L"0");
      SetElementAttribute(top, "page", L"loading");
      SetElementAttribute(top, "advanceView", L"hide");
    }
    size_ = view->FitAndShow(20, 20);
    return view;
  }

  bool chinese() const { return std::wstring(GetParam()) == L"zh-cn"; }

  // The 300 ms of message handling let changed attributes be laid out and painted before the
  // capture. Only the Chinese run adds a suffix, so the two languages do not overwrite each other:
  // "exit" gives insui_exit.bmp and insui_exit_zh-cn.bmp.
  void Screenshot(CPagePreview* view, const std::wstring& screen) {
    view->Refresh(300);
    const std::wstring name = L"insui_" + screen + (chinese() ? L"_zh-cn" : L"") + L".bmp";
    EXPECT_TRUE(harbex_test::SaveWindowScreenshot(view->m_hWnd, harbex_test::BuildDir() + name)) << name.c_str();
  }

  // The minimum size of the page opened last, as FitAndShow returned it.
  SIZE size_ = {};
  std::vector<HWND> windows_;
};

// Mostly asks whether elements exist and not whether they are visible, since the page starts on
// its loading screen, where the controls of the other screens are hidden.
TEST_P(PageTest, InstallPageCarriesTheElementsTheInstallerUses) {
  CPagePreview* view = Open(L"insui/install.htm");
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->Root(), nullptr);
  const wchar_t* const ids[] = {
      L"install_div", L"firsttitle", L"overtitle", L"disk_free", L"inst_directory", L"KzSoftBindList",
      L"download_rate", L"download_progress", L"suggestion-text", L"minimize", L"close", L"open_directory",
      L"accept", L"accept_license", L"desktop_shortcut", L"startup_shortcut", L"quick_launch_shortcut",
      L"setdefaultbrowser", L"KzUEIP", L"enable_dock", L"ueipLink", L"start_install", L"start_use", L"complete",
      L"launch_now", L"BTN_EXIT", L"BTN_CONTINUE", L"BTN_CANCEL", L"customize"};
  for (const wchar_t* id : ids) EXPECT_NE(view->Find(id), nullptr) << "no element " << id;
  EXPECT_NE(view->Select("div[class='license']"), nullptr);
  EXPECT_GE(CountMatches(view->Root(), "a[name='reason']"), 2);
  EXPECT_EQ(GetElementAttribute(view->Find(L"download_progress"), "type"), L"progress");
  EXPECT_NE(GetElementAttribute(view->Find(L"ueipLink"), "url").find(L"https://"), std::wstring::npos);

  // The caption comes from the title; the drag area is a proper rectangle that leaves the minimize button out.
  LPCWSTR title = nullptr;
  HELEMENT titleElement = view->Select("title");
  ASSERT_NE(titleElement, nullptr);
  HTMLayoutGetElementInnerText16(titleElement, &title);
  EXPECT_TRUE(title != nullptr && title[0] != L'\0');
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // The body's coordinate attribute holds left, top, right and bottom. All four must parse,
  // otherwise the rectangle below would be built partly from the initial zeros.
  ASSERT_EQ(swscanf(GetElementAttribute(view->Select("body"), "coordinate").c_str(), L"%d,%d,%d,%d", &x1, &y1, &x2, &y2), 4);
  ASSERT_TRUE(x2 > x1 && y2 > y1);
  // Leaves the loading screen first, so that the boxes below are measured on the install screen,
  // where the minimize button has to be visible.
  SetElementAttribute(view->Find(L"install_div"), "page", L"install");
  const RECT content = ContentBox(view->Find(L"install_div"));
  // The attribute counts from the corner of install_div's content box, so that corner is added:
  // 0,0,400,40 with the content at 10,10 would give 10,10,410,50.
  const RECT caption = {content.left + x1, content.top + y1, content.left + x2, content.top + y2};
  RECT minimize, both;
  ASSERT_TRUE(ShownBox(view->Find(L"minimize"), &minimize));
  // IntersectRect returns zero when the rectangles share no area, so edges that merely touch still
  // pass.
  EXPECT_FALSE(IntersectRect(&both, &caption, &minimize));
  EXPECT_LT(minimize.bottom, content.top + 60) << "the window buttons sit in the top strip";

  // The handlers of the licence checkboxes and of the folder field look for the buttons below their parent.
  for (const wchar_t* consent : {L"accept_license", L"accept"}) {
    for (const wchar_t* id : {L"start_install", L"start_use", L"customize"})
      EXPECT_TRUE(BelowParentOf(view->Find(consent), id)) << id << " is not below the parent of " << consent;
  }
  for (const wchar_t* id : {L"disk_free", L"start_install", L"start_use"})
    EXPECT_TRUE(BelowParentOf(view->Find(L"inst_directory"), id)) << id << " is not below the folder's parent";
}

// Sets each page value in turn and checks the markers of all five screens each time: the marker of
// the current screen must be visible and the other four hidden.
TEST_P(PageTest, EachPageValueShowsItsScreenOnly) {
  CPagePreview* view = Open(L"insui/install.htm");
  ASSERT_NE(view, nullptr);
  // These are assertions that stop the test, because the loop below measures each screen against
  // this size.
  ASSERT_GE(size_.cx, 600);
  ASSERT_LE(size_.cx, 720);
  ASSERT_GE(size_.cy, 400);
  ASSERT_LE(size_.cy, 520);
  struct Screen {
    const wchar_t* page;
    const char* marker;
  } const screens[] = {{L"loading", ".screen-loading .loading-note"},
                       {L"install", "#start_install"},
                       {L"download", "#download_progress"},
                       {L"installing", ".screen-installing .bar-full"},
                       {L"launch", "#launch_now"}};
  HELEMENT top = view->Find(L"install_div");
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.page);
    SetElementAttribute(top, "page", screen.page);
    // Both loops refer to elements of the same array, so comparing addresses is true for exactly
    // one entry, the current screen.
    for (const Screen& other : screens)
      EXPECT_EQ(IsShown(view->Select(other.marker)), &other == &screen) << other.marker;
    // The window keeps the size it was made with: no screen may need more.
    const SIZE need = view->MinimumSize();
    EXPECT_LE(need.cx, size_.cx);
    EXPECT_LE(need.cy, size_.cy);
    Screenshot(view, screen.page);
  }
}

// Takes a single open page through a chain of attribute and checkbox changes. Each step starts
// from the state the previous ones left, so moving or removing one changes what the later
// expectations see; several steps exist just to put a value back.
TEST_P(PageTest, OptionsScreenFollowsItsAttributesAndToggles) {
  CPagePreview* view = Open(L"insui/install.htm");
  ASSERT_NE(view, nullptr);
  HELEMENT top = view->Find(L"install_div");
  HELEMENT list = view->Find(L"KzSoftBindList");
  HELEMENT licence = view->Select("div[class='license']");
  SetElementAttribute(top, "page", L"install");
  // The offers are put in while bundle has not been set, so the first round can show that they
  // stay hidden until bundle becomes 1.
  SetHtml(list, SampleOfferLines(chinese()));

  struct Case {
    const char* what;
    const char* element;
    bool shown;
  };
  // A mismatch is reported with the name of its step and the remaining cases still run.
  auto expect = [&](const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(IsShown(view->Select(c.element)), c.shown) << c.what << ": " << c.element;
  };

  expect({{"simple view", "#start_install", true},
          {"simple view", "#accept_license", true},
          {"simple view", "#customize", true},
          {"simple view", "#inst_directory", false},
          {"simple view", ".license-text", false},
          {"no offers", "#offer_notes", false},
          {"first install", "#firsttitle", true},
          {"first install", "#overtitle", false},
          {"first install", "#start_use", false},
          {"no question", "#BTN_EXIT", false},
          {"not hiding", ".veil", false},
          {"release", ".devbadge", false}});

  SetElementAttribute(top, "bundle", L"1");
  expect({{"offers", "#offer_notes", true}, {"offers", "#offer_weather", true}});
  // The sample markup carries the checked attribute; this confirms that the engine turned it into
  // the element's checked state.
  EXPECT_TRUE(IsElementChecked(view->Find(L"offer_notes")));
  Screenshot(view, L"install_offers");
  // The list's own hide attribute wins over bundle, which is still 1 here.
  SetElementAttribute(list, "hide", L"1");
  expect({{"offer list hidden", "#offer_notes", false}});

  // The hide attribute and the link's checked state work against each other: with hide at 0 the
  // text shows until the link is checked, with hide at 1 it shows only while the link is checked.
  SetElementAttribute(licence, "hide", L"0");
  expect({{"licence shown", ".license-text", true}});
  Screenshot(view, L"install_license");
  SetElementChecked(view->Find(L"license_link"), true);
  expect({{"licence shown, link toggled", ".license-text", false}});
  SetElementAttribute(licence, "hide", L"1");
  expect({{"licence hidden, link toggled", ".license-text", true}});
  // With the link unchecked and hide still 1 the licence text is hidden again, so its return
  // further down is due to advanceView alone.
  SetElementChecked(view->Find(L"license_link"), false);

  SetElementChecked(view->Find(L"customize"), true);
  expect({{"customize", "#inst_directory", true}, {"customize", "#open_directory", true}, {"customize", "#KzUEIP", true}});
  Screenshot(view, L"install_options");
  // Unchecked before advanceView changes, so that the folder field in the next step is shown by
  // advanceView and not by this box.
  SetElementChecked(view->Find(L"customize"), false);
  SetElementAttribute(top, "advanceView", L"advoptions");
  expect({{"advanced options", "#inst_directory", true}, {"advanced options", "#customize", false}});
  SetElementAttribute(top, "advanceView", L"license");
  expect({{"licence view", ".license-text", true}, {"licence view", "#inst_directory", false}});
  SetElementAttribute(top, "advanceView", L"show");
  expect({{"everything", ".license-text", true}, {"everything", "#inst_directory", true}});
  SetElementAttribute(top, "advanceView", L"hide");

  // These two hide attributes are all that marks an update: swapping the titles also swaps
  // start_install for start_use.
  SetElementAttribute(view->Find(L"firsttitle"), "hide", L"1");
  SetElementAttribute(view->Find(L"overtitle"), "hide", L"0");
  expect({{"update", "#overtitle", true},
          {"update", "#firsttitle", false},
          {"update", "#start_use", true},
          {"update", "#start_install", false}});

  SetElementAttribute(top, "alert", L"exit");
  expect({{"exit question", "#BTN_EXIT", true},
          {"exit question", "#BTN_CANCEL", true},
          {"exit question", "#suggestion-text", true},
          {"exit question", "#too_slow", true}});
  Screenshot(view, L"exit");
  // An empty value is enough to dismiss the question; page stays at install throughout.
  SetElementAttribute(top, "alert", L"");
  expect({{"question dismissed", "#BTN_EXIT", false}});

  SetElementAttribute(top, "autohide", L"1");
  expect({{"hiding", ".veil", true}});
  SetElementAttribute(top, "autohide", L"0");
  SetElementAttribute(top, "devVersion", L"1");
  expect({{"development build", ".devbadge", true}});
}

TEST_P(PageTest, PopupCarriesItsElements) {
  CPagePreview* view = Open(L"insui/download-popup.htm");
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->Root(), nullptr);
  HELEMENT caption = view->Select(".caption");
  ASSERT_NE(caption, nullptr);
  // Searched below the caption and not in the whole page, so a close button placed elsewhere would
  // not count.
  HELEMENT captionClose = nullptr;
  HTMLayoutSelectElements(caption, "#WIN-CLOSE", &TakeFirst, &captionClose);
  EXPECT_TRUE(IsShown(captionClose));
  for (const wchar_t* id : {L"download_rate", L"download_progress", L"close", L"BTN_CLOSE"})
    EXPECT_TRUE(IsShown(view->Find(id))) << id;
  EXPECT_GE(size_.cx, 300);
  EXPECT_LE(size_.cx, 400);
  EXPECT_GE(size_.cy, 110);
  EXPECT_LE(size_.cy, 300);
  Screenshot(view, L"popup");
}

// Works on what the view recorded while the page loaded: the texts after translation, and the
// addresses requested and served.
TEST_P(PageTest, LanguageFileGivesEveryTextAndEveryResourceIsServed) {
  for (const wchar_t* page : {L"insui/install.htm", L"insui/download-popup.htm"}) {
    SCOPED_TRACE(page);
    CPagePreview* view = Open(page);
    ASSERT_NE(view, nullptr);
    // Without a recorded text the search for leftover tokens would pass with nothing examined.
    ASSERT_FALSE(view->translated().empty());
    // A token is a letter followed by letters, digits, underscores or hyphens between two dollar
    // signs: $BTN_EXIT$ matches, $5$ does not.
    const std::regex token("\\$[A-Za-z][A-Za-z0-9_-]*\\$");
    for (const std::string& html : view->translated()) {
      std::smatch left;
      EXPECT_FALSE(std::regex_search(html, left, token)) << "untranslated " << left.str();
    }
    // served() holds only addresses that arrived with data, so a resource that came back empty is
    // reported here too.
    for (const std::wstring& uri : view->requested()) {
      bool served = false;
      for (const std::wstring& s : view->served()) served = served || s == uri;
      EXPECT_TRUE(served) << "not in the package: " << WideToUtf8(uri);
    }
    EXPECT_GE(view->requested().size(), 3u);
  }
}

// Reads the icon's directory by byte offset, then has Windows load each size, so both the file's
// own statements and the usable images are checked.
TEST(ProgramIcon, HoldsThreeSizesWithAlphaThatWindowsLoads) {
  const std::wstring path = harbex_test::BuildDir() + L"ui\\harbex.ico";
  const std::string file = harbex_test::ReadFileBytes(path);
  // A 6-byte header and three 16-byte directory entries, 54 bytes in all; the offsets read below
  // stay within them.
  ASSERT_GE(file.size(), 6u + 3 * 16u);
  // The step through unsigned char keeps bytes above 127 from becoming negative.
  const auto byte = [&](size_t at) { return static_cast<int>(static_cast<unsigned char>(file[at])); };
  // The low byte comes first in the file: 0x20 followed by 0x00 gives 32.
  const auto word = [&](size_t at) { return byte(at) | byte(at + 1) << 8; };
  ASSERT_EQ(word(2), 1) << "an icon file";
  ASSERT_EQ(word(4), 3);
  const int sizes[] = {16, 32, 48};
  for (int i = 0; i < 3; ++i) {
    const int size = sizes[i];
    SCOPED_TRACE(size);
    // Entry i starts at 6 + 16 * i, with the width in its first byte and the bits per pixel 6
    // bytes further on. For the 32-pixel image these are bytes 22 and 28. The entries must
    // therefore come in the order of sizes.
    EXPECT_EQ(byte(6 + 16 * i), size);
    EXPECT_EQ(word(6 + 16 * i + 6), 32) << "32 bits a pixel";
    HICON icon = static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, size, size, LR_LOADFROMFILE));
    ASSERT_NE(icon, nullptr);
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour = {};
    GetObjectW(info.hbmColor, sizeof(colour), &colour);
    EXPECT_EQ(colour.bmWidth, size);
    // GetIconInfo creates new bitmaps that belong to the caller; destroying the icon does not
    // release them.
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, PageTest, ::testing::Values(L"en", L"zh-cn"),
                         [](const ::testing::TestParamInfo<const wchar_t*>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so the hyphen of zh-cn has to go. The first letter is enough
                           // to tell the two values apart.
                           return std::string(info.param[0] == L'e' ? "en" : "zh_cn");
                         });

}  // namespace
