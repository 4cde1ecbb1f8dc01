// The real Harbex.exe under Wine against the local services, run silently from a copy of the demo layout, each
// run with its own temporary folder (so its own work folder and bind folder) and its own install folder: what each
// kind of run asks the services, what it hands to the setup package, and what it leaves behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "build_settings.h"
#include "foundation/md5.h"
#include "installer/harbex_e2e_support.h"
#include "installer/scoped_wine_version.h"
#include "tests/services_client.h"
#include "tests/test_support.h"

namespace {

using harbex_e2e::FormatReport;
using harbex_e2e::InstallerRuns;
using harbex_e2e::kPackagePath;
using harbex_e2e::LogEntry;
using harbex_e2e::ReadLog;
using harbex_e2e::ReportMember;
using harbex_e2e::ReportMembers;
using harbex_e2e::ReportText;
using harbex_e2e::Requests;
using harbex_e2e::SortRequests;
using harbex_test::BinDir;
using harbex_test::BuildDir;
using harbex_test::ControlService;
using harbex_test::ReadFileBytes;

const char kDownloadHost[] = HARBEX_DOWNLOAD_HOST;
const char kVersionHost[] = HARBEX_VERSION_HOST;
const DWORD kRunTimeoutMs = 120000;
const long long kRangeSize = 2097152;
const char kDefaultOptions[] = "-dsc:0 -ssc:1 -qsc:1 -sdc:0 -ueip:0 -frun:0 -binfo:{}";

// The demo setup package as a kind of signing-demo\ signed it ("maker" is the one the served folder holds).
std::string Package(const wchar_t* kind) {
  return ReadFileBytes(BuildDir() + L"signing-demo\\" + kind + L"\\kz_setup.exe");
}

// The running Windows version, as the installer reads it.
OSVERSIONINFOW WindowsVersion() {
  OSVERSIONINFOW version = {sizeof(version)};
  GetVersionExW(&version);
  return version;
}

// The running Windows version as the reports' "sv" writes it.
std::string WindowsVersionText() {
  const OSVERSIONINFOW version = WindowsVersion();
  return std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion);
}

// The ranges "first-last" that the segmented download asks for a package of that size.
std::set<std::string> RangesOf(long long size) {
  std::set<std::string> ranges;
  for (long long offset = 0; offset < size; offset += kRangeSize) {
    ranges.insert(std::to_string(offset) + "-" + std::to_string(std::min(offset + kRangeSize, size) - 1));
  }
  return ranges;
}

// "first-last" of a ranged request.
std::string RangeOf(const LogEntry& entry) {
  const std::string range = entry.Header("Range");
  return range.compare(0, 6, "bytes=") == 0 ? range.substr(6) : range;
}

long long RangeLength(const std::string& range) {
  const size_t dash = range.find('-');
  return std::stoll(range.substr(dash + 1)) - std::stoll(range.substr(0, dash)) + 1;
}

std::string Member(const std::vector<ReportMember>& members, const std::string& key) {
  for (const ReportMember& member : members) {
    if (member.key == key) return member.value;
  }
  return "<missing>";
}

