// The statistics and offer reports with the real HTTP client library against the local services: the
// signature the services check, the refusal of a second report, and the completion callback's state moves
// and WM_CLOSE reasons.
#include "net/usage_report.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "build_settings.h"
#include "net/machine_identity.h"
#include "net/report_test_support.h"
#include "state/process_state.h"
#include "state/window_messages.h"
#include "tests/services_client.h"

namespace {

using harbex_test::ControlService;
using harbex_test::LoggedRequest;
using harbex_test::LoggedRequests;

const char kStatsHost[] = HARBEX_STATS_HOST;

// The WM_CLOSE reasons that reached the main window.
std::vector<WPARAM> g_closeReasons;

// Answering WM_CLOSE here keeps the window alive: DefWindowProcW would destroy it at the first
// reason, and the first test needs the same window for reason 5 and later for reason 1.
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    g_closeReasons.push_back(wParam);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeMainWindow() {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = MainWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"UsageReportTestMain";
  // From the second test on the class is already registered and this call fails; the result is
  // ignored because CreateWindowW finds the existing registration.
  RegisterClassW(&wc);
  return CreateWindowW(wc.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
}

// Handles this thread's messages until done() holds; false when it did not within timeout_ms.
bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms = 20000) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > timeout_ms) return false;
    // Waits on input alone, for at most 20 ms. The time limit is needed because the conditions
    // read globals that a library thread may change without any message arriving here.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  return true;
}

// The elapsed time is the condition itself and the longer limit a mere fallback, so the result can
// be dropped. Tests use this to give an unwanted message or request time to show up.
void PumpFor(DWORD ms) {
  const DWORD start = GetTickCount();
  PumpUntil([&] { return GetTickCount() - start >= ms; }, ms + 1000);
}

bool IsSignature(const std::string& text) {
  return text.size() == 32 && text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

class UsageReportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_NE(0, Init()); }
  static void TearDownTestSuite() { Finalize(); }

  void SetUp() override {
    ASSERT_TRUE(ControlService(kStatsHost, "/_control/reset", "{}"));
    g_closeReasons.clear();
    // The report code and these tests share process-wide globals, so each test starts from fixed
    // values. A global that a test changes and this list lacks, such as g_installResult, has to be
    // put back by that test.
    g_reportState = 0;
    g_pingSent = 0;
    g_partnerName = L"reports";
    g_languageCode = L"en";
    g_machineId = L"0a1b2c3d4e5f";
    g_chineseEdition = 0;
    g_bindInfo.clear();
    window_ = MakeMainWindow();
    ASSERT_NE(nullptr, window_);
  }
  void TearDown() override {
    // No request may outlive its test: a late callback would write g_reportState or g_pingSent
    // after the next SetUp has set them. EXPECT rather than ASSERT lets the cleanup below run
    // after a timeout.
    EXPECT_TRUE(PumpUntil([] { return g_reportClient == nullptr && g_pingClient == nullptr; }));
    if (::IsWindow(window_)) ::DestroyWindow(window_);
    g_machineId.clear();
  }

  // Sends the report of kind from state and waits for its end; the reasons that came.
  void SendAndWait(int state, int kind) {
    // The state goes in first because the end of the report picks its reason from it: 1 gives 5, 3
    // gives 1. A failing ASSERT leaves only this helper, so the calling test runs on.
    g_reportState = state;
    ASSERT_NE(0, SendReport(window_, kind));
    ASSERT_TRUE(PumpUntil([] { return !g_closeReasons.empty(); }));
  }

  HWND window_ = nullptr;
};

