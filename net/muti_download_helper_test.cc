// The downloader's range plan, files, writes, progress and resume, through real files and a real window; no
// worker runs here (the network side is in muti_download_service_test.cc).
#include "net/muti_download_helper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/md5.h"
#include "net/download_lock.h"
#include "state/window_messages.h"
#include "net/message_recorder.h"
#include "tests/file_probe_client.h"
#include "tests/test_support.h"

namespace {

using harbex_test::MessageRecorder;
using harbex_test::ReadFileBytes;
using harbex_test::ScopedTempDir;
using harbex_test::WriteFileBytes;

// The tests drive one CMutiDownloadHelper at a time over a temporary folder and read back the two
// files it keeps there: the work file and the resume file of header plus range records. Most
// follow one path: a first downloader prepares the task and writes some ranges, it is destroyed,
// the files are read or altered, and a second downloader prepares the same task and is judged by
// its total and by which bytes it accepts next. The paths stay the same within a test, so what one
// downloader leaves is the input of the next. Posted messages count only after the recorder has
// been pumped.
const char kMd5[] = "0123456789ABCDEF0123456789ABCDEF";

// A linear congruential sequence with a fixed start, so a size gives the same bytes on every call.
// The bytes are taken from bit 16 upwards because the lowest bits of such a sequence repeat after
// very few steps. Varied content lets the tests tell written parts from the zeros of a part that
// was never written.
std::string MakePackage(size_t size) {
  std::string bytes(size, '\0');
  unsigned value = 12345;
  for (char& c : bytes) {
    value = value * 1103515245u + 12345u;
    c = static_cast<char>(value >> 16);
  }
  return bytes;
}

// The length goes through an int, so the text must stay below 2 GiB; the largest package here has
// 9,000,000 bytes.
std::string Md5Of(const std::string& bytes) {
  return MD5Buffer(bytes.data(), static_cast<int>(bytes.size())).ToString();
}

// The resume file as its header and records.
struct ResumeImage {
  TaskInfoHeader header;
  std::vector<RangeRecord> records;
};

// Input shorter than the header gives a zeroed header and no records, and a cut record at the end
// is ignored. A file of 248 bytes gives three records: 80 for the header, then 56 at offsets 80,
// 136 and 192.
ResumeImage ParseResume(const std::string& bytes) {
  ResumeImage image = {};
  if (bytes.size() < sizeof(TaskInfoHeader)) return image;
  std::memcpy(&image.header, bytes.data(), sizeof(TaskInfoHeader));
  for (size_t at = sizeof(TaskInfoHeader); at + sizeof(RangeRecord) <= bytes.size(); at += sizeof(RangeRecord)) {
    RangeRecord record;
    // Copying avoids reading a record in place from a byte buffer that need not be aligned for it.
    std::memcpy(&record, bytes.data() + at, sizeof(record));
    image.records.push_back(record);
  }
  return image;
}

// The header goes out as it stands: its counts are not adjusted to the number of records, so a
// test that adds or removes records decides for itself whether the header still agrees with them.
std::string SerializeResume(const ResumeImage& image) {
  std::string bytes(reinterpret_cast<const char*>(&image.header), sizeof(image.header));
  for (const RangeRecord& record : image.records) {
    bytes.append(reinterpret_cast<const char*>(&record), sizeof(record));
  }
  return bytes;
}

// A full digest takes up all 32 characters of the field and leaves no terminator, so the search
// for the end is bounded by the field. A field of zeros gives an empty text.
std::string FieldText(const char (&field)[kMd5TextLength]) {
  return std::string(field, strnlen(field, kMd5TextLength));
}

// Gives every test a folder and a window of its own. The downloaders are locals of the tests or of
// the helpers, so they are gone before the folder and the window are.
class DownloaderTest : public ::testing::Test {
 protected:
  // Each call gives a new object on the same folder and window; only the files carry anything over
  // from one downloader to the next.
  std::unique_ptr<CMutiDownloadHelper> MakeDownloader() {
    std::unique_ptr<CMutiDownloadHelper> downloader(new CMutiDownloadHelper());
    downloader->SetWorkDir(recorder_.hwnd(), dir_.path().c_str());
    return downloader;
  }