bool IsDigits(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What a final report must say about the run.
struct ReportExpectation {
  const char* outcome;      // "success" or "fail"
  long long downloadSize;   // data.downloadsize, the bytes received in this run
  long long totalDownload;  // data.totaldownload
};

// Checks the layout and every member of a statistics report, windows being the "sv" that the installer must have
// seen; returns its members.
std::vector<ReportMember> CheckReport(const LogEntry& report, const std::string& partner, const std::string& language,
                                      const std::string& windows) {
  EXPECT_EQ(report.signature, "valid") << report.query;
  const std::string text = ReportText(report.query);
  const std::vector<ReportMember> members = ReportMembers(text);
  std::vector<std::string> keys;
  for (const ReportMember& member : members) keys.push_back(member.key);
  const std::vector<std::string> expectedKeys = {
      "pm", "d", "cv", "pn", "l", "lc", "sv", "uid", "pt", "browser", "version", "dt", "m", "n", "o", "dr", "p",
      "data.errorinfo", "data.downloadsize", "data.downloadtime", "data.downloadspeed", "data.totaldownload"};
  EXPECT_EQ(keys, expectedKeys) << text;
  EXPECT_EQ(FormatReport(members), text) << "one blank after each colon, none after the commas";

  const std::string machineId = Member(members, "d");
  EXPECT_TRUE(machineId.empty() || (machineId.size() == 12 && machineId.find_first_not_of("0123456789abcdef") ==
                                                                  std::string::npos))
      << machineId;
  EXPECT_EQ(Member(members, "pm"), "win");
  EXPECT_TRUE(IsDigits(Member(members, "cv"))) << Member(members, "cv");
  EXPECT_EQ(Member(members, "pn"), partner);
  EXPECT_EQ(Member(members, "l"), language);
  EXPECT_EQ(Member(members, "sv"), windows);
  EXPECT_EQ(Member(members, "uid"), "");
  EXPECT_EQ(Member(members, "pt"), "installonline");
  EXPECT_EQ(Member(members, "browser"), "");
  EXPECT_EQ(Member(members, "version"), HARBEX_VERSION_TEXT);
  EXPECT_EQ(Member(members, "dt"), "users");
  EXPECT_EQ(Member(members, "m"), "silence");
  EXPECT_EQ(Member(members, "n"), "download");
  return members;
}

void CheckFirstReport(const LogEntry& report, const std::string& partner, const std::string& language,
                      const std::string& windows) {
  SCOPED_TRACE("first report");
  const std::vector<ReportMember> members = CheckReport(report, partner, language, windows);
  EXPECT_EQ(Member(members, "o"), "start");
  EXPECT_EQ(Member(members, "p"), "");
  EXPECT_EQ(Member(members, "dr"), "0");
  EXPECT_EQ(Member(members, "data.errorinfo"), "noerror");
  for (const char* key : {"data.downloadsize", "data.downloadtime", "data.downloadspeed", "data.totaldownload"}) {
    EXPECT_EQ(Member(members, key), "0") << key;
  }
}

void CheckFinalReport(const LogEntry& report, const std::string& partner, const std::string& language,
                      const std::string& windows, const ReportExpectation& expected) {
  SCOPED_TRACE("final report");
  const std::vector<ReportMember> members = CheckReport(report, partner, language, windows);
  const bool success = std::string(expected.outcome) == "success";
  EXPECT_EQ(Member(members, "o"), expected.outcome);
  EXPECT_EQ(Member(members, "p"), success ? "installsuccess" : "installfail");
  EXPECT_EQ(Member(members, "data.errorinfo"), success ? "noerror" : "neterror");
  EXPECT_EQ(Member(members, "data.downloadsize"), std::to_string(expected.downloadSize));
  EXPECT_EQ(Member(members, "data.totaldownload"), std::to_string(expected.totalDownload));
  const std::string seconds = Member(members, "dr");
  ASSERT_TRUE(IsDigits(seconds) && !seconds.empty()) << seconds;
  EXPECT_LT(std::stoi(seconds), 120);
  EXPECT_EQ(Member(members, "data.downloadtime"), seconds);
  char speed[32] = "0";
  if (std::stoi(seconds) > 0) std::snprintf(speed, sizeof(speed), "%.0f", expected.downloadSize / std::stod(seconds));
  EXPECT_EQ(Member(members, "data.downloadspeed"), speed);
}

class HarbexEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ControlService(kDownloadHost, "/_control/reset", "{}"));
    ASSERT_TRUE(runs_.ready()) << "the demo layout is missing: build the target harbex_demo";
    package_ = ReadFileBytes(BuildDir() + L"served\\kz_setup.exe");
    ASSERT_GT(package_.size(), 4 * kRangeSize) << "the served package must span five ranges";
  }

  // Gives the run a partner value of its own, which its queries and reports carry.
  void SetPartner(const std::string& partner) {
    partner_ = partner;
    runs_.SetConfig(L"pn", harbex_test::WideFromUtf8(partner).c_str());
  }

  // Runs the installer to its end: its exit code, and its requests in *requests.
  int Run(const std::wstring& arguments, Requests* requests, bool keepTemporaryFolder = false) {
    const size_t from = ReadLog().size();
    if (!runs_.Start(arguments, keepTemporaryFolder)) return -2;
    const int exitCode = runs_.Wait(kRunTimeoutMs);
    *requests = SortRequests(ReadLog(), from, partner_);
    return exitCode;
  }

  // The start record that the setup package must have left: the command line and the working directory.
  std::string ExpectedSetupMark(const std::string& options) const {
    return runs_.ExpectedSetupMark(runs_.workDir(), options);
  }

  // What every run leaves, whatever its outcome: the status marks, and no request of an offer service (silent).
  void CheckEveryRun(int exitCode, const Requests& requests) {
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(runs_.StatusMark(L"KzInstall"), L"1");
    EXPECT_EQ(runs_.StatusMark(L"RunTorvanePath"), L"NotStartTorvane");
    EXPECT_EQ(runs_.StatusMark(L"Quit"), L"1");
    for (const LogEntry& entry : requests.others) ADD_FAILURE() << "unexpected request " << entry.path;
    for (const LogEntry& query : requests.versionQueries) {
      EXPECT_EQ(query.query, "l=en&pn=" + partner_ + "&c=" + runs_.ExpectedLanguageCode() + "&pd=kz4-pc");
    }
    ASSERT_EQ(requests.reports.size(), 2u);
    CheckFirstReport(requests.reports[0], partner_, runs_.ExpectedLanguageCode(), windows_);
  }

  // The setup ran with the options and the browser is in place; selbind.ini lists no offer.
  void CheckSetupRan(const std::string& options) {
    EXPECT_EQ(ReadFileBytes(runs_.setupMarkPath()), ExpectedSetupMark(options));
    const std::string browser = ReadFileBytes(runs_.installDir() + L"Bin\\Torvane.exe");
    EXPECT_TRUE(!browser.empty() && browser == ReadFileBytes(BinDir() + L"Torvane.exe"));
    const std::wstring bindList = runs_.bindListPath();
    EXPECT_EQ(GetPrivateProfileIntW(L"Bind", L"count", -1, bindList.c_str()), 0);
    wchar_t section[64] = {};
    EXPECT_EQ(GetPrivateProfileSectionW(L"BindPath", section, ARRAYSIZE(section), bindList.c_str()), 0u);
  }

  void CheckSetupNotRun() {
    EXPECT_EQ(GetFileAttributesW(runs_.setupMarkPath().c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(runs_.installDir().c_str()), INVALID_FILE_ATTRIBUTES);
  }

  InstallerRuns runs_;
  std::string package_;  // the package of the served folder
  std::string partner_ = "demo";
  std::string windows_ = WindowsVersionText();  // the "sv" of the reports
};

