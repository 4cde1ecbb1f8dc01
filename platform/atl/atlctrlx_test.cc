/*
 * Drives the hyperlink control through real Win32 windows and checks its tooltip, clicks, painting
 * and font ownership. The fixture builds a parent with a static child and subclasses the child,
 * which is when the link takes its label and address and makes its font and tooltip. The tests
 * then send messages straight to the child, so no message loop runs and each result is there when
 * the call returns. Clicks come back through the vectors that the parent fills, and painting is
 * read from an off-screen bitmap.
 */
#include "atlctrlx.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const int kLinkId = 77;

// A parent that records the commands and notifications its children send.
class LinkParent : public ATL::CWindowImpl<LinkParent, ATL::CWindow, ATL::CWinTraits<WS_POPUP, 0>> {
 public:
  BEGIN_MSG_MAP(LinkParent)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
  END_MSG_MAP()

  LRESULT OnCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    commands.push_back({wParam, reinterpret_cast<HWND>(lParam)});
    return 0;
  }
  LRESULT OnNotify(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    // Copies the header, because the pointer leads to a local of the control's Click that is gone
    // once the message returns.
    notifications.push_back({wParam, *reinterpret_cast<NMHDR*>(lParam)});
    return 0;
  }

  struct Command {
    WPARAM wParam;
    HWND from;
  };
  struct Notification {
    WPARAM wParam;
    NMHDR header;
  };
  std::vector<Command> commands;
  std::vector<Notification> notifications;
};

class TestLink : public WTL::CHyperLinkExtImpl<TestLink> {};

