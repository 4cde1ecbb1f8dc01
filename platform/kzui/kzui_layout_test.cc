// Layout through the C interface: boxes in client coordinates, minimum sizes, screens switched by attributes,
// wrapping, positioning and scrolling.
#include <gtest/gtest.h>

#include "platform/kzui/htmlayout.h"
#include "platform/kzui/kzui_test_window.h"

using kzui_test::TestWindow;

namespace {

// The numbers the tests rely on: install_div is 300 + 2 x 10 padding + 2 x 2 border = 324 wide,
// and the scroller is 40 high around three 30-pixel blocks, 90 in all. A screen shown by the page
// attribute wins over the hidden default because its selector has one more attribute in it, not
// because of its place in the sheet.
const char kPage[] = R"(<html><head><style>
html, body { margin: 0; padding: 0; }
body { width: 500px; height: 400px; }
#install_div { width: 300px; margin: 0 auto; padding: 10px; border: 2px solid #000; }
#install_div .scr { display: none; }
#install_div[page="install"] .scr-install { display: block; }
#install_div[page="loading"] .scr-loading { display: block; }
.scr-install { height: 120px; }
.scr-loading { height: 50px; }
#close { position: absolute; left: 470px; top: 4px; width: 20px; height: 20px; }
#box { position: relative; left: 5px; top: 7px; width: 40px; height: 10px; margin: 3px; padding: 4px; border: 1px solid red; }
[hide="1"] { display: none; }
#scroller { height: 40px; overflow: auto; }
#scroller div { height: 30px; }
</style></head><body>
<div id="install_div" page="loading">
  <div class="scr scr-loading" id="loading">Loading</div>
  <div class="scr scr-install" id="install">Options</div>
  <div id="box"></div>
  <div id="scroller"><div id="s1"></div><div id="s2"></div><div id="s3"></div></div>
</div>
<div id="close"></div>
<div id="firsttitle" hide="1">t</div>
</body></html>)";

// RECT has no comparison of its own. Calls inside a gtest macro need an extra pair of parentheses,
// since the commas in a braced rectangle would otherwise split the macro's arguments.
bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

