// The offer report of the hand-over against the local offer service: sent once while one runs, its flag
// cleared by the completion and by a report that could not start.
#include "installer/offer_handover.h"

#include <gtest/gtest.h>

#include <string>

#include "build_settings.h"
#include "net/report_test_support.h"
#include "net/usage_report.h"
#include "state/process_state.h"
#include "tests/services_client.h"

namespace {

bool WaitForNoPing() {
  for (int i = 0; i < 400; ++i) {
    if (g_pingClient == nullptr) return true;
    Sleep(50);
  }
  return false;
}

class OfferReportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_NE(0, Init()); }
  static void TearDownTestSuite() { Finalize(); }
  void SetUp() override {
    ASSERT_TRUE(harbex_test::ControlService(HARBEX_OFFER_HOST, "/_control/reset", "{}"));
    g_pingSent = 0;
    g_bindInfo = L"A=1&B=0&";
  }
  void TearDown() override {
    EXPECT_TRUE(WaitForNoPing());
    g_bindInfo.clear();
    g_pingSent = 0;
  }
};

TEST_F(OfferReportTest, PingIsSentOnceWhileItRuns) {
  ASSERT_TRUE(harbex_test::ControlService(HARBEX_OFFER_HOST, "/_control",
                                          "{\"path\": \"/pr\", \"times\": 1, \"delay_ms\": 500}"));
  const std::size_t before = harbex_test::LoggedRequests("/pr").size();
  EXPECT_NE(0, PingBindOffers(nullptr));
  EXPECT_EQ(g_pingSent, 1);
  EXPECT_EQ(1, PingBindOffers(nullptr)) << "already under way";
  ASSERT_TRUE(WaitForNoPing());
  EXPECT_EQ(g_pingSent, 0);
  const auto logged = harbex_test::LoggedRequests("/pr");
  ASSERT_EQ(logged.size(), before + 1);
  EXPECT_EQ(logged[before].query.substr(0, 13), "A=1&B=0&&vrf=");
  EXPECT_EQ(logged[before].signature, "valid");
}

TEST_F(OfferReportTest, APingThatCannotStartClearsItsFlag) {
  // A busy slot refuses the report.
  g_pingClient = CreateAsynHttpClient(0);
  ASSERT_NE(nullptr, g_pingClient);
  EXPECT_EQ(0, PingBindOffers(nullptr));
  EXPECT_EQ(g_pingSent, 0);
  CloseAsynClientHandle(g_pingClient);
  g_pingClient = nullptr;
}

}  // namespace
