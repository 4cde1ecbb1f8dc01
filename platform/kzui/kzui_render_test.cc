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

// The sizes and positions are fixed so that the tests can name pixels: install_div covers x 20 to
// 340 and y 20 to 220, and its absolutely placed children count from its corner. The u8 prefix
// keeps the Chinese text in UTF-8 whatever the compiler's character set. The five licence lines
// are more than the 40px text area can show, which gives the wheel something to scroll.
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
  // The explicit length keeps the zero bytes inside the PNG.
  return std::string(reinterpret_cast<const char*>(png), sizeof png);
}

// A white window behind a layered one, where its transparent pixels show.
class WhiteBackdrop {
 public:
  // The window is shown without being a taskbar entry, and UpdateWindow has it painted at once
  // instead of when messages are next pumped.
  WhiteBackdrop(int x, int y, int w, int h)
      : hwnd_(CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP | WS_VISIBLE | SS_WHITERECT, x, y, w, h,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr)) {
    UpdateWindow(hwnd_);
  }
  ~WhiteBackdrop() { DestroyWindow(hwnd_); }
  // A copy would destroy the same window a second time.
  WhiteBackdrop(const WhiteBackdrop&) = delete;
  WhiteBackdrop& operator=(const WhiteBackdrop&) = delete;

 private:
  HWND hwnd_;
};

// Pumps messages ten times with 30 ms pauses, about 300 ms in all, so that posted repaints run and
// reach the screen before pixels are read. Call it after each change whose pixels are checked.
void Settle(TestWindow& w) {
  for (int i = 0; i < 10; ++i) {
    w.Pump();
    Sleep(30);
  }
}

}  // namespace