// The runs that differ only in their configuration, the services' behaviour and what the work folder holds.
struct RunCase {
  const char* name;
  std::vector<std::pair<const wchar_t*, const wchar_t*>> config;  // keys of inscfg.ini
  const wchar_t* arguments;                                       // before the KzPath switch
  std::vector<std::pair<const char*, std::string>> rules;         // host and control rule
  const wchar_t* servedKind;  // the kind of signing-demo\ put in place for download; null: the served folder's
  const wchar_t* leftKind;    // the kind left in the work folder by an earlier run; null: none
  // Expected requests.
  int versionQueries;
  int probes;
  bool allRanges;  // every range of the package once
  int wholeDownloads;
  // Expected outcome.
  const char* options;  // the setup's /Config= text; null: the setup must not run
  bool downloaded;      // the package came in this run (the final report counts it)
  // The Windows version that Wine presents to Harbex.exe in this run ("win10", ...), and the "sv" the reports
  // then carry; null: the prefix's own, which the test program sees too.
  const wchar_t* wineVersion = nullptr;
  const char* windowsSeen = nullptr;
};

// The case's name in test output, instead of its bytes.
void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

// The Windows minimum of an answer that the running Windows does not meet.
std::string TooNewWindows() { return std::to_string(WindowsVersion().dwMajorVersion + 1) + ".0"; }

