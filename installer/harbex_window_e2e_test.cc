// The real Harbex.exe with its window, along the road that needs no click: the loading screen, then the options
// screen once the offer list and the version answer have come; the close box's message then brings the exit
// question. Runs on a display of its own with a compositing manager (scripts/with-compositor), so that the
// layered window shows as a user sees it; leaves harbex_loading.bmp, harbex_options.bmp and harbex_exit.bmp in
// the build folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "build_settings.h"
#include "demo/launcher/screen_watch.h"
#include "installer/harbex_e2e_support.h"
#include "tests/screen_capture.h"
#include "tests/services_client.h"
#include "tests/test_support.h"

namespace {

using harbex_e2e::InstallerRuns;
using harbex_e2e::LogEntry;
using harbex_e2e::ReadLog;
using harbex_test::BuildDir;
using harbex_test::ControlService;

const DWORD kTimeoutMs = 60000;
const DWORD kPollMs = 50;

// The requests of the log from index from on for the path.
std::vector<LogEntry> RequestsFor(const std::vector<LogEntry>& log, size_t from, const std::string& path) {
  std::vector<LogEntry> found;
  for (size_t i = from; i < log.size(); ++i) {
    if (log[i].path == path) found.push_back(log[i]);
  }
  return found;
}

// Waits until the window shows a painted image that differs from `before` in more than `share` of its pixels and
// stays the same for two polls in a row (the screen has settled); that image, or an empty one at the time-out.
ScreenImage WaitForNewScreen(HWND window, const ScreenImage& before, double share) {
  ScreenImage last;
  for (DWORD waited = 0; waited < kTimeoutMs; waited += kPollMs * 4) {
    Sleep(kPollMs * 4);
    ScreenImage now = CaptureWindowImage(window);
    if (LooksPainted(now) && ChangedShare(now, before) > share && ChangedShare(now, last) == 0) return now;
    last = now;
  }
  return ScreenImage();
}

class HarbexWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ControlService(HARBEX_DOWNLOAD_HOST, "/_control/reset", "{}"));
    ASSERT_TRUE(runs_.ready()) << "the demo layout is missing: build the target harbex_demo";
  }
  void TearDown() override { runs_.Kill(); }

  InstallerRuns runs_;
};

TEST_F(HarbexWindowTest, ShowsTheLoadingScreenThenTheOptionsScreenWithTheOffers) {
  runs_.SetConfig(L"pn", L"e2e-window");
  // The version answer waits a little, so that the loading screen stays while it is captured.
  ASSERT_TRUE(ControlService(HARBEX_VERSION_HOST, "/_control", "{\"path\": \"/online_install/\", \"delay_ms\": 1500}"));
  const size_t from = ReadLog().size();
  ASSERT_TRUE(runs_.Start(runs_.KzPathSwitch()));

  HWND window = nullptr;
  ScreenImage loading;
  for (DWORD waited = 0; waited < kTimeoutMs && !LooksPainted(loading); waited += kPollMs) {
    ASSERT_FALSE(runs_.process()->Wait(kPollMs)) << "the installer ended with " << runs_.process()->ExitCode();
    window = FindVisibleWindow(runs_.process()->id(), L"HarbexWndCls");
    if (window != nullptr) loading = CaptureWindowImage(window);
  }
  ASSERT_TRUE(LooksPainted(loading)) << "no visible window of class HarbexWndCls";
  EXPECT_TRUE(RequestsFor(ReadLog(false), from, "/online_install/").empty()) << "the loading screen came late";
  EXPECT_TRUE(harbex_test::SaveWindowScreenshot(window, BuildDir() + L"harbex_loading.bmp"));

  // The options screen follows the version answer.
  for (DWORD waited = 0; waited < kTimeoutMs && RequestsFor(ReadLog(false), from, "/online_install/").empty();
       waited += kPollMs) {
    ASSERT_FALSE(runs_.process()->Wait(kPollMs));
  }
  const ScreenImage options = WaitForNewScreen(window, loading, 0.05);
  ASSERT_FALSE(options.pixels.empty()) << "the options screen did not show";
  EXPECT_TRUE(harbex_test::SaveWindowScreenshot(window, BuildDir() + L"harbex_options.bmp"));

  const std::vector<LogEntry> log = ReadLog();
  const std::vector<LogEntry> offers = RequestsFor(log, from, "/gl");
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].query, "l=en&p=e2e-window&c=" + runs_.ExpectedLanguageCode());
  EXPECT_EQ(offers[0].status, 200);
  const std::vector<LogEntry> versions = RequestsFor(log, from, "/online_install/");
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(versions[0].query, "l=en&pn=e2e-window&c=" + runs_.ExpectedLanguageCode() + "&pd=kz4-pc");
  EXPECT_LT(offers[0].time, versions[0].time) << "the offer list comes first";
  EXPECT_TRUE(RequestsFor(log, from, "/kz_setup.exe").empty()) << "the download waits for the user's start";
  EXPECT_EQ(RequestsFor(log, from, "/kz4/web").size(), 1u) << "the first report only";

  // The close box's message asks whether to leave, on the page; the installer keeps running.
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(WaitForNewScreen(window, options, 0.01).pixels.empty()) << "no exit question";
  EXPECT_TRUE(harbex_test::SaveWindowScreenshot(window, BuildDir() + L"harbex_exit.bmp"));
  EXPECT_FALSE(runs_.process()->Wait(500));
}

}  // namespace
