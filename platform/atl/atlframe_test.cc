/*
 * Drives one modeless dialog through the update layer and reads its real controls back with Win32
 * calls, so that stored and applied state are checked separately. Changes are stored first, then
 * pushed to the dialog registered as container. The steps share that dialog and build on each
 * other's state.
 */
#include "atlframe.h"

#include <gtest/gtest.h>

#include "atldlgs.h"

namespace {

const int kCheckId = 1001;  // the check box of atl_dialog_test.rc

class UpdatedDialog : public ATL::CDialogImpl<UpdatedDialog>, public WTL::CUpdateUI<UpdatedDialog> {
 public:
  enum { IDD = 200 };

  BEGIN_UPDATE_UI_MAP(UpdatedDialog)
    UPDATE_ELEMENT(IDOK, UPDUI_CHILDWINDOW)
    UPDATE_ELEMENT(kCheckId, UPDUI_CHILDWINDOW)
  END_UPDATE_UI_MAP()

  BEGIN_MSG_MAP(UpdatedDialog)
  END_MSG_MAP()
};

std::wstring TextOf(HWND control) {
  // A longer text comes back cut to 63 characters plus the terminator.
  wchar_t text[64] = {};
  ::GetWindowTextW(control, text, 64);
  return text;
}

TEST(AtlUpdateUI, ChangedStatesReachTheControlsOnUpdate) {
  UpdatedDialog dialog;
  ASSERT_NE(nullptr, dialog.Create(nullptr));
  HWND ok = ::GetDlgItem(dialog, IDOK);
  HWND check = ::GetDlgItem(dialog, kCheckId);
  EXPECT_TRUE(dialog.UIAddChildWindowContainer(dialog));
  EXPECT_FALSE(dialog.UIAddChildWindowContainer(dialog));

  EXPECT_TRUE(dialog.UIEnable(IDOK, FALSE));
  EXPECT_TRUE(dialog.UISetText(IDOK, L"Go"));
  EXPECT_TRUE(dialog.UISetCheck(kCheckId, 1));
  // UISetText adds its own bit to the one UIEnable set: 0x0100 | 0x2000 = 0x2100.
  EXPECT_EQ(UPDUI_DISABLED | UPDUI_TEXT, dialog.UIGetState(IDOK));
  EXPECT_TRUE(::IsWindowEnabled(ok));  // nothing happens before the update
  EXPECT_EQ(L"OK", TextOf(ok));

  dialog.UIUpdateChildWindows();
  EXPECT_FALSE(::IsWindowEnabled(ok));
  EXPECT_EQ(L"Go", TextOf(ok));
  EXPECT_EQ(BST_CHECKED, ::SendMessageW(check, BM_GETCHECK, 0, 0));

  // A forced change applies at once; an unmapped id is refused.
  EXPECT_TRUE(dialog.UIEnable(IDOK, TRUE, TRUE));
  EXPECT_TRUE(::IsWindowEnabled(ok));
  EXPECT_FALSE(dialog.UIEnable(IDCANCEL, FALSE));
  EXPECT_EQ(0, dialog.UIGetState(IDCANCEL));

  // A control changed behind the map's back keeps its state until a forced update.
  ::SendMessageW(check, BM_SETCHECK, BST_UNCHECKED, 0);
  // The first update cleared the item's dirty flag, so this call skips it; the forced one below
  // resends the stored state.
  dialog.UIUpdateChildWindows();
  EXPECT_EQ(BST_UNCHECKED, ::SendMessageW(check, BM_GETCHECK, 0, 0));
  dialog.UIUpdateChildWindows(TRUE);
  EXPECT_EQ(BST_CHECKED, ::SendMessageW(check, BM_GETCHECK, 0, 0));

  // Done before the window is destroyed, so the container list keeps no dead handle.
  EXPECT_TRUE(dialog.UIRemoveChildWindowContainer(dialog));
  dialog.DestroyWindow();
}

}  // namespace
