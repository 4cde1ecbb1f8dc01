// The acceptance of the setup package: a package left by an earlier run and a package that the ranged download
// has put together are run only with the maker's valid signature; a matching MD5 alone never starts one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/dialog_driver.h"
#include "installer/main_dlg_test_page.h"
#include "net/package_verification.h"
#include "state/process_state.h"

namespace {

using harbex_test::ScopedTempDir;
using harbex_test::SignedProgramPath;
using main_dlg_test::MainDlgFixture;

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(MainDlgPackageTest, LeftPackageIsUsedOnlyWithTheMakersSignature) {
  struct Case {
    const wchar_t* kind;  // the signed copy of the mark program left as kz_setup.exe; null for none
    bool matchingMd5;
    int multiThread;
    int mode;
  } cases[] = {
      {L"maker", true, 1, 0},     {L"maker", true, 0, 0},     {L"unsigned", true, 1, 2}, {L"tampered", true, 0, 1},
      {L"other", true, 1, 2},     {L"maker", false, 1, 2},    {nullptr, false, 0, 1},
  };
  main_dlg_test::ResetProcessState();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.kind ? c.kind : L"no package") << ", MD5 " << c.matchingMd5);
    ScopedTempDir work;
    g_workDir = work.path();
    g_packagePath = work.path() + L"kz_setup.exe";
    g_multiThreadDownload = c.multiThread;
    g_packageSize = 0;
    g_packageMd5 = "0123456789ABCDEF0123456789ABCDEF";
    if (c.kind != nullptr) {
      ASSERT_TRUE(CopyFileW(SignedProgramPath(c.kind).c_str(), g_packagePath.c_str(), FALSE));
      if (c.matchingMd5) g_packageMd5 = GetFileMd5(g_packagePath.c_str());
    }
    ViewCreateParams record;
    CMainDlg dlg(record);
    EXPECT_EQ(dlg.CheckDownloadedPackage(), c.mode);
    // Any other package is deleted before the download.
    EXPECT_EQ(Exists(g_packagePath), c.mode == 0);
    EXPECT_EQ(g_workDir, work.path());
  }
  main_dlg_test::ResetProcessState();
}

// The ranged download has completed: the package runs only when it is signed by the maker; otherwise the
// failure box (Cancel in a silent run) ends the run, and the package never starts.
TEST(MainDlgPackageTest, CompletedRangedDownloadRunsOnlyASignedPackage) {
  for (const wchar_t* kind : {L"maker", L"unsigned", L"tampered"}) {
    SCOPED_TRACE(kind);
    MainDlgFixture window;
    ScopedTempDir work;
    g_silentMode = 1;
    g_packagePath = work.path() + L"kz_setup.exe";
    ASSERT_TRUE(CopyFileW(SignedProgramPath(kind).c_str(), g_packagePath.c_str(), FALSE));
    g_packageMd5 = GetFileMd5(g_packagePath.c_str());
    ASSERT_NE(window.Open(2), nullptr);
    PostMessageW(window.hwnd(), WM_HARBEX_MESSAGE_STARTOFFLINEINSTALL, 4, 0);
    ASSERT_TRUE(window.PumpUntil([&] { return !window.alive(); }, 20000));
    const bool signedByMaker = std::wstring(kind) == L"maker";
    EXPECT_EQ(Exists(g_packagePath + L".mark"), signedByMaker);
    EXPECT_EQ(g_stage, signedByMaker ? 3 : 2);
    EXPECT_EQ(g_installResult, signedByMaker ? 1 : 2);
    EXPECT_EQ(g_installError, signedByMaker ? 0 : 2);
  }
}

