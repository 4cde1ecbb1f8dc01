// The segmented downloader with its range workers against the local download server: the ranges asked for, the
// chunks, failures and give-backs, the end messages, the watchdog and resume. The finished package always has
// the MD5 of the served file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "build_settings.h"
#include "foundation/md5.h"
#include "state/window_messages.h"
#include "net/download_lock.h"
#include "net/message_recorder.h"
#include "net/muti_download_helper.h"
#include "net/task_thread.h"
#include "tests/services_client.h"
#include "tests/test_support.h"

namespace {

using harbex_test::ControlService;
using harbex_test::MessageRecorder;
using harbex_test::ReadFileBytes;
using harbex_test::ReadServicesLog;
using harbex_test::ScopedTempDir;

const char kHost[] = HARBEX_DOWNLOAD_HOST;
constexpr DWORD kWaitMs = 90000;

// One request of the download server's log.
struct Request {
  std::string range;       // the Range header, empty when none was sent
  std::string connection;  // the Connection header
  std::string agent;       // the User-Agent header
  int status;
  long long bytesSent;
};

// The text value of "key": "..." in a log line, empty when absent.
std::string TextField(const std::string& line, const std::string& key) {
  const std::string marker = "\"" + key + "\": \"";
  const size_t at = line.find(marker);
  if (at == std::string::npos) return std::string();
  const size_t start = at + marker.size();
  return line.substr(start, line.find('"', start) - start);
}

long long NumberField(const std::string& line, const std::string& key) {
  const std::string marker = "\"" + key + "\": ";
  const size_t at = line.find(marker);
  return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + marker.size());
}

// The download requests for `path`, in the order they were answered.
std::vector<Request> RequestsFor(const std::string& path) {
  std::vector<Request> requests;
  const std::string log = ReadServicesLog();
  size_t begin = 0;
  while (begin < log.size()) {
    size_t end = log.find('\n', begin);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(begin, end - begin);
    begin = end + 1;
    if (TextField(line, "service") != "download" || TextField(line, "path") != path) continue;
    requests.push_back({TextField(line, "Range"), TextField(line, "Connection"), TextField(line, "User-Agent"),
                        static_cast<int>(NumberField(line, "status")), NumberField(line, "bytes_sent")});
  }
  return requests;
}

std::vector<std::string> RangesOf(const std::vector<Request>& requests) {
  std::vector<std::string> ranges;
  for (const Request& request : requests) ranges.push_back(request.range);
  return ranges;
}

bool Control(const std::string& body) { return ControlService(kHost, "/_control", body); }

// Puts `size` pseudo-random bytes at `path` on the download server; their MD5 text.
std::string ServeFile(const std::string& path, size_t size, int seed = 1) {
  std::string response;
  const std::string body = "{\"path\": \"" + path + "\", \"generate\": {\"size\": " + std::to_string(size) +
                           ", \"seed\": " + std::to_string(seed) + "}}";
  if (!ControlService(kHost, "/_control/file", body, &response)) return std::string();
  return TextField(response, "md5");
}

std::string UrlOf(const std::string& path) { return std::string("http://") + kHost + path; }

std::string Md5Of(const std::string& bytes) {
  return MD5Buffer(bytes.data(), static_cast<int>(bytes.size())).ToString();
}

__time32_t g_fakeNow = 1000000;
__time32_t FakeClock() { return g_fakeNow; }

class DownloadServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ControlService(kHost, "/_control/reset", "{}")); }

  std::unique_ptr<CMutiDownloadHelper> MakeDownloader() {
    std::unique_ptr<CMutiDownloadHelper> downloader(new CMutiDownloadHelper());
    downloader->SetWorkDir(recorder_.hwnd(), dir_.path().c_str());
    return downloader;
  }

  // Prepares and starts a download of the served file.
  std::unique_ptr<CMutiDownloadHelper> StartDownload(const std::string& path, size_t size, const std::string& md5) {
    auto downloader = MakeDownloader();
    EXPECT_EQ(1, downloader->PrepareTask(size, md5.c_str(), 0));
    EXPECT_EQ(1, downloader->Start(UrlOf(path).c_str()));
    return downloader;
  }

  int Completions() const { return recorder_.Count(WM_HARBEX_MESSAGE_STARTOFFLINEINSTALL, 4); }
  int GiveUps() const { return recorder_.Count(WM_CLOSE, 6); }
  bool WaitForEnd() {
    return recorder_.PumpUntil([this] { return Completions() + GiveUps() > 0; }, kWaitMs);
  }

  std::wstring FinalPath() const { return dir_.path() + L"kz_offline\\kz_setup.exe"; }
  std::string Package() const { return ReadFileBytes(FinalPath()); }

  ScopedTempDir dir_;
  MessageRecorder recorder_;
};