TEST_F(UsageReportTest, FirstAndFinalReportsAreSignedAndPostTheirReasons) {
  const std::size_t before = LoggedRequests("/kz4/web").size();
  const std::string firstUrl = SignReportUrl(BuildReportUrl());
  SendAndWait(1, 0);
  EXPECT_EQ(g_closeReasons, std::vector<WPARAM>{5});
  EXPECT_EQ(g_reportState, 2);
  EXPECT_EQ(g_reportClient, nullptr);

  // SendAndWait returns as soon as a reason is present, so a leftover 5 would end the second wait
  // before the final report is done.
  g_closeReasons.clear();
  g_installResult = 2;
  g_installError = 1;
  const std::string finalUrl = SignReportUrl(BuildReportUrl());
  SendAndWait(3, 1);
  g_installResult = 0;
  g_installError = 0;
  EXPECT_EQ(g_closeReasons, std::vector<WPARAM>{1});
  EXPECT_EQ(g_reportState, 4);

  const std::vector<LoggedRequest> logged = LoggedRequests("/kz4/web");
  ASSERT_EQ(logged.size(), before + 2);
  const std::string prefix = std::string("http://") + kStatsHost + "/kz4/web?";
  EXPECT_EQ(logged[before].query, firstUrl.substr(prefix.size()));
  EXPECT_EQ(logged[before + 1].query, finalUrl.substr(prefix.size()));
  EXPECT_NE(firstUrl, finalUrl);
  for (std::size_t i = before; i < logged.size(); ++i) {
    EXPECT_EQ(logged[i].service, "stats");
    EXPECT_EQ(logged[i].signature, "valid") << logged[i].query;
  }
}

TEST_F(UsageReportTest, ASecondReportWhileOneRunsAndKindTwoAreRefused) {
  ASSERT_TRUE(ControlService(kStatsHost, "/_control", "{\"path\": \"/kz4/web\", \"times\": 1, \"delay_ms\": 1000}"));
  const std::size_t before = LoggedRequests("/kz4/web").size();
  g_reportState = 1;
  ASSERT_NE(0, SendReport(window_, 0));
  const AsynClientHandle running = g_reportClient;
  EXPECT_EQ(0, SendReport(window_, 1));
  EXPECT_EQ(0, SendReport(window_, 0));
  EXPECT_EQ(g_reportClient, running);
  ASSERT_TRUE(PumpUntil([] { return !g_closeReasons.empty(); }));
  EXPECT_EQ(g_closeReasons, std::vector<WPARAM>{5});

  g_reportState = 3;
  // The slot is free here, so it is the kind that gets the call refused. The pumping that follows
  // gives a request sent by mistake time to reach the log, where the count must stay at the first
  // report alone.
  EXPECT_EQ(0, SendReport(window_, 2));
  EXPECT_EQ(g_reportClient, nullptr);
  PumpFor(300);
  EXPECT_EQ(LoggedRequests("/kz4/web").size(), before + 1);
  EXPECT_EQ(g_reportState, 3);
}

TEST_F(UsageReportTest, AReportEndingAfterTheWindowWentStillMovesTheState) {
  ASSERT_TRUE(ControlService(kStatsHost, "/_control", "{\"path\": \"/kz4/web\", \"times\": 1, \"delay_ms\": 500}"));
  g_reportState = 1;
  ASSERT_NE(0, SendReport(window_, 0));
  ASSERT_TRUE(::DestroyWindow(window_));
  ASSERT_TRUE(PumpUntil([] { return g_reportClient == nullptr; }));
  EXPECT_EQ(g_reportState, 2);
  EXPECT_TRUE(g_closeReasons.empty());
}

