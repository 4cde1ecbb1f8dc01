#include "installer/folder_selector.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <commdlg.h>
#include <objbase.h>

#include <atomic>
#include <string>

#include "installer/dialog_driver.h"
#include "installer/ui_strings.h"
#include "tests/guarded_memory.h"
#include "tests/screen_capture.h"
#include "tests/test_support.h"

namespace {

using dialog_driver::DrivenResult;
using dialog_driver::ShowDriven;
using dialog_driver::TextOf;

const wchar_t kTitle[] = L"Please select installation directory:";

TEST(AppendProductFolder, AddsTorvaneBelowTheChoice) {
  EXPECT_EQ(AppendProductFolder(L"D:\\"), L"D:\\Torvane\\");
  EXPECT_EQ(AppendProductFolder(L"D:\\Apps"), L"D:\\Apps\\Torvane\\");
  EXPECT_EQ(AppendProductFolder(L"D:\\Apps\\"), L"D:\\Apps\\Torvane\\");
  // The product folder is appended even when the choice already ends with it.
  EXPECT_EQ(AppendProductFolder(L"D:\\Torvane\\"), L"D:\\Torvane\\Torvane\\");
}

// The classic dialog's hook also receives notifications that are not the dialog's own (a control of a custom
// template, another window's message): their data ends with the notification header, which is all the hook may
// read of them. A read past it faults here and ends the test program. The codes are the two next to the CDN_
// range, a common control's click, and 0.
TEST(FolderSelectorHook, ReadsOnlyTheHeaderOfOtherNotifications) {
  for (UINT code : {CDN_FIRST + 1, CDN_LAST - 1, static_cast<UINT>(NM_CLICK), 0u}) {
    harbex_test::GuardedMemory memory(sizeof(NMHDR));
    ASSERT_NE(memory.data(), nullptr);
    NMHDR* header = reinterpret_cast<NMHDR*>(memory.data());
    header->code = code;
    EXPECT_EQ(FolderSelectorHookProc(nullptr, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(header)), 0u) << code;
  }
}

// A temporary folder with a subfolder Apps, COM for the modern dialog, and the classic dialog switched back
// off afterwards.
class FolderSelectorTest : public ::testing::Test {
 protected:
  // A failed ASSERT here makes the framework skip the test body, so no dialog opens without the
  // Apps folder.
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    apps_ = temp_.path() + L"Apps";
    ASSERT_TRUE(CreateDirectoryW(apps_.c_str(), nullptr));
    proposed_ = temp_.path() + L"Torvane\\";
  }
  void TearDown() override {
    // TearDown runs after a fatal failure too, so a classic test that stops early cannot leave the
    // switch set for the next test.
    CKzInstallFolderSelector::SetModernDialogDisabledForTesting(false);
    CoUninitialize();
  }

  // The folder goes in by reference, so a test reads the outcome from the string it started with.
  // The final 0 is what makes the classic dialog's missing-folder warning reachable.
  DrivenResult Choose(std::wstring& folder, const std::function<void(HWND)>& drive) {
    return ShowDriven([&] { return ChooseInstallFolder(nullptr, folder, kTitle, 0); }, drive);
  }

  harbex_test::ScopedTempDir temp_;
  std::wstring apps_;
  std::wstring proposed_;
};

