#include "installer/msg_dlg_ex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "installer/dialog_driver.h"
#include "installer/scoped_activation_context.h"
#include "installer/scoped_gdi.h"
#include "installer/scoped_ui_strings.h"
#include "installer/ui_font.h"
#include "installer/ui_strings.h"
#include "installer/web_link.h"
#include "state/process_state.h"
#include "tests/screen_capture.h"
#include "tests/test_support.h"

namespace {

using dialog_driver::DrivenResult;
using dialog_driver::PressKey;
using dialog_driver::ShowDriven;
using dialog_driver::TextOf;
using harbex_test::BinDir;
using harbex_test::BuildDir;
using harbex_test::CaptureClientArea;
using harbex_test::SaveScreenImage;
using harbex_test::ScreenImage;

const wchar_t kLongMessage[] =
    L"The setup package could not be downloaded because the connection to the download server was interrupted "
    L"several times. Please check your network connection, then try again.";

DrivenResult ShowDriven(CMsgDlgEx& box, const wchar_t* caption, int type, const std::function<void(HWND)>& drive) {
  return ShowDriven([&] { return box.Show(caption, type); }, drive);
}

struct ControlView {
  bool exists = false;
  bool visible = false;
  bool enabled = false;
  RECT rect = {};  // client coordinates of the dialog
  std::wstring text;
  DWORD style = 0;
};

ControlView Look(HWND dialog, int id) {
  ControlView view;
  HWND control = GetDlgItem(dialog, id);
  if (control == nullptr) return view;
  view.exists = true;
  view.visible = IsWindowVisible(control) != FALSE;
  view.enabled = IsWindowEnabled(control) != FALSE;
  GetWindowRect(control, &view.rect);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&view.rect), 2);
  view.text = TextOf(control);
  view.style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
  return view;
}

// Text word-wrapped in the font within width pixels, measured as the box measures it.
SIZE Measure(HWND window, HFONT font, const std::wstring& text, int width) {
  RECT bounds = {0, 0, width, 0};
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, font);
  DrawTextW(dc, text.c_str(), -1, &bounds, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return {bounds.right, bounds.bottom};
}

// The template's widths of the message and link controls (242 dialog units) in the dialog's pixels.
int TemplateTextWidth(HWND dialog) {
  RECT r = {0, 0, 242, 39};
  MapDialogRect(dialog, &r);
  return r.right;
}

// What a user sees of the box, read from the driver thread.
struct BoxView {
  std::wstring caption;
  RECT client = {};
  RECT window = {};
  HWND owner = nullptr;
  ControlView ok, cancel, ignore, retry, text, link, icon;
  int defaultId = 0;
  int focusId = 0;      // the control with the focus, while the box is the active window
  bool active = false;  // the box is the active window of its thread (another test's window may be)
  SIZE textSize = {};  // measured by the test in the message control's font
  SIZE linkSize = {};  // measured in the link font, made as the box makes it
  int lineHeight = 0;
  bool allGlyphs = false;  // the box's fonts draw every character of its texts (no empty boxes)
  bool captured = false;
  ScreenImage shot;     // the client area as the screen showed it
  bool saved = false;   // the screenshot holds shot, every pixel opaque
  COLORREF face = 0;    // the dialog's background colour, 0xRRGGBB
};

// Whether the font has a glyph for every character of text.
bool HasEveryGlyph(HWND window, HFONT font, const std::wstring& text) {
  std::vector<WORD> glyphs(text.size() + 1);
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, font);
  const DWORD converted = GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                                           GGI_MARK_NONEXISTING_GLYPHS);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  glyphs.resize(text.size());
  return converted == text.size() && std::find(glyphs.begin(), glyphs.end(), 0xFFFF) == glyphs.end();
}

