// Rendering seen on the screen of the X display (windows in the lower right corner, away from other tests'
// windows): pixel colours at known boxes of a sample installer-like page
// in a layered and in a normal window. The layered window's picture is also saved as a bitmap for a look.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "platform/kzui/htmlayout.h"
#include "platform/kzui/kzui_test_window.h"
#include "tests/screen_capture.h"
#include "tests/test_support.h"

using harbex_test::ScreenPixel;
using kzui_test::TestWindow;

namespace {

const char kSample[] = u8R"(<html><head><style>
html, body { margin: 0; }
body { width: 360px; height: 240px; background-color: transparent; font: 14px Tahoma; }
#install_div { position: absolute; left: 20px; top: 20px; width: 320px; height: 200px; background: #2050A0; }
#title { height: 30px; color: #FFFFFF; padding: 4px 8px; }
#bar { margin: 10px 8px; height: 16px; background-color: #FFFFFF; }
#download_progress { display: block; width: 300px; height: 16px; background-color: #FFFFFF; color: #20C040; }
#start_install { display: block; margin: 8px; width: 100px; height: 30px; background-color: #F0A000; }
#start_install[disabled] { background-color: #808080; }
.zh { color: #FFFF00; font-size: 16px; }
#inst_directory { position: absolute; left: 140px; top: 100px; width: 160px; height: 22px; border: 1px solid #000000; }
#accept { position: absolute; left: 10px; top: 150px; color: #FFFFFF; }
#logo { position: absolute; left: 280px; top: 150px; width: 20px; height: 20px; background: url(logo.png) no-repeat; }
#lic { position: absolute; left: 10px; top: 175px; width: 180px; height: 40px; border: 1px solid #000; }
#veil { position: absolute; left: 200px; top: 150px; width: 40px; height: 20px; background: #FF0000; opacity: 0.5; }
</style></head><body>
<div id="install_div" page="install">
  <div id="title">Torvane Setup <span class="zh">安装</span></div>
  <div id="bar"><progress id="download_progress" max="100"></progress></div>
  <div id="start_install" type="button">Install</div>
  <input id="inst_directory" value="WWWWWWWW">
  <a id="accept" type="check" checked>Accept</a>
  <div id="logo"></div><div id="veil"></div>
  <textarea id="lic" readonly>Licence line 1
Licence line 2
Licence line 3
Licence line 4
Licence line 5</textarea>
</div>
</body></html>)";


// A 2 x 2 PNG of opaque green (00C000).
std::string LogoPng() {
  static const unsigned char png[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
      0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xB6, 0x0D, 0x24, 0x00, 0x00, 0x00, 0x10, 0x49,
      0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x60, 0x38, 0xC0, 0xF0, 0x1F, 0x8C, 0x61, 0x0C, 0x00, 0x3A, 0x74, 0x06, 0xFD,
      0xC0, 0x0D, 0x3B, 0xEA, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  return std::string(reinterpret_cast<const char*>(png), sizeof png);
}

void Settle(TestWindow& w) {
  for (int i = 0; i < 10; ++i) {
    w.Pump();
    Sleep(30);
  }
}

}  // namespace

TEST(KzuiRender, LayeredWindowShowsThePageWithPerPixelAlpha) {
  // A white backdrop behind the layered window shows through its transparent body.
  HWND backdrop = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP | WS_VISIBLE | SS_WHITERECT, 880, 640, 360,
                                  240, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  UpdateWindow(backdrop);
  TestWindow w(360, 240, true, false, 880, 640);
  w.resources[L"zzz:///test/logo.png"] = LogoPng();
  ASSERT_TRUE(w.Load(kSample));
  VALUE v;
  ValueInit(&v);
  ValueIntDataSet(&v, 50, T_INT, 0);
  EXPECT_EQ(HLDOM_OK, HTMLayoutControlSetValue(w.Find("download_progress"), &v));
  ValueClear(&v);
  SetWindowPos(w.hwnd(), HWND_TOPMOST, 880, 640, 360, 240, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  Settle(w);

  RECT div = w.Box(w.Find("install_div"), ROOT_RELATIVE | CONTENT_BOX);
  EXPECT_EQ(20, div.left);
  EXPECT_EQ(0x2050A0u, ScreenPixel(w.hwnd(), div.left + 300, div.bottom - 5)) << "the div's background";
  EXPECT_EQ(0xFFFFFFu, ScreenPixel(w.hwnd(), 5, 5)) << "transparent body: the backdrop shows";
  RECT bar = w.Box(w.Find("download_progress"), ROOT_RELATIVE | CONTENT_BOX);
  EXPECT_EQ(0x20C040u, ScreenPixel(w.hwnd(), bar.left + 10, bar.top + 8)) << "the progress value";
  EXPECT_EQ(0xFFFFFFu, ScreenPixel(w.hwnd(), bar.right - 10, bar.top + 8)) << "the rest of the bar";
  RECT button = w.Box(w.Find("start_install"), ROOT_RELATIVE | BORDER_BOX);
  EXPECT_EQ(0xF0A000u, ScreenPixel(w.hwnd(), button.right - 3, button.bottom - 3));

  // The edit, the checkbox glyph, a background image and opacity.
  RECT edit = w.Box(w.Find("inst_directory"), ROOT_RELATIVE | CONTENT_BOX);
  EXPECT_EQ(0xFFFFFFu, ScreenPixel(w.hwnd(), edit.right - 3, edit.bottom - 3)) << "the edit's background";
  EXPECT_EQ(0x000000u, ScreenPixel(w.hwnd(), edit.left - 1, edit.top + 5)) << "its border";
  int dark = 0;
  for (int x = edit.left; x < edit.right; ++x)
    for (int y = edit.top; y < edit.bottom; ++y) dark += ScreenPixel(w.hwnd(), x, y) < 0x404040 ? 1 : 0;
  EXPECT_GT(dark, 20) << "the edit's text is drawn into the layered window";
  RECT accept = w.Box(w.Find("accept"), ROOT_RELATIVE | BORDER_BOX);
  int mid = (accept.top + accept.bottom) / 2;
  EXPECT_EQ(0x202020u, ScreenPixel(w.hwnd(), accept.left + 7, mid)) << "checked glyph";
  RECT logo = w.Box(w.Find("logo"), ROOT_RELATIVE | BORDER_BOX);
  EXPECT_EQ(0x00C000u, ScreenPixel(w.hwnd(), logo.left, logo.top));
  EXPECT_EQ(0x2050A0u, ScreenPixel(w.hwnd(), logo.left + 5, logo.top + 5)) << "no-repeat";
  RECT veil = w.Box(w.Find("veil"), ROOT_RELATIVE | BORDER_BOX);
  COLORREF blended = ScreenPixel(w.hwnd(), veil.left + 5, veil.top + 5);
  EXPECT_NEAR(0x8F, static_cast<int>(blended >> 16), 3) << "half of red over the div's blue";
  EXPECT_NEAR(0x50, static_cast<int>(blended & 0xFF), 3);

  // The wheel over the licence text area scrolls it.
  HWND area = nullptr;
  for (HWND child = FindWindowExW(w.hwnd(), nullptr, L"EDIT", nullptr); child;
       child = FindWindowExW(w.hwnd(), child, L"EDIT", nullptr))
    if (GetWindowLongW(child, GWL_STYLE) & ES_MULTILINE) area = child;
  ASSERT_TRUE(area);
  RECT lic = w.Box(w.Find("lic"), ROOT_RELATIVE | CONTENT_BOX);
  POINT pt = {lic.left + 10, lic.top + 10};
  ClientToScreen(w.hwnd(), &pt);
  SendMessageW(w.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), MAKELPARAM(pt.x, pt.y));
  EXPECT_GT(SendMessageW(area, EM_GETFIRSTVISIBLELINE, 0, 0), 0);

  // A change without any update call shows after the posted repaint.
  HTMLayoutSetAttributeByName(w.Find("start_install"), "disabled", L"disabled");
  Settle(w);
  EXPECT_EQ(0x808080u, ScreenPixel(w.hwnd(), button.right - 3, button.bottom - 3));
  EXPECT_EQ(0x2050A0u, ScreenPixel(w.hwnd(), div.left + 300, div.bottom - 5)) << "what did not change stays";
  // Only the changed pixels are handed to the window: the way back must show too.
  HTMLayoutSetAttributeByName(w.Find("start_install"), "disabled", nullptr);
  Settle(w);
  EXPECT_EQ(0xF0A000u, ScreenPixel(w.hwnd(), button.right - 3, button.bottom - 3));
  EXPECT_EQ(0x20C040u, ScreenPixel(w.hwnd(), bar.left + 10, bar.top + 8));

  // Text is drawn: the title line has white pixels, the Chinese words yellow ones.
  RECT title = w.Box(w.Find("title"), ROOT_RELATIVE | CONTENT_BOX);
  int white = 0, yellow = 0;
  for (int y = title.top; y < title.bottom; ++y) {
    for (int x = title.left; x < title.right; ++x) {
      COLORREF c = ScreenPixel(w.hwnd(), x, y);
      if (c == 0xFFFFFF) ++white;
      if ((c >> 16) > 0xC0 && ((c >> 8) & 0xFF) > 0xC0 && (c & 0xFF) < 0x60) ++yellow;
    }
  }
  EXPECT_GT(white, 20);
  EXPECT_GT(yellow, 20) << "CJK glyphs through font fallback";
  std::wstring shot = harbex_test::BuildDir() + L"kzui_sample.bmp";
  harbex_test::SaveWindowScreenshot(w.hwnd(), shot);
  std::wcout << L"screenshot of the sample page: " << shot << std::endl;
  DestroyWindow(backdrop);
}

TEST(KzuiRender, NormalWindowPaintsThroughWmPaint) {
  TestWindow w(360, 240, false, false, 880, 340);
  ASSERT_TRUE(w.Load(kSample));
  SetWindowPos(w.hwnd(), HWND_TOPMOST, 880, 340, 360, 240, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  Settle(w);
  EXPECT_EQ(0xFFFFFFu, ScreenPixel(w.hwnd(), 5, 5)) << "a normal window's canvas is white";
  EXPECT_EQ(0x2050A0u, ScreenPixel(w.hwnd(), 320, 200));
}
