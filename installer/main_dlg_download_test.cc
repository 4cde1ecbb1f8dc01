// The acceptance of the setup package: a package left by an earlier run and a package that the ranged download
// has put together are run only with the maker's valid signature; a matching MD5 alone never starts one. The
// package is held from its check to its start, so that another process cannot put its own program in its place;
// the ranged download delivers the package where the check looks for it, or fails.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "installer/dialog_driver.h"
#include "installer/main_dlg_test_page.h"
#include "net/download_wnd.h"
#include "net/message_recorder.h"
#include "net/muti_download_helper.h"
#include "net/package_verification.h"
#include "state/process_state.h"
#include "tests/file_probe_client.h"

namespace {

using harbex_test::ChangedByAnotherProcess;
using harbex_test::FileChange;
using harbex_test::FileKeptByAnotherProcess;
using harbex_test::ReadFileBytes;
using harbex_test::ScopedTempDir;
using harbex_test::SignedProgramPath;
using main_dlg_test::MainDlgFixture;
using main_dlg_test::ScopedTemporaryFolder;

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
    // Any other package is deleted before the download; the one to use stays held for the hand-over.
    EXPECT_EQ(Exists(g_packagePath), c.mode == 0);
    EXPECT_EQ(g_heldPackage.held(), c.mode == 0);
    if (c.mode == 0) {
      EXPECT_EQ(g_heldPackage.path(), g_packagePath);
    }
    EXPECT_EQ(g_workDir, work.path());
    g_heldPackage.Release();
  }
  main_dlg_test::ResetProcessState();
}

// The check of a package left by an earlier run holds it until the hand-over, which waits behind the check in
// the window's queue, has started it: meanwhile another process can neither write, replace, rename nor delete it,
// and the file that runs is the one that passed.
TEST(MainDlgPackageTest, ALeftPackageIsHeldFromItsCheckToItsStart) {
  const std::string maker = ReadFileBytes(SignedProgramPath(L"maker"));
  for (FileChange change : harbex_test::kEveryFileChange) {
    SCOPED_TRACE(harbex_test::FileChangeName(change));
    MainDlgFixture window;
    ScopedTempDir work;
    g_silentMode = 1;
    g_workDir = work.path();
    g_packagePath = work.path() + L"kz_setup.exe";
    ASSERT_TRUE(CopyFileW(SignedProgramPath(L"maker").c_str(), g_packagePath.c_str(), FALSE));
    g_packageMd5 = GetFileMd5(g_packagePath.c_str());
    ASSERT_NE(window.Open(2), nullptr);
    ASSERT_EQ(window.dlg()->StartDownload(), 0);
    EXPECT_FALSE(ChangedByAnotherProcess(change, g_packagePath, SignedProgramPath(L"unsigned")));
    ASSERT_TRUE(window.PumpUntil([&] { return !window.alive(); }, 20000));
    EXPECT_EQ(ReadFileBytes(g_packagePath), maker);
    EXPECT_TRUE(Exists(g_packagePath + L".mark"));
    EXPECT_EQ(g_installResult, 1);
  }
}