TEST(KzuiLayout, BoxesMinimumSizesAndAttributeSwitchedScreens) {
  // The window is larger than the body's fixed 500 by 400, so the minimum sizes have to come from
  // the page and not from the window.
  TestWindow w(600, 500);
  ASSERT_TRUE(w.Load(kPage));
  EXPECT_EQ(500, HTMLayoutGetMinWidth(w.hwnd()));
  EXPECT_EQ(400, HTMLayoutGetMinHeight(w.hwnd(), 500));

  HELEMENT div = w.Find("install_div");
  // Centred in the 500-pixel body: (500 - 324) / 2 = 88.
  RECT border = w.Box(div, ROOT_RELATIVE | BORDER_BOX);
  // The content box lies 2 + 10 pixels inside the border box: left 88 + 12 = 100, top 12, right
  // 100 + 300 = 400.
  RECT content = w.Box(div, ROOT_RELATIVE | CONTENT_BOX);
  EXPECT_EQ(88, border.left);
  EXPECT_EQ(0, border.top);
  EXPECT_EQ(88 + 324, border.right);
  EXPECT_EQ(100, content.left);
  EXPECT_EQ(12, content.top);
  EXPECT_EQ(400, content.right);
  // Kept for the screen switch further down, where the difference between the two screens is
  // checked.
  int loading_height = content.bottom - content.top;

  // Placed from the page's corner, not from install_div: left 470 and top 4, plus 20 each way,
  // give 490 and 24.
  RECT close = w.Box(w.Find("close"), ROOT_RELATIVE | CONTENT_BOX);
  EXPECT_TRUE((close == RECT{470, 4, 490, 24}));

  // Relative offset after a 3-pixel margin, border 1, padding 4.
  RECT box = w.Box(w.Find("box"), ROOT_RELATIVE | BORDER_BOX);
  // The box follows the visible screen directly, so its top is counted from that screen's bottom
  // edge.
  RECT loading = w.Box(w.Find("loading"), ROOT_RELATIVE | BORDER_BOX);
  EXPECT_EQ(100 + 3 + 5, box.left);
  EXPECT_EQ(loading.bottom + 3 + 7, box.top);
  // Width 40 + 2 x 4 + 2 x 1 = 50 and height 10 + 2 x 4 + 2 x 1 = 20.
  EXPECT_EQ(50, box.right - box.left);
  EXPECT_EQ(20, box.bottom - box.top);
  RECT box_content = w.Box(w.Find("box"), ROOT_RELATIVE | CONTENT_BOX);
  EXPECT_EQ(box.left + 5, box_content.left);

  // Not displayed: no location, and the caller's rectangle stays as it was.
  RECT untouched = {0, 0, 0, 0};
  // This screen exists in the document but is not the one the page attribute selects.
  EXPECT_NE(HLDOM_OK, HTMLayoutGetElementLocation(w.Find("install"), &untouched, ROOT_RELATIVE | CONTENT_BOX));
  EXPECT_TRUE((untouched == RECT{0, 0, 0, 0}));
  EXPECT_NE(HLDOM_OK, HTMLayoutGetElementLocation(w.Find("firsttitle"), &untouched, 0x21));

  // The screen switch: the new layout is there at the next query, with no update call.
  HTMLayoutSetAttributeByName(div, "page", L"install");
  // The 50-pixel screen gives way to the 120-pixel one, so the content grows by 70 while the box
  // and the scroller below keep their heights.
  content = w.Box(div, ROOT_RELATIVE | CONTENT_BOX);
  EXPECT_EQ(loading_height + 70, content.bottom - content.top);
  EXPECT_EQ(120, w.Box(w.Find("install"), ROOT_RELATIVE | CONTENT_BOX).bottom -
                     w.Box(w.Find("install"), ROOT_RELATIVE | CONTENT_BOX).top);
  // The rule asks for the exact value 1, so changing it to 0 shows the element without removing
  // the attribute.
  HTMLayoutSetAttributeByName(w.Find("firsttitle"), "hide", L"0");
  EXPECT_GE(w.Box(w.Find("firsttitle"), 0x21).top, 0);
  // The minimum width does not depend on the window's size.
  SetWindowPos(w.hwnd(), nullptr, 0, 0, 200, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The window is now 200 wide, less than the body, and the answer is the same 500 as at the
  // start.
  EXPECT_EQ(500, HTMLayoutGetMinWidth(w.hwnd()));
}

TEST(KzuiLayout, InlineTextWrapsAndInlineElementsGetFragments) {
  TestWindow w(400, 300);
  // Three containers for three cases: a 60-pixel one that forces wrapping, a 400-pixel one with
  // room for both inline elements, and a 30-pixel one that may not wrap. Several attribute values
  // are unquoted, which the parser has to accept.
  ASSERT_TRUE(w.Load("<html><body style='margin:0'><div id=narrow style='width:60px; font: 12px Tahoma'>"
                     "<a id=link href=#>aaaa bbbb cccc dddd</a></div>"
                     "<div id=wide style='width:400px'><a id=one type=check>x</a> <span id=two>y</span></div>"
                     "<div id=nowrap style='width:30px; white-space:nowrap'><span id=long>aaaa bbbb cccc</span></div>"
                     "</body></html>"));
  RECT narrow = w.Box(w.Find("narrow"), ROOT_RELATIVE | BORDER_BOX);
  RECT link = w.Box(w.Find("link"), ROOT_RELATIVE | BORDER_BOX);
  // A wrapped link reports one rectangle for all of its lines, and none of them may stick out of
  // the 60 pixels.
  EXPECT_LE(link.right, narrow.right);
  EXPECT_GT(narrow.bottom - narrow.top, 2 * 12) << "the text wraps onto several lines";
  RECT one = w.Box(w.Find("one"), ROOT_RELATIVE | BORDER_BOX);
  RECT two = w.Box(w.Find("two"), ROOT_RELATIVE | BORDER_BOX);
  EXPECT_EQ(one.top, two.top) << "both on one line";
  // Strictly less, because the space between the two elements takes up width.
  EXPECT_LT(one.right, two.left);
  RECT long_span = w.Box(w.Find("long"), ROOT_RELATIVE | BORDER_BOX);
  // The rectangle covers the text as laid out, so it goes past its 30-pixel parent.
  EXPECT_GT(long_span.right - long_span.left, 30) << "nowrap overflows instead";
  // The widest word decides the minimum width.
  EXPECT_GE(HTMLayoutGetMinWidth(w.hwnd()), 400);
}

TEST(KzuiLayout, WheelScrollsAnOverflowAutoBox) {
  // The window is 300 high and the body 400, so there is page left below the edge that a wheel
  // message could have moved.
  TestWindow w(300, 300);
  ASSERT_TRUE(w.Load(kPage));
  HELEMENT s2 = w.Find("s2");
  RECT before = w.Box(s2, ROOT_RELATIVE | BORDER_BOX);
  RECT scroller = w.Box(w.Find("scroller"), ROOT_RELATIVE | BORDER_BOX);
  EXPECT_EQ(40, scroller.bottom - scroller.top);
  // A point inside the scroller, in the middle of its width. Wheel messages carry screen
  // coordinates, unlike the other mouse messages, hence the conversion.
  POINT pt = {(scroller.left + scroller.right) / 2, scroller.top + 5};
  ClientToScreen(w.hwnd(), &pt);
  // The distance is the high word of the first parameter. A negative one rolls towards the user
  // and scrolls down; the cast keeps its 16 bits, so -120 travels as 0xFF88.
  SendMessageW(w.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), MAKELPARAM(pt.x, pt.y));
  RECT after = w.Box(s2, ROOT_RELATIVE | BORDER_BOX);
  // Scrolling shows in the boxes themselves: a block inside the scroller reports a smaller top. It
  // may move by 50 at most, after which the last block's end meets the lower edge.
  EXPECT_LT(after.top, before.top);
  EXPECT_GE(after.top, before.top - 50) << "no further than the content allows (90 - 40)";
  // The root does not scroll: the body stays where it is.
  RECT close = w.Box(w.Find("close"), ROOT_RELATIVE | CONTENT_BOX);
  // The absolutely placed element still has the top of 4 from its style.
  EXPECT_EQ(4, close.top);
}

