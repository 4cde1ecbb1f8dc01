// The main window's caption area, minimum size, placement and tray menu texts.
#include <gtest/gtest.h>

#include <string>

#include "installer/main_dlg_test_page.h"
#include "installer/scoped_ui_strings.h"
#include "installer/ui_strings.h"
#include "state/process_state.h"

namespace {

using main_dlg_test::MainDlgFixture;

// RECT has no equality operator; as text, rectangles can be compared and a failure prints all four
// edges.
std::string Text(const RECT& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + ")";
}

std::string Caption(CMainDlg* dlg) {
  RECT caption = {};
  dlg->UpdateCaptionRect(&caption);
  return Text(caption);
}

// Before the window exists the minimum is the fixed 656 by 800; afterwards it is the size the
// window really has, so it cannot be dragged smaller than it was placed.
TEST(MainDlgPlacementTest, MinimumTrackingSizeBeforeAndAfterCreation) {
  ViewCreateParams record;
  CMainDlg unmade(record);
  POINT size = {};
  unmade.GetMinTrackSize(&size);
  EXPECT_EQ(size.x, 656);
  EXPECT_EQ(size.y, 800);

  MainDlgFixture window;
  CMainDlg* dlg = window.Open(2);
  ASSERT_NE(dlg, nullptr);
  RECT placed = {};
  GetWindowRect(window.hwnd(), &placed);
  dlg->GetMinTrackSize(&size);
  EXPECT_EQ(size.x, placed.right - placed.left);
  EXPECT_EQ(size.y, placed.bottom - placed.top);
  // The window is larger than its page, whose content it keeps centred on the screen.
  EXPECT_GE(size.x, 660 + 100);
  EXPECT_GE(size.y, 470 + 100);
}

// Walks through the sources of the caption area in turn: the coordinate attribute, the content box
// at stage 0, the window buttons, and last the bare client area.
TEST(MainDlgPlacementTest, CaptionAreaByStageCoordinateAndWindowButtons) {
  MainDlgFixture window;
  CMainDlg* dlg = window.Open(1);
  ASSERT_NE(dlg, nullptr);
  RECT client = {};
  GetClientRect(window.hwnd(), &client);
  HELEMENT body = FindFirstElement(window.Root(), "body");

  // No coordinate: from the client's corner to the first window button's left and bottom.
  EXPECT_EQ(Caption(dlg), Text(RECT{0, 0, 560, 58}));
  SetElementAttribute(body, "coordinate", L"0,0,400,40");
  EXPECT_EQ(Caption(dlg), Text(RECT{20, 30, 420, 70}));
  // Stage 0 ignores the coordinate that is still set and gives the whole content box.
  g_stage = 0;
  EXPECT_EQ(Caption(dlg), Text(RECT{20, 30, 620, 430}));
  g_stage = 1;
  // In turn: right edge left of the left one, no height, two numbers missing, and no number at
  // all. Each falls back to the rectangle bounded by the minimize button.
  for (const wchar_t* malformed : {L"10,10,5,40", L"10,40,50,40", L"1,2", L"junk"}) {
    SetElementAttribute(body, "coordinate", malformed);
    EXPECT_EQ(Caption(dlg), Text(RECT{0, 0, 560, 58})) << malformed;
  }
  SetElementAttribute(body, "coordinate", nullptr);
  // A changed id hides the element from the lookup by id, so the close button, 30 further right,
  // bounds the caption instead.
  SetElementAttribute(window.Find(L"minimize"), "id", L"gone");
  EXPECT_EQ(Caption(dlg), Text(RECT{0, 0, 590, 58}));
  SetElementAttribute(window.Find(L"close"), "id", L"gone too");
  EXPECT_EQ(Caption(dlg), Text(client));
}

// The content starts at y 30, so the coordinate's 0 to 40 covers client rows 30 to 69: 35 lies
// inside, 75 below.
TEST(MainDlgPlacementTest, CaptionPointLeavesOutTheCloseElement) {
  MainDlgFixture window;
  CMainDlg* dlg = window.Open(1);
  ASSERT_NE(dlg, nullptr);
  SetElementAttribute(FindFirstElement(window.Root(), "body"), "coordinate", L"0,0,600,40");
  EXPECT_TRUE(dlg->IsCaptionPoint(POINT{100, 35}));
  EXPECT_FALSE(dlg->IsCaptionPoint(POINT{595, 45}));  // on "close", inside the caption rectangle
  EXPECT_FALSE(dlg->IsCaptionPoint(POINT{100, 75}));
  // The hit test still answers HTCLIENT, so dragging does not rest on a caption reported to the
  // system.
  EXPECT_EQ(SendMessageW(window.hwnd(), WM_NCHITTEST, 0, 0), HTCLIENT);
}

// The menu is three levels deep, with a separator in the middle one, to show that the walk reaches
// nested items and passes over what has no text.
TEST(MainDlgPlacementTest, LocalizeMenuNamesEveryItemAndSubmenuExit) {
  ScopedUiStrings texts;
  HMENU menu = CreatePopupMenu();
  HMENU popup = CreatePopupMenu();
  HMENU nested = CreatePopupMenu();
  AppendMenuW(nested, MF_STRING, 7, L"nested item");
  AppendMenuW(popup, MF_STRING, 32776, L"&Exit");
  AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(nested), L"nested");
  AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), L"BALLON_MENU");
  auto text = [](HMENU m, int position) {
    wchar_t buffer[64] = {};
    GetMenuStringW(m, position, buffer, 64, MF_BYPOSITION);
    return std::wstring(buffer);
  };

  // An empty Exit text must leave the menu's own texts in place.
  ui_text::Exit = L"";
  CMainDlg::LocalizeMenu(menu);
  EXPECT_EQ(text(popup, 0), L"&Exit");

  ui_text::Exit = L"Quit";
  CMainDlg::LocalizeMenu(menu);
  EXPECT_EQ(text(menu, 0), L"Quit");
  EXPECT_EQ(text(popup, 0), L"Quit");
  // Giving the separator a text could turn it into an ordinary item, so its type is checked after
  // the walk.
  EXPECT_EQ(GetMenuState(popup, 1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
  EXPECT_EQ(text(popup, 2), L"Quit");
  EXPECT_EQ(text(nested, 0), L"Quit");
  // DestroyMenu also destroys the submenus attached to it, so popup and nested need no call of
  // their own.
  DestroyMenu(menu);
}

}  // namespace
