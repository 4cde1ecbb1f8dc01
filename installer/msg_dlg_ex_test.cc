#include "installer/msg_dlg_ex.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "installer/dialog_driver.h"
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
  COLORREF band = CLR_INVALID;   // a pixel of the white band, when the box is not covered there
  COLORREF below = CLR_INVALID;  // a pixel beside the buttons
};

COLORREF PixelIfOnTop(HWND dialog, int x, int y) {
  POINT point = {x, y};
  ClientToScreen(dialog, &point);
  if (WindowFromPoint(point) != dialog) return CLR_INVALID;
  return harbex_test::ScreenPixel(dialog, x, y);
}

BoxView Observe(HWND dialog, const std::wstring& message, const std::wstring& link, const wchar_t* screenshot) {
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
  if (!link.empty()) {
    HFONT linkFont = CreateUiFont(g_chineseEdition, -12, 400, 0, 1);
    view.linkSize = Measure(dialog, linkFont, link, TemplateTextWidth(dialog));
    DeleteObject(linkFont);
  }
  HDC dc = GetDC(dialog);
  HGDIOBJ old = SelectObject(dc, textFont);
  TEXTMETRICW metrics = {};
  GetTextMetricsW(dc, &metrics);
  view.lineHeight = metrics.tmHeight;
  SelectObject(dc, old);
  ReleaseDC(dialog, dc);

  RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Sleep(150);
  const int whiteBottom = 80 + view.textSize.cy + (link.empty() ? 0 : 12 + view.linkSize.cy);
  view.band = PixelIfOnTop(dialog, 4, whiteBottom - 3);
  view.below = PixelIfOnTop(dialog, 4, whiteBottom + 3);
  if (screenshot != nullptr) {
    harbex_test::SaveWindowScreenshot(dialog, harbex_test::BuildDir() + screenshot);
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
  if (view.band != CLR_INVALID) {
    EXPECT_EQ(view.band, RGB(255, 255, 255));
  }
  if (view.below != CLR_INVALID) {
    EXPECT_NE(view.below, RGB(255, 255, 255));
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

TEST_F(MsgDlgExTest, ButtonsDefaultAndLayoutPerType) {
  struct Case {
    int type;
    int leftId;  // 0: OK alone
    int defaultId;
    bool link;
    const wchar_t* screenshot;
  };
  const Case cases[] = {
      {0, 0, IDOK, false, L"msg_dlg_ex_type0.bmp"},
      {1, IDOK, IDOK, true, L"msg_dlg_ex_type1.bmp"},
      {257, IDOK, IDCANCEL, false, L"msg_dlg_ex_type257.bmp"},
      {5, IDRETRY, IDRETRY, true, L"msg_dlg_ex_type5.bmp"},
      {261, IDRETRY, IDCANCEL, false, L"msg_dlg_ex_type261.bmp"},
      {42, 0, IDOK, true, L"msg_dlg_ex_type42.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::wstring message = c.type == 0 ? ui_text::FAILED_WINVER : ui_text::FAILED_NETWORK;
    const std::wstring link = c.link ? ui_text::OfflineUrl : L"";
    CMsgDlgEx box(nullptr);
    box.SetMsgText(message.c_str());
    box.SetLinkText(link.c_str());
    BoxView view;
    const DrivenResult driven = ShowDriven(box, ui_text::DlgTitle.c_str(), c.type, [&](HWND dialog) {
      view = Observe(dialog, message, link, c.screenshot);
      PressKey(dialog, VK_RETURN);
    });
    ASSERT_TRUE(driven.shown);
    EXPECT_FALSE(driven.guardFired);
    EXPECT_EQ(driven.result, c.defaultId);  // Enter gives the default button

    EXPECT_EQ(view.caption, ui_text::DlgTitle);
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
    EXPECT_EQ(view.ok.text, L"OK");
    EXPECT_EQ(view.cancel.text, L"Cancel");
    EXPECT_EQ(view.retry.text, L"Retry");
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
    ExpectLaidOut(view, c.type, c.link);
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

TEST_F(MsgDlgExTest, LongMessageWrapsToThreeLinesAndTheBoxGrows) {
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
    EXPECT_EQ(3, view.textSize.cy / view.lineHeight);
    EXPECT_GT(view.textSize.cx, 200);
    // The icon stays centred on the message block.
    EXPECT_EQ(view.icon.rect.top - 40, (view.textSize.cy - 32) / 2);
    ExpectLaidOut(view, type, withLink);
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
    view = Observe(dialog, message, L"", nullptr);
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(view.client.right, view.textSize.cx + 82);
  ExpectLaidOut(view, 0, false);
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

TEST_F(MsgDlgExTest, ChineseEditionTextsAndLayout) {
  g_chineseEdition = 1;
  InitChineseUiStrings();
  CMsgDlgEx box(nullptr);
  box.SetMsgText(ui_text::FAILED_NETWORK.c_str());
  box.SetLinkText(ui_text::OfflineUrl.c_str());
  BoxView view;
  const DrivenResult driven = ShowDriven(box, ui_text::DlgTitle.c_str(), 5, [&](HWND dialog) {
    view = Observe(dialog, ui_text::FAILED_NETWORK, ui_text::OfflineUrl, L"msg_dlg_ex_zh.bmp");
    PressKey(dialog, VK_RETURN);
  });
  EXPECT_EQ(driven.result, IDRETRY);
  EXPECT_EQ(view.caption, L"拓帆飞浏览器");
  EXPECT_EQ(view.retry.text, L"重试");
  EXPECT_EQ(view.cancel.text, L"取消");
  ExpectLaidOut(view, 5, true);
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
    view = Observe(dialog, L"Hello", L"", nullptr);
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(view.owner, owner.m_hWnd);
  EXPECT_NEAR((view.window.left + view.window.right) / 2, 400, 1);
  EXPECT_NEAR((view.window.top + view.window.bottom) / 2, 320, 1);
  owner.DestroyWindow();
}

TEST_F(MsgDlgExTest, BoxThatCannotBeShownGivesMinusOne) {
  CMsgDlgEx box(reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x7ffe1234)));  // no such window
  const DrivenResult driven = ShowDriven(box, nullptr, 0, [](HWND) {});
  EXPECT_FALSE(driven.shown);
  EXPECT_EQ(-1, driven.result);
}

}  // namespace
