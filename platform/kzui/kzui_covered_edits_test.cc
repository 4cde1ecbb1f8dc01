// Native edits where the page covers or hides them: real clicks through the system's input queue on a topmost
// window (away from the other tests' windows), in a layered and in a normal window. An edit takes clicks and the
// focus, and shows, only where no content of the page lies over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/kzui/htmlayout.h"
#include "platform/kzui/kzui_test_window.h"
#include "tests/real_input.h"
#include "tests/screen_capture.h"

using harbex_test::ClickAtScreen;
using harbex_test::ScreenPixel;
using kzui_test::RecordedEvent;
using kzui_test::TestWindow;

namespace {

const char kPage[] = R"(<html><head><style>
body { margin: 0; background: #FFFFFF; font: 13px Tahoma; }
input { position: absolute; left: 0; top: 0; width: 200px; height: 24px; padding: 0; border: 1px solid #000000; }
#field { left: 20px; top: 20px; }
#half { display: none; position: absolute; left: 120px; top: 10px; width: 150px; height: 50px; background: #C04040; z-index: 3; }
#overlay { display: none; position: absolute; left: 0; top: 0; width: 400px; height: 300px; background: #204080; z-index: 5; }
#page[cover="half"] #half, #page[cover="all"] #overlay { display: block; }
#clip { position: absolute; left: 20px; top: 100px; width: 100px; height: 40px; overflow: hidden; }
#clipped { top: 5px; width: 250px; }
#holder { position: absolute; left: 20px; top: 180px; width: 200px; height: 40px; }
#page[hide="visibility"] #holder { visibility: hidden; }
#page[hide="display"] #holder { display: none; }
</style></head><body><div id="page">
<input id="field" value="WWWWWWWWWWWW">
<div id="clip"><input id="clipped" value="clipped"></div>
<div id="holder"><input id="inner" value="inner"></div>
<div id="half"></div><div id="overlay"></div>
</div></body></html>)";

const int kX = 40, kY = 600;

void Settle(TestWindow& w) {
  for (int i = 0; i < 8; ++i) {
    w.Pump();
    Sleep(25);
  }
}

// Runs the window's messages while the condition holds, for a second at most.
template <class Condition>
void PumpWhile(TestWindow& w, Condition condition) {
  for (int i = 0; i < 40 && condition(); ++i) {
    w.Pump();
    Sleep(25);
  }
}

// The native edit that shows this text.
HWND EditWithText(HWND parent, const wchar_t* text) {
  for (HWND e = FindWindowExW(parent, nullptr, L"EDIT", nullptr); e; e = FindWindowExW(parent, e, L"EDIT", nullptr)) {
    wchar_t shown[64] = {};
    GetWindowTextW(e, shown, 64);
    if (std::wstring(shown) == text) return e;
  }
  return nullptr;
}

// A real click of the left button at the client point, through the system's input queue.
void RealClick(TestWindow& w, int x, int y) {
  POINT p = {x, y};
  ClientToScreen(w.hwnd(), &p);
  ClickAtScreen(p);
  Settle(w);
}

// The windows of this thread that took the focus since the last Clear(). Another test's window that comes to
// the front takes the focus away from ours at any moment, so a click is judged by whom it gave the focus to,
// not by who holds it afterwards.
class FocusLog {
 public:
  FocusLog() : hook_(SetWindowsHookExW(WH_CALLWNDPROC, Hook, nullptr, GetCurrentThreadId())) { instance_ = this; }
  ~FocusLog() {
    UnhookWindowsHookEx(hook_);
    instance_ = nullptr;
  }
  FocusLog(const FocusLog&) = delete;
  FocusLog& operator=(const FocusLog&) = delete;
  void Clear() { taken_.clear(); }
  bool Took(HWND window) const { return std::find(taken_.begin(), taken_.end(), window) != taken_.end(); }

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wparam, LPARAM lparam) {
    const CWPSTRUCT* message = reinterpret_cast<const CWPSTRUCT*>(lparam);
    if (code == HC_ACTION && message->message == WM_SETFOCUS && instance_) instance_->taken_.push_back(message->hwnd);
    return CallNextHookEx(nullptr, code, wparam, lparam);
  }
  static FocusLog* instance_;
  HHOOK hook_;
  std::vector<HWND> taken_;
};
FocusLog* FocusLog::instance_ = nullptr;

// A real click at the client point; true if the edit has the focus from it (or kept the one it had).
bool ClickFocuses(TestWindow& w, FocusLog& focus, int x, int y, HWND edit) {
  const bool had = GetFocus() == edit;
  focus.Clear();
  RealClick(w, x, y);
  return focus.Took(edit) || (had && GetFocus() == edit);
}

// The element of the last MOUSE_DOWN the page reported.
std::wstring LastMouseDown(const TestWindow& w) {
  std::vector<std::wstring> ids = w.EventIds(HANDLE_MOUSE, MOUSE_DOWN);
  return ids.empty() ? L"" : ids.back();
}

// What the screen shows at the client point once the edit has painted itself again.
COLORREF AfterRepaint(TestWindow& w, HWND edit, int x, int y) {
  RedrawWindow(edit, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
  Settle(w);
  return ScreenPixel(w.hwnd(), x, y);
}

class CoveredEdits : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { GetCursorPos(&cursor_); }
  void TearDown() override { SetCursorPos(cursor_.x, cursor_.y); }
  POINT cursor_ = {0, 0};
};

}  // namespace