// The callback itself, with handles of the library but no request: the state table, and what it ignores.
TEST_F(UsageReportTest, CallbackMovesTheStateOnlyForTheReportsOwnNotify) {
  // Only a start from 1 leads to state 2 and reason 5; 3, 0 and 2 end in state 4 with reason 1.
  struct Case {
    int from, to;
    WPARAM reason;
  } cases[] = {{1, 2, 5}, {3, 4, 1}, {0, 4, 1}, {2, 4, 1}};
  for (const Case& c : cases) {
    g_closeReasons.clear();
    g_reportState = c.from;
    g_reportClient = CreateAsynHttpClient(0);
    ASSERT_NE(nullptr, g_reportClient);
    SetPara(g_reportClient, reinterpret_cast<INT_PTR>(window_));
    const AsynClientHandle other = CreateAsynHttpClient(0);
    // Three calls that must change nothing: a Notify for another handle, a Progress for the
    // report's own handle, and a Notify for a null handle while the slot is taken.
    EXPECT_EQ(1, OnReportRequestDone(CAsynDataDown_Notify, 1, other));
    EXPECT_EQ(1, OnReportRequestDone(CAsynDataDown_Progress, 50, g_reportClient));
    EXPECT_EQ(1, OnReportRequestDone(CAsynDataDown_Notify, 2, nullptr));
    PumpFor(50);
    EXPECT_EQ(g_reportState, c.from) << "only the report's own Notify counts";
    EXPECT_TRUE(g_closeReasons.empty());
    ASSERT_NE(nullptr, g_reportClient);

    EXPECT_EQ(1, OnReportRequestDone(CAsynDataDown_Notify, 2, g_reportClient));
    EXPECT_EQ(g_reportClient, nullptr);
    EXPECT_EQ(g_reportState, c.to) << c.from;
    PumpFor(50);
    EXPECT_EQ(g_closeReasons, std::vector<WPARAM>{c.reason}) << c.from;
    CloseAsynClientHandle(other);
  }
}

// The callback runs on a library thread while the close path reads the state on the UI thread and, on "first
// report done", sends the final report at once: that report must never find the slot still taken.
TEST_F(UsageReportTest, AReportThatReadsDoneHasFreedItsSlot) {
  // The interleaving of the two threads differs from round to round, so many rounds are needed to
  // meet the narrow moment between freeing the slot and moving the state.
  for (int round = 0; round < 300; ++round) {
    g_reportState = 1;
    const AsynClientHandle client = CreateAsynHttpClient(0);
    ASSERT_NE(nullptr, client);
    g_reportClient = client;
    bool slotTakenWhenDone = false;
    std::thread library([client] { OnReportRequestDone(CAsynDataDown_Notify, 1, client); });
    while (true) {
      // State before slot, in this order: with the slot read first, it could be seen as taken
      // before the callback frees it and the state as 2 just after, which would fail the test
      // although the callback kept its order.
      const int state = g_reportState;
      const AsynClientHandle slot = g_reportClient;
      if (state == 1) continue;
      slotTakenWhenDone = slot != nullptr;
      break;
    }
    // Joined before the ASSERT, which returns on failure: destroying a thread object that is still
    // joinable ends the process.
    library.join();
    ASSERT_FALSE(slotTakenWhenDone) << "round " << round;
    EXPECT_EQ(g_reportState, 2);
  }
  EXPECT_TRUE(g_closeReasons.empty()) << "no window was given to post to";
}

TEST_F(UsageReportTest, OfferReportCarriesTheSelectionTextUnchanged) {
  EXPECT_EQ(BuildBindPingUrl(), std::string("http://") + HARBEX_OFFER_HOST + "/pr?");
  g_bindInfo = L"A=1&B=0&";
  EXPECT_EQ(BuildBindPingUrl(), std::string("http://") + HARBEX_OFFER_HOST + "/pr?A=1&B=0&");
  g_chineseEdition = 1;
  EXPECT_EQ(BuildBindPingUrl(), std::string("http://") + HARBEX_OFFER_HOST_CN + "/pr?A=1&B=0&");
  g_chineseEdition = 0;

  ASSERT_TRUE(ControlService(HARBEX_OFFER_HOST, "/_control", "{\"path\": \"/pr\", \"times\": 1, \"delay_ms\": 500}"));
  const std::size_t before = LoggedRequests("/pr").size();
  g_pingSent = 1;
  g_reportState = 1;
  ASSERT_NE(0, SendBindPing(window_));
  EXPECT_EQ(0, SendBindPing(window_)) << "one offer report at a time";
  ASSERT_TRUE(PumpUntil([] { return g_pingClient == nullptr; }));
  EXPECT_EQ(g_pingSent, 0);
  EXPECT_EQ(g_reportState, 1) << "the offer report leaves the statistics state alone";

  g_bindInfo.clear();
  ASSERT_NE(0, SendBindPing(window_));
  ASSERT_TRUE(PumpUntil([] { return g_pingClient == nullptr; }));
  PumpFor(100);
  EXPECT_TRUE(g_closeReasons.empty());

  const std::vector<LoggedRequest> logged = LoggedRequests("/pr");
  ASSERT_EQ(logged.size(), before + 2);
  // The selection text keeps its own trailing '&' and the signature brings another: 8 characters
  // of "A=1&B=0&" and 5 of "&vrf=" make 13. With an empty text only those 5 precede the signature.
  EXPECT_EQ(logged[before].query.substr(0, 13), "A=1&B=0&&vrf=");
  EXPECT_TRUE(IsSignature(logged[before].query.substr(13))) << logged[before].query;
  EXPECT_EQ(logged[before + 1].query.substr(0, 5), "&vrf=");
  EXPECT_TRUE(IsSignature(logged[before + 1].query.substr(5))) << logged[before + 1].query;
  for (std::size_t i = before; i < logged.size(); ++i) {
    EXPECT_EQ(logged[i].service, "offer");
    EXPECT_EQ(logged[i].signature, "valid") << logged[i].query;
  }
}

