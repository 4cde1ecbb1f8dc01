/*
 * Opens real windows of a small view class on the packages in the test data and drives them with
 * window messages, direct event calls and posted commands. The fixture first writes a language
 * file and a licence file and sets the global paths, because a view loads and translates its page
 * while its window is being created. What the engine requests and receives goes into a record
 * owned by the fixture, which outlives the views. The last test starts a separate probe program
 * and looks for a message box on the desktop.
 */
#include "htmlview/html_view_impl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "tests/screen_capture.h"
#include "tests/test_support.h"

WTL::CAppModule _Module;

namespace {

// What a test view saw; kept outside the view, which deletes itself with its window.
struct Observations {
  // URIs in the order the engine asked for them, including those the bundle did not answer.
  std::vector<std::wstring> requests;
  // Loaded bytes by URI; loading the same URI again replaces the earlier entry.
  std::map<std::wstring, std::string> served;
  // Completed documents: 1 after one page load, 0 when no page was loaded.
  int documents = 0;
  WPARAM commandW = 0;
  LPARAM commandL = 0;
};

// The smallest concrete view: it supplies the size and caption answers that the base class leaves
// open, with fixed numbers for the tests to expect. Its engine callbacks note what passes and, for
// documents and requests, let the base class do the work.
class CTestView : public CHTMLViewImpl<CTestView> {
 public:
  DECLARE_WND_SUPERCLASS(L"HarbexTestViewCls", nullptr)

  CTestView(const ViewCreateParams& params, Observations* seen) : CHTMLViewImpl<CTestView>(params), seen_(seen) {}

  // Adds no handlers, so the window messages go to those of the base class.
  BEGIN_MSG_MAP(CTestView)
    CHAIN_MSG_MAP(CHTMLViewImpl<CTestView>)
  END_MSG_MAP()

  void GetMinTrackSize(POINT* size) override {
    size->x = 300;
    size->y = 200;
  }
  // A fixed rectangle in place of the monitor's work area, so that the expected 1000 by 700 does
  // not depend on the screen.
  void GetMaximizedRect(RECT* r) override { SetRect(r, 0, 0, 1000, 700); }
  // A caption strip at the top middle.
  bool IsCaptionPoint(POINT p) override { return p.y >= 10 && p.y < 30 && p.x >= 100 && p.x < 200; }
  void OnCustomerCmd(WPARAM wParam, LPARAM lParam) override {
    seen_->commandW = wParam;
    seen_->commandL = lParam;
  }
  LRESULT OnDocumentComplete() override {
    // The base takes the root and body elements here; root() and body() return null until this has
    // run.
    CHTMLViewImpl<CTestView>::OnDocumentComplete();
    ++seen_->documents;
    return 0;
  }
  LRESULT OnLoadData(HL_NMHDR_LOAD_DATA* request) override {
    // Noted before the bundle sees the request, so a test can tell a resource that was refused
    // from one that was never asked for.
    seen_->requests.push_back(request->uri);
    return CHTMLViewImpl<CTestView>::OnLoadData(request);
  }
  LRESULT OnDataLoaded(HL_NMHDR_DATA_LOADED* loaded) override {
    // With null data the length is taken as 0, so the entry becomes an empty string.
    seen_->served[loaded->uri] =
        std::string(reinterpret_cast<const char*>(loaded->data), loaded->data ? loaded->dataSize : 0);
    return 0;
  }

  HELEMENT root() const { return m_rootElement; }
  HELEMENT body() const { return m_bodyElement; }

