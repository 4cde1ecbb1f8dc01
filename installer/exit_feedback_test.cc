// The cancel report: its JSON with hostile suggestion and reason texts read back with the project's JSON
// reader, and its unsigned request at the local statistics service.
#include "installer/exit_feedback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_settings.h"
#include "foundation/text_helpers.h"
#include "net/machine_identity.h"
#include "net/percent_encode.h"
#include "net/report_test_support.h"
#include "state/process_state.h"

namespace {

using harbex_test::JsonMembers;
using harbex_test::ReadJsonMembers;

// Reads the globals at the time of the call, so it must run after a test has changed them. The
// nested data object appears as flat names, "data.v" and "data.reason". The version is expected
// empty because SetUp clears g_modulePath.
JsonMembers Expected(const std::wstring& suggestion, const std::wstring& reason) {
  return {{L"uid", L"0"},          {L"l", g_languageCode},      {L"sv", L"Win32"},
          {L"pn", g_partnerName},  {L"d", g_machineId},         {L"version", L""},
          {L"pt", L"cancelInstall"}, {L"dr", L"0:0"},           {L"m", L"open"},
          {L"n", L""},             {L"o", L""},                 {L"dt", L"users"},
          {L"browser", L"webkit"}, {L"pm", L"win"},             {L"data.v", suggestion},
          {L"data.reason", reason}};
}

// Gives the globals that go into the report known values for each test and clears the identity
// texts afterwards, so that they don't leak into other tests.
class ExitFeedbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_languageCode = L"en";
    g_partnerName = L"partner01";
    g_machineId = L"00aa11bb22cc";
    g_modulePath.clear();
  }
  void TearDown() override {
    g_languageCode.clear();
    g_partnerName.clear();
    g_machineId.clear();
  }
  // Runs once after the last test of the suite, because the report's client is left to the library
  // until it finalises.
  static void TearDownTestSuite() { Finalize(); }
};

// Compares the whole text, which also fixes the order of the members and the absence of blanks;
// the parsed comparison below would not necessarily notice either.
TEST_F(ExitFeedbackTest, ReportTextHasItsOwnFormatWithoutBlanks) {
  EXPECT_EQ(BuildCancelReportText(L"too slow", L"reason_2"),
            L"{\"uid\":\"0\",\"l\":\"en\",\"sv\":\"Win32\",\"pn\":\"partner01\",\"d\":\"00aa11bb22cc\",\"version\":\"\","
            L"\"pt\":\"cancelInstall\",\"dr\":\"0:0\",\"m\":\"open\",\"n\":\"\",\"o\":\"\",\"dt\":\"users\","
            L"\"browser\":\"webkit\",\"pm\":\"win\",\"data\":{\"v\":\"too slow\",\"reason\":\"reason_2\"}}");
}

TEST_F(ExitFeedbackTest, HostileTextsStayValidJson) {
  // The pairs are suggestion and reason. They cover empty texts, quotes, trailing backslashes,
  // control characters and characters outside ASCII, including a surrogate pair. The fourth pair
  // tries to close the data object early and add a second "pt" member.
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"", L""},
      {L"say \"no\"", L"r\"1"},
      {L"C:\\path\\", L"\\"},
      {L"\"},\"pt\":\"other", L"x\"}}"},
      {L"two\r\nlines\tand\x0001\x001f\b\f", L"\n"},
      {L"tr\x00e8s lent \x592a\x6162 \xd83d\xde00", L"raison\x00e9"},
  };
  for (const auto& c : cases) {
    // Partner name and language get a quote, a backslash or a control character as well, so that
    // their escaping is tested along with that of the two arguments.
    g_partnerName = L"p\"n\\" + c.second;
    g_languageCode = c.first + L"\x0002";
    EXPECT_EQ(ReadJsonMembers(BuildCancelReportText(c.first, c.second)), Expected(c.first, c.second)) << c.first;
  }
}

TEST_F(ExitFeedbackTest, ReportReachesTheStatisticsServiceUnsigned) {
  const std::wstring suggestion = L"a \"quoted\" & long suggestion\r\n\x00e9";
  // The log may already hold requests, so the new one is recognised by its position after this
  // count.
  const std::size_t before = harbex_test::LoggedRequests("/kz4/web").size();
  // The expected query is made with the same steps, UTF-8 first and percent-encoding second.
  std::string data = WideToUtf8(BuildCancelReportText(suggestion, L"reason_3"));
  PercentEncode(data);
  SendCancelInstallReport(suggestion, L"reason_3");
  std::vector<harbex_test::LoggedRequest> logged;
  // The send returns before the request has arrived, so the log is polled for up to 10 s, 100
  // times 100 ms.
  for (int i = 0; i < 100 && logged.size() <= before; ++i) {
    Sleep(100);
    logged = harbex_test::LoggedRequests("/kz4/web");
  }
  // An ASSERT, because logged[before] below would be out of range if nothing had arrived. It also
  // fails if more than one request was sent.
  ASSERT_EQ(logged.size(), before + 1);
  EXPECT_EQ(logged[before].service, "stats");
  EXPECT_EQ(logged[before].query, "data=" + data);
  EXPECT_EQ(logged[before].signature, "none");
}

TEST_F(ExitFeedbackTest, IgnoreResponseCallbackOnlyAnswersOne) {
  EXPECT_EQ(1, IgnoreResponseCallback(0, 0, nullptr));
}

}  // namespace