std::vector<RunCase> RunCases() {
  const std::string failingVersion = "{\"path\": \"/online_install/\", \"status\": 503, \"body\": \"busy\"}";
  return {
      {"RangesWithTheSilentSwitch", {}, L"/S", {}, nullptr, nullptr, 1, 1, true, 0, kDefaultOptions, true},
      {"OneRequestWithTheSilentKey",
       {{L"silent", L"1"}, {L"mt", L"0"}, {L"desktopshortcut_checked", L"1"}, {L"UEIP_checked", L"1"},
        {L"finished_runtorvane", L"1"}},
       L"", {}, nullptr, nullptr, 1, 0, false, 1, "-dsc:1 -ssc:1 -qsc:1 -sdc:0 -ueip:1 -frun:0 -binfo:{}", true},
      {"ServerWithoutRanges",
       {{L"setdefaultbrowser_checked", L"1"}, {L"finished_runtorvane", L"1"}},
       L"-s", {{kDownloadHost, "{\"path\": \"/kz_setup.exe\", \"ignore_range\": true}"}}, nullptr, nullptr,
       1, 1, false, 1, "-dsc:0 -ssc:1 -qsc:1 -sdc:1 -ueip:0 -frun:1 -binfo:{}", true},
      {"VersionServiceFailing", {}, L"/S", {{kVersionHost, failingVersion}}, nullptr, nullptr, 3, 0, false, 0,
       nullptr, false},
      {"AnswerWithSizeZero", {}, L"/S",
       {{kVersionHost, "{\"path\": \"/online_install/\", \"version\": {\"size\": 0}}"}}, nullptr, nullptr, 1, 0,
       false, 0, nullptr, false},
      {"WindowsOlderThanTheMinimum", {}, L"/S",
       {{kVersionHost, "{\"path\": \"/online_install/\", \"version\": {\"win\": \"" + TooNewWindows() + "\"}}"}},
       nullptr, nullptr, 1, 0, false, 0, nullptr, false},
      // Windows 10 presents itself as 10.0 to the installer, so an answer asking for 8.1 installs.
      {"WindowsTenMeetsAMinimumOfEightPointOne", {}, L"/S",
       {{kVersionHost, "{\"path\": \"/online_install/\", \"version\": {\"win\": \"6.3\"}}"}}, nullptr, nullptr, 1, 1,
       true, 0, kDefaultOptions, true, L"win10", "10.0"},
      {"UnsignedPackage", {}, L"/S", {}, L"unsigned", nullptr, 1, 1, true, 0, nullptr, true},
      {"OtherSignersPackage", {}, L"/S", {}, L"other", nullptr, 1, 1, true, 0, nullptr, true},
      {"UnsignedPackageLeftByAnEarlierRun", {}, L"/S", {}, L"unsigned", L"unsigned", 1, 1, true, 0, nullptr, true},
      {"MakersPackageLeftByAnEarlierRun", {}, L"/S", {}, nullptr, L"maker", 1, 0, false, 0, kDefaultOptions, false},
  };
}