 private:
  // Not owned; it must stay valid until the window is destroyed.
  Observations* seen_;
};

std::wstring TestData() { return harbex_test::BuildDir() + L"testdata\\htmlview\\"; }

// TRUE ends the engine's search, so param receives the first match. Without a match the caller's
// null stays.
BOOL CALLBACK TakeFirst(HELEMENT element, LPVOID param) {
  *static_cast<HELEMENT*>(param) = element;
  return TRUE;
}

// Null for a null root or an unknown id. TextOf accepts that null, so the two can be nested
// without a check between them.
HELEMENT ById(HELEMENT root, const wchar_t* id) {
  HELEMENT found = nullptr;
  if (root != nullptr) HTMLayoutVisitElements(root, nullptr, "id", id, &TakeFirst, &found, 0);
  return found;
}

// A missing element reads as empty text, which makes a comparison fail instead of passing a null
// pointer on.
std::wstring TextOf(HELEMENT element) {
  LPCWSTR text = nullptr;
  if (element == nullptr || HTMLayoutGetElementInnerText16(element, &text) != HLDOM_OK || text == nullptr) return L"";
  return text;
}

bool Disabled(HELEMENT element) {
  // Starts at 0, so an element whose state the engine does not report counts as enabled.
  UINT state = 0;
  HTMLayoutGetElementState(element, &state);
  return (state & STATE_DISABLED) != 0;
}

// A page-file-backed mapping under a bundle's mapping name, holding another package: it stands in for the
// mapping of an earlier bundle. Closed when the object goes.
class DecoyMapping {
 public:
  // The view is made from mapping_, so mapping_ has to be declared before view_. An empty byte
  // string gives a mapping size of 0, which Windows refuses without a file behind it; ready() is
  // then false.
  DecoyMapping(const wchar_t* name, const std::string& bytes)
      : mapping_(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                    static_cast<DWORD>(bytes.size()), name)),
        view_(mapping_ != nullptr ? MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, 0) : nullptr) {
    if (view_ != nullptr) memcpy(view_, bytes.data(), bytes.size());
  }
  ~DecoyMapping() {
    if (view_ != nullptr) UnmapViewOfFile(view_);
    if (mapping_ != nullptr) CloseHandle(mapping_);
  }
  // Not copyable, because two objects would unmap and close the same handle.
  DecoyMapping(const DecoyMapping&) = delete;
  DecoyMapping& operator=(const DecoyMapping&) = delete;
  bool ready() const { return view_ != nullptr; }

 private:
  HANDLE mapping_;
  void* view_;
};

// Turns a Windows path into the form used in file URLs. It also makes a package path without any
// backslash, which the bundle maps without a name.
std::wstring WithForwardSlashes(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'\\') c = L'/';
  }
  return path;
}

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both globals must be set before a view opens: the page's tokens are resolved through them
    // during the load.
    g_languageIniPath = dir_.path() + L"en.ini";
    g_licensePath = dir_.path() + L"license_en.txt";
    ASSERT_TRUE(harbex_test::WriteFileBytes(g_languageIniPath,
                                            "[online-installer]\r\nTitle=Welcome\r\nPageTitle=Setup\r\n"));
    // The file gets the raw wide characters without their terminating null: the 9 characters of
    // the text make 18 bytes. The quotation marks show whether such characters survive the way
    // into the page.
    const wchar_t licence[] = L"Say \"yes\"";
    ASSERT_TRUE(harbex_test::WriteFileBytes(
        g_licensePath, std::string(reinterpret_cast<const char*>(licence), sizeof(licence) - sizeof(wchar_t))));
  }

  void TearDown() override {
    // Destroying a window also deletes its view, which may still write to seen_; here the members
    // of the fixture still exist. The globals are cleared after the windows are gone.
    for (HWND window : windows_) {
      if (IsWindow(window)) DestroyWindow(window);
    }
    g_languageIniPath.clear();
    g_licensePath.clear();
  }

  // Creates a view of the record; the window is destroyed at the end of the test.
  CTestView* Open(const ViewCreateParams& record, DWORD style = WS_POPUP, RECT rect = {50, 50, 450, 350}) {
    CTestView* view = new CTestView(record, &seen_);
    // Without a window no final message comes to delete the view, so it is deleted here. Once the
    // window exists the view belongs to it, and the fixture keeps just the handle.
    if (view->Create(nullptr, rect, L"view", style, 0) == nullptr) {
      delete view;
      return nullptr;
    }
    windows_.push_back(view->m_hWnd);
    ShowWindow(view->m_hWnd, SW_SHOWNOACTIVATE);
    return view;
  }

  static void ZipFileRecord(ViewCreateParams* record, const std::wstring& zip) {
    // An ASSERT leaves this helper only, not the calling test, which continues with the record as
    // it is.
    ASSERT_TRUE(InitViewCreateParams(SourceZipFile, 0, L"insui/install.htm", record, zip.c_str(), nullptr));
    record->subscription = HANDLE_ALL;
  }

  // The served bytes of the first resource whose URI ends with the suffix.
  std::string ServedEndingWith(const std::wstring& suffix) const {
    // The map is sorted by URI, so among several matches the lowest URI wins.
    for (const auto& entry : seen_.served) {
      const std::wstring& uri = entry.first;
      // The size check comes first because the subtraction is unsigned and would wrap for a URI
      // shorter than the suffix.
      if (uri.size() >= suffix.size() && uri.compare(uri.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return entry.second;
      }
    }
    // A text of its own, so that a resource that never arrived differs from one that arrived
    // empty.
    return "(not served)";
  }

  // The checks shared by all package forms: the test data holds the same page in each, so the
  // expected texts and image bytes are the same.
  void ExpectTranslatedPage(CTestView* view) {
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->root(), nullptr);
    EXPECT_NE(view->body(), nullptr);
    EXPECT_EQ(TextOf(ById(view->root(), L"title")), L"Welcome");
    EXPECT_NE(TextOf(ById(view->root(), L"licence")).find(L"Say \"yes\""), std::wstring::npos);
    // A token without an entry in the language file keeps its dollar signs, and a single "$" is
    // ordinary text.
    EXPECT_EQ(TextOf(ById(view->root(), L"kept")), L"$NoSuchKey$ costs 5 $");
    // Images must arrive byte for byte; only HTML goes through the translation.
    EXPECT_EQ(ServedEndingWith(L"images/a.png"),
              harbex_test::ReadFileBytes(TestData() + L"folder\\insui\\images\\a.png"));
  }

  harbex_test::ScopedTempDir dir_;
  Observations seen_;
  // Handles rather than views, because a view deletes itself with its window and a stored pointer
  // could dangle.
  std::vector<HWND> windows_;
};

