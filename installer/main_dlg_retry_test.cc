// The retry rule and the waiting close on a real main window with its own request window, against the local
// services: a failed version query or single-request download is tried again after 5 s and after 10 s, both
// count their failures together, the third failure asks Retry or Cancel in the real message box, and a close
// while the first statistics report runs sends the final report only after the first one's answer. The waits are
// read from the services' log.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "build_settings.h"
#include "installer/dialog_driver.h"
#include "installer/harbex_e2e_support.h"
#include "installer/main_dlg_test_page.h"
#include "installer/ui_strings.h"
#include "state/process_state.h"
#include "tests/services_client.h"
#include "tests/test_support.h"

namespace {

using harbex_e2e::LogEntry;
using harbex_e2e::ReadLog;
using harbex_e2e::ReportMember;
using harbex_e2e::ReportMembers;
using harbex_e2e::ReportText;
using harbex_test::ControlService;
using main_dlg_test::MainDlgFixture;

const char kDownloadHost[] = HARBEX_DOWNLOAD_HOST;
const char kVersionHost[] = HARBEX_VERSION_HOST;
const char kStatsHost[] = HARBEX_STATS_HOST;
const char kPackageFailing[] = "{\"path\": \"/kz_setup.exe\", \"status\": 503, \"body\": \"busy\"}";
const char kPackageFailingTwice[] =
    "{\"path\": \"/kz_setup.exe\", \"status\": 503, \"body\": \"busy\", \"times\": 2}";
const char kVersionFailingOnce[] =
    "{\"path\": \"/online_install/\", \"status\": 503, \"body\": \"busy\", \"times\": 1}";
const DWORD kRunTimeoutMs = 90000;

// Now, in seconds since 1970: the clock of the services' log.
double Now() {
  FILETIME now = {};
  GetSystemTimeAsFileTime(&now);
  return harbex_e2e::UnixSeconds(now);
}

// A wait of the window as the log shows it, from the answer that it followed to the next request's answer: never
// shorter than asked for, and late by no more than the passing of the answer and the next request (some 50 ms,
// far more on a loaded machine), so that 1 s, 5 s and 10 s are told apart.
void ExpectWait(double from, double to, double seconds, const char* what) {
  EXPECT_GT(to - from, seconds - 0.2) << what;
  EXPECT_LT(to - from, seconds + 1) << what;
}

// One message box that the window showed, as its user saw it, and when.
struct Box {
  double shown = 0;
  double gone = 0;  // the box has ended and the window goes on
  std::wstring caption;
  std::wstring text;
  bool link = false;  // the link line shown
  bool ok = false;    // the buttons shown
  bool retry = false;
  bool cancel = false;
};

// Watches a window and the thread that runs it from a thread of its own, as its user would: answers the thread's
// modal boxes in the order they come with the buttons given (Cancel once they run out), keeps what each box
// showed, and notes when the window was first hidden. Seen from outside, because the UI thread itself is held up
// while a window hides: on a display without a window manager Wine takes about 2 s to hide a top-level window
// (the box at its end, the main window on its way to the tray).
class RunObserver {
 public:
  RunObserver(HWND window, std::vector<UINT> answers)
      : window_(window),
        thread_(GetWindowThreadProcessId(window, nullptr)),
        answers_(std::move(answers)),
        worker_([this] { Run(); }) {}
  ~RunObserver() { Stop(); }
  RunObserver(const RunObserver&) = delete;
  RunObserver& operator=(const RunObserver&) = delete;

  // Ends the watch; what it saw may be read from then on.
  void Stop() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
  }
  const std::vector<Box>& boxes() const { return boxes_; }
  // 0 when the window was not seen hidden.
  double hiddenAt() const { return hiddenAt_; }

 private:
  static bool Shows(HWND box, int id) { return IsWindowVisible(GetDlgItem(box, id)) != FALSE; }

  // Notes the time when the window is first seen hidden.
  void LookAtWindow() {
    if (hiddenAt_ == 0 && IsWindow(window_) && !IsWindowVisible(window_)) hiddenAt_ = Now();
  }