// Whether the BMP file at path holds the image's pixels, each with an opaque alpha byte: a viewer that honours
// the fourth byte shows the box as the screen did.
bool SavedOpaque(const std::wstring& path, const ScreenImage& shot) {
  const std::string file = harbex_test::ReadFileBytes(path);
  const size_t size = shot.pixels.size() * sizeof(DWORD);
  if (shot.pixels.empty() || file.size() < size) return false;
  std::vector<DWORD> pixels(shot.pixels.size());
  memcpy(pixels.data(), file.data() + file.size() - size, size);
  return pixels == shot.pixels &&
         std::all_of(pixels.begin(), pixels.end(), [](DWORD pixel) { return (pixel >> 24) == 0xFF; });
}

BoxView Observe(HWND dialog, const std::wstring& message, const std::wstring& link, const std::wstring& screenshot) {
  BoxView view;
  view.caption = TextOf(dialog);
  GetClientRect(dialog, &view.client);
  GetWindowRect(dialog, &view.window);
  view.owner = GetWindow(dialog, GW_OWNER);
  view.ok = Look(dialog, IDOK);
  view.cancel = Look(dialog, IDCANCEL);
  view.ignore = Look(dialog, IDIGNORE);
  view.retry = Look(dialog, IDRETRY);
  view.text = Look(dialog, IDC_MSG_TEXT);
  view.link = Look(dialog, IDC_MSG_LINK);
  view.icon = Look(dialog, IDC_MSG_ICON);
  const LRESULT defId = SendMessageW(dialog, DM_GETDEFID, 0, 0);
  if (HIWORD(defId) == DC_HASDEFID) view.defaultId = LOWORD(defId);
  GUITHREADINFO info = {sizeof(info)};
  GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info);
  view.active = info.hwndActive == dialog;
  view.focusId = info.hwndFocus != nullptr ? GetDlgCtrlID(info.hwndFocus) : 0;

  HFONT textFont = reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(dialog, IDC_MSG_TEXT), WM_GETFONT, 0, 0));
  view.textSize = Measure(dialog, textFont, message, TemplateTextWidth(dialog));
  view.allGlyphs = HasEveryGlyph(dialog, textFont, message + view.ok.text + view.cancel.text + view.retry.text);
  if (!link.empty()) {
    const ScopedFont linkFont(CreateUiFont(g_chineseEdition, -12, 400, 0, 1));
    view.linkSize = Measure(dialog, linkFont.get(), link, TemplateTextWidth(dialog));
    view.allGlyphs = view.allGlyphs && HasEveryGlyph(dialog, linkFont.get(), link);
  }
  HDC dc = GetDC(dialog);
  HGDIOBJ old = SelectObject(dc, textFont);
  TEXTMETRICW metrics = {};
  GetTextMetricsW(dc, &metrics);
  view.lineHeight = metrics.tmHeight;
  SelectObject(dc, old);
  ReleaseDC(dialog, dc);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  view.face = RGB(GetBValue(face), GetGValue(face), GetRValue(face));

  RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Sleep(150);
  view.captured = CaptureClientArea(dialog, view.shot);
  if (!screenshot.empty()) {
    view.saved = SaveScreenImage(view.shot, BuildDir() + screenshot) && SavedOpaque(BuildDir() + screenshot, view.shot);
  }
  return view;
}

// The control at the rectangle; a text control may be up to two pixels wider, room for the glyphs' ink.
void ExpectAt(const ControlView& control, const RECT& expected, const char* what, bool text = false) {
  EXPECT_EQ(control.rect.left, expected.left) << what;
  EXPECT_EQ(control.rect.top, expected.top) << what;
  if (text) {
    EXPECT_GE(control.rect.right, expected.right) << what;
    EXPECT_LE(control.rect.right, expected.right + 2) << what;
  } else {
    EXPECT_EQ(control.rect.right, expected.right) << what;
  }
  EXPECT_EQ(control.rect.bottom, expected.bottom) << what;
}

