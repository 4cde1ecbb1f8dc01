// The start record's writing: tests poll for a program's mark and read it the moment it exists.
#include "demo/run_mark.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_support.h"

namespace {

using harbex_test::FilesIn;
using harbex_test::ReadFileBytes;
using harbex_test::ScopedTempDir;

// A reader that polls for the file sees it whole or not at all, however often it is written again meanwhile.
TEST(RunMarkTest, AReaderNeverSeesAFileHalfMade) {
  ScopedTempDir temp;
  const std::wstring path = temp.path() + L"program.exe.mark";
  const std::string versions[] = {std::string(64 * 1024, 'a'), std::string(32 * 1024, 'b') + "\r\n"};
  std::atomic<bool> done{false};
  int written = 0;
  std::thread writer([&] {
    for (int i = 0; i < 400; ++i) written += WriteWholeFile(path, versions[i % 2]) ? 1 : 0;
    done = true;
  });
  int whole = 0;
  std::vector<std::size_t> torn;  // the sizes of the half-made files that were read
  while (!done) {
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    const std::string bytes = ReadFileBytes(path);
    if (bytes == versions[0] || bytes == versions[1]) {
      ++whole;
    } else {
      torn.push_back(bytes.size());
    }
  }
  writer.join();
  EXPECT_GT(written, 0);
  EXPECT_GT(whole, 0);
  EXPECT_TRUE(torn.empty()) << torn.size() << " reads of a half-made file, the first of " << torn.front()
                            << " bytes";
  const std::string last = ReadFileBytes(path);
  EXPECT_TRUE(last == versions[0] || last == versions[1]) << last.size();
  EXPECT_EQ(FilesIn(temp.path()), std::set<std::wstring>{L"program.exe.mark"}) << "a temporary file was left";
}

}  // namespace
