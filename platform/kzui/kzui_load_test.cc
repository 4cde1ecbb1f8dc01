// Loading: synchronous resource requests in document order with the URIs the package reader serves,
// document-complete inside the load, the window class and its set-up and tear-down.
#include <gtest/gtest.h>

#include <windows.h>
#include <wininet.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/kzui/htmlayout.h"
#include "platform/kzui/kzui_test_window.h"

using kzui_test::TestWindow;

namespace {

// Lets WinINet join the bare scheme with the folder, so the test runs on whichever spelling of the
// base the platform's own combiner produces. On input the size is the buffer's capacity in
// characters.
std::wstring PackageBase() {
  wchar_t buffer[256] = {};
  DWORD size = 256;
  EXPECT_TRUE(InternetCombineUrlW(L"zzz://", L"insui/", buffer, &size, ICU_BROWSER_MODE));
  return buffer;
}

// A 2 x 1 PNG: a red and a transparent pixel.
const unsigned char kPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xF4, 0x22, 0x7F, 0x8A, 0x00, 0x00, 0x00, 0x0F, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x44, 0x0C, 0x0C, 0x00, 0x0C, 0xFC, 0x01, 0xFF, 0x5C,
    0xFD, 0x14, 0x95, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

}  // namespace

TEST(KzuiLoad, SubResourcesAreRequestedInOrderWithPackageUris) {
  std::wstring base = PackageBase();
  TestWindow w(400, 300);
  w.resources[L"zzz:///insui/css/main.css"] = "@import url(\"parts/more.css\");\n.a { background-image: url(../images/bg.png) }";
  w.resources[L"zzz:///insui/css/parts/more.css"] = "@import 'deep.css'; b { color: red }";
  bool complete_inside = false;
  w.on_document_complete = [&] {
    complete_inside = true;
    HELEMENT root = w.Root();
    EXPECT_TRUE(root);
    // DOM writes are allowed here.
    EXPECT_EQ(HLDOM_OK, HTMLayoutSetAttributeByName(w.Find("d"), "page", L"loading"));
  };
  ASSERT_TRUE(w.Load("<html><head><link rel=stylesheet href=\"css/main.css\"><style>@import url(inline.css);"
                     ".x{background:url('images/x.png') no-repeat}</style></head>"
                     "<body><img src=\"images/a.png\"><div id=d style=\"background-image:url(images/s.png)\"></div>"
                     "<img src=\"http://example.com/b.png\"><script src=\"s.js\"></script></body></html>",
                     base.c_str()));
  // The test pumps no messages between the load and this check, so the flag must have been set
  // before Load returned.
  EXPECT_TRUE(complete_inside);
  EXPECT_EQ(1, w.documents_completed);
  EXPECT_EQ(L"loading", w.Attr(w.Find("d"), "page"));
  // The order is depth first. A sheet's imports, and theirs in turn, come before its own images,
  // so main, more and deep precede bg.png. The head's link and style block come before the body,
  // and an inline style counts at its element's place. Requests without an entry in the resources
  // map, such as deep.css, are listed too.
  std::vector<std::pair<std::wstring, UINT>> expected = {
      {L"zzz:///insui/css/main.css", HLRT_DATA_STYLE},
      {L"zzz:///insui/css/parts/more.css", HLRT_DATA_STYLE},
      {L"zzz:///insui/css/parts/deep.css", HLRT_DATA_STYLE},
      {L"zzz:///insui/images/bg.png", HLRT_DATA_IMAGE},
      {L"zzz:///insui/inline.css", HLRT_DATA_STYLE},
      {L"zzz:///insui/images/x.png", HLRT_DATA_IMAGE},
      {L"zzz:///insui/images/a.png", HLRT_DATA_IMAGE},
      {L"zzz:///insui/images/s.png", HLRT_DATA_IMAGE},
      {L"http://example.com/b.png", HLRT_DATA_IMAGE},
      {L"zzz:///insui/s.js", HLRT_DATA_SCRIPT},
  };
  EXPECT_EQ(expected, w.requests);
  // The page itself is passed in as text, so a request of the HTML type would mean that a
  // sub-resource was given the wrong type.
  for (const auto& r : w.requests) EXPECT_NE(static_cast<UINT>(HLRT_DATA_HTML), r.second) << "only HTML is type 0";
}