// The client size and every visible part where the layout rules put them for the measured texts.
void ExpectLaidOut(const BoxView& view, int type, bool hasLink) {
  const MsgDlgLayout layout = LayoutMsgDlg(type, view.textSize, hasLink, view.linkSize);
  EXPECT_EQ(view.client.right, layout.width);
  EXPECT_EQ(view.client.bottom, layout.height);
  ExpectAt(view.text, layout.text, "message", true);
  ExpectAt(view.icon, layout.icon, "icon");
  EXPECT_EQ(view.link.visible, hasLink);
  if (hasLink) ExpectAt(view.link, layout.link, "link", true);
  if (view.cancel.visible) {
    ExpectAt(view.cancel, layout.rightButton, "Cancel");
    ExpectAt(view.ok.visible ? view.ok : view.retry, layout.leftButton, "left button");
  } else {
    ExpectAt(view.ok, layout.singleButton, "OK");
  }
  // Nothing is cut off at the right.
  EXPECT_LE(view.text.rect.right, view.client.right - 8);
  if (hasLink) {
    EXPECT_LE(view.link.rect.right, view.client.right - 8);
  }
}

int Red(COLORREF rgb) { return (rgb >> 16) & 0xFF; }
int Green(COLORREF rgb) { return (rgb >> 8) & 0xFF; }
int Blue(COLORREF rgb) { return rgb & 0xFF; }
// Text ink: black glyphs, also where their edges are smoothed against the background.
bool IsInk(COLORREF rgb) { return Red(rgb) < 110 && Green(rgb) < 110 && Blue(rgb) < 110; }
// The link's blue (0x0000FF, before it is visited), smoothed or not.
bool IsLinkBlue(COLORREF rgb) { return Blue(rgb) > 150 && Red(rgb) < 120 && Green(rgb) < 120; }

std::string Describe(int x, int y, COLORREF rgb) {
  char text[48];
  snprintf(text, sizeof(text), "0x%06lX at %d,%d", static_cast<unsigned long>(rgb), x, y);
  return text;
}

bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Whether a pixel of the image within r (clipped to the image) passes the test.
template <class Test>
bool AnyPixel(const ScreenImage& shot, const RECT& r, Test test) {
  for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, shot.height); ++y) {
    for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, shot.width); ++x) {
      if (test(shot.At(x, y))) return true;
    }
  }
  return false;
}

// The colour that most pixels of r have.
COLORREF Background(const ScreenImage& shot, const RECT& r) {
  std::map<COLORREF, int> counts;
  for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, shot.height); ++y) {
    for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, shot.width); ++x) ++counts[shot.At(x, y)];
  }
  COLORREF most = CLR_INVALID;
  int best = 0;
  for (const auto& count : counts) {
    if (count.second > best) {
      most = count.first;
      best = count.second;
    }
  }
  return most;
}