TEST_F(FolderSelectorTest, ModernDialogPicksATypedFolder) {
  std::wstring folder = proposed_;
  const DrivenResult driven = Choose(folder, [&](HWND dialog) {
    EXPECT_NE(nullptr, FindWindowExW(dialog, nullptr, L"ExplorerBrowserControl", nullptr));  // the modern one
    EXPECT_EQ(TextOf(dialog), kTitle);
    Sleep(300);
    harbex_test::SaveWindowScreenshot(dialog, harbex_test::BuildDir() + L"folder_selector_modern.bmp");
    SetDlgItemTextW(dialog, 1152, apps_.c_str());
    // Posting returns at once, so the callback does not wait inside the dialog's own handling of
    // OK.
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  });
  ASSERT_TRUE(driven.shown);
  EXPECT_FALSE(driven.guardFired);
  EXPECT_EQ(1, driven.result);
  EXPECT_EQ(folder, apps_ + L"\\Torvane\\");

  // A choice longer than the caller's buffer is no choice.
  wchar_t out[8] = L"old";
  // Eight characters, terminator included, cannot hold the temporary path. The buffer starts as
  // "old" so that an empty string afterwards proves it was cleared, not just left alone.
  const DrivenResult tooLong = ShowDriven([&] { return SelectFolder(nullptr, out, 8, proposed_.c_str(), kTitle, 0); },
                                          [&](HWND dialog) {
                                            SetDlgItemTextW(dialog, 1152, apps_.c_str());
                                            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
                                          });
  EXPECT_EQ(2, tooLong.result);
  EXPECT_STREQ(out, L"");
}

TEST_F(FolderSelectorTest, CancellingEitherDialogLeavesTheFolder) {
  // false runs the modern dialog and true the classic one; the value is added to each failure
  // message to tell the passes apart.
  for (bool classic : {false, true}) {
    CKzInstallFolderSelector::SetModernDialogDisabledForTesting(classic);
    std::wstring folder = proposed_;
    const DrivenResult driven = Choose(folder, [](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); });
    ASSERT_TRUE(driven.shown) << classic;
    EXPECT_EQ(0, driven.result) << classic;
    EXPECT_EQ(folder, proposed_) << classic;
  }
}

TEST_F(FolderSelectorTest, ClassicDialogWarnsOfAMissingFolderThenTakesAnExistingOne) {
  CKzInstallFolderSelector::SetModernDialogDisabledForTesting(true);
  std::wstring folder = temp_.path();  // the classic dialog opens in the folder given
  std::wstring warning;
  std::wstring warningCaption;
  bool stayedOpen = false;
  const DrivenResult driven = Choose(folder, [&](HWND dialog) {
    EXPECT_EQ(TextOf(dialog), kTitle);
    EXPECT_EQ(TextOf(GetDlgItem(dialog, 1090)), L"Folder Name:");
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 1136)));  // file types
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 1040)));  // read-only
    Sleep(300);
    harbex_test::SaveWindowScreenshot(dialog, harbex_test::BuildDir() + L"folder_selector_classic.bmp");
    SetDlgItemTextW(dialog, 1148, L"Missing");
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    std::atomic<bool> never(false);
    // The warning is a window of its own, found by the dialog's thread and its caption.
    HWND box = dialog_driver::WaitForDialog(GetWindowThreadProcessId(dialog, nullptr), never, L"Warning");
    // Returning here leaves both warning strings empty, so the comparisons after the dialog fail.
    if (box == nullptr) return;
    warningCaption = TextOf(box);
    warning = TextOf(GetDlgItem(box, 0xFFFF));  // the message box's text
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    // Waits at most 500 times 10 ms, or 5 s, for the box to go, so that stayedOpen describes the
    // dialog after the warning was dismissed.
    for (int i = 0; i < 500 && IsWindow(box); ++i) Sleep(10);
    stayedOpen = IsWindowVisible(dialog) != FALSE;
    // A bare name is resolved against the folder the dialog opened in, so Apps becomes the full
    // path in apps_.
    SetDlgItemTextW(dialog, 1148, L"Apps");
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  });
  ASSERT_TRUE(driven.shown);
  EXPECT_FALSE(driven.guardFired);
  EXPECT_EQ(warningCaption, L"Warning");
  EXPECT_EQ(warning, temp_.path() + L"Missing doesn't exist!\r\nPlease choose again!");
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(1, driven.result);
  EXPECT_EQ(folder, apps_ + L"\\Torvane\\");
}

}  // namespace