TEST(KzuiLoad, BothSpellingsOfThePackageBaseGiveThreeSlashes) {
  // Windows' combiner gives "zzz:///insui/", Wine's "zzz://insui/": references come back the same from both.
  for (const std::wstring& base : {PackageBase(), std::wstring(L"zzz:///insui/"), std::wstring(L"zzz://insui/")}) {
    // A fresh window for each base starts with an empty request list.
    TestWindow w(100, 100);
    ASSERT_TRUE(w.Load("<img src=images/a.png><img src=\"../up/b.png\"><img src=\"/c.png\">", base.c_str()));
    // One case for each kind of reference. From insui/ the plain one stays inside the folder,
    // ../up/b.png leaves it, and /c.png starts at the root and drops the folder.
    std::vector<std::pair<std::wstring, UINT>> expected = {{L"zzz:///insui/images/a.png", HLRT_DATA_IMAGE},
                                                           {L"zzz:///up/b.png", HLRT_DATA_IMAGE},
                                                           {L"zzz:///c.png", HLRT_DATA_IMAGE}};
    EXPECT_EQ(expected, w.requests) << base;
  }
}

TEST(KzuiLoad, FolderPathsAndEmptyDocuments) {
  TestWindow w(200, 100);
  // Both the page's reference and the base use backslashes; the request must come out as a file
  // URI with forward slashes.
  ASSERT_TRUE(w.Load("<img src=\"img\\a.png\">", L"C:\\ui\\pages\\"));
  ASSERT_EQ(1u, w.requests.size());
  EXPECT_EQ(L"file:///C:/ui/pages/img/a.png", w.requests[0].first);
  // Forget the first page's image, so that the emptiness check below speaks of the empty document
  // alone.
  w.requests.clear();
  // Null text of length zero is still a document: it completes, which takes the counter from 1 to
  // 2, and it has a root element, no requests and a minimum width of 0.
  ASSERT_TRUE(HTMLayoutLoadHtmlEx(w.hwnd(), nullptr, 0, L"kzaddon://x/"));
  EXPECT_EQ(2, w.documents_completed);
  EXPECT_TRUE(w.Root());
  EXPECT_TRUE(w.requests.empty());
  EXPECT_EQ(0, HTMLayoutGetMinWidth(w.hwnd()));
}

TEST(KzuiLoad, TheEngineCopiesTextAndDataAndSurvivesMissingOrEmptyAnswers) {
  TestWindow w(200, 100);
  // The length is given because the PNG contains zero bytes, which would end a string built from
  // the pointer alone.
  w.resources[L"zzz:///t/a.png"] = std::string(reinterpret_cast<const char*>(kPng), sizeof kPng);
  // This sheet has an entry without content, while missing.css and gone.png have no entry at all.
  w.resources[L"zzz:///t/empty.css"] = "";
  std::string html = "<link rel=stylesheet href=empty.css><link rel=stylesheet href=missing.css>"
                     "<img id=i src=a.png><img id=j src=gone.png><p id=p>kept</p>";
  // A writable copy of the page, so that the test can spoil the buffer once the load is over.
  std::vector<char> bytes(html.begin(), html.end());
  ASSERT_TRUE(HTMLayoutLoadHtmlEx(w.hwnd(), reinterpret_cast<LPCBYTE>(bytes.data()), static_cast<UINT>(bytes.size()),
                                  L"zzz:///t/"));
  // If the engine still pointed into the caller's buffer, the paragraph below would read as X
  // characters instead of "kept".
  std::fill(bytes.begin(), bytes.end(), 'X');
  // Two sheets and two images: a failed or empty answer neither drops a request nor repeats it.
  EXPECT_EQ(4u, w.requests.size());
  EXPECT_EQ(L"kept", w.Text(w.Find("p")));
  // The image was copied and decoded: it has its size.
  RECT r = w.Box(w.Find("i"), ROOT_RELATIVE | CONTENT_BOX);
  EXPECT_EQ(2, r.right - r.left);
  EXPECT_EQ(1, r.bottom - r.top);
  // Data for an unknown URI outside a request is refused; a known image may come later.
  EXPECT_FALSE(HTMLayoutDataReady(w.hwnd(), L"zzz:///t/other.png", nullptr, 0));
  std::string png(reinterpret_cast<const char*>(kPng), sizeof kPng);
  EXPECT_TRUE(HTMLayoutDataReady(w.hwnd(), L"zzz:///t/gone.png", reinterpret_cast<LPBYTE>(&png[0]),
                                 static_cast<DWORD>(png.size())));
  // The box is measured again without any update call; the late image must already have given it
  // its width.
  r = w.Box(w.Find("j"), ROOT_RELATIVE | CONTENT_BOX);
  EXPECT_EQ(2, r.right - r.left);
}