TEST(KzuiLayout, StyleChangesReachDescendantsWhoseOwnRulesStayTheSame) {
  // Styles are kept between runs while their inputs stay; an inherited change or a style attribute must
  // still get through to elements no rule of which changed.
  TestWindow w(600, 300);
  // Both spans hold the same text, and the second stands outside the changed element as a control.
  // Without wrapping, the width is that of one line and follows the font size.
  ASSERT_TRUE(w.Load(R"(<html><head><style>
body { margin: 0; font: 10px Tahoma; }
#outer[big] { font-size: 30px; }
#inner { padding: 1px; }
span { white-space: nowrap; }
</style></head><body><div id="outer"><div id="inner"><span id="text">WWWW</span></div></div>
<span id="other">WWWW</span></body></html>)"));
  auto width = [&](const char* id) {
    RECT r = w.Box(w.Find(id), ROOT_RELATIVE | BORDER_BOX);
    return r.right - r.left;
  };
  // The width at 10 pixels is the yardstick, since the real number depends on the font installed.
  // It must be above 0, or the comparisons below would say nothing.
  int small = width("text");
  ASSERT_GT(small, 0);
  // The selector asks just for the attribute's presence. The size goes from 10 to 30, so the width
  // should come near three times the first; twice leaves room for rounding of the letters.
  HTMLayoutSetAttributeByName(w.Find("outer"), "big", L"");
  EXPECT_GT(width("text"), small * 2) << "the grandchild inherits the new size";
  EXPECT_EQ(small, width("other"));
  // Taking the attribute away must bring back the old width exactly, and not a style kept from the
  // larger size.
  HTMLayoutSetAttributeByName(w.Find("outer"), "big", nullptr);
  EXPECT_EQ(small, width("text"));
  // The style goes on the span's parent, so the span itself has neither a changed attribute nor a
  // changed rule.
  HTMLayoutSetAttributeByName(w.Find("inner"), "style", L"font-size: 20px");
  int styled = width("text");
  EXPECT_GT(styled, small);
  // The attribute stays, but now gives the size the body has, so the result has to equal the first
  // measurement.
  HTMLayoutSetAttributeByName(w.Find("inner"), "style", L"font-size: 10px");
  EXPECT_EQ(small, width("text"));
}

TEST(KzuiLayout, LineHeightsFromTheFontShorthandAndTheirInheritance) {
  // One line of text per block: its height is the line height.
  TestWindow w(400, 600);
  // The rule for a div inside a div sets 20 pixels, so the nested cases have a child whose font is
  // twice its parent's 10. That tells a line height inherited as a factor from one inherited as a
  // length.
  ASSERT_TRUE(w.Load(R"(<html><head><style>
body { margin: 0; font: 10px Tahoma; }
div div { font-size: 20px; }
</style></head><body>
<div id="plain">x</div>
<div id="factor" style="font: 13px/1.6 Tahoma">x</div>
<div id="spaced" style="font: bold 13px / 2 Tahoma">x</div>
<div id="pixels" style="font: 13px/20px Tahoma">x</div>
<div id="percent" style="font: 13px/120% Tahoma">x</div>
<div id="normal" style="line-height: 3; font: 10px/normal Tahoma">x</div>
<div id="reset" style="line-height: 3; font: 10px Tahoma">x</div>
<div id="invalid" style="line-height: 3; font: Tahoma">x</div>
<div style="line-height: 2"><div id="factor_child">x</div></div>
<div style="font: 10px/2 Tahoma"><div id="shorthand_child">x</div></div>
<div style="line-height: 150%"><div id="percent_child">x</div></div>
<div style="line-height: 2em"><div id="em_child">x</div></div>
<div style="line-height: 25px"><div id="px_child">x</div></div>
</body></html>)"));
  auto height = [&](const char* id) {
    RECT r = w.Box(w.Find(id), ROOT_RELATIVE | BORDER_BOX);
    return r.bottom - r.top;
  };
  // Measured rather than written down, because a font's natural line height depends on its own
  // metrics. Above 8 is a check that text was laid out at all.
  int normal = height("plain");
  ASSERT_GT(normal, 8);
  // With a line height of 2, a child at 20 pixels gets 2 x 20 = 40. With 150% or 2em the parent's
  // 10 pixels count, giving 15 and 20, whatever the child's size. In "normal" and "reset" a
  // surviving line-height of 3 would give 30, which is what "invalid" keeps.
  struct Case {
    const char* id;
    int height;
  } cases[] = {
      {"factor", 21},           // 13 x 1.6 = 20.8
      {"spaced", 26},
      {"pixels", 20},
      {"percent", 16},          // 120% of 13
      {"normal", normal},       // "normal" in the shorthand is the font's own
      {"reset", normal},        // the shorthand resets an earlier line height
      {"invalid", 30},          // a shorthand without a size changes nothing
      {"factor_child", 40},     // a factor scales with the child's own 20px
      {"shorthand_child", 40},
      {"percent_child", 15},    // percentages and ems are inherited as the parent's pixels
      {"em_child", 20},
      {"px_child", 25},
  };
  // Prints the id on failure, since the loop puts all cases on one source line.
  for (const Case& c : cases) EXPECT_EQ(c.height, height(c.id)) << c.id;
}

TEST(KzuiLayout, ControlsSizeTheirBorderBoxAsBrowsersDo) {
  TestWindow w(500, 400);
  // The same 100 by 30 class goes on different elements, so any difference in the results comes
  // from the box model chosen for each.
  ASSERT_TRUE(w.Load(R"(<html><head><style>
body { margin: 0; font: 12px Tahoma; }
.sized { width: 100px; height: 30px; }
</style></head><body>
<button id="button" class="sized">Install</button>
<input id="input_button" type="button" class="sized" value="Install">
<input id="submit" type="submit" class="sized" value="Go">
<button id="content_box" class="sized" style="box-sizing: content-box">Install</button>
<div id="div" class="sized" style="box-sizing: border-box; padding: 10px; border: 2px solid red"></div>
<div id="plain_div" class="sized" style="padding: 10px; border: 2px solid red"></div>
<input id="edit" class="sized">
<input id="check" type="checkbox"><input id="radio" type="radio"><input id="check_type" type="check">
<button id="tall" style="width: 100px; height: 60px"><span id="label">Go</span></button>
</body></html>)"));
  auto size = [&](const char* id) {
    RECT r = w.Box(w.Find(id), ROOT_RELATIVE | BORDER_BOX);
    return SIZE{r.right - r.left, r.bottom - r.top};
  };
  // Buttons count padding and border inside the 100 by 30. Switched to content-box, the same
  // button grows by 18 and 6. The plain div grows by 2 x 10 + 2 x 2 = 24 each way to 124 by 54,
  // and the edit, still a content-box element, by 2 each way.
  struct Case {
    const char* id;
    int width, height;
  } cases[] = {
      {"button", 100, 30},        {"input_button", 100, 30}, {"submit", 100, 30},
      {"content_box", 118, 36},   {"div", 100, 30},          {"plain_div", 124, 54},
      {"edit", 102, 32},          {"check", 13, 13},         {"radio", 13, 13},
      {"check_type", 13, 13},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.width, size(c.id).cx) << c.id;
    EXPECT_EQ(c.height, size(c.id).cy) << c.id;
  }
  // A button's content sits in the middle of its height.
  RECT tall = w.Box(w.Find("tall"), ROOT_RELATIVE | BORDER_BOX);
  // Compares the middle of the button with the middle of its text. Both come from integer
  // division, so a difference of one pixel is allowed.
  RECT label = w.Box(w.Find("label"), ROOT_RELATIVE | BORDER_BOX);
  EXPECT_NEAR((tall.top + tall.bottom) / 2, (label.top + label.bottom) / 2, 1);
}

TEST(KzuiLayout, AOneLineEditSitsInTheMiddleOfItsBox) {
  TestWindow w(400, 300, false, true);
  ASSERT_TRUE(w.Load("<html><body style='margin:0; font: 12px Tahoma'>"
                     "<input id=tall style='height: 40px; padding: 0 4px' value=abc>"
                     "<textarea id=area style='height: 60px'>x</textarea></body></html>"));
  // Asking for a box lays out the page, which creates the native edits; the search for the window
  // has to come after it.
  RECT content = w.Box(w.Find("tall"), ROOT_RELATIVE | CONTENT_BOX);
  HWND edit = FindWindowExW(w.hwnd(), nullptr, L"EDIT", nullptr);
  ASSERT_TRUE(edit);
  RECT r;
  GetWindowRect(edit, &r);
  // The window rectangle is in screen coordinates. Mapping its two corner points together puts it
  // in the same client coordinates as the content box.
  MapWindowPoints(nullptr, w.hwnd(), reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(content.left, r.left);
  EXPECT_EQ(content.right, r.right);
  EXPECT_LT(r.bottom - r.top, 25) << "one line high";
  // The space above and the space below must match; an odd remainder leaves them one pixel apart.
  EXPECT_NEAR(r.top - content.top, content.bottom - r.bottom, 1) << "in the middle";
  // A text area keeps its whole content box.
  HWND area = FindWindowExW(w.hwnd(), edit, L"EDIT", nullptr);
  // Passing the first edit makes the search go on after it, so it finds the second one.
  ASSERT_TRUE(area);
  GetWindowRect(area, &r);
  EXPECT_EQ(60, r.bottom - r.top);
  // A click above the edit's window, still in the box, gives it the focus.
  SetForegroundWindow(w.hwnd());
  // Without an active window the native edit could not receive the focus, however the click was
  // handled.
  SetActiveWindow(w.hwnd());
  // The edit is under 25 pixels high in a 40-pixel box, which leaves at least 7 above it. Two
  // pixels down is therefore on the page window, which has to pass the focus on.
  w.Click(content.left + 10, content.top + 2);
  EXPECT_EQ(edit, GetFocus());
}

TEST(KzuiLayout, VerticalAlignPlacesBoxesInTheirLine) {
  TestWindow w(600, 400);
  // Line breaks are put inside the closing tags, so no white space stands between the boxes and
  // the gaps can be checked to the pixel. Both probes have no height, so they mark the baseline.
  ASSERT_TRUE(w.Load(R"(<html><head><style>
body { margin: 0; font: 20px Tahoma; }
#line { line-height: 40px; }
.b { display: inline-block; width: 10px; height: 10px; }
#probe, #inner_probe { display: inline-block; width: 1px; height: 0; }
</style></head><body>
<div id="line"><span id="text">xg</span><span id="probe"></span><span id="top" class="b" style="vertical-align: top"></span
><span id="bottom" class="b" style="vertical-align: bottom"></span><span id="middle" class="b" style="vertical-align: middle"></span
><span id="base" class="b"></span><span id="text_top" class="b" style="vertical-align: text-top"></span
><span id="text_bottom" class="b" style="vertical-align: text-bottom"></span><span id="raised" class="b" style="vertical-align: 5px"></span
><span id="sub" class="b" style="vertical-align: sub"></span><span id="with_text" style="display: inline-block; padding: 6px">y<span id="inner_probe"></span></span
><span id="clipping" style="display: inline-block; overflow: hidden; padding: 6px">y</span><input id="check" type="checkbox"
><span id="moved" class="b" style="position: relative; left: 3px; top: 7px"></span></div>
<div id="tall" style="line-height: 20px"><span id="tall_text">x</span><span
 style="display: inline-block; width: 5px; height: 50px; vertical-align: top"></span></div>
<div id="low" style="line-height: 20px"><span id="low_text">x</span><span
 style="display: inline-block; width: 5px; height: 50px; vertical-align: bottom"></span></div>
</body></html>)"));
  auto box = [&](const char* id) { return w.Box(w.Find(id), ROOT_RELATIVE | BORDER_BOX); };
  RECT line = box("line"), text = box("text");
  // An empty inline block of no height sits on the baseline, so its top is the baseline's
  // position; most of the checks below are measured from it.
  int baseline = box("probe").top;
  ASSERT_GT(baseline, line.top);
  ASSERT_LT(baseline, line.bottom);
  // These two go to the edges of the 40-pixel line, not to those of the text, which is lower than
  // the line.
  EXPECT_EQ(line.top, box("top").top);
  EXPECT_EQ(line.bottom, box("bottom").bottom);
  // An inline block without text stands with its bottom edge on the baseline.
  EXPECT_EQ(baseline, box("base").bottom);
  RECT middle = box("middle");
  int x_middle = baseline - 6;  // half of Tahoma's x-height at 20 pixels, near enough
  EXPECT_NEAR(x_middle, (middle.top + middle.bottom) / 2, 2);
  EXPECT_EQ(text.top, box("text_top").top) << "the top of the parent's font";
  EXPECT_EQ(text.bottom, box("text_bottom").bottom) << "the bottom of the parent's font";
  // A positive length raises the box, and y grows downwards, hence the subtraction.
  EXPECT_EQ(baseline - 5, box("raised").bottom);
  EXPECT_GT(box("sub").bottom, baseline);
  // The inner probe marks the baseline of the text inside a box with 6 pixels of padding; it has
  // to fall together with the outer one.
  EXPECT_EQ(baseline, box("inner_probe").top) << "an inline block sits on its own line's baseline";
  EXPECT_EQ(baseline, box("clipping").bottom) << "one that clips its content on its bottom edge";
  RECT check = box("check");
  EXPECT_NEAR(x_middle, (check.top + check.bottom) / 2, 2) << "checkboxes are centred on the text";
  RECT moved = box("moved");
  EXPECT_EQ(baseline + 7, moved.bottom) << "a relative offset moves an inline block from its place in the line";
  // One 3 is the checkbox's margin and the other the relative offset to the left.
  EXPECT_EQ(box("check").right + 3 + 3, moved.left) << "beyond the checkbox's 3-pixel right margin";
  RECT tall = box("tall");
  // The line height is 20, so the 50 comes from the inline box alone.
  EXPECT_EQ(50, tall.bottom - tall.top) << "a box aligned to the top makes its line as high as itself";
  EXPECT_LT(box("tall_text").bottom, tall.top + 25) << "and leaves the text at the top";
  RECT low = box("low");
  EXPECT_EQ(50, low.bottom - low.top);
  // The mirror of the case before: the text lies wholly in the lower half of the 50 pixels.
  EXPECT_GT(box("low_text").top, low.top + 25) << "one aligned to the bottom puts the text at the bottom";
}

TEST(KzuiLayout, FloatsTakeTheSidesAndTextFlowsAroundThem) {
  TestWindow w(600, 600);
  // With no margin on the body, area starts at (0, 0), so the floats in it can be checked against
  // absolute rectangles.
  ASSERT_TRUE(w.Load(R"(<html><head><style>
body { margin: 0; font: 10px Tahoma; line-height: 10px; }
#area { width: 300px; }
.l { float: left; } .r { float: right; }
</style></head><body>
<div id="area">
  <div id="fl" class="l" style="width: 100px; height: 50px"></div>
  <div id="fr" class="r" style="width: 50px; height: 30px"></div>
  <div id="fl2" class="l" style="width: 100px; height: 20px"></div>
  <div id="fl3" class="l" style="width: 100px; height: 20px"></div>
  <span id="words">aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp</span>
  <div id="cleared" style="clear: both; height: 5px"></div>
</div>
<div id="bfc" style="overflow: hidden; width: 200px"><div class="l" style="width: 50px; height: 40px"></div></div>
<div id="plain" style="width: 200px"><div class="l" style="width: 50px; height: 40px"></div></div>
<div id="after" style="width: 200px"><span id="after_text">text</span></div>
<div style="clear: left; width: 300px"><div class="l" style="width: 100px; height: 30px"></div
><div id="beside" style="overflow: hidden; height: 10px"></div></div>
<div id="inline_area" style="width: 300px">before <span id="inline_float" class="r" style="width: 20px; height: 20px"></span> after</div>
<div id="shrunk" class="l">abc</div>
</body></html>)"));
  auto box = [&](const char* id) { return w.Box(w.Find(id), ROOT_RELATIVE | BORDER_BOX); };
  auto eq = [](RECT a, RECT b) { return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom; };
  RECT area = box("area");
  EXPECT_TRUE(eq(RECT{0, 0, 100, 50}, box("fl")));
  // Against the right edge of the 300-pixel area: 300 - 50 = 250.
  EXPECT_TRUE(eq(RECT{250, 0, 300, 30}, box("fr")));
  EXPECT_TRUE(eq(RECT{100, 0, 200, 20}, box("fl2"))) << "beside the first";
  // Beside fl2 the room runs from 200 to 250, just 50 of the 100 pixels needed. At 20, where fl2
  // ends, it runs from 100 to 250, and fl3 fits.
  EXPECT_TRUE(eq(RECT{100, 20, 200, 40}, box("fl3"))) << "no room at the top: below where fl2 ends";
  // The words begin at the top, in the room the floats leave, never under the tall left float.
  RECT words = box("words");
  // The rectangle covers all lines of the span. The first line has the 50 pixels between fl2 and
  // the right float, enough for text to begin at the top.
  EXPECT_EQ(0, words.top);
  EXPECT_GE(words.left, 100);
  EXPECT_LE(words.right, 300);
  // The tall left float ends at 50, which is the lowest edge of the four.
  EXPECT_GE(box("cleared").top, 50) << "clear: both goes below the floats";
  EXPECT_EQ(area.bottom, box("cleared").bottom);
  EXPECT_EQ(40, box("bfc").bottom - box("bfc").top) << "a box that clips holds its floats";
  // Its only child is a float, which adds no height. The next block therefore begins at the same
  // top, and its text has to make way for the 50-pixel float hanging into it.
  EXPECT_EQ(0, box("plain").bottom - box("plain").top) << "an ordinary block does not";
  EXPECT_GE(box("after_text").left, 50) << "the next block's text flows beside the float";
  RECT beside = box("beside");
  // The outer block first clears the earlier float, so just its own 100-pixel one counts: the box
  // takes 100 to 300.
  EXPECT_EQ(100, beside.left) << "a box that clips goes beside the float, not under it";
  EXPECT_EQ(300, beside.right);
  RECT inline_area = box("inline_area"), inline_float = box("inline_float");
  // The float comes after a word in the source, yet it goes to the right edge and to the top of
  // the line that word is on.
  EXPECT_EQ(inline_area.right, inline_float.right);
  EXPECT_EQ(inline_area.top, inline_float.top);
  RECT shrunk = box("shrunk");
  // Loose limits around three letters at 10 pixels; without shrinking, the width would be the
  // window's 600.
  EXPECT_GT(shrunk.right - shrunk.left, 5);
  EXPECT_LT(shrunk.right - shrunk.left, 40) << "a float shrinks to its content";
}

TEST(KzuiLayout, RulesStandBesideSelectorsAndMediaTheEngineDoesNotDraw) {
  TestWindow w(400, 300);
  // Each rule mixes a part that applies here with one that does not: pseudo-elements beside the
  // universal selector, an id between two other selectors, and print beside screen. The applicable
  // part has to survive.
  ASSERT_TRUE(w.Load(R"(<html><head><style>
*, *::before, *:after { box-sizing: border-box; }
body { margin: 0; }
#sized { width: 100px; padding: 10px; }
p::first-line, #para, div:not(.other) > span:nth-child(2) { margin: 0; height: 20px; }
@media print { #shown { display: none; } }
@media screen, print { #screen { height: 30px; } }
</style></head><body>
<div id="sized"></div><p id="para"></p><div id="shown">x</div><div id="screen"></div>
</body></html>)"));
  auto box = [&](const char* id) { return w.Box(w.Find(id), ROOT_RELATIVE | BORDER_BOX); };
  // With border-box the 2 x 10 padding is inside the 100; if the whole rule were dropped, the
  // width would be 120.
  EXPECT_EQ(100, box("sized").right - box("sized").left) << "the universal rule stands without its pseudo-elements";
  EXPECT_EQ(20, box("para").bottom - box("para").top);
  // A paragraph has a margin by default, so the two boxes touch just when the rule's zero margin
  // is applied.
  EXPECT_EQ(box("sized").bottom, box("para").top) << "its margin is gone";
  EXPECT_GT(box("shown").bottom, box("shown").top) << "print rules are not for the window";
  // One medium in the list that fits is enough, so the 30-pixel height applies.
  EXPECT_EQ(30, box("screen").bottom - box("screen").top);
}

TEST(KzuiLayout, MarginsJoinThroughParentsAndAutoMarginsCentreUnderAMaximumWidth) {
  TestWindow w(400, 400);
  // The paragraph's 16-pixel margins are the ones followed through the boxes. The fixed heights
  // and the zero body margin make each position a plain sum.
  ASSERT_TRUE(w.Load(R"(<html><head><style>
body { margin: 0; font: 10px Tahoma; line-height: 10px; }
p { margin: 16px 0; height: 10px; }
</style></head><body>
<div id="outer"><div id="inner"><p id="first">a</p></div></div>
<div id="bordered" style="border-top: 1px solid red"><p id="kept">b</p></div>
<div id="clipping" style="overflow: hidden"><p>c</p></div>
<div id="centred" style="max-width: 200px; margin: 0 auto; height: 5px"></div>
<div id="right" style="width: 100px; margin-left: auto; height: 5px"></div>
</body></html>)"));
  auto box = [&](const char* id) { return w.Box(w.Find(id), ROOT_RELATIVE | BORDER_BOX); };
  // The paragraph's margins pass through both of its parents, which do not keep them apart.
  EXPECT_EQ(16, box("outer").top);
  // Three boxes share one top at 16, so the margin lies outside the outermost and is counted once.
  EXPECT_EQ(16, box("inner").top);
  EXPECT_EQ(16, box("first").top);
  // The bottom margin leaves as well, so 10 pixels of paragraph remain.
  EXPECT_EQ(10, box("outer").bottom - box("outer").top);
  // A border or a box of its own keeps them inside.
  RECT bordered = box("bordered");
  // Outer ends at 26, and the paragraph's bottom margin puts the next box at 42. Its top border
  // stops the margins there from joining, so the second paragraph starts at 42 + 1 + 16 = 59.
  EXPECT_EQ(box("outer").bottom + 16, bordered.top);
  EXPECT_EQ(bordered.top + 1 + 16, box("kept").top);
  EXPECT_EQ(bordered.top + 1 + 16 + 10, bordered.bottom) << "the bottom, without a border, lets it out";
  RECT clipping = box("clipping");
  // The clipping box keeps both margins inside: 16 + 10 + 16 = 42.
  EXPECT_EQ(10 + 2 * 16, clipping.bottom - clipping.top);
  RECT centred = box("centred");
  // No width is given, so the block would fill the 400 pixels; the maximum holds it at 200 and the
  // auto margins share the rest, 100 on each side.
  EXPECT_EQ(100, centred.left);
  EXPECT_EQ(300, centred.right);
  // Just the left margin is auto, so it takes all the free space: 400 - 100 = 300.
  EXPECT_EQ(300, box("right").left);
}
