/*
 * Checks CreateDirectoryPath on the real file system, with IsDirectory as a separate look at what
 * was left on disk.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/file_helpers.h"
#include "tests/test_support.h"

namespace {

using harbex_test::ScopedTempDir;

bool IsDirectory(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(DirectoryPathTest, ExistingPathsAreOnlyTested) {
  ScopedTempDir temp;
  EXPECT_TRUE(CreateDirectoryPath(temp.path()));
  const std::wstring file = temp.path() + L"file.txt";
  ASSERT_TRUE(harbex_test::WriteFileBytes(file, "x"));
  EXPECT_FALSE(CreateDirectoryPath(file));
  EXPECT_FALSE(CreateDirectoryPath(file + L"\\below\\it"));
  EXPECT_FALSE(IsDirectory(file + L"\\below"));
}

TEST(DirectoryPathTest, CreatesEveryMissingLevel) {
  ScopedTempDir temp;
  const std::wstring path = temp.path() + L"one\\two\\three";
  EXPECT_TRUE(CreateDirectoryPath(path));
  EXPECT_TRUE(IsDirectory(path));
  EXPECT_TRUE(CreateDirectoryPath(path + L"\\four\\"));
  EXPECT_TRUE(IsDirectory(path + L"\\four"));
}

TEST(DirectoryPathTest, CreatesThreeLevelsBelowADriveRoot) {
  wchar_t name[64];
  wsprintfW(name, L"C:\\harbex_dirs_%lu", GetCurrentProcessId());
  const std::wstring top = name;
  // Takes the walk up to the folder right below the root: c and b are noted as missing, the top
  // one is created, then b and c follow.
  const std::wstring path = top + L"\\b\\c\\";
  const std::wstring before = path;
  ASSERT_FALSE(IsDirectory(top));
  EXPECT_TRUE(CreateDirectoryPath(path));
  EXPECT_EQ(path, before);
  EXPECT_TRUE(IsDirectory(top + L"\\b\\c"));
  // This tree lies outside any ScopedTempDir, so the test removes it itself.
  harbex_test::RemoveTree(top);
}

TEST(DirectoryPathTest, FailsWithoutAPlaceToCreate) {
  // A drive letter that this machine does not have.
  DWORD drives = GetLogicalDrives();
  wchar_t letter = 0;
  // Bit 0 stands for A, so the search runs from Z (25) down to D (3) and stops at the first clear
  // bit.
  for (int i = 25; i >= 3 && letter == 0; --i) {
    if (!(drives & (1u << i))) letter = static_cast<wchar_t>(L'A' + i);
  }
  ASSERT_NE(letter, 0);
  const std::wstring missing = std::wstring(1, letter) + L":\\harbex\\folder";
  EXPECT_FALSE(CreateDirectoryPath(missing));
  EXPECT_FALSE(CreateDirectoryPath(L""));
  // Without its backslash this path is two characters long, too short for the loop to try creating
  // anything.
  EXPECT_FALSE(CreateDirectoryPath(std::wstring(1, letter) + L":\\"));
}

}  // namespace