class HarbexRunTest : public HarbexEndToEndTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(HarbexRunTest, LeavesWhatItsCaseExpects) {
  const RunCase& c = GetParam();
  SetPartner(std::string("e2e-") + c.name);
  for (const auto& key : c.config) runs_.SetConfig(key.first, key.second);
  for (const auto& rule : c.rules) ASSERT_TRUE(ControlService(rule.first, "/_control", rule.second)) << rule.second;
  // Every test program that starts Harbex.exe talks to the services and holds their lock, as this one does, so no
  // run of another test sees this version.
  std::optional<ScopedWineVersion> windows;
  if (c.wineVersion != nullptr) {
    windows.emplace(L"Harbex.exe", c.wineVersion);
    ASSERT_TRUE(windows->set());
    windows_ = c.windowsSeen;
  }
  std::string served = package_;
  if (c.servedKind != nullptr) {
    served = Package(c.servedKind);
    // The version service announces the size and MD5 of the file put in place, so only the signature differs.
    ASSERT_TRUE(harbex_test::PutServiceFile(kDownloadHost, kPackagePath, served));
  }
  if (c.leftKind != nullptr) {
    runs_.NewTemporaryFolder();
    ASSERT_TRUE(CreateDirectoryW(runs_.workDir().c_str(), nullptr));
    ASSERT_TRUE(harbex_test::WriteFileBytes(runs_.workDir() + L"kz_setup.exe", Package(c.leftKind)));
  }

  Requests requests;
  const int exitCode = Run(std::wstring(c.arguments) + L" " + runs_.KzPathSwitch(), &requests, c.leftKind != nullptr);
  ASSERT_NO_FATAL_FAILURE(CheckEveryRun(exitCode, requests));

  EXPECT_EQ(requests.versionQueries.size(), static_cast<size_t>(c.versionQueries));
  EXPECT_EQ(requests.probes.size(), static_cast<size_t>(c.probes));
  std::set<std::string> ranges;
  for (const LogEntry& range : requests.ranges) {
    EXPECT_EQ(range.status, 206) << RangeOf(range);
    EXPECT_EQ(range.bytesSent, RangeLength(RangeOf(range))) << RangeOf(range);
    EXPECT_EQ(range.Header("User-Agent"), "ReVidedozEzore");
    ranges.insert(RangeOf(range));
  }
  EXPECT_EQ(requests.ranges.size(), ranges.size()) << "a range was asked for twice";
  EXPECT_EQ(ranges, c.allRanges ? RangesOf(served.size()) : std::set<std::string>());
  EXPECT_EQ(requests.wholeDownloads.size(), static_cast<size_t>(c.wholeDownloads));
  for (const LogEntry& whole : requests.wholeDownloads) {
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.Header("Accept-Encoding"), "gzip, deflate");
  }

  if (c.options != nullptr) {
    CheckSetupRan(c.options);
  } else {
    CheckSetupNotRun();
  }
  const long long size = static_cast<long long>(served.size());
  // The bytes of this run are the segmented downloader's count. A package that came in one request counts in the
  // total only, with the length its answer announced (here the gzip body's), which then stands for its size.
  const long long thisRun = c.downloaded && c.allRanges ? size : 0;
  long long total = c.downloaded || c.leftKind != nullptr ? size : 0;
  if (c.downloaded && !requests.wholeDownloads.empty()) total = requests.wholeDownloads.back().bytesSent;
  CheckFinalReport(requests.reports[1], partner_, runs_.ExpectedLanguageCode(), windows_,
                   {c.options != nullptr ? "success" : "fail", thisRun, total});

  if (std::string(c.name) == "VersionServiceFailing") {
    // Retried after 5 s and after 10 s, then given up.
    ASSERT_EQ(requests.versionQueries.size(), 3u);
    const double firstWait = requests.versionQueries[1].time - requests.versionQueries[0].time;
    const double secondWait = requests.versionQueries[2].time - requests.versionQueries[1].time;
    EXPECT_TRUE(firstWait > 4.5 && firstWait < 7.5) << firstWait;
    EXPECT_TRUE(secondWait > 9.5 && secondWait < 12.5) << secondWait;
  }
}

INSTANTIATE_TEST_SUITE_P(Silent, HarbexRunTest, ::testing::ValuesIn(RunCases()),
                         [](const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; });