TEST_F(ViewTest, ZipFileServesPageAndResourcesUnderTheirExactUris) {
  ViewCreateParams record;
  ZipFileRecord(&record, TestData() + L"insui.zip");
  CTestView* view = Open(record);
  ExpectTranslatedPage(view);
  // No message loop runs in this test, so the count shows that the page was completed by the time
  // Open returned.
  EXPECT_EQ(seen_.documents, 1);
  std::vector<std::wstring> expected = {L"zzz:///insui/css/main.css", L"zzz:///insui/images/a.png"};
  for (const std::wstring& uri : expected) {
    EXPECT_NE(std::find(seen_.requests.begin(), seen_.requests.end(), uri), seen_.requests.end()) << uri;
  }
}

TEST_F(ViewTest, EverySourceKindLoadsThePage) {
  const std::string zip = harbex_test::ReadFileBytes(TestData() + L"insui.zip");
  ASSERT_FALSE(zip.empty());
  struct Source {
    const char* name;
    std::int32_t kind;
    const wchar_t* page;
  } sources[] = {{"folder", SourceFolder, L""},
                 {"memory", SourceZipMemory, L"insui/install.htm"},
                 {"resource", SourceZipResource, L"insui/install.htm"},
                 {"resource, page named with backslashes", SourceZipResource, L"insui\\install.htm"},
                 {"package", SourcePackage, L"insui/install.htm"}};
  for (const Source& source : sources) {
    SCOPED_TRACE(source.name);
    // Emptied for each source, so that resources served to an earlier view cannot satisfy the
    // checks. It is assigned in place because the earlier views are still open and point to this
    // object.
    seen_ = Observations();
    ViewCreateParams record;
    record.kind = source.kind;
    record.subscription = HANDLE_ALL;
    record.page = source.page;
    const std::wstring package = TestData() + L"insui.kzp";
    switch (source.kind) {
      case SourceFolder:
        record.page = TestData() + L"folder\\insui\\install.htm";
        break;
      case SourceZipMemory:
        record.value = reinterpret_cast<std::uintptr_t>(zip.data());
        record.size = static_cast<std::uint32_t>(zip.size());
        break;
      case SourceZipResource:
        // For this kind the value is the resource id itself; for the memory and package kinds it
        // carries a pointer.
        record.value = 101;
        break;
      case SourcePackage:
        package.copy(record.packagePath, package.size());
        // Points into the record. The view's constructor copies the path, so the record may go out
        // of scope while the window lives on.
        record.value = reinterpret_cast<std::uintptr_t>(record.packagePath);
        break;
    }
    ExpectTranslatedPage(Open(record));
  }
}

TEST_F(ViewTest, MissingPackageOrAddonPageShowsNoPackagePage) {
  ViewCreateParams missing;
  ZipFileRecord(&missing, dir_.path() + L"none.zip");
  CTestView* view = Open(missing);
  ASSERT_NE(view, nullptr);
  // LoadBundle returns before making a bundle when the file does not exist. The window is still
  // created, but no document is ever completed in it.
  EXPECT_EQ(view->root(), nullptr);
  EXPECT_TRUE(seen_.requests.empty());

  // An empty zip file cannot be mapped: the bundle has no reader and the page stays unloaded.
  const std::wstring empty = dir_.path() + L"empty.zip";
  ASSERT_TRUE(harbex_test::WriteFileBytes(empty, ""));
  ViewCreateParams emptyZip;
  ZipFileRecord(&emptyZip, empty);
  view = Open(emptyZip);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->root(), nullptr);
  EXPECT_TRUE(seen_.requests.empty());

  ViewCreateParams addon;
  ZipFileRecord(&addon, TestData() + L"insui.zip");
  // The package does hold a page with a title, but an add-on URL goes to the view's LoadAddonData,
  // which refuses it here. The title must therefore be absent.
  addon.page = L"kzaddon://x?page.htm";
  view = Open(addon);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(ById(view->root(), L"title"), nullptr);
}