// Another process has put its own unsigned program in the package's place before the check, or keeps the package
// open so that it could change it: whatever the message says of where the package comes from (3: a package
// accepted already, 4: the ranged download), the hand-over judges what it can hold at the package path, and
// nothing runs.
TEST(MainDlgPackageTest, APackageThatAnotherProcessReachedBeforeItsCheckNeverRuns) {
  struct Case {
    const char* what;
    WPARAM how;
    bool keptOpen;  // else replaced
  } cases[] = {
      {"replaced, then 3", 3, false}, {"replaced, then 4", 4, false}, {"kept open, then 4", 4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MainDlgFixture window;
    ScopedTempDir work;
    g_silentMode = 1;
    g_packagePath = work.path() + L"kz_setup.exe";
    ASSERT_TRUE(CopyFileW(SignedProgramPath(L"maker").c_str(), g_packagePath.c_str(), FALSE));
    g_packageMd5 = GetFileMd5(g_packagePath.c_str());
    std::unique_ptr<FileKeptByAnotherProcess> kept;
    if (c.keptOpen) {
      kept.reset(new FileKeptByAnotherProcess(g_packagePath));
      ASSERT_TRUE(kept->keeping());
    } else {
      ASSERT_TRUE(ChangedByAnotherProcess(FileChange::kReplace, g_packagePath, SignedProgramPath(L"unsigned")));
    }
    ASSERT_NE(window.Open(2), nullptr);
    PostMessageW(window.hwnd(), WM_HARBEX_MESSAGE_STARTOFFLINEINSTALL, c.how, 0);
    ASSERT_TRUE(window.PumpUntil([&] { return !window.alive(); }, 20000));
    kept.reset();
    Sleep(500);  // a program started by mistake has had the time to leave its mark
    EXPECT_FALSE(Exists(g_packagePath + L".mark"));
    EXPECT_EQ(g_stage, 2);
    EXPECT_EQ(g_installResult, 2);
    EXPECT_EQ(g_installError, 2);
  }
}

// A package that passes its check but that no process can be started from ends the run as a failure, which the
// final report tells.
TEST(MainDlgPackageTest, ASetupThatCannotStartIsAFailure) {
  MainDlgFixture window;
  ScopedTempDir work;
  g_silentMode = 1;
  g_packagePath = work.path() + L"kz_setup.exe";
  ASSERT_TRUE(CopyFileW(harbex_test::SignedLibraryPath(L"maker").c_str(), g_packagePath.c_str(), FALSE));
  ASSERT_NE(window.Open(2), nullptr);
  PostMessageW(window.hwnd(), WM_HARBEX_MESSAGE_STARTOFFLINEINSTALL, 4, 0);
  ASSERT_TRUE(window.PumpUntil([&] { return !window.alive(); }, 20000));
  EXPECT_EQ(g_stage, 3) << "it passed its check";
  EXPECT_EQ(g_setupStarted, 0);
  EXPECT_EQ(g_installResult, 2);
  EXPECT_EQ(g_installError, 2);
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

// The answers that lead to the single request find the request window gone: the package cannot be asked for, and
// the run ends at once with the failure recorded instead of keeping the download screen for ever.
TEST(MainDlgDownloadThreadTest, APackageQueryThatCannotBePostedEndsTheRun) {
  const struct Case {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  } cases[] = {
      {"size probe failed", WM_Harbex_Message_FileSize_Done, 0, 0},
      {"ranged download not prepared", WM_HARBEX_MESSAGE_DOWNLOADINONEGO, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainDlgFixture window;
    ASSERT_NE(window.Open(2), nullptr);
    g_downloadWnd = nullptr;
    PostMessageW(window.hwnd(), c.message, c.wParam, c.lParam);
    EXPECT_TRUE(window.PumpUntil([&] { return !window.alive(); }, 3000));
    EXPECT_EQ(g_installResult, 2);
    EXPECT_EQ(g_installError, 2);
    EXPECT_EQ(window.requests().Count(WM_Harbex_Message_SendQuery), 0);
  }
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

// Leaves in kz_offline the files of a ranged download of package that has received every byte but was not yet
// finished, as a run that ended right after its last block does: the next run's download thread finishes it at
// once, without a request.
void LeaveReceivedRangedDownload(const std::string& package, const std::string& md5) {
  harbex_test::MessageRecorder notified;
  CMutiDownloadHelper downloader;
  downloader.SetWorkDir(notified.hwnd(), nullptr);
  ASSERT_EQ(1, downloader.PrepareTask(package.size(), md5.c_str(), 0));
  ASSERT_EQ(0, downloader.WriteData(0, package.data(), package.size(), 0));
}

// Points the package facts at kz_setup.exe in workDir and leaves there the files of a ranged download of the
// signed program of that kind that has received every byte but was not finished; returns the program's bytes.
std::string LeaveReceivedPackage(const std::wstring& workDir, const wchar_t* kind) {
  g_workDir = workDir;
  g_packagePath = workDir + L"kz_setup.exe";
  g_packageUrl = "http://127.0.0.1:1/kz_setup.exe";
  const std::string package = harbex_test::ReadFileBytes(SignedProgramPath(kind));
  g_packageMd5 = GetFileMd5(SignedProgramPath(kind).c_str());
  LeaveReceivedRangedDownload(package, g_packageMd5);
  return package;
}

// A package of another version that cannot be deleted stays in kz_offline, and the work folder moves to the base
// folder. The ranged download, whose work and resume files stay in kz_offline, delivers the new package to the
// base folder, where the check judges it and from where it runs; the old package never runs.
TEST(MainDlgDownloadThreadTest, WithAnUndeletablePackageTheNewOneArrivesInTheBaseFolder) {
  ScopedTemporaryFolder temp;
  ScopedTempDir base;
  MainDlgFixture window;
  g_silentMode = 1;
  g_baseDir = base.path();
  const std::string package = LeaveReceivedPackage(temp.workDir(), L"maker-case");
  const std::wstring old = g_packagePath;
  ASSERT_TRUE(CopyFileW(SignedProgramPath(L"maker").c_str(), old.c_str(), FALSE));
  // Held open as a program still running or being scanned holds it: it can be read, not deleted or replaced.
  HANDLE held = CreateFileW(old.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  ASSERT_NE(window.Open(2), nullptr);
  ASSERT_EQ(window.dlg()->CheckDownloadedPackage(), 2);
  ASSERT_EQ(g_workDir, base.path());
  ASSERT_EQ(g_packagePath, base.path() + L"kz_setup.exe");
  PostMessageW(window.hwnd(), WM_Harbex_Message_FileSize_Done, package.size(), 1);
  ASSERT_TRUE(window.PumpUntil([&] { return !window.alive(); }, 20000));
  CloseHandle(held);
  EXPECT_EQ(harbex_test::ReadFileBytes(g_packagePath), package);
  EXPECT_TRUE(Exists(g_packagePath + L".mark"));
  EXPECT_FALSE(Exists(old + L".mark"));
  EXPECT_EQ(harbex_test::FilesIn(base.path()), (std::set<std::wstring>{L"kz_setup.exe", L"kz_setup.exe.mark"}));
  EXPECT_EQ(harbex_test::FilesIn(temp.workDir()), std::set<std::wstring>{L"kz_setup.exe"});
  EXPECT_EQ(g_installResult, 1);
  EXPECT_EQ(g_stage, 3);
}

// The ranged download has every byte, but another process keeps the package's name open, so that the package
// cannot be put there: the download has failed (a silent run ends so), the work and resume files stay for a later
// run, and the maker's older package under that name, which would pass a check, never runs.
TEST(MainDlgDownloadThreadTest, APackageThatCannotTakeItsNameFailsTheDownload) {
  ScopedTemporaryFolder temp;
  MainDlgFixture window;
  g_silentMode = 1;
  const std::string package = LeaveReceivedPackage(temp.workDir(), L"maker-case");
  ASSERT_TRUE(CopyFileW(SignedProgramPath(L"maker").c_str(), g_packagePath.c_str(), FALSE));
  FileKeptByAnotherProcess kept(g_packagePath);
  ASSERT_TRUE(kept.keeping());

  ASSERT_NE(window.Open(2), nullptr);
  PostMessageW(window.hwnd(), WM_Harbex_Message_FileSize_Done, package.size(), 1);
  ASSERT_TRUE(window.PumpUntil([&] { return !window.alive(); }, 20000));
  kept.LetGo();
  Sleep(500);  // a program started by mistake has had the time to leave its mark
  EXPECT_FALSE(Exists(g_packagePath + L".mark"));
  EXPECT_EQ(harbex_test::FilesIn(temp.workDir()),
            (std::set<std::wstring>{L"kz_setup.exe", L"kz_setup.exe.tmp", L"kz_setup.exe.ifo"}));
  EXPECT_EQ(g_stage, 2);
  EXPECT_EQ(g_installResult, 2);
  EXPECT_EQ(g_installError, 2);
  EXPECT_EQ(window.requests().Count(WM_Harbex_Message_SendQuery), 0);
}

// Retry after that failure puts the package under its name once the other process has let go, and it runs.
TEST(MainDlgDownloadThreadTest, RetryPutsThePackageUnderItsNameOnceTheNameIsFree) {
  ScopedTemporaryFolder temp;
  MainDlgFixture window;
  const std::string package = LeaveReceivedPackage(temp.workDir(), L"maker-case");
  ASSERT_TRUE(harbex_test::WriteFileBytes(g_packagePath, "an older package"));
  FileKeptByAnotherProcess kept(g_packagePath);
  ASSERT_TRUE(kept.keeping());
  ASSERT_NE(window.Open(2), nullptr);

  const dialog_driver::DrivenResult retried = dialog_driver::ShowDriven(
      [&] {
        PostMessageW(window.hwnd(), WM_Harbex_Message_FileSize_Done, package.size(), 1);
        window.PumpUntil([&] { return Exists(g_packagePath + L".mark"); }, 20000);
        return 0;
      },
      [&](HWND box) {
        kept.LetGo();
        PostMessageW(box, WM_COMMAND, IDRETRY, 0);
      });
  ASSERT_TRUE(retried.shown);
  EXPECT_FALSE(retried.guardFired);
  EXPECT_EQ(harbex_test::ReadFileBytes(g_packagePath), package);
  EXPECT_TRUE(Exists(g_packagePath + L".mark"));
  EXPECT_EQ(g_stage, 3);
  EXPECT_EQ(window.requests().Count(WM_Harbex_Message_SendQuery), 0);
}

// A ranged download whose package fails its check, then Retry: the package comes again in one request, and the
// ranged download's thread is gone by then, so that the request's progress gives the bytes on disk.
TEST(MainDlgDownloadThreadTest, RetryAfterAFailedRangedPackageCountsTheRequest) {
  ScopedTemporaryFolder temp;
  MainDlgFixture window;
  g_workDir = temp.workDir();
  g_packagePath = g_workDir + L"kz_setup.exe";
  g_packageUrl = "http://127.0.0.1:1/kz_setup.exe";
  const std::string package = harbex_test::ReadFileBytes(SignedProgramPath(L"unsigned"));
  g_packageMd5 = GetFileMd5(SignedProgramPath(L"unsigned").c_str());
  g_packageSize = 1000;
  LeaveReceivedRangedDownload(package, g_packageMd5);
  ASSERT_NE(window.Open(2), nullptr);

  const dialog_driver::DrivenResult retried = dialog_driver::ShowDriven(
      [&] {
        PostMessageW(window.hwnd(), WM_Harbex_Message_FileSize_Done, package.size(), 1);
        window.PumpUntil([&] { return window.requests().Count(WM_Harbex_Message_SendQuery) > 0; }, 10000);
        return 0;
      },
      [](HWND box) { PostMessageW(box, WM_COMMAND, IDRETRY, 0); });
  ASSERT_TRUE(retried.shown);
  EXPECT_FALSE(retried.guardFired);
  EXPECT_EQ(window.requests().Params(WM_Harbex_Message_SendQuery), std::vector<WPARAM>{3});
  SendMessageW(window.hwnd(), CAsynDataDown_Progress, 50, 0);
  EXPECT_EQ(g_totalDownloaded, 500u);
}

// What the window's watchdog does while the user is asked: on this thread (the only one that sees the window's
// timers) every message taken from the queue is looked at; when the workers' give-up reaches the window and when
// an answer reaches its box, whether the watchdog runs is written down.
class WatchdogRecorder {
 public:
  struct Moment {
    bool giveUp;  // the give-up arrives; else an answer to the box
    bool watchdogRan;
  };

  explicit WatchdogRecorder(HWND window) {
    window_ = window;
    moments_.clear();
    hook_ = SetWindowsHookExW(WH_GETMESSAGE, &Look, nullptr, GetCurrentThreadId());
  }
  ~WatchdogRecorder() { UnhookWindowsHookEx(hook_); }
  const std::vector<Moment>& moments() const { return moments_; }

 private:
  static LRESULT CALLBACK Look(int code, WPARAM removed, LPARAM lParam) {
    const MSG& msg = *reinterpret_cast<const MSG*>(lParam);
    const bool giveUp = msg.hwnd == window_ && msg.message == WM_CLOSE && msg.wParam == 6;
    const bool answer = msg.hwnd != window_ && msg.message == WM_COMMAND && GetParent(msg.hwnd) == window_;
    if (code == HC_ACTION && removed == PM_REMOVE && (giveUp || answer)) {
      // A timer can only be seen by ending it; one that ran starts again as the window armed it.
      const bool ran = KillTimer(window_, CMainDlg::kWatchdogTimer) != FALSE;
      if (ran) SetTimer(window_, CMainDlg::kWatchdogTimer, 5000, nullptr);
      moments_.push_back({giveUp, ran});
    }
    return CallNextHookEx(nullptr, code, removed, lParam);
  }

  static HWND window_;
  static std::vector<Moment> moments_;
  HHOOK hook_;
};
HWND WatchdogRecorder::window_ = nullptr;
std::vector<WatchdogRecorder::Moment> WatchdogRecorder::moments_;

// Every worker has given up and the user is asked: the watchdog, which would restart them behind the question,
// waits for the answer. Retry restarts the workers and the watchdog with them; when they give up again the
// question comes again, and Cancel ends the run.
TEST(MainDlgDownloadThreadTest, WatchdogWaitsWhileTheRetryIsAsked) {
  ScopedTemporaryFolder temp;
  MainDlgFixture window;
  g_packageUrl = "http://127.0.0.1:1/kz_setup.exe";
  g_packageMd5 = "0123456789ABCDEF0123456789ABCDEF";
  ASSERT_NE(window.Open(2), nullptr);
  const HWND main = window.hwnd();
  WatchdogRecorder recorder(main);
  bool askedAgain = false;
  const dialog_driver::DrivenResult asked = dialog_driver::ShowDriven(
      [&] {
        PostMessageW(main, WM_Harbex_Message_FileSize_Done, 1000, 1);
        window.PumpUntil([&] { return !window.alive(); }, 60000);
        return 0;
      },
      [&](HWND box) {
        PostMessageW(box, WM_COMMAND, IDRETRY, 0);
        while (IsWindow(box)) Sleep(10);
        std::atomic<bool> stop(false);
        HWND again = dialog_driver::WaitForDialog(GetWindowThreadProcessId(main, nullptr), stop);
        askedAgain = again != nullptr;
        if (askedAgain) PostMessageW(again, WM_COMMAND, IDCANCEL, 0);
      });
  ASSERT_TRUE(asked.shown);
  EXPECT_FALSE(asked.guardFired);
  ASSERT_TRUE(askedAgain);
  EXPECT_FALSE(window.alive());
  EXPECT_EQ(g_installError, 2);
  // The first give-up may come before the watchdog was first armed; from there on the order is fixed.
  const std::vector<WatchdogRecorder::Moment>& moments = recorder.moments();
  ASSERT_EQ(moments.size(), 4u);
  EXPECT_TRUE(moments[0].giveUp);
  EXPECT_FALSE(moments[1].giveUp);
  EXPECT_FALSE(moments[1].watchdogRan) << "under the first question";
  EXPECT_TRUE(moments[2].giveUp);
  EXPECT_TRUE(moments[2].watchdogRan) << "after Retry";
  EXPECT_FALSE(moments[3].giveUp);
  EXPECT_FALSE(moments[3].watchdogRan) << "under the second question";
}

}  // namespace