// What the screen showed of the box: the white band with the icon, every line of the message in ink and the
// link in blue with its underline; below it the dialog's own background and every visible button drawn with
// its caption. The test program has its display to itself: nothing else lies over the box.
void ExpectDrawn(const BoxView& view, int type, bool hasLink) {
  ASSERT_TRUE(view.captured);
  const ScreenImage& shot = view.shot;
  ASSERT_EQ(shot.width, view.client.right);
  ASSERT_EQ(shot.height, view.client.bottom);
  const int whiteBottom = LayoutMsgDlg(type, view.textSize, hasLink, view.linkSize).whiteBottom;
  std::vector<RECT> buttons;
  for (const ControlView* button : {&view.ok, &view.cancel, &view.retry}) {
    if (button->visible) buttons.push_back(button->rect);
  }

  // Nothing but the icon and the texts on the band, nothing but the buttons on the row below it.
  std::string strayBand;
  std::string strayRow;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const COLORREF pixel = shot.At(x, y);
      if (y < whiteBottom) {
        const bool onPart = Inside(view.icon.rect, x, y) || Inside(view.text.rect, x, y) ||
                            (hasLink && Inside(view.link.rect, x, y));
        if (!onPart && pixel != 0xFFFFFF && strayBand.empty()) strayBand = Describe(x, y, pixel);
      } else {
        bool onButton = false;
        for (const RECT& button : buttons) onButton = onButton || Inside(button, x, y);
        if (!onButton && pixel != view.face && strayRow.empty()) strayRow = Describe(x, y, pixel);
      }
    }
  }
  EXPECT_EQ("", strayBand) << "the band is white around its parts";
  EXPECT_EQ("", strayRow) << "the row has the dialog's background around the buttons";
  EXPECT_NE(view.face, 0xFFFFFFu) << "the row stands apart from the band";

  EXPECT_TRUE(AnyPixel(shot, view.icon.rect, [](COLORREF c) { return Blue(c) > Red(c) + 80; })) << "the icon";
  EXPECT_EQ(0xFFFFFFu, Background(shot, view.text.rect)) << "the message lies on the band";
  for (int top = view.text.rect.top; top + view.lineHeight <= view.text.rect.bottom; top += view.lineHeight) {
    const RECT line = {view.text.rect.left, top, view.text.rect.right, top + view.lineHeight};
    EXPECT_TRUE(AnyPixel(shot, line, IsInk)) << "ink on the message's line at " << top;
  }
  if (hasLink) {
    const RECT& link = view.link.rect;
    EXPECT_EQ(0xFFFFFFu, Background(shot, link)) << "the link lies on the band";
    // The underline: a row of blue longer than any glyph.
    int longest = 0;
    for (int y = link.top; y < link.bottom; ++y) {
      int run = 0;
      for (int x = link.left; x < link.right; ++x) {
        run = IsLinkBlue(shot.At(x, y)) ? run + 1 : 0;
        longest = std::max(longest, run);
      }
    }
    EXPECT_GE(longest, view.linkSize.cx * 2 / 3) << "the link's underline";
  }
  for (const RECT& button : buttons) {
    const RECT inner = {button.left + 4, button.top + 4, button.right - 4, button.bottom - 4};
    EXPECT_TRUE(AnyPixel(shot, inner, IsInk)) << "a button's caption at " << button.left;
    // Its frame (a classic button's edges, a themed one's border) stands out from the row at its sides.
    const int middleX = (button.left + button.right) / 2;
    const int middleY = (button.top + button.bottom) / 2;
    EXPECT_NE(view.face, shot.At(button.left, middleY)) << "a button's left edge at " << button.left;
    EXPECT_NE(view.face, shot.At(button.right - 1, middleY)) << "a button's right edge at " << button.left;
    EXPECT_NE(view.face, shot.At(middleX, button.bottom - 1)) << "a button's bottom edge at " << button.left;
  }
}

class MsgDlgExTest : public ::testing::Test {
 protected:
  void TearDown() override {
    g_chineseEdition = 0;
    SetWebLinkLauncherForTesting(nullptr);
  }
  ScopedUiStrings texts_;
};

TEST(MsgDlgLayoutRules, PixelsFollowFromTheMeasuredTexts) {
  MsgDlgLayout l = LayoutMsgDlg(0, {50, 14}, false, {0, 0});
  EXPECT_EQ(148, l.width);
  EXPECT_EQ(144, l.height);
  EXPECT_EQ(94, l.whiteBottom);
  EXPECT_EQ(72, l.text.left);
  EXPECT_EQ(40, l.text.top);
  EXPECT_EQ(122, l.text.right);
  EXPECT_EQ(31, l.icon.top);  // (14 - 32) / 2 truncates toward zero
  EXPECT_EQ(30, l.icon.left);
  EXPECT_EQ(30, l.singleButton.left);
  EXPECT_EQ(104, l.singleButton.top);
  EXPECT_EQ(134, l.singleButton.bottom);

  l = LayoutMsgDlg(5, {300, 42}, true, {180, 15});
  EXPECT_EQ(382, l.width);
  EXPECT_EQ(199, l.height);
  EXPECT_EQ(149, l.whiteBottom);
  EXPECT_EQ(45, l.icon.top);
  EXPECT_EQ(72, l.link.left);
  EXPECT_EQ(94, l.link.top);
  EXPECT_EQ(252, l.link.right);
  EXPECT_EQ(109, l.link.bottom);
  EXPECT_EQ(284, l.rightButton.left);
  EXPECT_EQ(185, l.leftButton.left);
  EXPECT_EQ(159, l.leftButton.top);

  // The minimum width holds while the text keeps a margin of 10; the link counts like the message.
  EXPECT_EQ(247, LayoutMsgDlg(1, {165, 14}, false, {0, 0}).width);
  EXPECT_EQ(248, LayoutMsgDlg(1, {166, 14}, false, {0, 0}).width);
  EXPECT_EQ(162, LayoutMsgDlg(7, {80, 14}, false, {0, 0}).width);
  EXPECT_EQ(282, LayoutMsgDlg(261, {20, 14}, true, {200, 14}).width);
  EXPECT_EQ(247, LayoutMsgDlg(261, {20, 14}, false, {200, 14}).width);  // no link: its size is ignored
}