TEST_F(ViewTest, SecondBundleOpensTheMappingOfTheFirst) {
  // Stand in for a first bundle whose mapping of "insui.zip" holds another package: the view must read it.
  DecoyMapping first(L"Kz_Zip_Bundle_insui.zip", harbex_test::ReadFileBytes(TestData() + L"other.zip"));
  // The mapping has to exist before the view opens, since the bundle looks for the name while the
  // window is created.
  ASSERT_TRUE(first.ready());

  ViewCreateParams record;
  ZipFileRecord(&record, TestData() + L"insui.zip");
  CTestView* second = Open(record);
  ASSERT_NE(second, nullptr);
  // The file at the record's path would give "Welcome"; this text can only come from the mapping
  // found by name.
  EXPECT_EQ(TextOf(ById(second->root(), L"title")), L"from the other package");
}

TEST_F(ViewTest, PackagePathWithoutBackslashSharesNoMapping) {
  // A mapping under the bare prefix, as a package path without a backslash would have named it.
  DecoyMapping bare(L"Kz_Zip_Bundle_", harbex_test::ReadFileBytes(TestData() + L"other.zip"));
  ASSERT_TRUE(bare.ready());

  ViewCreateParams record;
  // A path of forward slashes has no backslash from which to take a file name, so the bundle maps
  // the file without a name and "Welcome" comes from the file itself.
  ZipFileRecord(&record, WithForwardSlashes(TestData() + L"insui.zip"));
  CTestView* page = Open(record);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(TextOf(ById(page->root(), L"title")), L"Welcome");
}

TEST_F(ViewTest, LocalFileUrlsAreServedFromDisk) {
  const std::string png = harbex_test::ReadFileBytes(TestData() + L"folder\\insui\\images\\a.png");
  ASSERT_FALSE(png.empty());
  ASSERT_TRUE(harbex_test::WriteFileBytes(dir_.path() + L"present.png", png));
  ASSERT_TRUE(harbex_test::WriteFileBytes(dir_.path() + L"empty.png", ""));
  const std::wstring base = WithForwardSlashes(L"file:///" + dir_.path());
  const std::wstring html = L"<html><body><img src=\"" + base + L"present.png\"><img src=\"" + base +
                            L"empty.png\"></body></html>";
  const std::wstring page = dir_.path() + L"page.htm";
  ASSERT_TRUE(harbex_test::WriteFileBytes(page, WideToUtf8(html)));

  ViewCreateParams record;
  record.kind = SourceFolder;
  record.subscription = HANDLE_ALL;
  record.page = page;
  ASSERT_NE(Open(record), nullptr);
  // Shows that the engine asked for the empty file, so its absence below means a refused request.
  EXPECT_NE(std::find(seen_.requests.begin(), seen_.requests.end(), base + L"empty.png"), seen_.requests.end());
  EXPECT_EQ(ServedEndingWith(L"present.png"), png);
  EXPECT_EQ(ServedEndingWith(L"empty.png"), "(not served)") << "a file of size 0 is not answered";
}