// A package that passes its check but that no process can be started from (a library signed by the maker): the run
// ends as a failure, and the final report says so.
TEST_F(HarbexEndToEndTest, ASetupThatCannotStartIsReportedAsAFailure) {
  SetPartner("e2e-setup-cannot-start");
  const std::string library = ReadFileBytes(harbex_test::SignedLibraryPath(L"maker"));
  ASSERT_FALSE(library.empty()) << "missing fixture " << harbex_test::SignedLibraryPath(L"maker");
  ASSERT_TRUE(harbex_test::PutServiceFile(kDownloadHost, kPackagePath, library));
  Requests requests;
  const int exitCode = Run(L"/S " + runs_.KzPathSwitch(), &requests);
  ASSERT_NO_FATAL_FAILURE(CheckEveryRun(exitCode, requests));
  EXPECT_EQ(ReadFileBytes(runs_.workDir() + L"kz_setup.exe"), library) << "the package arrived";
  CheckSetupNotRun();
  const long long size = static_cast<long long>(library.size());
  CheckFinalReport(requests.reports[1], partner_, runs_.ExpectedLanguageCode(), windows_, {"fail", size, size});
}

// One range of a resume file (kz_setup.exe.ifo): an 80-byte header, then 56 bytes per range.
struct ResumeRecord {
  long long length;
  long long offset;
  long long written;
};

std::vector<ResumeRecord> ReadResumeFile(const std::wstring& path) {
  const std::string bytes = ReadFileBytes(path);
  std::vector<ResumeRecord> records;
  if (bytes.size() < 80 || bytes.compare(0, 8, "KZIIF003") != 0) return records;
  for (size_t at = 80; at + 56 <= bytes.size(); at += 56) {
    ResumeRecord record;
    memcpy(&record, bytes.data() + at, sizeof(record));
    records.push_back(record);
  }
  return records;
}

// The time of the file's last write in seconds since 1970, 0 when it cannot be read.
double LastWriteTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return harbex_e2e::UnixSeconds(data.ftLastWriteTime);
}