TEST_F(MsgDlgExTest, ButtonsDefaultLayoutAndLookPerType) {
  struct Case {
    int type;
    int leftId;  // 0: OK alone
    int defaultId;
    bool link;
    const wchar_t* name;  // of the screenshot
  };
  const Case cases[] = {
      {0, 0, IDOK, false, L"type0"},
      {1, IDOK, IDOK, true, L"type1"},
      {257, IDOK, IDCANCEL, false, L"type257"},
      {5, IDRETRY, IDRETRY, true, L"type5"},
      {261, IDRETRY, IDCANCEL, false, L"type261"},
      {42, 0, IDOK, true, L"type42"},
  };
  struct Edition {
    int cjk;
    const wchar_t* suffix;  // of the screenshots
    const wchar_t* caption;
    const wchar_t* ok;
    const wchar_t* cancel;
    const wchar_t* retry;
  };
  const Edition editions[] = {
      {0, L"", L"Torvane Breeze Browser Installer", L"OK", L"Cancel", L"Retry"},
      {1, L"_zh", L"拓帆飞浏览器", L"确定", L"取消", L"重试"},
  };
  // The test program's own controls (it has no manifest), then those of the installer's manifest.
  for (bool commonControls6 : {false, true}) {
    SCOPED_TRACE(commonControls6 ? "Common Controls 6" : "the test program's controls");
    std::unique_ptr<ScopedActivationContext> manifest;
    if (commonControls6) {
      manifest.reset(new ScopedActivationContext(BinDir() + L"Harbex.exe", CREATEPROCESS_MANIFEST_RESOURCE_ID));
      ASSERT_TRUE(manifest->active());
    }
    for (const Edition& edition : editions) {
      SCOPED_TRACE(edition.cjk);
      ScopedUiStrings texts;
      g_chineseEdition = edition.cjk;
      if (edition.cjk != 0) InitChineseUiStrings();
      for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::wstring message = c.type == 0 ? ui_text::FAILED_WINVER : ui_text::FAILED_NETWORK;
        const std::wstring link = c.link ? ui_text::OfflineUrl : L"";
        const std::wstring screenshot = std::wstring(L"msg_dlg_ex_") + (commonControls6 ? L"cc6_" : L"") + c.name +
                                        edition.suffix + L".bmp";
        CMsgDlgEx box(nullptr);
        box.SetMsgText(message.c_str());
        box.SetLinkText(link.c_str());
        BoxView view;
        const DrivenResult driven = ShowDriven(box, ui_text::DlgTitle.c_str(), c.type, [&](HWND dialog) {
          view = Observe(dialog, message, link, screenshot);
          PressKey(dialog, VK_RETURN);
        });
        ASSERT_TRUE(driven.shown);
        EXPECT_FALSE(driven.guardFired);
        EXPECT_EQ(driven.result, c.defaultId);  // Enter gives the default button

        EXPECT_EQ(view.caption, edition.caption);
        EXPECT_EQ(view.text.text, message);
        EXPECT_TRUE(view.text.style & SS_NOPREFIX);
        EXPECT_EQ(view.ok.visible, c.leftId != IDRETRY);
        EXPECT_EQ(view.ok.enabled, c.leftId != IDRETRY);
        EXPECT_EQ(view.retry.visible, c.leftId == IDRETRY);
        EXPECT_EQ(view.retry.enabled, c.leftId != IDOK);
        EXPECT_EQ(view.cancel.visible, c.leftId != 0);
        EXPECT_TRUE(view.cancel.enabled);  // Escape and the close box go through it
        EXPECT_FALSE(view.ignore.visible);
        EXPECT_FALSE(view.ignore.enabled);
        EXPECT_EQ(view.ok.text, edition.ok);
        EXPECT_EQ(view.cancel.text, edition.cancel);
        EXPECT_EQ(view.retry.text, edition.retry);
        EXPECT_EQ(view.defaultId, c.defaultId);
        if (view.active) {
          EXPECT_EQ(view.focusId, c.defaultId);
        }
        const std::pair<const ControlView*, int> buttons[] = {{&view.ok, IDOK}, {&view.cancel, IDCANCEL},
                                                              {&view.retry, IDRETRY}};
        for (const auto& button : buttons) {
          EXPECT_EQ((button.first->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON, button.second == c.defaultId)
              << button.second;
        }
        EXPECT_TRUE(view.allGlyphs);
        EXPECT_TRUE(view.saved);
        ExpectLaidOut(view, c.type, c.link);
        ExpectDrawn(view, c.type, c.link);
      }
    }
  }
}