TEST_F(DownloadServiceTest, DownloadsEveryRangeOnceWithItsHeaders) {
  const std::string md5 = ServeFile("/whole/kz_setup.exe", 5000000);
  auto downloader = StartDownload("/whole/kz_setup.exe", 5000000, md5);
  ASSERT_TRUE(WaitForEnd());
  recorder_.PumpFor(500);
  EXPECT_EQ(1, Completions());
  EXPECT_EQ(0, GiveUps());
  EXPECT_EQ(100u, recorder_.Params(CAsynDataDown_Progress).back());
  EXPECT_EQ(md5, Md5Of(Package()));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((FinalPath() + L".tmp").c_str()));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((FinalPath() + L".ifo").c_str()));
  EXPECT_EQ(5000000u, downloader->GetDownloadedTotal());
  EXPECT_EQ(5000000u, downloader->GetDownloadedThisRun());

  std::vector<Request> requests = RequestsFor("/whole/kz_setup.exe");
  std::vector<std::string> ranges = RangesOf(requests);
  std::sort(ranges.begin(), ranges.end());
  EXPECT_EQ((std::vector<std::string>{"bytes=0-2097151", "bytes=2097152-4194303", "bytes=4194304-4999999"}),
            ranges);
  for (const Request& request : requests) {
    EXPECT_EQ("Keep-Alive", request.connection);
    EXPECT_EQ("ReVidedozEzore", request.agent);
    EXPECT_EQ(206, request.status);
  }
}

// Five workers that finish their last ranges together post the completion once.
TEST_F(DownloadServiceTest, WorkersEndingTogetherPostOneCompletion) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    recorder_.Clear();
    const std::string path = "/together" + std::to_string(round) + "/kz_setup.exe";
    const std::string md5 = ServeFile(path, 5 * kRangeSize, round);
    auto downloader = StartDownload(path, 5 * kRangeSize, md5);
    ASSERT_TRUE(WaitForEnd());
    recorder_.PumpFor(300);
    EXPECT_EQ(1, Completions());
    EXPECT_EQ(0, GiveUps());
    EXPECT_EQ(md5, Md5Of(Package()));
  }
}

// 2,500 bytes come in chunks of 1024, 1024 and 452 bytes, each one counted as it arrives.
TEST_F(DownloadServiceTest, ReadsInChunksOf1024Bytes) {
  const std::string md5 = ServeFile("/chunks/kz_setup.exe", 2500);
  auto downloader = StartDownload("/chunks/kz_setup.exe", 2500, md5);
  ASSERT_TRUE(WaitForEnd());
  recorder_.PumpFor(200);
  EXPECT_EQ((std::vector<WPARAM>{40, 81, 100, 100}), recorder_.Params(CAsynDataDown_Progress));
  EXPECT_EQ(md5, Md5Of(Package()));
}