  void Run() {
    while (!stop_) {
      HWND found = nullptr;
      for (; found == nullptr && !stop_; Sleep(10)) {
        LookAtWindow();
        found = dialog_driver::FindDialog(thread_);
      }
      if (found == nullptr) break;
      Box box;
      box.shown = Now();
      box.caption = dialog_driver::TextOf(found);
      box.text = dialog_driver::TextOf(GetDlgItem(found, 1006));
      box.link = Shows(found, 1007);
      box.ok = Shows(found, IDOK);
      box.retry = Shows(found, IDRETRY);
      box.cancel = Shows(found, IDCANCEL);
      PostMessageW(found, WM_COMMAND, boxes_.size() < answers_.size() ? answers_[boxes_.size()] : IDCANCEL, 0);
      for (; IsWindow(found) && !stop_; Sleep(10)) LookAtWindow();
      box.gone = Now();
      boxes_.push_back(box);
    }
  }

  const HWND window_;
  const DWORD thread_;
  const std::vector<UINT> answers_;
  std::vector<Box> boxes_;
  double hiddenAt_ = 0;
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

// One WM_CLOSE that reached the window, and when.
struct Close {
  int reason;
  double time;
};

// Keeps every WM_CLOSE that this thread takes from its queue for the window, with its reason, for the object's
// life.
class CloseRecorder {
 public:
  explicit CloseRecorder(HWND window) {
    window_ = window;
    closes_.clear();
    hook_ = SetWindowsHookExW(WH_GETMESSAGE, &Look, nullptr, GetCurrentThreadId());
  }
  ~CloseRecorder() { UnhookWindowsHookEx(hook_); }
  CloseRecorder(const CloseRecorder&) = delete;
  CloseRecorder& operator=(const CloseRecorder&) = delete;

  const std::vector<Close>& closes() const { return closes_; }

 private:
  static LRESULT CALLBACK Look(int code, WPARAM removed, LPARAM lParam) {
    const MSG& msg = *reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && removed == PM_REMOVE && msg.hwnd == window_ && msg.message == WM_CLOSE) {
      closes_.push_back({static_cast<int>(msg.wParam), Now()});
    }
    return CallNextHookEx(nullptr, code, removed, lParam);
  }

  static HWND window_;
  static std::vector<Close> closes_;
  HHOOK hook_;
};
HWND CloseRecorder::window_ = nullptr;
std::vector<Close> CloseRecorder::closes_;

std::vector<int> Reasons(const std::vector<Close>& closes) {
  std::vector<int> reasons;
  for (const Close& close : closes) reasons.push_back(close.reason);
  return reasons;
}

std::vector<int> Statuses(const std::vector<LogEntry>& entries) {
  std::vector<int> statuses;
  for (const LogEntry& entry : entries) statuses.push_back(entry.status);
  return statuses;
}

std::string Member(const LogEntry& report, const std::string& key) {
  for (const ReportMember& member : ReportMembers(ReportText(report.query))) {
    if (member.key == key) return member.value;
  }
  return "<missing>";
}

// One run's requests at the services, sorted by what they are.
struct Requests {
  std::vector<LogEntry> versionQueries;
  std::vector<LogEntry> downloads;  // of the package in one request
  std::vector<LogEntry> reports;    // the statistics reports
};