TEST_F(MsgDlgExTest, ResultsOfKeysButtonsAndTheCloseBox) {
  struct Case {
    int type;
    std::function<void(HWND)> act;
    int result;
  };
  auto click = [](int id) { return [id](HWND dialog) { PostMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }; };
  const Case cases[] = {
      {0, [](HWND dialog) { PressKey(dialog, VK_ESCAPE); }, IDCANCEL},
      {0, [](HWND dialog) { PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL},
      {0, click(IDOK), IDOK},
      {1, click(IDOK), IDOK},
      {257, click(IDCANCEL), IDCANCEL},
      {5, click(IDRETRY), IDRETRY},
      {5, click(IDCANCEL), IDCANCEL},
      {5, [](HWND dialog) { PressKey(dialog, VK_ESCAPE); }, IDCANCEL},
      {261, [](HWND dialog) { PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL},
  };
  for (const Case& c : cases) {
    CMsgDlgEx box(nullptr);
    const DrivenResult driven = ShowDriven(box, nullptr, c.type, c.act);
    ASSERT_TRUE(driven.shown) << c.type;
    EXPECT_FALSE(driven.guardFired) << c.type;
    EXPECT_EQ(driven.result, c.result) << c.type;
  }
}

TEST_F(MsgDlgExTest, LongMessageWrapsAndTheBoxGrows) {
  for (bool withLink : {false, true}) {
    SCOPED_TRACE(withLink);
    const std::wstring link = withLink ? ui_text::OfflineUrl : L"";
    const int type = withLink ? 5 : 0;
    CMsgDlgEx box(nullptr);
    box.SetMsgText(kLongMessage);
    box.SetLinkText(link.c_str());
    BoxView view;
    const DrivenResult driven = ShowDriven(box, ui_text::DlgTitle.c_str(), type, [&](HWND dialog) {
      view = Observe(dialog, kLongMessage, link, withLink ? L"msg_dlg_ex_long_link.bmp" : L"msg_dlg_ex_long.bmp");
      PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    ASSERT_TRUE(driven.shown);
    EXPECT_EQ(driven.result, IDCANCEL);
    EXPECT_GE(view.textSize.cy / view.lineHeight, 3);
    EXPECT_GT(view.textSize.cx, 200);
    // The icon stays centred on the message block.
    EXPECT_EQ(view.icon.rect.top - 40, (view.textSize.cy - 32) / 2);
    EXPECT_TRUE(view.saved);
    ExpectLaidOut(view, type, withLink);
    ExpectDrawn(view, type, withLink);
  }
}

TEST_F(MsgDlgExTest, TextJustTooWideForTheMinimumWidensTheBox) {
  // A one-line text between 66 and 85 pixels wide would keep the minimum width of 148 and lose its end.
  HFONT font = CreateUiFont(0, -12, 400, 0, 0);
  std::wstring message;
  for (int n = 1; n < 60 && message.empty(); ++n) {
    const std::wstring candidate(static_cast<size_t>(n), L'x');
    const SIZE size = Measure(nullptr, font, candidate, 1000);
    if (size.cx >= 70 && size.cx <= 84) message = candidate;
  }
  DeleteObject(font);
  ASSERT_FALSE(message.empty());
  CMsgDlgEx box(nullptr);
  box.SetMsgText(message.c_str());
  BoxView view;
  ShowDriven(box, nullptr, 0, [&](HWND dialog) {
    view = Observe(dialog, message, L"", L"");
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(view.client.right, view.textSize.cx + 82);
  ExpectLaidOut(view, 0, false);
  ExpectDrawn(view, 0, false);
}

std::vector<std::wstring> g_opened;
bool RecordOpening(HWND, const wchar_t* url) {
  g_opened.push_back(url);
  return true;
}

TEST_F(MsgDlgExTest, LinkOpensOnlyWebAddressesAndLeavesTheBoxOpen) {
  SetWebLinkLauncherForTesting(RecordOpening);
  struct Case {
    std::wstring link;
    bool opened;
  };
  const std::wstring longBase = L"http://example.com/";
  const Case cases[] = {
      {L"https://example.com/help?a=1&b=2", true},
      {L"file:///C:/windows/system32/notepad.exe", false},
      {L"C:\\windows\\system32\\notepad.exe", false},
      {longBase + std::wstring(4095 - longBase.size(), L'a'), true},
      {longBase + std::wstring(4096 - longBase.size(), L'a'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link.substr(0, 40));
    g_opened.clear();
    CMsgDlgEx box(nullptr);
    box.SetMsgText(L"Click the link.");
    box.SetLinkText(c.link.c_str());
    bool stillOpen = false;
    std::wstring label;
    const DrivenResult driven = ShowDriven(box, nullptr, 0, [&](HWND dialog) {
      HWND link = GetDlgItem(dialog, IDC_MSG_LINK);
      PostMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
      PostMessageW(link, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
      // The click has been handled once a message sent after it returns.
      SendMessageW(dialog, WM_NULL, 0, 0);
      Sleep(100);
      SendMessageW(dialog, WM_NULL, 0, 0);
      stillOpen = IsWindowVisible(dialog) != FALSE;
      PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    ASSERT_TRUE(driven.shown);
    EXPECT_EQ(driven.result, IDOK);
    EXPECT_TRUE(stillOpen);
    if (c.opened) {
      ASSERT_EQ(1u, g_opened.size());
      EXPECT_EQ(g_opened[0], c.link);
    } else {
      EXPECT_TRUE(g_opened.empty());
    }
  }
}

TEST_F(MsgDlgExTest, CaptionAndMessageTexts) {
  struct Case {
    const wchar_t* caption;
    bool setText;
    const wchar_t* text;
    const wchar_t* shownCaption;
    const wchar_t* shownText;
  };
  const Case cases[] = {
      {nullptr, false, nullptr, L"Message", L"Hello"},
      {L"", true, nullptr, L"", L""},
      {L"Torvane & Co", true, L"Tom & Jerry", L"Torvane & Co", L"Tom & Jerry"},
  };
  for (const Case& c : cases) {
    CMsgDlgEx box(nullptr);
    if (c.setText) box.SetMsgText(c.text);
    std::wstring caption;
    std::wstring text;
    ShowDriven(box, c.caption, 0, [&](HWND dialog) {
      caption = TextOf(dialog);
      text = TextOf(GetDlgItem(dialog, IDC_MSG_TEXT));
      PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(caption, c.shownCaption);
    EXPECT_EQ(text, c.shownText);
  }
  // A Show of the type alone keeps the caption stored before, also on a second showing of the same box.
  CMsgDlgEx box(nullptr);
  std::wstring caption;
  auto read = [&](HWND dialog) {
    caption = TextOf(dialog);
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  };
  EXPECT_EQ(IDOK, ShowDriven([&] { return box.Show(0); }, read).result);
  EXPECT_EQ(caption, L"Message");
  ShowDriven(box, L"First", 0, read);
  EXPECT_EQ(IDOK, ShowDriven([&] { return box.Show(1); }, read).result);
  EXPECT_EQ(caption, L"First");
}

// A visible top-level window to own a box.
class OwnerWindow : public ATL::CWindowImpl<OwnerWindow, ATL::CWindow, ATL::CWinTraits<WS_POPUP | WS_VISIBLE, 0>> {
 public:
  BEGIN_MSG_MAP(OwnerWindow)
  END_MSG_MAP()
};

TEST_F(MsgDlgExTest, OwnedByTheGivenWindowAndCentredOnIt) {
  OwnerWindow owner;
  RECT placed = {100, 120, 700, 520};
  ASSERT_NE(nullptr, owner.Create(nullptr, placed));
  CMsgDlgEx box(owner);
  BoxView view;
  ShowDriven(box, nullptr, 1, [&](HWND dialog) {
    view = Observe(dialog, L"Hello", L"", L"");
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(view.owner, owner.m_hWnd);
  EXPECT_NEAR((view.window.left + view.window.right) / 2, 400, 1);
  EXPECT_NEAR((view.window.top + view.window.bottom) / 2, 320, 1);
  owner.DestroyWindow();
}

// The label of a link control in a static of 200 x 20 pixels, as WM_PRINTCLIENT draws it on white.
std::vector<DWORD> PrintLabel(HWND control) {
  BITMAPINFO info = {};
  info.bmiHeader = {sizeof(info.bmiHeader), 200, -20, 1, 32, BI_RGB};
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all = {0, 0, 200, 20};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  GdiFlush();
  std::vector<DWORD> pixels(static_cast<const DWORD*>(bits), static_cast<const DWORD*>(bits) + 200 * 20);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return pixels;
}

// The box's link keeps the font that it is given for as long as it may draw with it: it draws its label in that
// font, frees it when it is given another, and frees the last one with the object, not with its window.
TEST(HyperLinkExtTest, KeepsItsFontAsLongAsItMayDrawWithIt) {
  HWND parent = CreateWindowExW(0, L"STATIC", nullptr, WS_POPUP, 0, 0, 300, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  HWND control = CreateWindowExW(0, L"STATIC", L"https://example.com/", WS_CHILD | WS_VISIBLE, 0, 0, 200, 20,
                                 parent, nullptr, nullptr, nullptr);
  ASSERT_NE(control, nullptr);
  LOGFONTW font = {};
  HFONT kept = nullptr;
  {
    CHyperLinkExt link;
    ASSERT_TRUE(link.SubclassWindow(control));
    link.KeepLinkFont(CreateUiFont(0, -12, 400, 0, 1));
    const HFONT regular = link.GetLinkFont();
    const std::vector<DWORD> inRegular = PrintLabel(control);
    link.KeepLinkFont(CreateUiFont(0, -12, 700, 0, 1));
    EXPECT_EQ(GetObjectW(regular, sizeof(font), &font), 0) << "the replaced font was not freed";
    EXPECT_NE(PrintLabel(control), inRegular) << "the label is not drawn in the font kept";
    kept = link.GetLinkFont();
    DestroyWindow(parent);
    EXPECT_NE(GetObjectW(kept, sizeof(font), &font), 0) << "the font went with the window";
  }
  EXPECT_EQ(GetObjectW(kept, sizeof(font), &font), 0) << "the font outlived the link";
}

TEST_F(MsgDlgExTest, BoxThatCannotBeShownGivesMinusOne) {
  CMsgDlgEx box(reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x7ffe1234)));  // no such window
  const DrivenResult driven = ShowDriven(box, nullptr, 0, [](HWND) {});
  EXPECT_FALSE(driven.shown);
  EXPECT_EQ(-1, driven.result);
}

}  // namespace
