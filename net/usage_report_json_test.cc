// The statistics JSON of the report's cases, read back with the project's JSON reader: valid JSON with the
// members in their order and every text as it was, hostile partner values included.
#include "net/usage_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_settings.h"
#include "foundation/text_helpers.h"
#include "net/machine_identity.h"
#include "net/report_test_support.h"
#include "state/process_state.h"

namespace {

using harbex_test::JsonMembers;
using harbex_test::ReadJsonMembers;

std::wstring OwnPath() {
  wchar_t self[MAX_PATH] = {};
  // The report reads its version from this path, so the test program itself must carry the version
  // 4.1.2.3000 that the cases expect. If the call fails, the zeroed buffer gives an empty path.
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return self;
}

std::wstring WindowsVersion() {
  // The same system call as in the report, made in the same process, so both sides see the same
  // version whatever Windows reports to this program.
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  GetVersionExW(&version);
#pragma GCC diagnostic pop
  return std::to_wstring(version.dwMajorVersion) + L"." + std::to_wstring(version.dwMinorVersion);
}

// What a run's outcome puts into the report.
struct Outcome {
  // Cases are filled by position, so the field order matters: first the label for failure
  // messages, then the state to set, then the texts expected from it.
  const char* what;
  int silent, result, error, setupStarted;
  __time32_t start, end;
  std::uint32_t thisRun, total;
  // seconds is expected twice, as "dr" and as "data.downloadtime".
  const wchar_t *m, *o, *p, *errorinfo, *seconds, *size, *speed, *totalText;
};

// The first report of an interactive run that has only loaded its page.
const Outcome kFirstReport = {"first report", 0, 0, 0, 0, 1000, 1000, 0, 0,
                              L"normal", L"start", L"", L"noerror", L"0", L"0", L"0", L"0"};

class ReportJsonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Expected compares "d" with this variable, so the tests rely on GetMachineId handing back an
    // id that is already set.
    g_machineId = L"00aa11bb22cc";
    g_partnerName = L"partner01";
    g_languageCode = L"en";
    g_modulePath = OwnPath();
  }
  void TearDown() override {
    g_machineId.clear();
    g_partnerName.clear();
    g_languageCode.clear();
    g_modulePath.clear();
    // The globals outlive each test, so the outcome is reset as well. This sets both times to
    // 1000, which is why they are zeroed only afterwards.
    Apply(kFirstReport);
    g_downloadStartTime = g_downloadEndTime = 0;
  }

  static void Apply(const Outcome& outcome) {
    // Sets every state field of the case, so that no case inherits a value from the one before.
    g_silentMode = outcome.silent;
    g_installResult = outcome.result;
    g_installError = outcome.error;
    g_setupStarted = outcome.setupStarted;
    g_downloadStartTime = outcome.start;
    g_downloadEndTime = outcome.end;
    g_downloadedThisRun = outcome.thisRun;
    g_totalDownloaded = outcome.total;
  }

  static JsonMembers Expected(const Outcome& outcome) {
    // Reads the globals when called, so it must run after the test has set its texts. The "data."
    // keys are how the reader names members of the nested object.
    return {{L"pm", L"win"},
            {L"d", g_machineId},
            {L"cv", GetIEMajorVersion()},
            {L"pn", g_partnerName},
            {L"l", g_languageCode},
            {L"lc", GetCountryCode()},
            {L"sv", WindowsVersion()},
            {L"uid", L""},
            {L"pt", L"installonline"},
            {L"browser", L""},
            {L"version", L"4.1.2.3000"},
            {L"dt", L"users"},
            {L"m", outcome.m},
            {L"n", L"download"},
            {L"o", outcome.o},
            {L"dr", outcome.seconds},
            {L"p", outcome.p},
            {L"data.errorinfo", outcome.errorinfo},
            {L"data.downloadsize", outcome.size},
            {L"data.downloadtime", outcome.seconds},
            {L"data.downloadspeed", outcome.speed},
            {L"data.totaldownload", outcome.totalText}};
  }
};