// A parent with a static of 200 x 40 pixels, subclassed by the link.
class HyperLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This set includes the tooltip class; if it is not registered, the link gets no tooltip
    // window.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    RECT rect = {0, 0, 300, 100};
    ASSERT_NE(nullptr, parent_.Create(nullptr, rect));
    // The text must be in place before SubclassWindow, which reads it as the label.
    control_ = ::CreateWindowExW(0, L"STATIC", L"Visit us", WS_CHILD | WS_VISIBLE, 10, 10, 200, 40, parent_,
                                 reinterpret_cast<HMENU>(kLinkId), nullptr, nullptr);
    ASSERT_NE(nullptr, control_);
    ASSERT_TRUE(link_.SubclassWindow(control_));
  }
  // Destroys the child along with the parent while link_ still exists to receive the child's last
  // messages.
  void TearDown() override { parent_.DestroyWindow(); }

  void ClickAt(int x, int y) {
    ::SendMessageW(control_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    ::SendMessageW(control_, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }

  // The control's client area as WM_PRINTCLIENT draws it over a grey canvas.
  std::vector<COLORREF> Print() {
    BITMAPINFO info = {};
    // The negative height puts the top row first, and 32-bit pixels leave no row padding, so pixel
    // (x, y) is at index y * 200 + x.
    info.bmiHeader = {sizeof(info.bmiHeader), 200, -40, 1, 32, BI_RGB};
    void* bits = nullptr;
    HDC dc = ::CreateCompatibleDC(nullptr);
    HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    RECT all = {0, 0, 200, 40};
    HBRUSH grey = ::CreateSolidBrush(RGB(128, 128, 128));
    ::FillRect(dc, &all, grey);
    ::DeleteObject(grey);
    ::SendMessageW(control_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    ::GdiFlush();
    // GDI may batch its drawing, so the bits are read only after the flush.
    std::vector<COLORREF> pixels;
    for (int i = 0; i < 200 * 40; ++i) {
      const DWORD bgr = static_cast<const DWORD*>(bits)[i];  // 0x00RRGGBB in a DIB
      // COLORREF keeps red in the low byte and the bitmap keeps blue there: pure blue is
      // 0x000000FF in the bitmap and 0x00FF0000 as a COLORREF.
      pixels.push_back(RGB((bgr >> 16) & 0xFF, (bgr >> 8) & 0xFF, bgr & 0xFF));
    }
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    return pixels;
  }
  static bool Has(const std::vector<COLORREF>& pixels, COLORREF colour) {
    for (COLORREF pixel : pixels) {
      if (pixel == colour) return true;
    }
    return false;
  }

  LinkParent parent_;
  HWND control_ = nullptr;
  TestLink link_;
};

TEST_F(HyperLinkTest, TakesLabelAndAddressFromTheWindowAndShowsTheAddressAsTip) {
  EXPECT_EQ(link_.GetLabel(), L"Visit us");
  EXPECT_EQ(link_.GetHyperLink(), L"Visit us");
  EXPECT_EQ(link_.m_clrLink, RGB(0, 0, 255));
  EXPECT_EQ(link_.m_clrVisited, RGB(128, 0, 128));
  EXPECT_EQ(link_.m_clrBackground, RGB(255, 255, 255));
  LOGFONTW font = {};
  ASSERT_NE(0, ::GetObjectW(link_.GetLinkFont(), sizeof(font), &font));
  EXPECT_TRUE(font.lfUnderline);
  // The bounds are loose because the text size depends on the system's font.
  const RECT label = link_.GetLabelRect();
  EXPECT_GT(label.right, 10);
  EXPECT_LT(label.right, 200);  // the label, not the whole control
  EXPECT_GT(label.bottom, 5);
  EXPECT_LT(label.bottom, 40);

  link_.SetHyperLink(L"http://example.com/");
  EXPECT_EQ(link_.GetLabel(), L"Visit us");
  // The control does not expose its tooltip, so the search goes through the top-level tooltips and
  // picks the one owned by this parent.
  HWND tip = ::FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr);
  while (tip != nullptr && ::GetWindow(tip, GW_OWNER) != parent_) {  // a popup's owner is a top-level window
    tip = ::FindWindowExW(nullptr, tip, TOOLTIPS_CLASSW, nullptr);
  }
  ASSERT_NE(nullptr, tip);
  wchar_t text[64] = {};
  TOOLINFOW tool = {};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.hwnd = control_;
  tool.lpszText = text;
  ::SendMessageW(tip, TTM_GETTEXTW, 64, reinterpret_cast<LPARAM>(&tool));
  EXPECT_STREQ(text, L"http://example.com/");

  ::DestroyWindow(control_);
  // The tooltip's owner is the parent, which still exists, so it is the control's WM_DESTROY
  // handler that removed it.
  EXPECT_FALSE(::IsWindow(tip));
}

TEST_F(HyperLinkTest, ClickOnTheLabelNotifiesTheParentAndMarksTheLinkVisited) {
  // This press does not take the capture, so the release is ignored too.
  ClickAt(190, 20);  // beside the label
  EXPECT_TRUE(parent_.notifications.empty());
  EXPECT_FALSE(link_.IsVisited());

  ClickAt(5, 5);
  ASSERT_EQ(1u, parent_.notifications.size());
  EXPECT_EQ(static_cast<WPARAM>(kLinkId), parent_.notifications[0].wParam);
  EXPECT_EQ(control_, parent_.notifications[0].header.hwndFrom);
  EXPECT_EQ(static_cast<UINT>(NM_CLICK), parent_.notifications[0].header.code);
  EXPECT_TRUE(link_.IsVisited());
  EXPECT_EQ(nullptr, ::GetCapture());

  // The style is read at each click, so the change works on a control that is already attached.
  link_.SetExtendedStyle(HLINK_COMMANDBUTTON, HLINK_COMMANDBUTTON);
  ClickAt(5, 5);
  ASSERT_EQ(1u, parent_.commands.size());
  EXPECT_EQ(MAKEWPARAM(kLinkId, BN_CLICKED), parent_.commands[0].wParam);
  EXPECT_EQ(control_, parent_.commands[0].from);
  // Still the one from the first click: the command replaces the notification.
  EXPECT_EQ(1u, parent_.notifications.size());

  // A press that leaves the label before it is released is no click.
  ::SendMessageW(control_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  ::SendMessageW(control_, WM_LBUTTONUP, 0, MAKELPARAM(190, 20));
  // The release gives up the capture but is at x = 190, off the label, so the count stays at 1.
  EXPECT_EQ(1u, parent_.commands.size());
}

TEST_F(HyperLinkTest, PaintsTheLabelInLinkThenVisitedColourOverItsBackground) {
  link_.m_clrBackground = RGB(246, 246, 246);
  std::vector<COLORREF> pixels = Print();
  EXPECT_EQ(RGB(246, 246, 246), pixels[200 * 40 - 1]);  // bottom right, below and beside the label
  EXPECT_TRUE(Has(pixels, RGB(0, 0, 255)));             // the underline at least is solid
  EXPECT_FALSE(Has(pixels, RGB(128, 0, 128)));

  ClickAt(5, 5);
  pixels = Print();
  EXPECT_TRUE(Has(pixels, RGB(128, 0, 128)));
  EXPECT_FALSE(Has(pixels, RGB(0, 0, 255)));

  // A transparent control leaves what is behind it.
  ::SetWindowLongW(control_, GWL_EXSTYLE, WS_EX_TRANSPARENT);
  pixels = Print();
  // The grey canvas shows through because the background fill is skipped, although the print
  // request asks for it.
  EXPECT_EQ(RGB(128, 128, 128), pixels[200 * 40 - 1]);
  EXPECT_TRUE(Has(pixels, RGB(128, 0, 128)));
}

TEST_F(HyperLinkTest, GivenFontStaysTheCallers) {
  HFONT font = ::CreateFontW(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"");
  // A copy, since GetLabelRect returns a reference to the rectangle that SetLinkFont recalculates.
  const RECT before = link_.GetLabelRect();
  link_.SetLinkFont(font);
  EXPECT_EQ(font, link_.GetLinkFont());
  EXPECT_GT(link_.GetLabelRect().bottom, before.bottom);  // measured again in the larger font
  ::DestroyWindow(control_);
  LOGFONTW still = {};
  // GetObjectW succeeds only while the handle is valid, so neither the font change nor the
  // window's destruction deleted it.
  EXPECT_NE(0, ::GetObjectW(font, sizeof(still), &still));
  ::DeleteObject(font);
}

}  // namespace