namespace {

// Must be set before a window of the superclass is created, because CreateWindowExW already sends
// messages through SuperclassProc.
WNDPROC g_engine_proc = nullptr;
int g_created = 0;
int g_notifications = 0;

// Returns 0 and supplies no data, so the test page's image stays unanswered.
LRESULT CALLBACK CountNotification(UINT, LPVOID, LPVOID) {
  ++g_notifications;
  return 0;
}

// Gives WM_CREATE and WM_DESTROY to the engine twice, first through HTMLayoutProcND and then
// through the class's own procedure, so both have to tolerate repetition.
LRESULT CALLBACK SuperclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE || msg == WM_DESTROY) {
    // Starts as TRUE so that the check below proves the engine cleared it.
    BOOL handled = TRUE;
    HTMLayoutProcND(hwnd, msg, wParam, lParam, &handled);
    EXPECT_FALSE(handled);
    if (msg == WM_CREATE) ++g_created;
  }
  return CallWindowProcW(g_engine_proc, hwnd, msg, wParam, lParam);
}

}  // namespace

TEST(KzuiLoad, SuperclassWithDoubleCreateAndNoCallbacksAfterDestroy) {
  // The first member is the structure's size, which GetClassInfoExW needs to be set.
  WNDCLASSEXW wc = {sizeof(wc)};
  ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), HTMLayoutClassNameW(), &wc));
  g_engine_proc = wc.lpfnWndProc;
  wc.lpfnWndProc = &SuperclassProc;
  wc.lpszClassName = L"KzuiTestSuperclass";
  wc.hInstance = GetModuleHandleW(nullptr);
  ASSERT_TRUE(RegisterClassExW(&wc));
  HWND hwnd = CreateWindowExW(WS_EX_LAYERED, L"KzuiTestSuperclass", L"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  ASSERT_TRUE(hwnd);
  // Counts messages, not engine calls: creation sent one WM_CREATE, which the engine received
  // twice.
  EXPECT_EQ(1, g_created);
  g_notifications = 0;
  HTMLayoutSetCallback(hwnd, &CountNotification, nullptr);
  std::string html = "<img src=a.png><div id=x>x</div>";
  ASSERT_TRUE(HTMLayoutLoadHtmlEx(hwnd, reinterpret_cast<LPCBYTE>(html.data()), static_cast<UINT>(html.size()), L"zzz:///a/"));
  EXPECT_EQ(2, g_notifications);  // one request, one document complete
  // A second WM_CREATE keeps the callback and the document.
  SendMessageW(hwnd, WM_CREATE, 0, 0);
  HELEMENT root = nullptr;
  HTMLayoutGetRootElement(hwnd, &root);
  ASSERT_TRUE(root);
  // Holds the element beyond the life of its window. HTMLayout_UnuseElement at the end of the test
  // balances it and must still succeed then.
  HTMLayout_UseElement(root);
  HTMLayoutUpdateElementEx(root, 0x8033);
  // Unhandled messages end in the default procedure.
  EXPECT_TRUE(SetWindowTextW(hwnd, L"caption"));
  wchar_t caption[32] = {};
  GetWindowTextW(hwnd, caption, 32);
  EXPECT_STREQ(L"caption", caption);
  SendMessageW(hwnd, WM_DESTROY, 0, 0);  // the engine's tear-down, run early by the view
  // Taken after the tear-down. Neither the refused load nor the second WM_DESTROY, which
  // DestroyWindow sends, may raise the count.
  int before = g_notifications;
  EXPECT_FALSE(HTMLayoutLoadHtmlEx(hwnd, reinterpret_cast<LPCBYTE>(html.data()), static_cast<UINT>(html.size()), L""));
  DestroyWindow(hwnd);
  EXPECT_EQ(before, g_notifications);
  EXPECT_EQ(HLDOM_OK, HTMLayout_UnuseElement(root));
  // A class can be unregistered once its last window is gone, so this follows DestroyWindow.
  UnregisterClassW(L"KzuiTestSuperclass", GetModuleHandleW(nullptr));
}

TEST(KzuiLoad, WindowsAreIndependentAndMayBeCreatedInsideAnotherOnesNotification) {
  TestWindow outer(300, 200);
  // Declared outside the callback so that the inner window outlives it and both documents can be
  // compared afterwards.
  std::unique_ptr<TestWindow> inner;
  outer.on_document_complete = [&] {
    inner.reset(new TestWindow(200, 100));
    // A failing ASSERT leaves just the lambda, not the test; the checks after the outer load still
    // run.
    ASSERT_TRUE(inner->Load("<p id=q>inner</p>"));
    EXPECT_EQ(1, inner->documents_completed);
  };
  ASSERT_TRUE(outer.Load("<p id=q>outer</p>"));
  ASSERT_TRUE(inner);
  // Both pages use the id q, so a lookup that mixed up the windows would return the other one's
  // text.
  EXPECT_EQ(L"outer", outer.Text(outer.Find("q")));
  EXPECT_EQ(L"inner", inner->Text(inner->Find("q")));
  EXPECT_NE(outer.Root(), inner->Root());
}
