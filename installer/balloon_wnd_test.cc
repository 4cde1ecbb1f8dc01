#include "installer/balloon_wnd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "installer/main_dlg_test_page.h"
#include "net/message_recorder.h"
#include "state/process_state.h"
#include "tests/real_input.h"
#include "tests/screen_capture.h"
#include "tests/test_support.h"

using harbex_test::ClickAtScreen;

WTL::CAppModule _Module;

// Every popup object is allocated here (on the test thread); the test sees which ones are still alive. No
// allocation of its own, so that the bookkeeping cannot recurse.
namespace {

constexpr int kSlots = 64;
void* livePopups[kSlots] = {};

void Forget(void* p) {
  for (void*& slot : livePopups) {
    if (slot == p) slot = nullptr;
  }
}

int LivePopups() {
  int live = 0;
  for (void* slot : livePopups) live += slot != nullptr ? 1 : 0;
  return live;
}

}  // namespace

void* operator new(std::size_t size) {
  void* p = std::malloc(size != 0 ? size : 1);
  if (p == nullptr) throw std::bad_alloc();
  if (size == sizeof(CBalloonWnd)) {
    for (void*& slot : livePopups) {
      if (slot == nullptr) {
        slot = p;
        break;
      }
    }
  }
  return p;
}

void operator delete(void* p) noexcept {
  Forget(p);
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
  Forget(p);
  std::free(p);
}