// A run of the installer's window from its loading screen on, as a user who starts the installation as soon as
// the options screen shows and answers every box as the test says.
class MainDlgRetryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ControlService(kDownloadHost, "/_control/reset", "{}"));
    // The mark program, signed by the maker, is the package; the version answer announces its size and MD5.
    ASSERT_TRUE(harbex_test::PutServiceFile(
        kDownloadHost, "/kz_setup.exe", harbex_test::ReadFileBytes(harbex_test::SignedProgramPath(L"maker"))));
    partner_ = std::string("retry-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    g_partnerName = harbex_test::WideFromUtf8(partner_);
    g_multiThreadDownload = 0;
    g_autoHide = 0;
    g_reportState = 0;
  }
  void TearDown() override { g_partnerName.clear(); }

  // Runs the window to its end, answering its boxes with answers; false when it did not end in time. The
  // window's WM_CLOSE messages go to closes_, its boxes to boxes_, its requests to requests_; hiddenAt_ and
  // endedAt_ are when the window was first seen hidden and gone.
  bool Run(const std::vector<UINT>& answers) {
    const size_t from = ReadLog().size();
    if (window_.OpenWithRequestWindow() == nullptr) return false;
    CloseRecorder closes(window_.hwnd());
    RunObserver observer(window_.hwnd(), answers);
    const ULONGLONG deadline = GetTickCount64() + kRunTimeoutMs;
    const auto left = [&] { return static_cast<DWORD>(deadline - std::min(deadline, GetTickCount64())); };
    const auto ended = [&] { return !window_.alive(); };
    window_.PumpUntil([&] { return ended() || g_stage == 1; }, left());
    if (g_stage == 1 && window_.alive()) window_.Click(L"start_install");
    const bool done = window_.PumpUntil(ended, left());
    endedAt_ = Now();
    observer.Stop();
    closes_ = closes.closes();
    boxes_ = observer.boxes();
    hiddenAt_ = observer.hiddenAt();
    Sort(ReadLog(), from);
    return done;
  }

  void Sort(const std::vector<LogEntry>& log, size_t from) {
    for (size_t i = from; i < log.size(); ++i) {
      const LogEntry& entry = log[i];
      if (entry.path == "/online_install/" && entry.query.find("&pn=" + partner_ + "&") != std::string::npos) {
        requests_.versionQueries.push_back(entry);
      } else if (entry.path == "/kz_setup.exe") {
        requests_.downloads.push_back(entry);
      } else if (entry.path == "/kz4/web" &&
                 ReportText(entry.query).find("\"pn\": \"" + partner_ + "\"") != std::string::npos) {
        requests_.reports.push_back(entry);
      }
    }
  }

  // The statistics reports: the first one at the start, then one final report with the outcome.
  void ExpectReports(const char* outcome, const char* error) {
    ASSERT_EQ(requests_.reports.size(), 2u);
    EXPECT_EQ(Member(requests_.reports[0], "o"), "start");
    EXPECT_EQ(Member(requests_.reports[1], "o"), outcome);
    EXPECT_EQ(Member(requests_.reports[1], "data.errorinfo"), error);
    for (const LogEntry& report : requests_.reports) EXPECT_EQ(report.signature, "valid");
  }

  // The network-failure box with Retry and Cancel.
  static void ExpectRetryBox(const Box& box) {
    EXPECT_EQ(box.caption, ui_text::DlgTitle);
    EXPECT_EQ(box.text, ui_text::FAILED_NETWORK);
    EXPECT_TRUE(box.link);
    EXPECT_TRUE(box.retry);
    EXPECT_TRUE(box.cancel);
    EXPECT_FALSE(box.ok);
  }

  main_dlg_test::ScopedTemporaryFolder temp_;
  MainDlgFixture window_;
  std::string partner_;
  std::vector<Close> closes_;
  std::vector<Box> boxes_;
  Requests requests_;
  double hiddenAt_ = 0;
  double endedAt_ = 0;
};

// The package fails twice and comes on the third try: 5 s after the first failure, 10 s after the second, with
// no box; the setup runs and the run ends as a success.
TEST_F(MainDlgRetryTest, DownloadFailingTwiceIsTriedAfter5And10Seconds) {
  ASSERT_TRUE(ControlService(kDownloadHost, "/_control", kPackageFailingTwice));
  ASSERT_TRUE(Run({}));
  EXPECT_TRUE(boxes_.empty());
  ASSERT_EQ(Statuses(requests_.versionQueries), std::vector<int>{200});
  ASSERT_EQ(Statuses(requests_.downloads), (std::vector<int>{503, 503, 200}));
  ExpectWait(requests_.downloads[0].time, requests_.downloads[1].time, 5, "after the first failure");
  ExpectWait(requests_.downloads[1].time, requests_.downloads[2].time, 10, "after the second failure");
  EXPECT_NE(GetFileAttributesW((temp_.workDir() + L"kz_setup.exe.mark").c_str()), INVALID_FILE_ATTRIBUTES)
      << "the setup did not run";
  EXPECT_EQ(g_installResult, 1);
  EXPECT_EQ(g_installError, 0);
  ExpectReports("success", "noerror");
}

// The version query fails once and its retry succeeds; then every download fails. The success did not reset the
// count: the first download failure is the second counted and waits 10 s, and the second one asks at once.
TEST_F(MainDlgRetryTest, VersionQueryAndDownloadCountTheirFailuresTogether) {
  ASSERT_TRUE(ControlService(kVersionHost, "/_control", kVersionFailingOnce));
  ASSERT_TRUE(ControlService(kDownloadHost, "/_control", kPackageFailing));
  ASSERT_TRUE(Run({IDCANCEL}));
  ASSERT_EQ(Statuses(requests_.versionQueries), (std::vector<int>{503, 200}));
  ExpectWait(requests_.versionQueries[0].time, requests_.versionQueries[1].time, 5, "after the version failure");
  ASSERT_EQ(Statuses(requests_.downloads), (std::vector<int>{503, 503}));
  ExpectWait(requests_.downloads[0].time, requests_.downloads[1].time, 10, "after the first download failure");
  ASSERT_EQ(boxes_.size(), 1u);
  ExpectRetryBox(boxes_[0]);
  ExpectWait(requests_.downloads[1].time, boxes_[0].shown, 0, "the box after the second download failure");
  EXPECT_EQ(g_installResult, 2);
  EXPECT_EQ(g_installError, 2);
  ExpectReports("fail", "neterror");
}