// After a package that fails its check the network-failure box asks: Retry fetches the package again in one
// request, Cancel ends the run.
TEST(MainDlgPackageTest, RetryAfterAFailedCheckFetchesThePackageAgain) {
  MainDlgFixture window;
  ScopedTempDir work;
  g_packagePath = work.path() + L"kz_setup.exe";
  ASSERT_TRUE(CopyFileW(SignedProgramPath(L"unsigned").c_str(), g_packagePath.c_str(), FALSE));
  ASSERT_NE(window.Open(2), nullptr);
  auto arrive = [&](UINT button) {
    return dialog_driver::ShowDriven(
        [&] {
          SendMessageW(window.hwnd(), WM_HARBEX_MESSAGE_STARTOFFLINEINSTALL, 4, 0);
          return 0;
        },
        [button](HWND box) { PostMessageW(box, WM_COMMAND, button, 0); });
  };

  const dialog_driver::DrivenResult retried = arrive(IDRETRY);
  ASSERT_TRUE(retried.shown);
  EXPECT_FALSE(retried.guardFired);
  EXPECT_TRUE(window.alive());
  EXPECT_EQ(g_installResult, 2);
  ASSERT_TRUE(window.PumpUntil([&] { return window.requests().Count(WM_Harbex_Message_SendQuery) > 0; }, 5000));
  EXPECT_EQ(window.requests().Params(WM_Harbex_Message_SendQuery), std::vector<WPARAM>{3});
  EXPECT_FALSE(Exists(g_packagePath + L".mark"));

  const dialog_driver::DrivenResult cancelled = arrive(IDCANCEL);
  ASSERT_TRUE(cancelled.shown);
  ASSERT_TRUE(window.PumpUntil([&] { return !window.alive(); }, 5000));
  EXPECT_EQ(g_installError, 2);
  EXPECT_FALSE(Exists(g_packagePath + L".mark"));
}

// The files of a ranged download in the temporary folder's kz_offline, which the download thread uses.
class RangedDownloadFiles {
 public:
  RangedDownloadFiles() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    base_ = std::wstring(temp) + L"kz_offline\\kz_setup.exe";
    Remove();
  }
  ~RangedDownloadFiles() { Remove(); }

 private:
  void Remove() {
    DeleteFileW((base_ + L".tmp").c_str());
    DeleteFileW((base_ + L".ifo").c_str());
  }
  std::wstring base_;
};

// The size probe has answered, but the ranged download cannot be prepared (here: an MD5 text it refuses): the
// UI thread falls back to the single request.
TEST(MainDlgDownloadThreadTest, UnpreparedRangedDownloadFallsBackToOneRequest) {
  RangedDownloadFiles files;
  MainDlgFixture window;
  g_packageUrl = "http://127.0.0.1:1/kz_setup.exe";
  g_packageMd5 = std::string(33, 'A');
  ASSERT_NE(window.Open(2), nullptr);
  PostMessageW(window.hwnd(), WM_Harbex_Message_FileSize_Done, 5000000, 1);
  ASSERT_TRUE(window.PumpUntil([&] { return window.requests().Count(WM_Harbex_Message_SendQuery) > 0; }, 10000));
  EXPECT_EQ(window.requests().Params(WM_Harbex_Message_SendQuery), std::vector<WPARAM>{3});
  EXPECT_EQ(g_downloadSize, 0);
}

// Workers that all give up ask about a retry; a silent run cancels, records the failure and ends, and the stopped
// download posts nothing more.
TEST(MainDlgDownloadThreadTest, WorkersGivingUpEndASilentRun) {
  RangedDownloadFiles files;
  MainDlgFixture window;
  g_silentMode = 1;
  g_packageUrl = "http://127.0.0.1:1/kz_setup.exe";
  g_packageMd5 = "0123456789ABCDEF0123456789ABCDEF";
  ASSERT_NE(window.Open(2), nullptr);
  PostMessageW(window.hwnd(), WM_Harbex_Message_FileSize_Done, 1000, 1);
  ASSERT_TRUE(window.PumpUntil([&] { return !window.alive(); }, 60000));
  EXPECT_EQ(g_downloadSize, 1000);
  EXPECT_EQ(g_installResult, 2);
  EXPECT_EQ(g_installError, 2);
  EXPECT_EQ(window.requests().Count(WM_CLOSE), 1);
  EXPECT_EQ(window.requests().Count(WM_Harbex_Message_SendQuery), 0);
}

}  // namespace