TEST_F(ViewTest, HitTestingOfAResizableWindow) {
  ViewCreateParams record;
  ZipFileRecord(&record, TestData() + L"insui.zip");
  CTestView* view = Open(record);
  ASSERT_NE(view, nullptr);
  RECT client;
  GetClientRect(view->m_hWnd, &client);
  // The default rectangle runs from 50 to 450 and from 50 to 350. All of it is client area, and
  // the coordinates below rely on these 400 by 300 pixels.
  ASSERT_EQ(client.right, 400);
  ASSERT_EQ(client.bottom, 300);
  // The message carries screen coordinates, which the view turns back into client coordinates.
  auto hit = [&](int x, int y) {
    POINT p = {x, y};
    ClientToScreen(view->m_hWnd, &p);
    return SendMessageW(view->m_hWnd, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
  };
  // The inner rectangle is the client area less 5 on each side: 5,5 to 395,295. The cases stand on
  // both sides of its limits: on the top edge x = 395 is still HTTOP and 396 is the corner, while
  // at mid-height 395 already belongs to the right border. The last two points lie in the caption
  // strip, which is tested before the borders.
  struct Case {
    int x, y;
    LRESULT code;
  } cases[] = {{0, 0, HTTOPLEFT},   {5, 5, HTTOPLEFT},          {6, 0, HTTOP},         {395, 0, HTTOP},
               {396, 0, HTTOPRIGHT}, {0, 6, HTLEFT},            {395, 150, HTRIGHT},   {200, 295, HTBOTTOM},
               {399, 299, HTBOTTOMRIGHT}, {200, 150, HTCLIENT}, {150, 20, HTCAPTION},
               {100, 10, HTCAPTION}};
  for (const Case& c : cases) EXPECT_EQ(hit(c.x, c.y), c.code) << c.x << "," << c.y;

  ShowWindow(view->m_hWnd, SW_MAXIMIZE);
  ASSERT_TRUE(IsZoomed(view->m_hWnd));
  // A maximised window cannot be resized by its borders: the top border acts as caption and the
  // left one as client area.
  EXPECT_EQ(hit(200, 0), HTCAPTION);
  EXPECT_EQ(hit(0, 150), HTCLIENT);
}

TEST_F(ViewTest, NotResizableAnswersClientOutsideTheCaption) {
  ViewCreateParams record;
  ZipFileRecord(&record, TestData() + L"insui.zip");
  // With resizable false the borders are not tested at all, so even the corners answer HTCLIENT.
  record.resizable = false;
  CTestView* view = Open(record);
  ASSERT_NE(view, nullptr);
  for (POINT p : {POINT{0, 0}, POINT{399, 299}, POINT{200, 150}}) {
    ClientToScreen(view->m_hWnd, &p);
    EXPECT_EQ(SendMessageW(view->m_hWnd, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), HTCLIENT);
  }
}

TEST_F(ViewTest, SystemFrameIsDroppedUnlessKept) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    ViewCreateParams record;
    ZipFileRecord(&record, TestData() + L"insui.zip");
    record.keepSystemFrame = keep;
    CTestView* view = Open(record, WS_OVERLAPPEDWINDOW);
    ASSERT_NE(view, nullptr);
    RECT window, client;
    GetWindowRect(view->m_hWnd, &window);
    GetClientRect(view->m_hWnd, &client);
    // Without the system frame the client area is as wide as the window; with it the borders make
    // it narrower. The two widths must be equal exactly when keep is false.
    EXPECT_EQ(client.right == window.right - window.left, !keep);
    // The page's caption strip is the view's own hit test; with the system frame the system answers.
    POINT strip = {150, 20};
    ClientToScreen(view->m_hWnd, &strip);
    EXPECT_EQ(SendMessageW(view->m_hWnd, WM_NCHITTEST, 0, MAKELPARAM(strip.x, strip.y)),
              keep ? HTCLIENT : HTCAPTION);
  }
}

TEST_F(ViewTest, MinMaxInfo) {
  ViewCreateParams record;
  ZipFileRecord(&record, TestData() + L"insui.zip");
  CTestView* popup = Open(record);
  ASSERT_NE(popup, nullptr);
  MINMAXINFO info = {};
  SendMessageW(popup->m_hWnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 300);
  EXPECT_EQ(info.ptMinTrackSize.y, 200);
  // A window without a caption takes its maximised size from GetMaximizedRect, here 1000 by 700.
  EXPECT_EQ(info.ptMaxSize.x, 1000);
  EXPECT_EQ(info.ptMaxSize.y, 700);

  CTestView* framed = Open(record, WS_OVERLAPPEDWINDOW);
  ASSERT_NE(framed, nullptr);
  MINMAXINFO system = {};
  // The system's own answer for the same window is the reference: a window with a caption keeps
  // the system's maximised size and has only its minimum size replaced.
  DefWindowProcW(framed->m_hWnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&system));
  // Cleared, so that numbers left from the popup cannot pass for the new answer.
  info = MINMAXINFO();
  SendMessageW(framed->m_hWnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMaxSize.x, system.ptMaxSize.x);
  EXPECT_EQ(info.ptMinTrackSize.x, 300);
}

// The first message of that number waiting for the window, removed; 0 for none.
bool TakePosted(HWND window, UINT message, WPARAM* wParam) {
  MSG msg;
  // The filter takes just this message of this window. It is removed but not dispatched, so the
  // window neither closes nor changes its size during the test.
  if (!PeekMessageW(&msg, window, message, message, PM_REMOVE)) return false;
  *wParam = msg.wParam;
  return true;
}