// Offer Ids stand in the selection text as the offer list gives them. The library escapes what a request line
// cannot carry, and the service checks the signature over the text it received.
TEST_F(UsageReportTest, OfferIdsWithBlanksAndNonAsciiCharactersAreSignedAsSent) {
  struct Case {
    const wchar_t* selection;
    const char* sent;
  } cases[] = {
      {L"Tool B\u00e4r=1&Zip=0&", "Tool%20B%C3%A4r=1&Zip=0&"},
      {L"\u00e9t\u00e9 \u65e5\u672c=1&", "%C3%A9t%C3%A9%20%E6%97%A5%E6%9C%AC=1&"},
      {L"say \"hi\" <b>{x}|y^`\\=0&", "say%20%22hi%22%20%3Cb%3E%7Bx%7D%7Cy%5E%60%5C=0&"},
      {L"50%20off 100%=1&", "50%20off%20100%=1&"},
  };
  const std::size_t before = LoggedRequests("/pr").size();
  for (const Case& c : cases) {
    g_bindInfo = c.selection;
    ASSERT_NE(0, SendBindPing(window_)) << c.sent;
    ASSERT_TRUE(PumpUntil([] { return g_pingClient == nullptr; })) << c.sent;
  }
  const std::vector<LoggedRequest> logged = LoggedRequests("/pr");
  ASSERT_EQ(logged.size(), before + std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const LoggedRequest& request = logged[before + i];
    const std::string start = std::string(cases[i].sent) + "&vrf=";
    EXPECT_EQ(request.query.substr(0, start.size()), start);
    EXPECT_TRUE(IsSignature(request.query.substr(start.size()))) << request.query;
    EXPECT_EQ(request.signature, "valid") << request.query;
  }
}

TEST_F(UsageReportTest, ALongSelectionTextIsSignedOverTheWholeUrl) {
  // Each entry, such as OFFER1000=1&, has 12 characters, so 600 of them give 7200, well over the
  // 6000 asked for below. Every third entry is 1, beginning with the first.
  for (int i = 0; i < 600; ++i) g_bindInfo += L"OFFER" + std::to_wstring(1000 + i) + (i % 3 ? L"=0&" : L"=1&");
  const std::string url = BuildBindPingUrl();
  ASSERT_GT(url.size(), 6000u);
  const std::size_t before = LoggedRequests("/pr").size();
  ASSERT_NE(0, SendBindPing(window_));
  ASSERT_TRUE(PumpUntil([] { return g_pingClient == nullptr; }));
  const std::vector<LoggedRequest> logged = LoggedRequests("/pr");
  ASSERT_EQ(logged.size(), before + 1);
  const std::string prefix = std::string("http://") + HARBEX_OFFER_HOST + "/pr?";
  EXPECT_EQ(logged[before].query, SignReportUrl(url).substr(prefix.size()));
  EXPECT_EQ(logged[before].signature, "valid");
}

}  // namespace