// Every download fails. The third failure asks: Retry tries again 1 s later, and that fourth failure starts a new
// count (5 s, 10 s, then the box again); Cancel ends the run as a failure (WM_CLOSE 1), and the window goes once
// the final report has had its answer (WM_CLOSE 1 again).
TEST_F(MainDlgRetryTest, ThirdDownloadFailureAsksRetryOrCancel) {
  ASSERT_TRUE(ControlService(kDownloadHost, "/_control", kPackageFailing));
  ASSERT_TRUE(Run({IDRETRY, IDCANCEL}));
  const std::vector<LogEntry>& downloads = requests_.downloads;
  ASSERT_EQ(Statuses(downloads), (std::vector<int>{503, 503, 503, 503, 503, 503}));
  ASSERT_EQ(boxes_.size(), 2u);
  for (const Box& box : boxes_) ExpectRetryBox(box);
  ExpectWait(downloads[0].time, downloads[1].time, 5, "after the first failure");
  ExpectWait(downloads[1].time, downloads[2].time, 10, "after the second failure");
  ExpectWait(downloads[2].time, boxes_[0].shown, 0, "the box after the third failure");
  ExpectWait(boxes_[0].gone, downloads[3].time, 1, "after Retry");
  ExpectWait(downloads[3].time, downloads[4].time, 5, "after the first failure of the new count");
  ExpectWait(downloads[4].time, downloads[5].time, 10, "after the second failure of the new count");
  ExpectWait(downloads[5].time, boxes_[1].shown, 0, "the box after the third failure of the new count");
  // The first report's end, Cancel, the final report's end.
  ASSERT_EQ(Reasons(closes_), (std::vector<int>{5, 1, 1}));
  EXPECT_GT(closes_[1].time, boxes_[1].shown);
  ExpectReports("fail", "neterror");
  EXPECT_GT(endedAt_, requests_.reports[1].time - 0.1);
}

// The version answer is unusable, so the run closes right after its box, while the first report's answer is
// held: the window hides and waits, sends the final report only once the first one has been answered, and goes
// only after the final report's answer. Every report is held (so that nothing else that reaches the statistics
// port meanwhile can take the hold away), 5 s: the box's end and the window's hiding (2 s each here, see
// RunObserver) come well before the first one's answer.
TEST_F(MainDlgRetryTest, CloseWaitsForTheFirstReportBeforeTheFinalOne) {
  const int heldMs = 5000;
  ASSERT_TRUE(
      ControlService(kVersionHost, "/_control", "{\"path\": \"/online_install/\", \"version\": {\"size\": 0}}"));
  ASSERT_TRUE(ControlService(kStatsHost, "/_control",
                             "{\"path\": \"/kz4/web\", \"delay_ms\": " + std::to_string(heldMs) + "}"));
  ASSERT_TRUE(Run({IDOK}));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, ui_text::FAILED_VERINFO);
  EXPECT_TRUE(requests_.downloads.empty());
  ASSERT_NO_FATAL_FAILURE(ExpectReports("fail", "neterror"));
  const double firstAnswered = requests_.reports[0].time;
  const double finalAnswered = requests_.reports[1].time;
  // The version failure's close, the first report's end, the final report's end.
  ASSERT_EQ(Reasons(closes_), (std::vector<int>{1, 5, 1}));
  EXPECT_LT(closes_[0].time, firstAnswered) << "the close came after the first report's answer";
  EXPECT_GT(hiddenAt_, closes_[0].time);
  EXPECT_LT(hiddenAt_, firstAnswered) << "the window hides while it waits";
  EXPECT_GT(finalAnswered - heldMs / 1000.0, firstAnswered - 0.1)
      << "the final report was sent before the first one's answer";
  EXPECT_GT(endedAt_, finalAnswered - 0.1) << "the window went before the final report's answer";
  EXPECT_LT(endedAt_, finalAnswered + 5);
  EXPECT_FALSE(IsWindow(g_downloadWnd));
}

}  // namespace