// Every request fails: each worker gives up after three, and the last one to end posts WM_CLOSE 6 once.
TEST_F(DownloadServiceTest, WorkersGiveUpAfterThreeFailedRequests) {
  struct Case {
    const char* name;
    std::string url;
    std::uint64_t size;
    size_t requests;  // as the server sees them
  };
  const Case cases[] = {
      {"404, one range", UrlOf("/missing1/kz_setup.exe"), 1000, 3},
      {"404, three ranges, three workers", UrlOf("/missing3/kz_setup.exe"), 5000000, 9},
      {"404, twelve ranges, five workers", UrlOf("/missing12/kz_setup.exe"), 12 * kRangeSize, 15},
      {"https: no working connection", "https://127.0.0.1/kz_setup.exe", 5000000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_.Clear();
    auto downloader = MakeDownloader();
    ASSERT_EQ(1, downloader->PrepareTask(c.size, "", 0));
    ASSERT_EQ(1, downloader->Start(c.url.c_str()));
    ASSERT_TRUE(WaitForEnd());
    recorder_.PumpFor(500);
    EXPECT_EQ(1, GiveUps());
    EXPECT_EQ(0, Completions());
    const size_t at = c.url.find('/', 8);
    if (c.requests != 0) {
      EXPECT_EQ(c.requests, RequestsFor(c.url.substr(at)).size());
    }
  }
}

// A worker that gave up is started again by the watchdog only once it ended more than 120 seconds ago.
TEST_F(DownloadServiceTest, WatchdogRestartsWorkersThatEndedMoreThan120SecondsAgo) {
  const std::string path = "/watchdog/kz_setup.exe";
  auto downloader = MakeDownloader();
  downloader->SetClock(&FakeClock);
  g_fakeNow = 1000000;
  ASSERT_EQ(1, downloader->PrepareTask(5000000, "", 0));
  ASSERT_EQ(1, downloader->Start(UrlOf(path).c_str()));
  ASSERT_TRUE(WaitForEnd());
  ASSERT_EQ(1, GiveUps());
  ASSERT_EQ(9u, RequestsFor(path).size());

  const std::string md5 = ServeFile(path, 5000000);
  g_fakeNow += 120;
  downloader->CheckIdleThreads();
  recorder_.PumpFor(1000);
  EXPECT_EQ(9u, RequestsFor(path).size());
  EXPECT_EQ(0, Completions());

  g_fakeNow += 1;
  downloader->CheckIdleThreads();
  ASSERT_TRUE(recorder_.PumpUntil([this] { return Completions() > 0; }, kWaitMs));
  EXPECT_EQ(12u, RequestsFor(path).size());
  EXPECT_EQ(md5, Md5Of(Package()));
}

// After WM_CLOSE 6, Start again with the same URL takes up the ranges that remain.
TEST_F(DownloadServiceTest, AnswersThatWouldLandElsewhereFailAndARetryFinishes) {
  const std::string path = "/whole200/kz_setup.exe";
  const std::string md5 = ServeFile(path, 5000000);
  ASSERT_TRUE(Control("{\"path\": \"" + path + "\", \"ignore_range\": true, \"no_gzip\": true}"));
  auto downloader = StartDownload(path, 5000000, md5);
  ASSERT_TRUE(WaitForEnd());
  recorder_.PumpFor(300);
  ASSERT_EQ(1, GiveUps());

  // Only the whole file answered for the first range was read, and only as far as that range goes.
  EXPECT_EQ(kRangeSize, downloader->GetDownloadedTotal());

  ASSERT_TRUE(ControlService(kHost, "/_control/reset", "{}"));
  ASSERT_EQ(md5, ServeFile(path, 5000000));
  recorder_.Clear();
  ASSERT_EQ(1, downloader->Start(UrlOf(path).c_str()));
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(1, Completions());
  EXPECT_EQ(md5, Md5Of(Package()));
  // The retry asked for the two other ranges only: the first one was kept from the 200 answer.
  std::vector<std::string> ranges = RangesOf(RequestsFor(path));
  ASSERT_GE(ranges.size(), 2u);
  ranges.erase(ranges.begin(), ranges.end() - 2);
  std::sort(ranges.begin(), ranges.end());
  EXPECT_EQ((std::vector<std::string>{"bytes=2097152-4194303", "bytes=4194304-4999999"}), ranges);
}

// Answers that fail one request each; the range is asked for again (from where its written part ends) and the
// download finishes with the right bytes.
TEST_F(DownloadServiceTest, FailedRequestsGiveTheRangeBackForTheRest) {
  struct Case {
    const char* name;
    std::vector<std::string> rules;    // JSON members of each rule, without the path
    std::vector<std::string> ranges;   // the Range headers as the server saw them; empty: not compared
  };
  const Case cases[] = {
      {"connection cut after 1,000,000 bytes", {"\"cut_after\": 1000000"},
       {"bytes=0-2097151", "bytes=1000000-2097151"}},
      {"Content-Length short of the range: a success that leaves the rest to ask for",
       {"\"content_length\": 500000"}, {"bytes=0-2097151", "bytes=500000-2097151"}},
      {"206 from another first byte", {"\"headers\": {\"Content-Range\": \"bytes 5-2097151/2097152\"}"},
       {"bytes=0-2097151", "bytes=0-2097151"}},
      {"404", {"\"status\": 404, \"body\": \"gone\""}, {"bytes=0-2097151", "bytes=0-2097151"}},
      {"302 not followed, then 204", {"\"status\": 302", "\"status\": 204, \"body\": \"\""},
       {"bytes=0-2097151", "bytes=0-2097151", "bytes=0-2097151"}},
      {"no answer at all", {"\"drop\": true"}, {}},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_.Clear();
    const std::string path = "/failing" + std::to_string(++round) + "/kz_setup.exe";
    const std::string md5 = ServeFile(path, kRangeSize, round);
    std::string rules;
    for (const std::string& rule : c.rules) {
      rules += (rules.empty() ? "[{" : ", {") + rule + ", \"times\": 1, \"path\": \"" + path + "\"}";
    }
    ASSERT_TRUE(Control(rules + "]"));
    auto downloader = StartDownload(path, kRangeSize, md5);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(1, Completions());
    EXPECT_EQ(md5, Md5Of(Package()));
    if (!c.ranges.empty()) {
      EXPECT_EQ(c.ranges, RangesOf(RequestsFor(path)));
    }
  }
}

// One worker on its own: while it works on a range it refuses another and keeps the one it has; its owner has no
// next range for a worker it does not know, so its thread then ends by itself, and Stop makes it idle.
TEST_F(DownloadServiceTest, WorkerRefusesARangeWhileBusyAndStopsOnceEnded) {
  const std::string path = "/worker/kz_setup.exe";
  const std::string md5 = ServeFile(path, 2 * kRangeSize);
  ASSERT_TRUE(Control("{\"path\": \"" + path + "\", \"chunk_size\": 65536, \"chunk_delay_ms\": 40}"));
  auto owner = MakeDownloader();
  ASSERT_EQ(1, owner->PrepareTask(2 * kRangeSize, md5.c_str(), 0));
  const std::string url = UrlOf(path);
  const RangeRecord first = {kRangeSize, 0, 0, {}};
  const RangeRecord second = {kRangeSize, kRangeSize, 0, {}};

  CTaskThread worker;
  worker.Init(recorder_.hwnd(), url.c_str(), owner.get(), owner->GetResumePath().c_str(),
              owner->GetWorkPath().c_str(), 0);
  EXPECT_EQ(0, worker.GetId());
  {
    CDownloadLockGuard lock;
    ASSERT_TRUE(worker.Start());
    EXPECT_FALSE(worker.Start());
    EXPECT_EQ(-1, worker.AssignRange(1, nullptr));
    ASSERT_EQ(0, worker.AssignRange(0, &first));
  }
  ASSERT_TRUE(recorder_.PumpUntil([&] { return owner->GetDownloadedTotal() > 0; }, kWaitMs));
  {
    CDownloadLockGuard lock;
    EXPECT_EQ(-1, worker.AssignRange(1, &second));
    EXPECT_EQ(0, worker.GetRangeIndex());
  }

  ASSERT_TRUE(recorder_.PumpUntil(
      [&] {
        CDownloadLockGuard lock;
        return worker.GetId() == kWorkerEnded;
      },
      kWaitMs));
  EXPECT_EQ(kRangeSize, owner->GetDownloadedTotal());
  EXPECT_EQ(std::vector<std::string>{"bytes=0-2097151"}, RangesOf(RequestsFor(path)));
  EXPECT_EQ(-1, worker.Stop());
  EXPECT_EQ(kWorkerIdle, worker.GetId());
  EXPECT_FALSE(worker.RestartIfFinished());
}

// A download taken up by a new downloader asks only for what the first one had not written.
TEST_F(DownloadServiceTest, ResumeByANewDownloaderFetchesOnlyWhatIsMissing) {
  const std::string path = "/resume/kz_setup.exe";
  const std::string md5 = ServeFile(path, 5000000);
  const std::string served = [&] {
    // The bytes of the package, to write the first part by hand as an earlier run left it.
    auto fetch = MakeDownloader();
    fetch->PrepareTask(5000000, md5.c_str(), 0);
    fetch->Start(UrlOf(path).c_str());
    EXPECT_TRUE(WaitForEnd());
    return Package();
  }();
  ASSERT_EQ(md5, Md5Of(served));
  DeleteFileW(FinalPath().c_str());
  const size_t before = RequestsFor(path).size();

  {
    auto first = MakeDownloader();
    ASSERT_EQ(1, first->PrepareTask(5000000, md5.c_str(), 0));
    ASSERT_EQ(0, first->WriteData(0, served.data(), kRangeSize, 0));
    ASSERT_EQ(0, first->WriteData(1, served.data() + kRangeSize, 1000000, kRangeSize));
  }
  recorder_.Clear();
  auto second = MakeDownloader();
  ASSERT_EQ(1, second->PrepareTask(5000000, md5.c_str(), 0));
  EXPECT_EQ(kRangeSize + 1000000u, second->GetDownloadedTotal());
  ASSERT_EQ(1, second->Start(UrlOf(path).c_str()));
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(1, Completions());
  EXPECT_EQ(md5, Md5Of(Package()));
  EXPECT_EQ(5000000u - kRangeSize - 1000000u, second->GetDownloadedThisRun());

  std::vector<std::string> ranges = RangesOf(RequestsFor(path));
  ranges.erase(ranges.begin(), ranges.begin() + before);
  std::sort(ranges.begin(), ranges.end());
  EXPECT_EQ((std::vector<std::string>{"bytes=3097152-4194303", "bytes=4194304-4999999"}), ranges);
}

// A download stopped part way keeps what its workers had received; the next downloader fetches the rest only.
TEST_F(DownloadServiceTest, StoppedDownloadResumesWithoutFetchingBytesTwice) {
  const std::string path = "/stopped/kz_setup.exe";
  const size_t size = 3 * kRangeSize;
  const std::string md5 = ServeFile(path, size);
  ASSERT_TRUE(Control("{\"path\": \"" + path + "\", \"chunk_size\": 65536, \"chunk_delay_ms\": 40}"));
  {
    auto first = StartDownload(path, size, md5);
    ASSERT_TRUE(recorder_.PumpUntil([&] { return first->GetDownloadedTotal() > size / 3; }, kWaitMs));
    const ULONGLONG begin = GetTickCount64();
    first->StopAllThreads();
    EXPECT_LT(GetTickCount64() - begin, 2500u);
  }
  ASSERT_TRUE(ControlService(kHost, "/_control/reset", "{}"));
  ASSERT_EQ(md5, ServeFile(path, size));
  recorder_.Clear();

  auto second = MakeDownloader();
  ASSERT_EQ(1, second->PrepareTask(size, md5.c_str(), 0));
  const std::uint64_t kept = second->GetDownloadedTotal();
  EXPECT_GT(kept, 0u);
  ASSERT_EQ(1, second->Start(UrlOf(path).c_str()));
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(1, Completions());
  EXPECT_EQ(md5, Md5Of(Package()));
  EXPECT_EQ(size - kept, second->GetDownloadedThisRun());
}

// Stopping a download on the way out is neither a failure nor a completion: workers that end because they were
// told to stop post nothing, also when the stopped worker was the only one, or the last one running.
TEST_F(DownloadServiceTest, StoppedWorkersEndQuietly) {
  for (size_t size : {size_t{1000000}, 3 * kRangeSize}) {
    SCOPED_TRACE(size);
    const std::string path = "/quiet/" + std::to_string(size) + "/kz_setup.exe";
    const std::string md5 = ServeFile(path, size);
    ASSERT_TRUE(Control("{\"path\": \"" + path + "\", \"chunk_size\": 16384, \"chunk_delay_ms\": 40}"));
    recorder_.Clear();
    auto downloader = StartDownload(path, size, md5);
    ASSERT_TRUE(recorder_.PumpUntil([&] { return downloader->GetDownloadedTotal() > 0; }, kWaitMs));
    downloader->StopAllThreads();
    recorder_.PumpFor(500);
    downloader.reset();
    recorder_.PumpFor(200);
    EXPECT_EQ(0, GiveUps());
    EXPECT_EQ(0, Completions());
  }
}

}  // namespace