TEST(KzuiRender, LayeredWindowShowsThePageWithPerPixelAlpha) {
  // A white backdrop behind the layered window shows through its transparent body.
  WhiteBackdrop backdrop(880, 640, 360, 240);
  TestWindow w(360, 240, true, false, 880, 640);
  w.resources[L"zzz:///test/logo.png"] = LogoPng();
  ASSERT_TRUE(w.Load(kSample));
  VALUE v;
  ValueInit(&v);
  // Half of the page's max of 100, so about 150 of the bar's 300 pixels are filled. The pixel 10
  // from the left must show the fill and the one 10 from the right the track.
  ValueIntDataSet(&v, 50, T_INT, 0);
  EXPECT_EQ(HLDOM_OK, HTMLayoutControlSetValue(w.Find("download_progress"), &v));
  ValueClear(&v);
  SetWindowPos(w.hwnd(), HWND_TOPMOST, 880, 640, 360, 240, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  Settle(w);

  RECT div = w.Box(w.Find("install_div"), ROOT_RELATIVE | CONTENT_BOX);
  EXPECT_EQ(20, div.left);
  // Colours are compared as 0xRRGGBB, in the order of the style sheet, not in the red-lowest order
  // of the GDI's RGB macro. The pixel is x 320, y 215, clear of all the children.
  EXPECT_EQ(0x2050A0u, ScreenPixel(w.hwnd(), div.left + 300, div.bottom - 5)) << "the div's background";
  EXPECT_EQ(0xFFFFFFu, ScreenPixel(w.hwnd(), 5, 5)) << "transparent body: the backdrop shows";
  RECT bar = w.Box(w.Find("download_progress"), ROOT_RELATIVE | CONTENT_BOX);
  EXPECT_EQ(0x20C040u, ScreenPixel(w.hwnd(), bar.left + 10, bar.top + 8)) << "the progress value";
  EXPECT_EQ(0xFFFFFFu, ScreenPixel(w.hwnd(), bar.right - 10, bar.top + 8)) << "the rest of the bar";
  RECT button = w.Box(w.Find("start_install"), ROOT_RELATIVE | BORDER_BOX);
  // Three pixels in from the lower right corner, away from the button's label.
  EXPECT_EQ(0xF0A000u, ScreenPixel(w.hwnd(), button.right - 3, button.bottom - 3));

  // The edit, the checkbox glyph, a background image and opacity.
  RECT edit = w.Box(w.Find("inst_directory"), ROOT_RELATIVE | CONTENT_BOX);
  EXPECT_EQ(0xFFFFFFu, ScreenPixel(w.hwnd(), edit.right - 3, edit.bottom - 3)) << "the edit's background";
  // One pixel left of the content box is the edit's 1px border.
  EXPECT_EQ(0x000000u, ScreenPixel(w.hwnd(), edit.left - 1, edit.top + 5)) << "its border";
  // The comparison takes the colour as one number, so the red byte decides first and even the
  // div's 0x2050A0 would count as dark. The loop therefore stays in the content box, where the
  // background is white.
  int dark = 0;
  for (int x = edit.left; x < edit.right; ++x)
    for (int y = edit.top; y < edit.bottom; ++y) dark += ScreenPixel(w.hwnd(), x, y) < 0x404040 ? 1 : 0;
  EXPECT_GT(dark, 20) << "the edit's text is drawn into the layered window";
  RECT accept = w.Box(w.Find("accept"), ROOT_RELATIVE | BORDER_BOX);
  // Counts exact accent pixels in a strip 16 wide at the element's left edge, with two spare rows
  // above and below in case the glyph is taller than the text line.
  int accent = 0;
  for (int x = accept.left; x < accept.left + 16; ++x)
    for (int y = accept.top - 2; y < accept.bottom + 2; ++y) accent += ScreenPixel(w.hwnd(), x, y) == 0x0075FF ? 1 : 0;
  EXPECT_GT(accent, 60) << "checked glyph";
  RECT logo = w.Box(w.Find("logo"), ROOT_RELATIVE | BORDER_BOX);
  // The picture is 2 x 2 in a 20 x 20 box, so the corner is green and five pixels further in the
  // div shows again.
  EXPECT_EQ(0x00C000u, ScreenPixel(w.hwnd(), logo.left, logo.top));
  EXPECT_EQ(0x2050A0u, ScreenPixel(w.hwnd(), logo.left + 5, logo.top + 5)) << "no-repeat";
  RECT veil = w.Box(w.Find("veil"), ROOT_RELATIVE | BORDER_BOX);
  COLORREF blended = ScreenPixel(w.hwnd(), veil.left + 5, veil.top + 5);
  // Red is (0xFF + 0x20) / 2 = 143, or 0x8F, and blue is (0 + 0xA0) / 2 = 80, or 0x50. The
  // tolerance of 3 leaves room for rounding.
  EXPECT_NEAR(0x8F, static_cast<int>(blended >> 16), 3) << "half of red over the div's blue";
  EXPECT_NEAR(0x50, static_cast<int>(blended & 0xFF), 3);

  // The wheel over the licence text area scrolls it.
  HWND area = nullptr;
  // The page's input and its text area may both be EDIT children, so the multi-line style picks
  // out the text area.
  for (HWND child = FindWindowExW(w.hwnd(), nullptr, L"EDIT", nullptr); child;
       child = FindWindowExW(w.hwnd(), child, L"EDIT", nullptr))
    if (GetWindowLongW(child, GWL_STYLE) & ES_MULTILINE) area = child;
  ASSERT_TRUE(area);
  RECT lic = w.Box(w.Find("lic"), ROOT_RELATIVE | CONTENT_BOX);
  POINT pt = {lic.left + 10, lic.top + 10};
  // WM_MOUSEWHEEL carries screen coordinates, unlike the other mouse messages, which use client
  // ones.
  ClientToScreen(w.hwnd(), &pt);
  // A negative delta turns the wheel towards the user, which scrolls down. The message goes to the
  // page's window, not to the edit, so the engine has to pass it on.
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
  // White is counted exactly, since the title's background is blue. Yellow has limits for each
  // channel, with red and green above 0xC0 and blue below 0x60, so that slightly blended glyph
  // edges count as well.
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
  // Nothing compares the picture; it is there for a person to look at.
  harbex_test::SaveWindowScreenshot(w.hwnd(), shot);
  std::wcout << L"screenshot of the sample page: " << shot << std::endl;
}

TEST(KzuiRender, ALayeredWindowShowsWhatChangedWhileItWasHidden) {
  WhiteBackdrop backdrop(880, 640, 360, 240);
  TestWindow w(360, 240, true, false, 880, 640);
  ASSERT_TRUE(w.Load(kSample));
  SetWindowPos(w.hwnd(), HWND_TOPMOST, 880, 640, 360, 240, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  Settle(w);
  // Measured while the window is visible and used again after it was hidden; the attribute changes
  // the colour, not the layout.
  RECT button = w.Box(w.Find("start_install"), ROOT_RELATIVE | BORDER_BOX);
  EXPECT_EQ(0xF0A000u, ScreenPixel(w.hwnd(), button.right - 3, button.bottom - 3));

  ShowWindow(w.hwnd(), SW_HIDE);
  HTMLayoutSetAttributeByName(w.Find("start_install"), "disabled", L"disabled");
  // Asks for the repaint while nothing can be seen. The new colour must not be lost, because after
  // the window is shown again no further change is made to the page.
  EXPECT_EQ(HLDOM_OK, HTMLayoutUpdateElementEx(w.Root(), REDRAW_NOW));
  Settle(w);
  SetWindowPos(w.hwnd(), HWND_TOPMOST, 880, 640, 360, 240, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  Settle(w);
  EXPECT_EQ(0x808080u, ScreenPixel(w.hwnd(), button.right - 3, button.bottom - 3));
  // This point lies inside install_div, below the logo and to the right of the text area.
  EXPECT_EQ(0x2050A0u, ScreenPixel(w.hwnd(), 320, 200)) << "the rest of the page as before";
}

TEST(KzuiRender, NormalWindowPaintsThroughWmPaint) {
  TestWindow w(360, 240, false, false, 880, 340);
  ASSERT_TRUE(w.Load(kSample));
  SetWindowPos(w.hwnd(), HWND_TOPMOST, 880, 340, 360, 240, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  Settle(w);
  // The body is transparent here too, but there is no backdrop behind this window, so the white
  // must come from the window itself.
  EXPECT_EQ(0xFFFFFFu, ScreenPixel(w.hwnd(), 5, 5)) << "a normal window's canvas is white";
  EXPECT_EQ(0x2050A0u, ScreenPixel(w.hwnd(), 320, 200));
}

namespace {

// Compares the three colour bytes one by one, so a large difference in one channel is not made up
// for by the others. With a tolerance of 2, 0xFF8080 is near 0xFF7F80 but not near 0xFF7C80.
bool Near(COLORREF a, COLORREF b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

// The middle row of the dark pixels (text) in the rectangle of the window.
double InkMiddle(HWND hwnd, const RECT& r) {
  // Both stay -1 when no dark pixel is found, and the result is then -1. Otherwise they are the
  // first and last rows with ink: rows 10 and 17 give 13.5.
  int top = -1, bottom = -1;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (ScreenPixel(hwnd, x, y) < 0x606060) {
        if (top < 0) top = y;
        bottom = y;
      }
  return (top + bottom) / 2.0;
}

}  // namespace

TEST(KzuiRender, CheckboxesAndRadioButtonsAreCleanGlyphsOnTheirLabelsLine) {
  TestWindow w(300, 240, false, false, 880, 40);
  // The labels are rows of x, letters without strokes above or below, so the middle of their ink
  // is the middle of the lower-case height.
  ASSERT_TRUE(w.Load(R"(<html><head><style>
body { margin: 0; font: 16px Tahoma; background: #FFFFFF; }
div { height: 26px; }
</style></head><body>
<div><input type="checkbox" id="on" checked><span id="on_label">xxxxx</span></div>
<div><input type="checkbox" id="off"><span>xxxxx</span></div>
<div><input type="checkbox" id="disabled" checked disabled></div>
<div><input type="radio" id="radio_on" checked><input type="radio" id="radio_off"></div>
<div><a type="check" id="link" checked><span id="link_label">xxxxx</span></a></div>
<div><input type="checkbox" id="styled" style="border: 1px solid #FF0000; background-color: #00FF00"
><input type="checkbox" id="styled_on" checked style="accent-color: #800080; color: #FFFF00"></div>
</body></html>)"));
  SetWindowPos(w.hwnd(), HWND_TOPMOST, 880, 40, 300, 240, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  Settle(w);
  // Boxes are looked up and pixels read at the time of each call, so the same helpers also see
  // changes made later in the test.
  auto box = [&](const char* id) { return w.Box(w.Find(id), ROOT_RELATIVE | BORDER_BOX); };
  auto px = [&](int x, int y) { return ScreenPixel(w.hwnd(), x, y); };

  // Unchecked: one one-pixel frame around white, with softened corners.
  RECT off = box("off");
  // The offsets below rely on this width: six pixels in from the left is the middle column of 13.
  ASSERT_EQ(13, off.right - off.left);
  int mid = (off.top + off.bottom) / 2;
  EXPECT_EQ(0x767676u, px(off.left, mid));
  EXPECT_EQ(0xFFFFFFu, px(off.left + 1, mid)) << "a single frame";
  EXPECT_EQ(0xFFFFFFu, px(off.left + 6, mid));
  COLORREF corner = px(off.left, off.top);
  // The frame's grey has 0x76 in each channel; the corner's blue must exceed 0x96, which means it
  // is clearly blended with the white page.
  EXPECT_GT(corner & 0xFF, 0x76u + 0x20) << "the corner is rounded: lighter than the frame";
  // Checked: the accent with a white, anti-aliased check mark.
  RECT on = box("on");
  mid = (on.top + on.bottom) / 2;
  EXPECT_EQ(0x0075FFu, px(on.left + 1, mid));
  // Mixing the accent 0x0075FF with white raises red and green but leaves blue at 0xFF. A pixel
  // with full blue that is neither of the two colours is therefore a blend of them.
  int white = 0, between = 0;
  for (int y = on.top; y < on.bottom; ++y) {
    for (int x = on.left; x < on.right; ++x) {
      COLORREF c = px(x, y);
      if (c == 0xFFFFFF) ++white;
      else if (c != 0x0075FF && (c & 0xFF) == 0xFF) ++between;  // between the accent and white
    }
  }
  EXPECT_GT(white, 4) << "the mark";
  EXPECT_GT(between, 6) << "its edges are smooth";
  // On the middle of its label's lower-case letters.
  RECT label = box("on_label");
  // The bottom edge is exclusive, so the box's last row is bottom - 1. A 13 pixel box starting at
  // row 6 ends at row 18 and has its middle at 12.
  EXPECT_NEAR(InkMiddle(w.hwnd(), label), (on.top + on.bottom - 1) / 2.0, 1.5);
  // Disabled: grey instead of the accent.
  RECT disabled = box("disabled");
  COLORREF grey = px(disabled.left + 1, (disabled.top + disabled.bottom) / 2);
  // Multiplying the lowest byte by 0x010101 repeats it in all three channels, so equality means a
  // pure grey: 0xC0 gives 0xC0C0C0. The accent fails, as its 0xFF would give white, and white
  // itself is ruled out separately.
  EXPECT_TRUE(grey == (grey & 0xFF) * 0x010101 && grey != 0xFFFFFF) << std::hex << grey;

  // Radio buttons: a dot in a ring, round (the box's corner is outside).
  RECT radio_on = box("radio_on"), radio_off = box("radio_off");
  int rmid = (radio_on.top + radio_on.bottom) / 2;
  EXPECT_EQ(0xFFFFFFu, px(radio_on.left, radio_on.top));
  EXPECT_EQ(0x0075FFu, px(radio_on.left + 6, rmid)) << "the dot";
  // The tolerance of 8 allows a trace of blending from the ring or the dot next to this pixel.
  EXPECT_TRUE(Near(0xFFFFFF, px(radio_on.left + 2, rmid), 8)) << "white between the ring and the dot";
  EXPECT_EQ(0xFFFFFFu, px(radio_off.left + 6, rmid));
  // The ring's pixel may be anti-aliased, so it is enough that one channel is more than 0x40 away
  // from white.
  EXPECT_FALSE(Near(0xFFFFFF, px(radio_off.left, rmid), 0x40)) << "the ring";

  // The glyph of a checkbox element sits in its left padding, centred on its text.
  RECT link = box("link");
  int top = -1, bottom = -1;
  // Searches the first 16 columns with four spare rows on either side, so a glyph that is
  // misplaced vertically is still found and measured.
  for (int y = link.top - 4; y < link.bottom + 4; ++y)
    for (int x = link.left; x < link.left + 16; ++x)
      if (px(x, y) == 0x0075FF) {
        if (top < 0) top = y;
        bottom = y;
      }
  // Without a hit both rows would still be -1 and the comparison below would mean nothing.
  ASSERT_GE(top, 0);
  EXPECT_NEAR(InkMiddle(w.hwnd(), box("link_label")), (top + bottom) / 2.0, 1.5);

  // The page's border colour, background colour, accent and colour style the glyph.
  RECT styled = box("styled"), styled_on = box("styled_on");
  int smid = (styled.top + styled.bottom) / 2;
  // The border colour replaces the grey frame and the background colour the white inside. On the
  // checked box accent-color gives the fill and color gives the mark.
  EXPECT_EQ(0xFF0000u, px(styled.left, smid));
  EXPECT_EQ(0x00FF00u, px(styled.left + 1, smid));
  EXPECT_EQ(0x800080u, px(styled_on.left + 1, smid));
  int yellow = 0;
  for (int y = styled_on.top; y < styled_on.bottom; ++y)
    for (int x = styled_on.left; x < styled_on.right; ++x) yellow += px(x, y) == 0xFFFF00 ? 1 : 0;
  EXPECT_GT(yellow, 4) << "the mark in the page's colour";

  // Hovered: a darker frame.
  SendMessageW(w.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(off.left + 6, (off.top + off.bottom) / 2));
  Settle(w);
  EXPECT_EQ(0x4F4F4Fu, px(off.left, (off.top + off.bottom) / 2));
}

TEST(KzuiRender, RoundedCornersAreSmoothAndTransparentOutsideTheCurve) {
  WhiteBackdrop backdrop(880, 300, 300, 200);
  TestWindow w(300, 200, true, false, 880, 300);
  w.resources[L"zzz:///test/logo.png"] = LogoPng();
  // The ring's box is 52 + 2 x 4 = 60 pixels wide, so 50% makes a circle of radius 30. The child
  // of clip has square corners of its own, so only its parent's curve can cut them. The picture's
  // 2 x 2 image repeats, which is why green is expected in the middle of its box.
  ASSERT_TRUE(w.Load(R"(<html><head><style>
body { margin: 0; background: transparent; }
div { position: absolute; }
#card { left: 10px; top: 10px; width: 100px; height: 60px; background: #2050A0; border-radius: 12px; }
#ring { left: 130px; top: 10px; width: 52px; height: 52px; border: 4px solid #FF0000; border-radius: 50%; background: #FFFF00; }
#clip { left: 10px; top: 90px; width: 80px; height: 40px; border-radius: 10px; overflow: hidden; background: #00FF00; }
#clip div { position: static; height: 40px; background: #000000; }
#picture { left: 130px; top: 90px; width: 40px; height: 40px; border-radius: 20px; background: url(logo.png); }
#pill { left: 10px; top: 150px; width: 100px; height: 20px; border-radius: 999px; background: #0000FF; }
#corners { left: 200px; top: 90px; width: 60px; height: 60px; background: #000000; border-radius: 0 0 20px 0; }
</style></head><body>
<div id="card"></div><div id="ring"></div><div id="clip"><div></div></div><div id="picture"></div><div id="pill"></div>
<div id="corners"></div>
</body></html>)"));
  SetWindowPos(w.hwnd(), HWND_TOPMOST, 880, 300, 300, 200, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  Settle(w);
  auto box = [&](const char* id) { return w.Box(w.Find(id), ROOT_RELATIVE | BORDER_BOX); };
  auto px = [&](int x, int y) { return ScreenPixel(w.hwnd(), x, y); };
  // Each case is one pixel whose colour is exact, so the points keep away from the blended edge.
  // For the card's radius of 12, the centre of pixel 1,1 is about 14.8 from the curve's centre and
  // lies outside, while that of pixel 4,4 is about 10.6 away and lies inside.
  struct Case {
    const char* id;
    int dx, dy;  // from the box's top-left, or from its right or bottom edge when negative
    COLORREF color;
    const char* what;
  } cases[] = {
      {"card", 0, 0, 0xFFFFFF, "outside the curve: transparent"},
      {"card", 1, 1, 0xFFFFFF, "still outside"},
      {"card", 4, 4, 0x2050A0, "inside the curve"},
      {"card", -1, -1, 0xFFFFFF, "the opposite corner too"},
      {"card", 50, 0, 0x2050A0, "the straight edge"},
      {"ring", 2, 30, 0xFF0000, "the border follows the circle"},
      {"ring", 30, 30, 0xFFFF00, "the background inside"},
      {"ring", 3, 3, 0xFFFFFF, "the square's corner is outside the circle"},
      {"clip", 0, 0, 0xFFFFFF, "a clipping box cuts its content at the curve"},
      {"clip", 20, 20, 0x000000, "the content inside"},
      {"picture", 2, 2, 0xFFFFFF, "a background image is cut at the curve"},
      {"picture", 20, 20, 0x00C000, "and shows inside"},
      {"pill", 2, 2, 0xFFFFFF, "radii larger than the box shrink to half its height"},
      {"pill", 10, 10, 0x0000FF, ""},
      {"pill", 50, 1, 0x0000FF, ""},
      {"corners", 0, 0, 0x000000, "one corner rounded, the others square"},
      {"corners", -1, 0, 0x000000, ""},
      {"corners", -2, -2, 0xFFFFFF, ""},
  };
  for (const Case& c : cases) {
    RECT r = box(c.id);
    // Right and bottom are exclusive, so -1 is the last column or row. The card spans x 10 to 110
    // and y 10 to 70, and -1,-1 is therefore the pixel 109,69.
    int x = c.dx >= 0 ? r.left + c.dx : r.right + c.dx, y = c.dy >= 0 ? r.top + c.dy : r.bottom + c.dy;
    EXPECT_EQ(c.color, px(x, y)) << c.id << " " << c.dx << "," << c.dy << ": " << c.what;
  }
  // Partly covered pixels on the curve lie between the two colours.
  RECT card = box("card");
  // Looks at the 12 x 12 square that holds the top left curve. A hard, stair-stepped edge would
  // have just the two plain colours there and count 0.
  int partial = 0;
  for (int y = card.top; y < card.top + 12; ++y)
    for (int x = card.left; x < card.left + 12; ++x) {
      COLORREF c = px(x, y);
      if (c != 0xFFFFFF && c != 0x2050A0) ++partial;
    }
  EXPECT_GT(partial, 5);
  harbex_test::SaveWindowScreenshot(w.hwnd(), harbex_test::BuildDir() + L"kzui_rounded.bmp");
}

TEST(KzuiRender, ColourFunctionsInEitherSyntaxAndRemLengths) {
  TestWindow w(300, 200, false, false, 880, 560);
  // The raw string needs its own delimiter because the page contains a closing bracket followed by
  // a quote, as in rgb(10, 20, 30)", which would end a plain one. Root and body have different
  // font sizes so that rem and em cannot be confused: 2rem is 20px, where 2em would be 60px.
  ASSERT_TRUE(w.Load(R"HTML(<html><head><style>
html { font-size: 10px; }
body { margin: 0; font-size: 30px; background: #FFFFFF; }
div { width: 2rem; height: 1rem; }
</style></head><body>
<div id="commas" style="background: rgb(10, 20, 30)"></div>
<div id="spaces" style="background: rgb(10 20 30)"></div>
<div id="percent" style="background: rgb(100% 0% 50%)"></div>
<div id="slash" style="background: rgb(255 0 0 / 50%)"></div>
<div id="alpha" style="background: rgba(0, 0, 255, 0.5)"></div>
<div id="hsl" style="background: hsl(120, 100%, 25%)"></div>
<div id="hsl_deg" style="background: hsl(240deg 100% 50%)"></div>
<div id="hsla" style="background: hsla(0, 100%, 50%, 0.5)"></div>
</body></html>)HTML"));
  SetWindowPos(w.hwnd(), HWND_TOPMOST, 880, 560, 300, 200, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  Settle(w);
  // The half-transparent colours are mixed with white: red at 50% keeps 0xFF in red and gets about
  // 0x80 in green and blue. A lightness of 25% at full saturation gives hsl(120, 100%, 25%) a
  // green of half strength, 0x80.
  struct Case {
    const char* id;
    COLORREF color;  // over the white page
  } cases[] = {
      {"commas", 0x0A141E}, {"spaces", 0x0A141E}, {"percent", 0xFF0080}, {"slash", 0xFF8080},
      {"alpha", 0x8080FF},  {"hsl", 0x008000},    {"hsl_deg", 0x0000FF}, {"hsla", 0xFF8080},
  };
  for (const Case& c : cases) {
    RECT r = w.Box(w.Find(c.id), ROOT_RELATIVE | BORDER_BOX);
    EXPECT_EQ(20, r.right - r.left) << c.id << ": 2rem of the root's 10px, not of the body's 30px";
    // Half of 255 is 127.5, which may be rounded either way or twice, hence the tolerance of 2.
    // The boxes are 10px high, so five pixels down is the middle.
    EXPECT_TRUE(Near(c.color, ScreenPixel(w.hwnd(), r.left + 5, r.top + 5), 2))
        << c.id << " " << std::hex << ScreenPixel(w.hwnd(), r.left + 5, r.top + 5);
  }
}

TEST(KzuiRender, AProgressBarsFillStaysInsideItsRoundedBox) {
  TestWindow w(300, 100, false, false, 880, 860);
  // The three bars differ in what bounds the fill: a curve of the bar's own, a curve inside a
  // border and padding, and no curve at all. The bar at 50 is expected to be filled to half of its
  // 200px.
  ASSERT_TRUE(w.Load(R"(<html><head><style>
body { margin: 0; background: #FFFFFF; }
div { position: absolute; left: 10px; }
</style></head><body>
<div id="bar" type="progress" value="50" style="display:block;width:200px;height:12px;border-radius:6px;background-color:#ddd;color:#2563eb"></div>
<div id="framed" type="progress" value="100" style="top:20px;width:100px;height:30px;border:3px solid #000000;padding:1px;border-radius:14px;background-color:#ddd;color:#2563eb"></div>
<div id="square" type="progress" value="100" style="top:75px;width:100px;height:10px;background-color:#ddd;color:#2563eb"></div>
</body></html>)"));
  SetWindowPos(w.hwnd(), HWND_TOPMOST, 880, 860, 300, 100, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  Settle(w);
  // The framed bar's content starts 3 + 1 = 4 pixels in. Its outer radius of 14 leaves 11 inside
  // the border. The centre of pixel 4,4 is about 13.4 from the curve's centre, beyond 11 but
  // within 14, so black border shows although the fill is complete.
  struct Case {
    const char* id;
    int dx, dy;  // from the border box's top-left, or from its right or bottom edge when negative
    COLORREF color;
    const char* what;
  } cases[] = {
      {"bar", 0, 0, 0xFFFFFF, "the fill's corner is outside the curve"},
      {"bar", 0, -1, 0xFFFFFF, "so is the bottom one"},
      {"bar", 1, 6, 0x2563EB, "the fill inside it"},
      {"bar", 50, 0, 0x2563EB, "the fill along the straight edge"},
      {"bar", -1, 0, 0xFFFFFF, "the track's own corner"},
      {"bar", 150, 6, 0xDDDDDD, "the track"},
      {"framed", 0, 0, 0xFFFFFF, "outside the border's curve"},
      {"framed", 1, 19, 0x000000, "the border"},
      {"framed", 4, 4, 0x000000, "a full fill keeps inside the padding box's curve: the border shows there"},
      {"framed", 4, 19, 0x2563EB, "and fills the content box"},
      {"square", 0, 0, 0x2563EB, "a bar without radii fills its corners"},
  };
  for (const Case& c : cases) {
    RECT r = w.Box(w.Find(c.id), ROOT_RELATIVE | BORDER_BOX);
    // A negative offset counts back from the exclusive edge: for the 200px bar at left 10, -1 is
    // column 209.
    int x = c.dx >= 0 ? r.left + c.dx : r.right + c.dx, y = c.dy >= 0 ? r.top + c.dy : r.bottom + c.dy;
    EXPECT_EQ(c.color, ScreenPixel(w.hwnd(), x, y)) << c.id << " " << c.dx << "," << c.dy << ": " << c.what;
  }
}