TEST_F(ReportJsonTest, FirstReportOfAnInteractiveRunIsOneLineWithABlankAfterEachColon) {
  Apply(kFirstReport);
  // Compares the raw text, because reading it back would not show the spacing: a blank after each
  // colon, none after a comma.
  const std::string expected =
      "{\"pm\": \"win\",\"d\": \"00aa11bb22cc\",\"cv\": \"" + WideToUtf8(GetIEMajorVersion()) +
      "\",\"pn\": \"partner01\",\"l\": \"en\",\"lc\": \"" + WideToUtf8(GetCountryCode()) + "\",\"sv\": \"" +
      WideToUtf8(WindowsVersion()) +
      "\",\"uid\": \"\",\"pt\": \"installonline\",\"browser\": \"\",\"version\": \"4.1.2.3000\",\"dt\": \"users\","
      "\"m\": \"normal\",\"n\": \"download\",\"o\": \"start\",\"dr\": \"0\",\"p\": \"\",\"data\": {\"errorinfo\": "
      "\"noerror\",\"downloadsize\": \"0\",\"downloadtime\": \"0\",\"downloadspeed\": \"0\",\"totaldownload\": \"0\"}}";
  EXPECT_EQ(BuildReportJson(), expected);
}

TEST_F(ReportJsonTest, OutcomesReadBackInOrder) {
  // The numbers cover the edge cases: 5000 bytes in 30 s round up to 167, equal times give speed 0
  // without a division, and a start of -1 makes both duration and speed 0 while the sizes are
  // still reported.
  const Outcome outcomes[] = {
      kFirstReport,
      {"silent mode", 1, 0, 0, 0, 1000, 1000, 0, 0, L"silence", L"start", L"", L"noerror", L"0", L"0", L"0", L"0"},
      {"failure without setup", 0, 2, 2, 0, 1000, 1030, 5000, 9000, L"normal", L"fail", L"installfail",
       L"neterror", L"30", L"5000", L"167", L"9000"},
      {"user abort", 0, 2, 1, 0, 1000, 1010, 0, 0, L"normal", L"fail", L"installfail", L"userabort", L"10", L"0",
       L"0", L"0"},
      {"success", 1, 1, 0, 1, 2000, 2008, 1000000, 3000000, L"silence", L"success", L"installsuccess",
       L"noerror", L"8", L"1000000", L"125000", L"3000000"},
      {"a time unknown", 0, 1, 0, 0, -1, 50, 700, 700, L"normal", L"success", L"installfail", L"noerror", L"0",
       L"700", L"0", L"700"},
  };
  for (const Outcome& outcome : outcomes) {
    Apply(outcome);
    EXPECT_EQ(ReadJsonMembers(Utf8ToWide(BuildReportJson())), Expected(outcome)) << outcome.what;
  }
}

TEST_F(ReportJsonTest, HostileTextsStayValidJson) {
  Apply(kFirstReport);
  const std::wstring hostile[] = {
      L"a\"b",
      L"back\\slash\\",
      L"\"}, \"o\": \"success",
      L"line\r\nbreak\ttab\x0001\x001f\b\f",
      L"caf\x00e9 \x4e2d\x6587 \xd83d\xde00",
      L"\\\"\\u0041",
  };
  for (const std::wstring& partner : hostile) {
    g_partnerName = partner;
    g_machineId = L"id\"" + partner;
    // The trailing backslash would escape the closing quote of the value if it were written as it
    // is.
    g_languageCode = partner + L"\\";
    const std::string json = BuildReportJson();
    // Raw control characters are not allowed inside JSON strings, and a line break would also
    // split the one-line text.
    EXPECT_EQ(json.find_first_of(std::string("\r\n\t\x01", 4)), std::string::npos);
    EXPECT_EQ(ReadJsonMembers(Utf8ToWide(json)), Expected(kFirstReport)) << json;
  }
}

TEST_F(ReportJsonTest, UrlCarriesThePercentEncodedJson) {
  Apply(kFirstReport);
  // A blank and a non-ASCII letter: they must arrive as %20 and as the two UTF-8 bytes %C3%A9.
  g_partnerName = L"p n\x00e9";
  const std::string url = BuildReportUrl();
  const std::string prefix = std::string("http://") + HARBEX_STATS_HOST + "/kz4/web?data=";
  // Fatal on failure, since substr below throws when the URL is shorter than the prefix.
  ASSERT_EQ(url.compare(0, prefix.size(), prefix), 0) << url;
  const std::string data = url.substr(prefix.size());
  // Quotes, braces, colons, "&" and "+" are missing from this set, so each must appear escaped.
  EXPECT_EQ(data.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!'()*-._~%"),
            std::string::npos);
  // The 15th character is the "%" of the escaped blank after the colon.
  EXPECT_EQ(data.compare(0, 15, "%7B%22pm%22%3A%"), 0) << data;
  EXPECT_NE(data.find("%22pn%22%3A%20%22p%20n%C3%A9%22"), std::string::npos) << data;
}

}  // namespace