namespace {

std::wstring PopupBase(const wchar_t* name) {
  return harbex_test::BuildDir() + L"testdata\\popup\\" + name + L"\\";
}

// The Xvfb screen of the tests (1280 x 1024) with a 40-pixel taskbar at the bottom: a 420 x 310 popup lands
// at (860, 674), wholly on the screen.
TaskbarLayout ScreenLayout() {
  TaskbarLayout layout;
  SetRect(&layout.monitor, 0, 0, 1280, 1024);
  SetRect(&layout.taskbar, 0, 984, 1280, 1024);
  return layout;
}

// A 1920 x 1080 monitor with its taskbar's top edge at y = 1040.
TaskbarLayout FullHdLayout() {
  TaskbarLayout layout;
  SetRect(&layout.monitor, 0, 0, 1920, 1080);
  SetRect(&layout.taskbar, 0, 1040, 1920, 1080);
  return layout;
}

// The pump of the test thread's messages.
harbex_test::MessageRecorder& Pump() {
  static harbex_test::MessageRecorder pump;
  return pump;
}

BOOL CALLBACK TakeFirst(HELEMENT element, LPVOID param) {
  *static_cast<HELEMENT*>(param) = element;
  return TRUE;
}

HELEMENT ById(HWND popup, const wchar_t* id) {
  HELEMENT root = nullptr;
  HTMLayoutGetRootElement(popup, &root);
  HELEMENT found = nullptr;
  if (root != nullptr) HTMLayoutVisitElements(root, nullptr, "id", id, &TakeFirst, &found, 0);
  return found;
}

std::wstring RateText(HWND popup) {
  LPCWSTR text = nullptr;
  HELEMENT rate = ById(popup, L"download_rate");
  if (rate == nullptr || HTMLayoutGetElementInnerText16(rate, &text) != HLDOM_OK || text == nullptr) return L"(none)";
  return text;
}

int ProgressValue(HWND popup) {
  VALUE value;
  ValueInit(&value);
  int number = -1;
  HELEMENT progress = ById(popup, L"download_progress");
  if (progress != nullptr && HTMLayoutControlGetValue(progress, &value) == HLDOM_OK) ValueIntData(&value, &number);
  ValueClear(&value);
  return number;
}

// The middle of an element's border box, in screen coordinates.
POINT ScreenCentreOf(HWND popup, const wchar_t* id) {
  RECT box = {};
  HELEMENT element = ById(popup, id);
  EXPECT_NE(element, nullptr) << "no element " << id;
  if (element != nullptr) HTMLayoutGetElementLocation(element, &box, ROOT_RELATIVE | BORDER_BOX);
  POINT p = {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
  ClientToScreen(popup, &p);
  return p;
}

// A mouse event at an absolute screen point.
INPUT MouseAt(POINT p, DWORD flags) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dx = MulDiv(p.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
  input.mi.dy = MulDiv(p.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
  input.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  return input;
}

// A real drag with the left button from one screen point to another. The press comes at once; the move and
// the release come from another thread a little later, as a hand's would, while this thread runs whatever loop
// the press started.
void DragAndPump(POINT from, POINT to) {
  INPUT press = MouseAt(from, MOUSEEVENTF_LEFTDOWN);
  SendInput(1, &press, sizeof(INPUT));
  std::thread hand([from, to] {
    Sleep(300);
    for (int step = 1; step <= 4; ++step) {
      INPUT move = MouseAt(POINT{from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4}, 0);
      SendInput(1, &move, sizeof(INPUT));
      Sleep(50);
    }
    INPUT release = MouseAt(to, MOUSEEVENTF_LEFTUP);
    SendInput(1, &release, sizeof(INPUT));
  });
  Pump().PumpFor(800);
  hand.join();
  Pump().PumpFor(200);
}

LRESULT HitTest(HWND popup, int x, int y) {
  POINT p = {x, y};
  ClientToScreen(popup, &p);
  return SendMessageW(popup, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
}

// A window of the test program with a text field: the window that has the activation and the focus while the
// popup comes and is clicked.
class FocusWitness {
 public:
  FocusWitness() {
    frame_ = CreateWindowExW(0, L"STATIC", L"witness", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 400, 200, nullptr,
                             nullptr, nullptr, nullptr);
    edit_ = CreateWindowExW(0, L"EDIT", L"typing here", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 300, 24, frame_,
                            nullptr, nullptr, nullptr);
  }
  ~FocusWitness() { DestroyWindow(frame_); }
  FocusWitness(const FocusWitness&) = delete;
  FocusWitness& operator=(const FocusWitness&) = delete;

  // Makes the witness the active, foreground window with the focus in its text field.
  bool TakeFocus() {
    SetForegroundWindow(frame_);
    SetActiveWindow(frame_);
    SetFocus(edit_);
    return Pump().PumpUntil([this] { return HasFocus(); }, 3000);
  }
  bool HasFocus() const {
    return GetForegroundWindow() == frame_ && GetActiveWindow() == frame_ && GetFocus() == edit_;
  }
  // Who has what instead, for a failure message.
  std::string Holders() const {
    char text[160];
    wsprintfA(text, "witness %p, its field %p; foreground %p, active %p, focus %p", static_cast<void*>(frame_),
              static_cast<void*>(edit_), static_cast<void*>(GetForegroundWindow()),
              static_cast<void*>(GetActiveWindow()), static_cast<void*>(GetFocus()));
    return text;
  }

 private:
  HWND frame_ = nullptr;
  HWND edit_ = nullptr;
};

class PopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSource_ = SetTaskbarLayoutSource(&ScreenLayout);
    g_baseDir = PopupBase(L"full");
    g_totalDownloaded = 0;
    g_packageSize = 0;
    livePopupsBefore_ = LivePopups();
  }

  void TearDown() override {
    for (HWND popup : popups_) {
      if (IsWindow(popup)) DestroyWindow(popup);
    }
    Pump().PumpFor(50);
    EXPECT_EQ(LivePopups(), livePopupsBefore_) << "every popup object is deleted with its window";
    SetTaskbarLayoutSource(previousSource_);
    g_baseDir.clear();
    g_languageIniPath.clear();
    g_totalDownloaded = 0;
    g_packageSize = 0;
  }

  // Shows a popup over the base folder; destroyed at the end of the test when it is still there.
  HWND Show(const wchar_t* base = L"full") { return ShowFrom(PopupBase(base)); }
  HWND ShowFrom(const std::wstring& baseDir) {
    g_baseDir = baseDir;
    HWND popup = CBalloonWnd::ShowBalloon(nullptr);
    if (popup != nullptr) popups_.push_back(popup);
    return popup;
  }

  static bool Gone(HWND popup) { return !IsWindow(popup); }

  TaskbarLayoutSource previousSource_ = nullptr;
  int livePopupsBefore_ = 0;
  std::vector<HWND> popups_;
};

TEST_F(PopupTest, AppearsNearTheTaskbarWithoutTakingTheActivation) {
  FocusWitness witness;
  ASSERT_TRUE(witness.TakeFocus());

  g_totalDownloaded = 21000000;
  g_packageSize = 50000000;
  HWND popup = Show();
  ASSERT_NE(popup, nullptr);
  wchar_t className[64] = {};
  GetClassNameW(popup, className, 64);
  EXPECT_STREQ(className, L"harbex_balloon_wnd");
  EXPECT_EQ(GetWindow(popup, GW_OWNER), nullptr);
  EXPECT_EQ(GetParent(popup), nullptr);
  const LONG_PTR exStyle = GetWindowLongPtrW(popup, GWL_EXSTYLE);
  for (LONG_PTR bit : {LONG_PTR{WS_EX_TOPMOST}, LONG_PTR{WS_EX_TOOLWINDOW}, LONG_PTR{WS_EX_LAYERED},
                       LONG_PTR{WS_EX_NOACTIVATE}}) {
    EXPECT_EQ(exStyle & bit, bit) << std::hex << bit;
  }
  EXPECT_TRUE(IsWindowVisible(popup));
  RECT r;
  GetWindowRect(popup, &r);
  EXPECT_EQ(r.left, 860);
  EXPECT_EQ(r.top, 674);
  EXPECT_EQ(r.right, 1280);
  EXPECT_EQ(r.bottom, 984);
  Pump().PumpFor(300);
  EXPECT_TRUE(witness.HasFocus()) << "the popup's appearance took the activation or the focus: " << witness.Holders();

  const std::wstring shot = harbex_test::BuildDir() + L"installer_popup.bmp";
  EXPECT_TRUE(harbex_test::SaveWindowScreenshot(popup, shot));
  std::wcout << L"screenshot of the test popup: " << shot << std::endl;

  // Real clicks on the page leave the activation and the focus where they are.
  for (const wchar_t* id : {L"info", L"download_progress"}) {
    ClickAtScreen(ScreenCentreOf(popup, id));
    Pump().PumpFor(300);
    EXPECT_TRUE(witness.HasFocus()) << "a click on " << id << " took them: " << witness.Holders();
  }
  // So does a drag by the caption, which moves the popup.
  POINT caption = {60, 16};
  ClientToScreen(popup, &caption);
  DragAndPump(caption, POINT{caption.x - 100, caption.y - 50});
  EXPECT_TRUE(witness.HasFocus()) << "a drag by the caption took them: " << witness.Holders() << ", popup " << popup;
  GetWindowRect(popup, &r);
  EXPECT_EQ(r.left, 760);
  EXPECT_EQ(r.top, 624);
}

// A page smaller than the minimum tracking size is placed for its own size and then grows to that size, down
// and to the right, so that the page's card stays in the corner.
TEST_F(PopupTest, TakesThePageMinimumSizeButNotBelowTheMinimumTrackingSize) {
  SetTaskbarLayoutSource(&FullHdLayout);
  struct Case {
    const wchar_t* base;
    RECT expected;
  } cases[] = {{L"full", {1500, 730, 1920, 1040}}, {L"small", {1600, 840, 2000, 1140}}};
  for (const Case& c : cases) {
    HWND popup = Show(c.base);
    ASSERT_NE(popup, nullptr);
    RECT r;
    GetWindowRect(popup, &r);
    EXPECT_TRUE(EqualRect(&r, &c.expected))
        << "page " << c.base << ": " << r.left << "," << r.top << " " << r.right - r.left << "x" << r.bottom - r.top;
    DestroyWindow(popup);
  }
}

TEST_F(PopupTest, ShowsThePercentOnDiskAndTheProgressItIsSent) {
  struct Case {
    std::uint32_t downloaded;
    int size;
    const wchar_t* text;
    int value;
  } cases[] = {
      {30000000, 60000000, L"50%", 50},   // 3,000,000,000 on the way: no 32-bit overflow
      {30000000, 0, L"0%", 0},            // no package size yet
      {4000000000u, 40000000, L"100%", 100},
  };
  for (const Case& c : cases) {
    g_totalDownloaded = c.downloaded;
    g_packageSize = c.size;
    HWND popup = Show();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(RateText(popup), c.text) << c.downloaded << " of " << c.size;
    EXPECT_EQ(ProgressValue(popup), c.value) << c.downloaded << " of " << c.size;
    DestroyWindow(popup);
  }

  HWND popup = Show();
  ASSERT_NE(popup, nullptr);
  PostMessageW(popup, CAsynDataDown_Progress, 75, 0);
  Pump().PumpFor(100);
  EXPECT_EQ(RateText(popup), L"75%");
  EXPECT_EQ(ProgressValue(popup), 75);

  // A page without the two elements shows nothing and comes to no harm.
  HWND bare = Show(L"small");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(SendMessageW(bare, CAsynDataDown_Progress, 40, 0), 0);
  EXPECT_TRUE(IsWindow(bare));
}

TEST_F(PopupTest, CaptionDragsTheWindowExceptOnItsCloseButton) {
  struct Point {
    int x, y;
    LRESULT expected;
  };
  struct Page {
    const wchar_t* base;
    std::vector<Point> points;
  } pages[] = {
      {L"full", {{60, 16, HTCAPTION}, {400, 16, HTCLIENT} /* #WIN-CLOSE */, {200, 200, HTCLIENT}}},
      {L"nowinclose", {{60, 16, HTCAPTION}, {400, 16, HTCAPTION}}},
      {L"nocaption", {{60, 16, HTCLIENT}}},
  };
  for (const Page& page : pages) {
    HWND popup = Show(page.base);
    ASSERT_NE(popup, nullptr);
    for (const Point& p : page.points) {
      EXPECT_EQ(HitTest(popup, p.x, p.y), p.expected) << page.base << " " << p.x << "," << p.y;
    }
    DestroyWindow(popup);
  }
}

TEST_F(PopupTest, EveryWayOfClosingDestroysTheWindowAndDeletesTheObject) {
  struct Way {
    const char* name;
    std::function<void(HWND)> close;
  } ways[] = {
      {"WM_CLOSE from the main window", [](HWND popup) { PostMessageW(popup, WM_CLOSE, 0, 0); }},
      {"Escape",
       [](HWND popup) {
         PostMessageW(popup, WM_KEYDOWN, VK_SPACE, 0);
         Pump().PumpFor(100);
         EXPECT_TRUE(IsWindow(popup)) << "another key closed the popup";
         PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
       }},
      {"click on close", [](HWND popup) { ClickAtScreen(ScreenCentreOf(popup, L"close")); }},
      {"click on BTN_CLOSE", [](HWND popup) { ClickAtScreen(ScreenCentreOf(popup, L"BTN_CLOSE")); }},
      {"click on the window-close button", [](HWND popup) { ClickAtScreen(ScreenCentreOf(popup, L"WIN-CLOSE")); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    HWND popup = Show();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(LivePopups(), livePopupsBefore_ + 1);
    Pump().PumpFor(100);
    way.close(popup);
    EXPECT_TRUE(Pump().PumpUntil([popup] { return Gone(popup); }, 3000));
    EXPECT_EQ(LivePopups(), livePopupsBefore_);
  }
}

TEST_F(PopupTest, ClosesItselfFiveSecondsAfterItAppearedWhileProgressKeepsComing) {
  const DWORD start = GetTickCount();
  HWND popup = Show();
  ASSERT_NE(popup, nullptr);
  int percent = 0;
  DWORD lastPost = 0;
  const bool gone = Pump().PumpUntil(
      [&] {
        if (Gone(popup)) return true;
        if (GetTickCount() - lastPost >= 200) {
          lastPost = GetTickCount();
          PostMessageW(popup, CAsynDataDown_Progress, ++percent % 100, 0);
        }
        return false;
      },
      12000);
  const DWORD open = GetTickCount() - start;
  EXPECT_TRUE(gone) << "still open " << open << " ms after it appeared";
  // The tick count moves in steps of up to 16 ms.
  EXPECT_GE(open, 5000u - 16) << "closed before its 5 seconds";
  EXPECT_GT(percent, 10) << "the progress kept coming while it was open";
}

// The main window hid to the tray during the download and made the popup; when the main window is destroyed,
// the popup goes with it at once, and so does its object, before the message loop that would have carried a
// posted close ends.
TEST_F(PopupTest, GoesWithTheMainWindow) {
  main_dlg_test::MainDlgFixture main;
  g_baseDir = PopupBase(L"full");
  ASSERT_NE(main.Open(2), nullptr);
  SendMessageW(main.hwnd(), WM_CLOSE, 0, 0);
  HWND popup = FindWindowW(L"harbex_balloon_wnd", nullptr);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(LivePopups(), livePopupsBefore_ + 1);
  DestroyWindow(main.hwnd());
  EXPECT_FALSE(IsWindow(popup));
  EXPECT_EQ(LivePopups(), livePopupsBefore_);
}

TEST_F(PopupTest, NoPopupWithoutAPageRecord) {
  g_baseDir = std::wstring(300, L'x') + L"\\";
  EXPECT_EQ(CBalloonWnd::ShowBalloon(nullptr), nullptr);
  EXPECT_EQ(FindWindowW(L"harbex_balloon_wnd", nullptr), nullptr);
  EXPECT_EQ(LivePopups(), livePopupsBefore_);
}

TEST_F(PopupTest, ShowsThePopupPageOfTheUiPackage) {
  // A base folder holding the installer's own UI package, with the demo's English texts.
  harbex_test::ScopedTempDir base;
  ASSERT_TRUE(CreateDirectoryW((base.path() + L"install_data").c_str(), nullptr));
  const std::string package = harbex_test::ReadFileBytes(harbex_test::BuildDir() + L"ui\\insui.zip");
  ASSERT_FALSE(package.empty());
  ASSERT_TRUE(harbex_test::WriteFileBytes(base.path() + L"install_data\\insui.zip", package));
  g_languageIniPath = harbex_test::SourceDir() + L"demo\\Language\\en.ini";
  g_totalDownloaded = 30000000;
  g_packageSize = 60000000;

  FocusWitness witness;
  ASSERT_TRUE(witness.TakeFocus());
  HWND popup = ShowFrom(base.path());
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(RateText(popup), L"50%");
  EXPECT_EQ(ProgressValue(popup), 50);
  Pump().PumpFor(300);
  EXPECT_TRUE(witness.HasFocus()) << witness.Holders();
  // The window is larger than its page (the minimum tracking size) and reaches past the screen's edges, which a
  // screenshot cannot: it is moved wholly onto the screen for one.
  SetWindowPos(popup, nullptr, 400, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Pump().PumpFor(300);
  const std::wstring shot = harbex_test::BuildDir() + L"installer_popup_insui.bmp";
  EXPECT_TRUE(harbex_test::SaveWindowScreenshot(popup, shot));
  std::wcout << L"screenshot of the popup page of the UI package: " << shot << std::endl;

  // Its caption drags it, its close button does not, and its close elements close it.
  POINT caption = ScreenCentreOf(popup, L"WIN-CLOSE");
  ScreenToClient(popup, &caption);
  EXPECT_EQ(HitTest(popup, caption.x, caption.y), HTCLIENT);
  EXPECT_EQ(HitTest(popup, caption.x - 60, caption.y), HTCAPTION);
  ClickAtScreen(ScreenCentreOf(popup, L"close"));
  EXPECT_TRUE(Pump().PumpUntil([popup] { return Gone(popup); }, 3000));
  EXPECT_TRUE(witness.HasFocus()) << witness.Holders();
}

}  // namespace