  // Appends without a separator, so it relies on the temporary path ending in a backslash.
  std::wstring Folder() const { return dir_.path() + L"kz_offline\\"; }
  std::wstring FinalPath() const { return Folder() + L"kz_setup.exe"; }
  std::wstring WorkPath() const { return FinalPath() + L".tmp"; }
  std::wstring ResumePath() const { return FinalPath() + L".ifo"; }
  // True for folders as well as files, which the test of SetWorkDir uses.
  bool Exists(const std::wstring& path) const { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

  // Writes whole ranges of the package (and `partial` bytes of the range after them) with a first downloader,
  // then lets it go, as a run that was interrupted leaves its files.
  void InterruptedRun(const std::string& package, const std::string& md5, const std::vector<int>& wholeRanges,
                      int partialRange = -1, size_t partial = 0) {
    auto first = MakeDownloader();
    // A failed ASSERT leaves only this helper; the calling test goes on and fails at its own
    // checks.
    ASSERT_EQ(1, first->PrepareTask(package.size(), md5.c_str(), 0));
    for (int index : wholeRanges) {
      const size_t offset = static_cast<size_t>(index) * kRangeSize;
      // The last range may be short: for 5,000,000 bytes, range 2 starts at 4,194,304 and has
      // 805,696 bytes.
      const size_t length = std::min<size_t>(kRangeSize, package.size() - offset);
      ASSERT_EQ(0, first->WriteData(index, package.data() + offset, length, offset));
    }
    if (partialRange >= 0) {
      const size_t offset = static_cast<size_t>(partialRange) * kRangeSize;
      ASSERT_EQ(0, first->WriteData(partialRange, package.data() + offset, partial, offset));
    }
  }

  // The next bytes of a range are accepted by WriteData exactly when the range is pending from `written` on.
  static bool AcceptsAt(CMutiDownloadHelper& downloader, const std::string& package, int index, size_t written,
                        size_t rangeSize = kRangeSize) {
    // The probe really writes: a byte that is accepted moves the range on by one, so the same
    // probe would be refused a second time. For index 1 and 1,000,000 written bytes the position
    // is 3,097,152. Pass the range size when the resume file was not planned with kRangeSize.
    const size_t position = static_cast<size_t>(index) * rangeSize + written;
    return downloader.WriteData(index, package.data() + position, 1, position) == 0;
  }

  ScopedTempDir dir_;
  MessageRecorder recorder_;
};

// The sizes cover a short last range, an exact multiple that must not get an empty range at its
// end, and a package smaller than one range. The cases share a folder, so from the second on
// PrepareTask also has to replace the files of a package of another size.
TEST_F(DownloaderTest, PlansRangesOf2MiBAndCreatesFilesOfFullSize) {
  struct Case {
    std::uint64_t size;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;  // offset, length
  };
  const Case cases[] = {
      {5000000, {{0, 2097152}, {2097152, 2097152}, {4194304, 805696}}},
      {4194304, {{0, 2097152}, {2097152, 2097152}}},
      {1000, {{0, 1000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // The temporary downloader is destroyed at the end of this statement, before the files are
    // looked at.
    ASSERT_EQ(1, MakeDownloader()->PrepareTask(c.size, "abcdef", 7));

    WIN32_FILE_ATTRIBUTE_DATA work;
    ASSERT_TRUE(GetFileAttributesExW(WorkPath().c_str(), GetFileExInfoStandard, &work));
    EXPECT_EQ(c.size, (static_cast<std::uint64_t>(work.nFileSizeHigh) << 32) | work.nFileSizeLow);

    const std::string bytes = ReadFileBytes(ResumePath());
    // Three ranges make 80 + 3 * 56 = 248 bytes; the exact size also shows that nothing follows
    // the last record.
    ASSERT_EQ(80u + 56u * c.ranges.size(), bytes.size());
    const ResumeImage image = ParseResume(bytes);
    EXPECT_EQ(0, std::memcmp(image.header.magic, "KZIIF003", 8));
    EXPECT_EQ(80u, image.header.headerSize);
    EXPECT_EQ(c.size, image.header.packageSize);
    // A text shorter than the field is filled up with zeros: 6 characters and 26 zeros.
    EXPECT_EQ(std::string("abcdef") + std::string(26, '\0'), std::string(image.header.md5, 32));
    EXPECT_EQ(2097152u, image.header.rangeSize);
    EXPECT_EQ(c.ranges.size(), image.header.rangeCount);
    // Nothing is written yet, so every range still counts as not complete.
    EXPECT_EQ(c.ranges.size(), image.header.notComplete);
    EXPECT_EQ(56u, image.header.recordSize);
    EXPECT_EQ(7, image.header.callerValue);
    EXPECT_EQ(0u, image.header.reserved1 | image.header.reserved2);
    for (size_t i = 0; i < c.ranges.size(); ++i) {
      EXPECT_EQ(c.ranges[i].first, image.records[i].offset);
      EXPECT_EQ(c.ranges[i].second, image.records[i].length);
      EXPECT_EQ(0u, image.records[i].written);
      EXPECT_EQ(std::string(32, '\0'), std::string(image.records[i].prefixMd5, 32));
    }
  }
}

// Each case breaks one precondition and leaves the others met. The limit for the MD5 text is the
// 32 characters of its field; an empty text is no reason to refuse, unlike a null pointer.
TEST_F(DownloaderTest, PrepareTaskRefusesWithoutCreatingFiles) {
  const std::string tooLong(33, 'A');
  struct Case {
    const char* name;
    bool ready;
    std::uint64_t size;
    const char* md5;
  };
  const Case cases[] = {
      {"not ready", false, 1000, kMd5},
      {"size 0", true, 0, kMd5},
      {"no MD5", true, 1000, nullptr},
      {"MD5 of 33 characters", true, 1000, tooLong.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMutiDownloadHelper downloader;
    if (c.ready) downloader.SetWorkDir(recorder_.hwnd(), dir_.path().c_str());
    EXPECT_EQ(0, downloader.PrepareTask(c.size, c.md5, 0));
    EXPECT_FALSE(Exists(WorkPath()));
    EXPECT_FALSE(Exists(ResumePath()));
  }
}

TEST_F(DownloaderTest, SetWorkDirNeedsAWindowAndMakesTheFolder) {
  // Creating and destroying a window gives a handle that is not null but no longer names a window,
  // which a mere null check would let through.
  HWND gone = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  DestroyWindow(gone);
  CMutiDownloadHelper withoutWindow;
  withoutWindow.SetWorkDir(gone, dir_.path().c_str());
  EXPECT_EQ(0, withoutWindow.PrepareTask(1000, kMd5, 0));
  // Has to be checked before the second downloader below, which makes this same folder.
  EXPECT_FALSE(Exists(Folder()));

  // A base without a trailing backslash gets one.
  std::wstring base = dir_.path();
  // Takes off the backslash that the temporary path ends with.
  base.pop_back();
  CMutiDownloadHelper downloader;
  downloader.SetWorkDir(recorder_.hwnd(), base.c_str());
  EXPECT_EQ(FinalPath(), downloader.GetFinalPath());
  EXPECT_EQ(ResumePath(), downloader.GetResumePath());
  EXPECT_EQ(WorkPath(), downloader.GetWorkPath());
  EXPECT_TRUE(Exists(Folder()));
}

// Without a base, kz_offline under the temporary folder, which the installer holds as its own.
TEST_F(DownloaderTest, WithoutABaseTheTemporaryFoldersKzOfflineIsUsed) {
  wchar_t temp[MAX_PATH] = {};
  ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
  CMutiDownloadHelper downloader;
  downloader.SetWorkDir(recorder_.hwnd(), nullptr);
  EXPECT_EQ(std::wstring(temp) + L"kz_offline\\kz_setup.exe.tmp", downloader.GetWorkPath());
}

// Range 1 is written in two blocks and stays incomplete, range 2 is filled and range 0 is left
// alone. That gives the refusals below each kind of range to fail on, and the records three
// different states to show.
TEST_F(DownloaderTest, WriteDataPlacesBlocksAndRecordsTheirPrefixMd5) {
  const std::string package = MakePackage(5000000);
  const size_t offset = kRangeSize;
  {
    auto downloader = MakeDownloader();
    ASSERT_EQ(1, downloader->PrepareTask(package.size(), kMd5, 0));
    ASSERT_EQ(0, downloader->WriteData(1, package.data() + offset, 1000000, offset));
    ASSERT_EQ(0, downloader->WriteData(1, package.data() + offset + 1000000, 500000, offset + 1000000));
    ASSERT_EQ(0, downloader->WriteData(2, package.data() + 2 * kRangeSize, 805696, 2 * kRangeSize));

    struct Refused {
      const char* name;
      int index;
      std::uint64_t count;
      std::uint64_t position;
    };
    // Range 1 has 1,500,000 of its 2,097,152 bytes, so 597,152 are left and its only valid
    // position is offset + 1,500,000. The cases miss that position on either side, or ask for
    // 597,153 bytes. Range 2 is full, so even one byte at its end, 5,000,000, is too many.
    const Refused refused[] = {
        {"no bytes", 0, 0, 0},
        {"a range that does not exist", 3, 10, 0},
        {"a negative range", -1, 10, 0},
        {"a position behind the written part", 1, 10, offset},
        {"a position past the written part", 1, 10, offset + 1500001},
        {"more than the range's rest", 1, kRangeSize - 1500000 + 1, offset + 1500000},
        {"a complete range", 2, 1, 2 * kRangeSize + 805696},
    };
    for (const Refused& r : refused) {
      SCOPED_TRACE(r.name);
      EXPECT_EQ(-1, downloader->WriteData(r.index, package.data(), r.count, r.position));
    }
    // Range 0 is empty and position 0 is its next one, so the null buffer is the only reason to
    // refuse.
    EXPECT_EQ(-1, downloader->WriteData(0, nullptr, 10, 0));
  }

  // Read after the block above has destroyed the downloader.
  const ResumeImage image = ParseResume(ReadFileBytes(ResumePath()));
  ASSERT_EQ(3u, image.records.size());
  EXPECT_EQ(0u, image.records[0].written);
  EXPECT_EQ(1500000u, image.records[1].written);
  // One digest over both blocks together, not that of the last block.
  EXPECT_EQ(Md5Of(package.substr(offset, 1500000)), FieldText(image.records[1].prefixMd5));
  EXPECT_EQ(805696u, image.records[2].written);
  EXPECT_EQ(Md5Of(package.substr(2 * kRangeSize)), FieldText(image.records[2].prefixMd5));
  // Ranges 0 and 1; a range that is partly written still counts.
  EXPECT_EQ(2u, image.header.notComplete);

  // The blocks lie at their places, and nothing of the refused ones reached the work file.
  const std::string work = ReadFileBytes(WorkPath());
  ASSERT_EQ(package.size(), work.size());
  // A part that was never written reads as zeros, so a stray write would show here.
  EXPECT_EQ(std::string(kRangeSize, '\0'), work.substr(0, kRangeSize));
  EXPECT_EQ(package.substr(offset, 1500000), work.substr(offset, 1500000));
  EXPECT_EQ(std::string(kRangeSize - 1500000, '\0'), work.substr(offset + 1500000, kRangeSize - 1500000));
  EXPECT_EQ(package.substr(2 * kRangeSize), work.substr(2 * kRangeSize));

  // A later run that takes the range up where it stopped records the digest of all of its written part.
  {
    auto downloader = MakeDownloader();
    ASSERT_EQ(1, downloader->PrepareTask(package.size(), kMd5, 0));
    // The new downloader has not seen the first 1,500,000 bytes as blocks, yet the digest it
    // records must cover them too: 1,500,000 + 1,000 + 24 = 1,501,024 bytes.
    ASSERT_EQ(0, downloader->WriteData(1, package.data() + offset + 1500000, 1000, offset + 1500000));
    ASSERT_EQ(0, downloader->WriteData(1, package.data() + offset + 1501000, 24, offset + 1501000));
  }
  EXPECT_EQ(Md5Of(package.substr(offset, 1501024)),
            FieldText(ParseResume(ReadFileBytes(ResumePath())).records[1].prefixMd5));
}

// The percentage is cut, not rounded: 1,048,576 of 5,000,000 gives 20. One byte more is still 20
// and posts nothing, and the third call reaches 5,000,000 exactly. The last 1,000 bytes change
// neither the totals nor the percentage.
TEST_F(DownloaderTest, AddProgressPostsEachNewPercentOnceAndStopsAtThePackageSize) {
  auto downloader = MakeDownloader();
  ASSERT_EQ(1, downloader->PrepareTask(5000000, kMd5, 0));
  downloader->AddProgress(1048576);  // 20.97 %
  downloader->AddProgress(1);
  downloader->AddProgress(3951423);  // up to the last byte: 100 %
  downloader->AddProgress(1000);     // more than the package
  // The messages are posted to the window, so they have to be pumped before they can be counted.
  recorder_.PumpFor(100);
  EXPECT_EQ((std::vector<WPARAM>{20, 100}), recorder_.Params(CAsynDataDown_Progress));
  EXPECT_EQ(5000000u, downloader->GetDownloadedTotal());
  EXPECT_EQ(5000000u, downloader->GetDownloadedThisRun());
}

// Leaves one range complete, one partial and one empty, and expects each to go on from its own
// written count.
TEST_F(DownloaderTest, ResumeKeepsTheCheckedPartOfEveryRange) {
  const std::string package = MakePackage(5000000);
  InterruptedRun(package, kMd5, {0}, 1, 1000000);

  auto downloader = MakeDownloader();
  ASSERT_EQ(1, downloader->PrepareTask(package.size(), kMd5, 0));
  EXPECT_EQ(kRangeSize + 1000000u, downloader->GetDownloadedTotal());
  // Bytes taken over from an earlier run count in the total, but not as downloaded in this run.
  EXPECT_EQ(0u, downloader->GetDownloadedThisRun());
  EXPECT_FALSE(AcceptsAt(*downloader, package, 0, 0));  // complete
  // The start of a partial range is refused, since its next byte is at 1,000,000.
  EXPECT_FALSE(AcceptsAt(*downloader, package, 1, 0));
  EXPECT_TRUE(AcceptsAt(*downloader, package, 1, 1000000));
  EXPECT_TRUE(AcceptsAt(*downloader, package, 2, 0));
  recorder_.PumpFor(50);
  EXPECT_EQ(0, recorder_.Count(WM_HARBEX_MESSAGE_STARTOFFLINEINSTALL));
}

TEST_F(DownloaderTest, ResumeRefetchesADamagedRangeOnly) {
  const std::string package = MakePackage(5000000);
  InterruptedRun(package, kMd5, {0, 1, 2});
  std::string work = ReadFileBytes(WorkPath());
  // XOR with a value other than zero is sure to change the byte. Its offset, 2,109,497, lies in
  // range 1, so the digests of ranges 0 and 2 still match.
  work[kRangeSize + 12345] ^= 0x5A;
  ASSERT_TRUE(WriteFileBytes(WorkPath(), work));

  auto downloader = MakeDownloader();
  ASSERT_EQ(1, downloader->PrepareTask(package.size(), kMd5, 0));
  // The whole of range 1 is given up, not just the part from the damaged byte on: 5,000,000 -
  // 2,097,152 = 2,902,848.
  EXPECT_EQ(package.size() - kRangeSize, downloader->GetDownloadedTotal());
  EXPECT_FALSE(AcceptsAt(*downloader, package, 0, 0));
  EXPECT_TRUE(AcceptsAt(*downloader, package, 1, 0));
  EXPECT_FALSE(AcceptsAt(*downloader, package, 2, 0));
  recorder_.PumpFor(50);
  // All three ranges were recorded as complete, so this shows that the damaged one holds the
  // completion back.
  EXPECT_EQ(0, recorder_.Count(WM_HARBEX_MESSAGE_STARTOFFLINEINSTALL));
}

// Uses the real digest of the package, unlike the tests that stop short of completion. The ranges
// are written out of order, which must make no difference. With nothing left to fetch, PrepareTask
// itself posts the completion and leaves only the final file, without a call of Start.
TEST_F(DownloaderTest, ResumeOfACompletePairFinishesInPrepareTask) {
  const std::string package = MakePackage(5000000);
  InterruptedRun(package, Md5Of(package), {2, 0, 1});

  auto downloader = MakeDownloader();
  ASSERT_EQ(1, downloader->PrepareTask(package.size(), Md5Of(package).c_str(), 0));
  recorder_.PumpFor(100);
  EXPECT_EQ(1, recorder_.Count(WM_HARBEX_MESSAGE_STARTOFFLINEINSTALL, 4));
  const std::vector<WPARAM> progress = recorder_.Params(CAsynDataDown_Progress);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(100u, progress.back());
  EXPECT_FALSE(Exists(WorkPath()));
  EXPECT_FALSE(Exists(ResumePath()));
  EXPECT_EQ(Md5Of(package), Md5Of(ReadFileBytes(FinalPath())));
  // Once the package is finished Start returns 0.
  EXPECT_EQ(0, downloader->Start("http://127.0.0.1:1/kz_setup.exe"));
}

// A complete package that cannot be put under its final name (another process has that name open) has not
// arrived: the failure is posted instead of the completion, and the work and resume files stay. Once the name is
// free, the next look at the end (a retry) delivers it.
TEST_F(DownloaderTest, APackageThatCannotTakeItsNameHasNotArrived) {
  const std::string package = MakePackage(5000000);
  InterruptedRun(package, Md5Of(package), {0, 1, 2});
  ASSERT_TRUE(WriteFileBytes(FinalPath(), "an older package"));
  harbex_test::FileKeptByAnotherProcess kept(FinalPath());
  ASSERT_TRUE(kept.keeping());

  auto downloader = MakeDownloader();
  ASSERT_EQ(1, downloader->PrepareTask(package.size(), Md5Of(package).c_str(), 0));
  EXPECT_EQ(0, downloader->Start("http://127.0.0.1:1/kz_setup.exe"));
  recorder_.PumpFor(100);
  EXPECT_EQ(recorder_.Params(WM_CLOSE), std::vector<WPARAM>{6});
  EXPECT_EQ(0, recorder_.Count(WM_HARBEX_MESSAGE_STARTOFFLINEINSTALL));
  EXPECT_EQ(0, recorder_.Count(CAsynDataDown_Progress, 100));
  EXPECT_EQ("an older package", ReadFileBytes(FinalPath()));
  EXPECT_EQ(package, ReadFileBytes(WorkPath()));
  EXPECT_TRUE(Exists(ResumePath()));

  kept.LetGo();
  recorder_.Clear();
  EXPECT_EQ(1, downloader->CheckFinished());
  recorder_.PumpFor(100);
  EXPECT_EQ(recorder_.Params(WM_HARBEX_MESSAGE_STARTOFFLINEINSTALL), std::vector<WPARAM>{4});
  EXPECT_EQ(recorder_.Params(CAsynDataDown_Progress), std::vector<WPARAM>{100});
  EXPECT_EQ(0, recorder_.Count(WM_CLOSE));
  EXPECT_EQ(package, ReadFileBytes(FinalPath()));
  EXPECT_FALSE(Exists(WorkPath()));
  EXPECT_FALSE(Exists(ResumePath()));
}

// The package can be given a final name elsewhere; the work and resume files stay in the work folder.
TEST_F(DownloaderTest, DeliversThePackageUnderTheNameItIsGiven) {
  const std::string package = MakePackage(5000000);
  InterruptedRun(package, Md5Of(package), {0, 1, 2});
  ScopedTempDir elsewhere;
  const std::wstring packagePath = elsewhere.path() + L"kz_setup.exe";
  CMutiDownloadHelper downloader;
  downloader.SetWorkDir(recorder_.hwnd(), dir_.path().c_str(), packagePath.c_str());
  EXPECT_EQ(packagePath, downloader.GetFinalPath());
  EXPECT_EQ(WorkPath(), downloader.GetWorkPath());
  EXPECT_EQ(ResumePath(), downloader.GetResumePath());
  ASSERT_EQ(1, downloader.PrepareTask(package.size(), Md5Of(package).c_str(), 0));
  recorder_.PumpFor(100);
  EXPECT_EQ(recorder_.Params(WM_HARBEX_MESSAGE_STARTOFFLINEINSTALL), std::vector<WPARAM>{4});
  EXPECT_EQ(package, ReadFileBytes(packagePath));
  EXPECT_FALSE(Exists(FinalPath()));
  EXPECT_FALSE(Exists(WorkPath()));
  EXPECT_FALSE(Exists(ResumePath()));
}

// A resume file or work file that does not belong to the package, or whose records contradict each other or the
// package, is dropped: both files are made anew and the download starts from 0.
TEST_F(DownloaderTest, ResumeStartsAfreshFromFilesThatDoNotFit) {
  const std::string package = MakePackage(5000000);
  using Mutation = std::function<void(ResumeImage&, std::string& work, std::string& resumeBytes)>;
  // A mutation changes the parsed image, the work file's bytes or the raw resume bytes. The two
  // cases about the MD5 text leave the files alone and differ only in the text passed to
  // PrepareTask.
  struct Case {
    const char* name;
    Mutation mutate;
    std::string md5;
  };
  const Case cases[] = {
      {"work file of another size", [](ResumeImage&, std::string& work, std::string&) { work.pop_back(); }, kMd5},
      {"resume file shorter than its header",
       [](ResumeImage&, std::string&, std::string& bytes) { bytes.resize(79); }, kMd5},
      {"another magic", [](ResumeImage& image, std::string&, std::string&) { image.header.magic[7] = '2'; }, kMd5},
      {"another package size",
       [](ResumeImage& image, std::string&, std::string&) { image.header.packageSize = 5000001; }, kMd5},
      {"another MD5 text", [](ResumeImage&, std::string&, std::string&) {}, "0123456789ABCDEF0123456789ABCDEE"},
      {"an empty MD5 text", [](ResumeImage&, std::string&, std::string&) {}, ""},
      {"a range size above 8 MiB",
       [](ResumeImage& image, std::string&, std::string&) { image.header.rangeSize = 8388609; }, kMd5},
      {"a range size of 0", [](ResumeImage& image, std::string&, std::string&) { image.header.rangeSize = 0; }, kMd5},
      {"a written count above the length",
       [](ResumeImage& image, std::string&, std::string&) { image.records[2].written = 805697; }, kMd5},
      {"a range that runs past the package",
       [](ResumeImage& image, std::string&, std::string&) { image.records[2].length = 805697; }, kMd5},
      {"a range that does not follow the one before",
       [](ResumeImage& image, std::string&, std::string&) { image.records[1].offset += 1; }, kMd5},
      {"ranges out of order",
       [](ResumeImage& image, std::string&, std::string&) { std::swap(image.records[1], image.records[2]); }, kMd5},
      {"a range longer than the range size",
       [](ResumeImage& image, std::string&, std::string&) {
         // Moves one byte from range 1 to range 0, giving 2,097,153 and 2,097,151. The ranges
         // still join and cover the package, so only the length limit is broken.
         image.records[0].length += 1;
         image.records[1].offset += 1;
         image.records[1].length -= 1;
       },
       kMd5},
      {"more records than the package needs",
       [](ResumeImage& image, std::string&, std::string&) {
         // The fields are length, offset, written and digest: one byte at 5,000,000, just past the
         // last byte of the package.
         RangeRecord extra = {1, 5000000, 0, {}};
         image.records.push_back(extra);
       },
       kMd5},
      {"records of tiny ranges",
       [](ResumeImage& image, std::string&, std::string&) {
         image.records[2].length = 1;
         // One record for each byte from 4,194,305 to 4,999,999, which makes 805,695 records that
         // join without a gap and end at the package size.
         for (std::uint64_t at = 4194305; at < 5000000; ++at) {
           RangeRecord tiny = {1, at, 0, {}};
           image.records.push_back(tiny);
         }
       },
       kMd5},
      {"records that stop short of the package",
       [](ResumeImage& image, std::string&, std::string&) { image.records.pop_back(); }, kMd5},
      {"no records", [](ResumeImage& image, std::string&, std::string&) { image.records.clear(); }, kMd5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what the case before left, so that the interrupted run below starts from nothing.
    DeleteFileW(WorkPath().c_str());
    DeleteFileW(ResumePath().c_str());
    // Ranges 0 and 2 hold real data, so a file taken up by mistake would show as a total above 0.
    InterruptedRun(package, kMd5, {0, 2});
    ResumeImage image = ParseResume(ReadFileBytes(ResumePath()));
    std::string work = ReadFileBytes(WorkPath());
    std::string resumeBytes;
    c.mutate(image, work, resumeBytes);
    // The raw bytes start out empty and win over the image once a mutation fills them. Resizing
    // them to 79 therefore gives 79 zeros, one byte less than a header.
    if (resumeBytes.empty()) resumeBytes = SerializeResume(image);
    ASSERT_TRUE(WriteFileBytes(ResumePath(), resumeBytes));
    ASSERT_TRUE(WriteFileBytes(WorkPath(), work));

    {
      auto downloader = MakeDownloader();
      ASSERT_EQ(1, downloader->PrepareTask(package.size(), c.md5.c_str(), 0));
      EXPECT_EQ(0u, downloader->GetDownloadedTotal());
    }
    const ResumeImage fresh = ParseResume(ReadFileBytes(ResumePath()));
    ASSERT_EQ(3u, fresh.records.size());
    for (const RangeRecord& record : fresh.records) EXPECT_EQ(0u, record.written);
    // Range 0 held package bytes before; zeros show that the work file was made anew and not just
    // recounted.
    EXPECT_EQ(std::string(kRangeSize, '\0'), ReadFileBytes(WorkPath()).substr(0, kRangeSize));
  }
}

// The first run gives the digest in small letters and the second in capitals; range 1 must still
// be kept.
TEST_F(DownloaderTest, ResumeComparesTheMd5TextWithoutLetterCase) {
  const std::string package = MakePackage(5000000);
  InterruptedRun(package, "0123456789abcdef0123456789abcdef", {1});
  auto downloader = MakeDownloader();
  ASSERT_EQ(1, downloader->PrepareTask(package.size(), kMd5, 0));
  EXPECT_EQ(kRangeSize, downloader->GetDownloadedTotal());
}

TEST_F(DownloaderTest, ResumeRefetchesARangeWhoseWrittenPartHasNoDigest) {
  const std::string package = MakePackage(5000000);
  InterruptedRun(package, kMd5, {0, 1});
  ResumeImage image = ParseResume(ReadFileBytes(ResumePath()));
  // The record still says that all of range 1 is written, but without a digest that cannot be
  // checked, so the range starts again from 0. Range 0 keeps its 2,097,152 bytes.
  std::memset(image.records[1].prefixMd5, 0, kMd5TextLength);
  ASSERT_TRUE(WriteFileBytes(ResumePath(), SerializeResume(image)));

  auto downloader = MakeDownloader();
  ASSERT_EQ(1, downloader->PrepareTask(package.size(), kMd5, 0));
  EXPECT_EQ(kRangeSize, downloader->GetDownloadedTotal());
  EXPECT_TRUE(AcceptsAt(*downloader, package, 1, 0));
}

// A resume file written with 8 MiB ranges, the longest taken up, resumes with its own ranges.
TEST_F(DownloaderTest, ResumeTakesUpRangesOf8MiB) {
  const std::string package = MakePackage(9000000);
  // Writes no range; the call is there to create both files at full size, planned as five ranges
  // of up to 2 MiB.
  InterruptedRun(package, kMd5, {});
  std::string work = ReadFileBytes(WorkPath());
  work.replace(0, 100, package.substr(0, 100));
  ASSERT_TRUE(WriteFileBytes(WorkPath(), work));
  ResumeImage image = ParseResume(ReadFileBytes(ResumePath()));
  image.header.rangeSize = 8388608;
  image.header.rangeCount = 2;
  image.records.resize(2);
  // Describes the same 9,000,000 bytes as two ranges: 8,388,608, of which 100 are written, and the
  // remaining 611,392. The digest has to match the 100 bytes put into the work file above, or the
  // range would start from 0.
  image.records[0] = {8388608, 0, 100, {}};
  std::memcpy(image.records[0].prefixMd5, Md5Of(package.substr(0, 100)).data(), kMd5TextLength);
  image.records[1] = {611392, 8388608, 0, {}};
  ASSERT_TRUE(WriteFileBytes(ResumePath(), SerializeResume(image)));

  auto downloader = MakeDownloader();
  ASSERT_EQ(1, downloader->PrepareTask(package.size(), kMd5, 0));
  EXPECT_EQ(100u, downloader->GetDownloadedTotal());
  // Both probes pass the file's own range size; with the default, index 1 would point at
  // 2,097,152, inside the first range.
  EXPECT_TRUE(AcceptsAt(*downloader, package, 0, 100, 8388608));
  EXPECT_TRUE(AcceptsAt(*downloader, package, 1, 0, 8388608));
}

// A worker that had to be ended by force may leave the lock held for good; the download is still stopped and the
// downloader goes away, so that the installer's window and process can end.
TEST_F(DownloaderTest, StopsAndGoesAwayWhileTheLockIsHeldElsewhere) {
  // Prepared before the other thread takes the lock; only stopping and destroying are tried while
  // it is held.
  auto downloader = MakeDownloader();
  ASSERT_EQ(1, downloader->PrepareTask(5000000, kMd5, 0));
  std::promise<void> held;
  std::promise<void> release;
  std::thread holder([&] {
    CDownloadLockGuard lock;
    held.set_value();
    release.get_future().wait();
  });
  // Waits until the lock is really held; otherwise the stop could run before it and prove nothing.
  held.get_future().wait();
  // Runs on a thread of its own, so that a stop that blocks shows as a timeout below instead of
  // hanging the test.
  std::future<void> ended = std::async(std::launch::async, [&] {
    downloader->StopAllThreads();
    downloader.reset();
  });
  const bool endedWhileHeld = ended.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  // Released whatever the result was, so that a blocked stop can finish. Both threads use locals
  // of this test by reference and must have ended before it returns, which is why the result is
  // checked last.
  release.set_value();
  holder.join();
  ended.wait();
  EXPECT_TRUE(endedWhileHeld);
}

}  // namespace