TEST_F(ViewTest, WindowButtonsAndCustomerCommand) {
  ViewCreateParams record;
  ZipFileRecord(&record, TestData() + L"insui.zip");
  record.resizable = false;
  CTestView* view = Open(record);
  ASSERT_NE(view, nullptr);
  HELEMENT root = view->root();
  WPARAM w = 0;
  EXPECT_TRUE(view->on_event(root, ById(root, L"WIN_CLOSE"), BUTTON_CLICK, 0));
  EXPECT_TRUE(TakePosted(view->m_hWnd, WM_CLOSE, &w));
  EXPECT_EQ(w, 0u);
  EXPECT_TRUE(view->on_event(root, ById(root, L"WIN-MIN"), BUTTON_CLICK, 0));
  EXPECT_TRUE(TakePosted(view->m_hWnd, WM_SYSCOMMAND, &w));
  EXPECT_EQ(w, static_cast<WPARAM>(SC_MINIMIZE));
  // The button is recognised, so the event counts as handled even though nothing is posted.
  EXPECT_TRUE(view->on_event(root, ById(root, L"WIN_MAX"), BUTTON_CLICK, 0));
  EXPECT_FALSE(TakePosted(view->m_hWnd, WM_SYSCOMMAND, &w)) << "not resizable: nothing to do";
  EXPECT_FALSE(view->on_event(root, ById(root, L"win_close"), BUTTON_CLICK, 0));
  EXPECT_FALSE(view->on_event(root, ById(root, L"noid"), BUTTON_CLICK, 0));
  // The event type is compared as a whole: with one more bit set it is no longer BUTTON_CLICK and
  // is left alone.
  EXPECT_FALSE(view->on_event(root, ById(root, L"WIN_CLOSE"), 0x8000 | BUTTON_CLICK, 0));
  EXPECT_FALSE(view->IsCloseButtonId(nullptr));

  // Resizable: maximise and restore need the maximise box as well.
  record.resizable = true;
  CTestView* boxless = Open(record, WS_POPUP);
  ASSERT_NE(boxless, nullptr);
  // The element of the first view just supplies the id; a command would be posted to the window of
  // the view that is called.
  EXPECT_TRUE(boxless->on_event(root, ById(root, L"WIN_MAX"), BUTTON_CLICK, 0));
  EXPECT_FALSE(TakePosted(boxless->m_hWnd, WM_SYSCOMMAND, &w)) << "no maximise box";
  CTestView* framed = Open(record, WS_OVERLAPPEDWINDOW);
  ASSERT_NE(framed, nullptr);
  EXPECT_TRUE(framed->on_event(root, ById(root, L"WIN_MAX"), BUTTON_CLICK, 0));
  EXPECT_TRUE(TakePosted(framed->m_hWnd, WM_SYSCOMMAND, &w));
  EXPECT_EQ(w, static_cast<WPARAM>(SC_MAXIMIZE));
  // Maximised directly, because the SC_MAXIMIZE above was taken from the queue without being
  // carried out. The same button must now ask for SC_RESTORE.
  ShowWindow(framed->m_hWnd, SW_MAXIMIZE);
  ASSERT_TRUE(IsZoomed(framed->m_hWnd));
  EXPECT_TRUE(framed->on_event(root, ById(root, L"WIN_MAX"), BUTTON_CLICK, 0));
  EXPECT_TRUE(TakePosted(framed->m_hWnd, WM_SYSCOMMAND, &w));
  EXPECT_EQ(w, static_cast<WPARAM>(SC_RESTORE));

  EXPECT_EQ(SendMessageW(view->m_hWnd, WM_KZ_HTMLAYOUTWND_CUSTOMER_CMD, 5, 6), 0);
  EXPECT_EQ(seen_.commandW, 5u);
  EXPECT_EQ(seen_.commandL, 6);
}

void SetClipboardText(HWND owner, const wchar_t* text) {
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  // With null text the clipboard simply stays empty, which is the state with nothing to paste.
  if (text != nullptr) {
    // Includes the terminating null: "pasted" needs 7 characters, 14 bytes.
    const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    memcpy(GlobalLock(memory), text, bytes);
    GlobalUnlock(memory);
    // On success the system owns the memory, so it is not freed here.
    SetClipboardData(CF_UNICODETEXT, memory);
  }
  CloseClipboard();
}