TEST_P(CoveredEdits, TakeClicksAndShowOnlyWhereNothingLiesOverThem) {
  const bool layered = GetParam();
  TestWindow w(400, 300, layered, false, kX, kY);
  ASSERT_TRUE(w.Load(kPage));
  FocusLog focus;
  SetWindowPos(w.hwnd(), HWND_TOPMOST, kX, kY, 400, 300, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  Settle(w);
  HELEMENT page = w.Find("page");
  HWND field = EditWithText(w.hwnd(), L"WWWWWWWWWWWW");
  HWND clipped = EditWithText(w.hwnd(), L"clipped"), inner = EditWithText(w.hwnd(), L"inner");
  ASSERT_TRUE(field && clipped && inner);
  RECT box = w.Box(w.Find("field"), ROOT_RELATIVE | CONTENT_BOX);
  const int y = (box.top + box.bottom) / 2, left = box.left + 40, right = box.left + 160;  // #half covers right

  // Under Wine the first focus of a native edit in a layered window takes the activation away from the window
  // (with or without anything over the edit): the edit has had it once, and a click beside it activates the
  // window again.
  SetFocus(field);
  PumpWhile(w, [&] { return GetActiveWindow() == w.hwnd(); });
  RealClick(w, 390, 290);
  PumpWhile(w, [&] { return GetActiveWindow() != w.hwnd(); });
  ASSERT_EQ(w.hwnd(), GetActiveWindow());
  // In sight, the edit takes the click and the focus.
  EXPECT_TRUE(IsWindowVisible(field));
  EXPECT_TRUE(ClickFocuses(w, focus, left, y, field));

  // Under an overlay: hidden, without the focus, the click is the overlay's, and the overlay's colour stays
  // on the screen however the edit paints.
  HTMLayoutSetAttributeByName(page, "cover", L"all");
  Settle(w);
  EXPECT_FALSE(IsWindowVisible(field));
  EXPECT_NE(field, GetFocus()) << "the focus left the covered edit";
  RealClick(w, left, y);
  EXPECT_NE(field, GetFocus());
  EXPECT_EQ(L"overlay", LastMouseDown(w));
  EXPECT_EQ(0x204080u, AfterRepaint(w, field, left, y));
  EXPECT_EQ(0x204080u, ScreenPixel(w.hwnd(), right, y));

  // Partly covered: the uncovered part is the edit's, the covered part the cover's.
  HTMLayoutSetAttributeByName(page, "cover", L"half");
  Settle(w);
  EXPECT_TRUE(IsWindowVisible(field));
  EXPECT_TRUE(ClickFocuses(w, focus, left, y, field));
  RealClick(w, right, y);
  EXPECT_NE(field, GetFocus());
  EXPECT_EQ(L"half", LastMouseDown(w));
  EXPECT_EQ(0xC04040u, AfterRepaint(w, field, right, y));
  int ink = 0;
  for (int x = box.left; x < box.left + 90; ++x)
    for (int yy = box.top; yy < box.bottom; ++yy) ink += ScreenPixel(w.hwnd(), x, yy) < 0x404040 ? 1 : 0;
  EXPECT_GT(ink, 20) << "the edit's text shows beside the cover";

  // Uncovered again, all of it is the edit's once more.
  HTMLayoutSetAttributeByName(page, "cover", nullptr);
  Settle(w);
  EXPECT_TRUE(ClickFocuses(w, focus, right, y, field));
  EXPECT_EQ(0xFFFFFFu, AfterRepaint(w, field, right + 30, y)) << "the edit's own background";

  // Cut by a box that clips its overflow: the part outside the box is the page's.
  RECT clip = w.Box(w.Find("clip"), ROOT_RELATIVE | BORDER_BOX);
  RECT cbox = w.Box(w.Find("clipped"), ROOT_RELATIVE | CONTENT_BOX);
  const int cy = (cbox.top + cbox.bottom) / 2;
  EXPECT_TRUE(ClickFocuses(w, focus, clip.right - 10, cy, clipped));
  RealClick(w, clip.right + 20, cy);
  EXPECT_NE(clipped, GetFocus());
  SetWindowTextW(clipped, L"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
  EXPECT_EQ(0xFFFFFFu, AfterRepaint(w, clipped, clip.right + 20, cy)) << "no text outside the box";

  // Hidden by an ancestor's visibility or display, and back.
  RECT ibox = w.Box(w.Find("inner"), ROOT_RELATIVE | CONTENT_BOX);
  for (const wchar_t* how : {L"visibility", L"display"}) {
    HTMLayoutSetAttributeByName(page, "hide", how);
    Settle(w);
    EXPECT_FALSE(IsWindowVisible(inner)) << how;
    RealClick(w, ibox.left + 40, (ibox.top + ibox.bottom) / 2);
    EXPECT_NE(inner, GetFocus()) << how;
  }
  HTMLayoutSetAttributeByName(page, "hide", nullptr);
  Settle(w);
  EXPECT_TRUE(IsWindowVisible(inner));
  EXPECT_TRUE(ClickFocuses(w, focus, ibox.left + 40, (ibox.top + ibox.bottom) / 2, inner));
}

INSTANTIATE_TEST_SUITE_P(LayeredAndNormal, CoveredEdits, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Layered" : "Normal"; });