// A download killed part way leaves its work and resume files; the next run asks only for what is missing.
TEST_F(HarbexEndToEndTest, AKilledDownloadResumesWithTheMissingRanges) {
  SetPartner("e2e-resume");
  // The probe and the first range come at once, every later answer slowly: a range is written a quarter MiB at a
  // time, and its first quarter takes more than 6 s, so that only the first range writes its resume record.
  ASSERT_TRUE(ControlService(kDownloadHost, "/_control",
                             "[{\"path\": \"/kz_setup.exe\", \"times\": 2},"
                             " {\"path\": \"/kz_setup.exe\", \"chunk_size\": 4096, \"chunk_delay_ms\": 100}]"));
  const size_t from = ReadLog().size();
  ASSERT_TRUE(runs_.Start(L"/S " + runs_.KzPathSwitch()));
  double arrived = 0;
  for (DWORD waited = 0; arrived == 0 && waited < kRunTimeoutMs && !runs_.process()->Wait(50); waited += 50) {
    for (const LogEntry& range : SortRequests(ReadLog(false), from, partner_).ranges) {
      if (range.status == 206 && range.bytesSent == RangeLength(RangeOf(range))) arrived = range.time;
    }
  }
  ASSERT_NE(arrived, 0) << "no range arrived";
  // The range is on disk once the resume file, rewritten after every written piece, is newer than its answer and
  // has stopped changing: the answer may have been sent before its last pieces were written.
  const std::wstring resumePath = runs_.workDir() + L"kz_setup.exe.ifo";
  double written = 0;
  for (DWORD waited = 0, still = 0; still < 500 && waited < 5000; waited += 20) {
    Sleep(20);
    const double now = LastWriteTime(resumePath);
    still = now >= arrived && now == written ? still + 20 : 0;
    written = now;
  }
  runs_.Kill();
  // The requests still being answered end as the server notices the closed connections.
  ReadLog();
  EXPECT_EQ(runs_.StatusMark(L"Quit"), L"<none>");
  EXPECT_NE(GetFileAttributesW((runs_.workDir() + L"kz_setup.exe.tmp").c_str()), INVALID_FILE_ATTRIBUTES);
  CheckSetupNotRun();
  std::set<std::string> done;
  std::set<std::string> missing;
  for (const ResumeRecord& record : ReadResumeFile(resumePath)) {
    const std::string rest =
        std::to_string(record.offset + record.written) + "-" + std::to_string(record.offset + record.length - 1);
    if (record.written == record.length) {
      done.insert(std::to_string(record.offset) + "-" + std::to_string(record.offset + record.length - 1));
    } else {
      missing.insert(rest);
    }
  }
  ASSERT_FALSE(done.empty()) << "the resume file records no complete range";
  ASSERT_FALSE(missing.empty()) << "every range was complete before the kill";

  ASSERT_TRUE(ControlService(kDownloadHost, "/_control/reset", "{}"));
  Requests requests;
  const int exitCode = Run(L"/S " + runs_.KzPathSwitch(), &requests, true);
  ASSERT_NO_FATAL_FAILURE(CheckEveryRun(exitCode, requests));
  std::set<std::string> asked;
  long long bytes = 0;
  for (const LogEntry& range : requests.ranges) {
    EXPECT_EQ(range.status, 206);
    asked.insert(RangeOf(range));
    bytes += range.bytesSent;
  }
  EXPECT_EQ(asked, missing) << "the second run asks for exactly what the resume file lacks";
  EXPECT_EQ(requests.ranges.size(), asked.size()) << "a range was asked for twice";
  EXPECT_EQ(ReadFileBytes(runs_.workDir() + L"kz_setup.exe"), package_);
  CheckSetupRan(kDefaultOptions);
  CheckFinalReport(requests.reports[1], partner_, runs_.ExpectedLanguageCode(), windows_,
                   {"success", bytes, static_cast<long long>(package_.size())});
}

// The version answer is unusable, so the run closes within a second of its start, while the first report's answer
// is held: the final report is sent only once the first one has been answered, and the process ends only after
// the final report's answer.
TEST_F(HarbexEndToEndTest, CloseWaitsForTheFirstReportBeforeTheFinalOne) {
  SetPartner("e2e-close-wait");
  // Every report is held, so that nothing that reaches the statistics port meanwhile can take the hold away.
  const int heldMs = 3000;
  ASSERT_TRUE(
      ControlService(kVersionHost, "/_control", "{\"path\": \"/online_install/\", \"version\": {\"size\": 0}}"));
  ASSERT_TRUE(ControlService(HARBEX_STATS_HOST, "/_control",
                             "{\"path\": \"/kz4/web\", \"delay_ms\": " + std::to_string(heldMs) + "}"));
  Requests requests;
  const int exitCode = Run(L"/S " + runs_.KzPathSwitch(), &requests);
  ASSERT_NO_FATAL_FAILURE(CheckEveryRun(exitCode, requests));
  CheckFinalReport(requests.reports[1], partner_, runs_.ExpectedLanguageCode(), windows_, {"fail", 0, 0});
  CheckSetupNotRun();
  const double firstAnswered = requests.reports[0].time;
  const double finalAnswered = requests.reports[1].time;
  EXPECT_GT(finalAnswered - heldMs / 1000.0, firstAnswered - 0.1)
      << "the final report was sent before the first one's answer";
  FILETIME created, exited, kernel, user;
  ASSERT_TRUE(GetProcessTimes(runs_.process()->handle(), &created, &exited, &kernel, &user));
  const double ended = harbex_e2e::UnixSeconds(exited);
  EXPECT_GT(ended, finalAnswered - 0.1) << "the process ended before the final report's answer";
  EXPECT_LT(ended, finalAnswered + 5);
}

}  // namespace