std::wstring ClipboardText(HWND owner) {
  std::wstring text;
  if (!OpenClipboard(owner)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    // Copied while the memory is locked and the clipboard open; the handle belongs to the
    // clipboard and is not freed.
    text = static_cast<const wchar_t*>(GlobalLock(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

// The end is exclusive: 1 to 4 in "abcdef" selects "bcd".
void Select(HELEMENT edit, int start, int end) {
  TEXT_SELECTION_PARAMS selection;
  selection.methodID = TEXT_EDIT_SET_SELECTION;
  selection.selection_start = start;
  selection.selection_end = end;
  ASSERT_EQ(HTMLayoutCallBehaviorMethod(edit, &selection), HLDOM_OK);
}

std::wstring EditText(HELEMENT edit) {
  TEXT_VALUE_PARAMS text;
  text.methodID = GET_TEXT_VALUE;
  text.text = nullptr;
  text.length = 0;
  if (HTMLayoutCallBehaviorMethod(edit, &text) != HLDOM_OK || text.text == nullptr) return L"";
  return std::wstring(text.text, text.length);
}

TEST_F(ViewTest, EditContextMenuFollowsTheEditAndRunsItsItems) {
  ViewCreateParams record;
  ZipFileRecord(&record, TestData() + L"insui.zip");
  CTestView* view = Open(record);
  ASSERT_NE(view, nullptr);
  HELEMENT root = view->root();
  HELEMENT edit = ById(root, L"edit");
  HELEMENT menu = ById(root, L"menu");
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(menu, nullptr);
  auto item = [&](const wchar_t* id) { return ById(root, id); };
  // Finds a menu row by its kz_command attribute, while item finds one by its id; the menu
  // recognises rows in more than one way.
  auto command = [&](const char* value) {
    HELEMENT found = nullptr;
    std::string selector = std::string("[kz_command='") + value + "']";
    HTMLayoutSelectElements(menu, selector.c_str(), &TakeFirst, &found);
    return found;
  };

  // The page is laid out, so the edit is a live control.
  RECT box;
  ASSERT_EQ(HTMLayoutGetElementLocation(edit, &box, ROOT_RELATIVE | CONTENT_BOX), HLDOM_OK);
  EXPECT_FALSE(view->on_event(item(L"notedit"), menu, POPUP_REQUEST, 0));

  // Nothing selected, nothing to paste.
  SetClipboardText(view->m_hWnd, nullptr);
  Select(edit, 0, 0);
  EXPECT_TRUE(view->on_event(edit, menu, POPUP_REQUEST, 0));
  EXPECT_TRUE(Disabled(command("copy")));
  EXPECT_FALSE(Disabled(item(L"secondcopy"))) << "only the first match of a row is changed";
  EXPECT_TRUE(Disabled(command("cut")));
  EXPECT_TRUE(Disabled(item(L"delete")));
  EXPECT_TRUE(Disabled(command("paste")));
  EXPECT_TRUE(Disabled(command("paste_and_go")));
  EXPECT_TRUE(Disabled(item(L"listenpaste")));
  EXPECT_FALSE(Disabled(item(L"longer")));
  // Selecting all needs neither a selection nor clipboard text, so it stays enabled.
  EXPECT_FALSE(Disabled(command("select_all")));

  // A selection and text to paste.
  SetClipboardText(view->m_hWnd, L"pasted");
  Select(edit, 1, 4);
  // The same menu is prepared again, so rows disabled by the first request must be enabled once
  // more.
  EXPECT_TRUE(view->on_event(edit, menu, POPUP_REQUEST, 0));
  EXPECT_FALSE(Disabled(command("copy")));
  EXPECT_FALSE(Disabled(command("cut")));
  EXPECT_FALSE(Disabled(item(L"delete")));
  EXPECT_FALSE(Disabled(command("paste")));
  EXPECT_FALSE(Disabled(command("paste_and_go")));
  EXPECT_FALSE(Disabled(item(L"listenpaste")));

  // kz_command wins over kz-click: "both" copies the selection.
  EXPECT_TRUE(view->on_event(edit, item(L"both"), MENU_ITEM_CLICK, 0));
  EXPECT_EQ(ClipboardText(view->m_hWnd), L"bcd");
  // This item is enabled with the others, yet the view does not run it and reports the event as
  // unhandled.
  EXPECT_FALSE(view->on_event(edit, command("paste_and_go"), MENU_ITEM_CLICK, 0));

  EXPECT_TRUE(view->on_event(edit, item(L"delete"), MENU_ITEM_CLICK, 0));
  EXPECT_EQ(EditText(edit), L"aef");
  // With an empty selection the item still counts as handled, but the text stays "aef".
  Select(edit, 1, 1);
  EXPECT_TRUE(view->on_event(edit, item(L"clickdelete"), MENU_ITEM_CLICK, 0));
  EXPECT_EQ(EditText(edit), L"aef");
}

TEST_F(ViewTest, LayeredWindowShowsTheLocalisedPage) {
  ViewCreateParams record;
  ZipFileRecord(&record, TestData() + L"insui.zip");
  record.layered = true;
  CTestView* view = Open(record);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(GetWindowLongW(view->m_hWnd, GWL_EXSTYLE) & WS_EX_LAYERED);
  // Paints at once, since the pixels are read without a message loop.
  UpdateWindow(view->m_hWnd);
  RECT title;
  ASSERT_EQ(HTMLayoutGetElementLocation(ById(view->root(), L"title"), &title, ROOT_RELATIVE | CONTENT_BOX),
            HLDOM_OK);
  // The page's heading colour (#102030) is drawn where the translated title stands.
  int heading = 0;
  // Counts exact matches in the title's box, at most 200 columns wide. The box is relative to the
  // root element and is used as client coordinates.
  for (int y = title.top; y < title.bottom; ++y) {
    for (int x = title.left; x < title.right && x < title.left + 200; ++x) {
      heading += harbex_test::ScreenPixel(view->m_hWnd, x, y) == 0x102030 ? 1 : 0;
    }
  }
  EXPECT_GT(heading, 10);
  EXPECT_EQ(harbex_test::ScreenPixel(view->m_hWnd, 390, 20), 0xFFFFFFu) << "the body's background";
  const std::wstring shot = harbex_test::BuildDir() + L"htmlview_page.bmp";
  EXPECT_TRUE(harbex_test::SaveWindowScreenshot(view->m_hWnd, shot));
  std::wcout << L"screenshot of the localised page: " << shot << std::endl;

  // A layered, resizable window measures its borders on the body element.
  POINT corner = {0, 0};
  ClientToScreen(view->m_hWnd, &corner);
  EXPECT_EQ(SendMessageW(view->m_hWnd, WM_NCHITTEST, 0, MAKELPARAM(corner.x, corner.y)), HTTOPLEFT);
  POINT inside = {200, 150};
  ClientToScreen(view->m_hWnd, &inside);
  EXPECT_EQ(SendMessageW(view->m_hWnd, WM_NCHITTEST, 0, MAKELPARAM(inside.x, inside.y)), HTCLIENT);
}

// TRUE goes on to the next child, so all of them are compared; of equally long texts the first
// stays.
BOOL CALLBACK KeepLongestText(HWND child, LPARAM param) {
  wchar_t text[MAX_PATH * 2] = {};
  GetWindowTextW(child, text, ARRAYSIZE(text));
  std::wstring* longest = reinterpret_cast<std::wstring*>(param);
  if (wcslen(text) > longest->size()) *longest = text;
  return TRUE;
}

// Runs the probe for a file URL and answers whether the "File not found" box came, with the text it showed.
bool ProbeShowsMissingFileBox(const std::wstring& url, const wchar_t* extra, std::wstring* shown) {
  std::wstring line = L"\"" + harbex_test::BinDir() + L"htmlview_debug_ui_probe.exe\" \"" + url + L"\" " + extra;
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write to the command line, so it gets the string's own buffer and not a
  // constant.
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    ADD_FAILURE() << "the probe did not start";
    return false;
  }
  CloseHandle(process.hThread);
  bool boxShown = false;
  // Up to 100 waits of 100 ms, about ten seconds. The wait is also the pause between two looks for
  // the box, and the loop ends early when the probe exits.
  for (int i = 0; i < 100 && WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT; ++i) {
    HWND box = FindWindowW(nullptr, L"File not found");
    if (box == nullptr) continue;
    boxShown = true;
    // The message is the longest text among the box's static controls.
    shown->clear();
    EnumChildWindows(box, &KeepLongestText, reinterpret_cast<LPARAM>(shown));
    // Posted rather than sent, so that the loop does not wait for the box to close.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  }
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 5000), WAIT_OBJECT_0);
  // Ends a probe that is still running after the five-second wait, so that it does not outlive the
  // test; for one that has exited the call has no effect.
  TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hProcess);
  return boxShown;
}

TEST(MissingLocalFile, BoxOnlyWithDebugUi) {
  harbex_test::ScopedTempDir dir;
  const std::wstring missing = dir.path() + L"missing.png";
  const std::wstring url = WithForwardSlashes(L"file:///" + missing);
  std::wstring shown;
  EXPECT_FALSE(ProbeShowsMissingFileBox(url, L"", &shown));
  EXPECT_TRUE(ProbeShowsMissingFileBox(url, L"/S -debugui", &shown));
  // The box must show the path alone, with backslashes again although the URL had forward slashes;
  // letter case may differ.
  EXPECT_EQ(lstrcmpiW(shown.c_str(), missing.c_str()), 0) << shown;
  // A URL that names another machine is never read, so it is not reported missing either.
  EXPECT_FALSE(ProbeShowsMissingFileBox(L"file://server/share/missing.png", L"-DebugUi", &shown));
}

}  // namespace
