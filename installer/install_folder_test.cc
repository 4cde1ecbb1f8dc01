#include "installer/install_folder.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>

#include "state/process_state.h"
#include "tests/test_support.h"

namespace {

const std::uint64_t kMiB = 1024 * 1024;

std::wstring SpecialFolder(int id) {
  wchar_t path[MAX_PATH] = {};
  SHGetSpecialFolderPathW(nullptr, path, id, FALSE);
  return path;
}

// What the free-space query of the switch's drive answers, and what it was asked.
std::uint64_t g_answer = 0;
std::wstring g_asked;
std::uint64_t FakeDiskFreeBytes(const wchar_t* path) {
  g_asked = path;
  return g_answer;
}

// The build prefix's record file and registry value, put back as they were after each test.
class DetectInstallFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring appData = SpecialFolder(CSIDL_APPDATA);
    ASSERT_FALSE(appData.empty());
    product_ = appData + L"\\Torvane3";
    record_ = product_ + L"\\Public\\install.ini";
    productExisted_ = GetFileAttributesW(product_.c_str()) != INVALID_FILE_ATTRIBUTES;
    savedRecord_ = harbex_test::ReadFileBytes(record_);
    recordExisted_ = GetFileAttributesW(record_.c_str()) != INVALID_FILE_ATTRIBUTES;
    DeleteFileW(record_.c_str());
    wchar_t value[1024] = {};
    DWORD size = sizeof(value) - sizeof(wchar_t);
    valueExisted_ = RegGetValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Torvane3", L"Folder", RRF_RT_ANY | RRF_NOEXPAND,
                                 &valueType_, value, &size) == ERROR_SUCCESS;
    savedValue_.assign(reinterpret_cast<const char*>(value), size);
    HKEY key = nullptr;
    keyExisted_ = RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Torvane3", 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (keyExisted_) RegCloseKey(key);
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Torvane3", L"Folder");
    g_cmdLineInstallDir.clear();
    g_freeSpace = 0;
    g_asked.clear();
  }
  void TearDown() override {
    DeleteFileW(record_.c_str());
    if (recordExisted_) {
      harbex_test::WriteFileBytes(record_, savedRecord_);
    } else if (!productExisted_) {
      harbex_test::RemoveTree(product_);
    }
    if (valueExisted_) {
      RegSetKeyValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Torvane3", L"Folder", valueType_, savedValue_.data(),
                      static_cast<DWORD>(savedValue_.size()));
    } else if (keyExisted_) {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Torvane3", L"Folder");
    } else {
      RegDeleteKeyW(HKEY_CURRENT_USER, L"SOFTWARE\\Torvane3");
    }
    g_cmdLineInstallDir.clear();
    g_freeSpace = 0;
  }

  void WriteRecord(const std::string& folderLine) {
    CreateDirectoryW(product_.c_str(), nullptr);
    CreateDirectoryW((product_ + L"\\Public").c_str(), nullptr);
    ASSERT_TRUE(harbex_test::WriteFileBytes(record_, "[main]\r\n" + folderLine + "\r\n"));
  }
  void WriteRegistry(const std::wstring& folder, DWORD type = REG_SZ) {
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetKeyValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Torvane3", L"Folder", type, folder.c_str(),
                              static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))));
  }
  std::wstring DefaultFolder() { return SpecialFolder(CSIDL_PROGRAM_FILES) + L"\\Torvane\\"; }

  std::wstring product_;
  std::wstring record_;

 private:
  bool productExisted_ = false;
  bool recordExisted_ = false;
  std::string savedRecord_;
  bool valueExisted_ = false;
  bool keyExisted_ = false;
  DWORD valueType_ = REG_SZ;
  std::string savedValue_;
};

TEST_F(DetectInstallFolderTest, PreviousInstallationFromTheRecordElseTheRegistryElseTheDefault) {
  std::wstring folder = L"untouched";
  EXPECT_FALSE(DetectInstallFolder(folder));
  EXPECT_EQ(folder, DefaultFolder());
  EXPECT_EQ(folder, L"C:\\Program Files\\Torvane\\");  // what Wine's 32-bit prefix gives

  WriteRegistry(L"C:\\Reg");
  EXPECT_TRUE(DetectInstallFolder(folder));
  EXPECT_EQ(folder, L"C:\\Reg");  // as stored, no backslash added

  WriteRecord("Folder=C:\\Old\\Torvane");
  EXPECT_TRUE(DetectInstallFolder(folder));
  EXPECT_EQ(folder, L"C:\\Old\\Torvane");

  // A record without a folder means no previous installation: the registry is not asked.
  WriteRecord("Folder=");
  folder = L"untouched";
  EXPECT_FALSE(DetectInstallFolder(folder));
  EXPECT_EQ(folder, DefaultFolder());
  WriteRecord("Other=1");
  EXPECT_FALSE(DetectInstallFolder(folder));
  EXPECT_EQ(folder, DefaultFolder());
  EXPECT_EQ(0u, g_freeSpace);  // measured only for the switch
}

TEST_F(DetectInstallFolderTest, UnusableRegistryValuesAreNoPreviousInstallation) {
  std::wstring folder;
  WriteRegistry(L"");
  EXPECT_FALSE(DetectInstallFolder(folder));
  EXPECT_EQ(folder, DefaultFolder());

  // Longer than the 260-character buffer: the read fails.
  WriteRegistry(L"C:\\" + std::wstring(300, L'x'));
  EXPECT_FALSE(DetectInstallFolder(folder));
  EXPECT_EQ(folder, DefaultFolder());

  // Exactly the buffer, stored without a terminator: the text ends with the buffer (Windows), or the read
  // fails for want of room for a terminator (Wine); nothing beyond the buffer is read either way.
  const std::wstring full = L"C:\\" + std::wstring(257, L'y');
  ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Torvane3", L"Folder", REG_SZ, full.c_str(),
                                           static_cast<DWORD>(full.size() * sizeof(wchar_t))));
  const bool found = DetectInstallFolder(folder);
  EXPECT_EQ(folder, found ? full : DefaultFolder());
}

TEST_F(DetectInstallFolderTest, SwitchWinsWhenItsDriveHasRoom) {
  struct Case {
    std::uint64_t free;
    bool previous;
    const wchar_t* folder;  // null: the default
    bool found;
  };
  const Case cases[] = {
      {200 * kMiB, true, L"D:\\Apps\\", true},   // the switch, and the answer still tells of the record
      {50 * kMiB, true, L"C:\\Old", true},       // too little room: the previous installation
      {100 * kMiB, false, L"D:\\Apps\\", false}, // exactly 100 MiB is enough
      {100 * kMiB - 1, false, nullptr, false},
      {0, false, nullptr, false},                // an unreadable drive
  };
  for (const Case& c : cases) {
    DeleteFileW(record_.c_str());
    if (c.previous) WriteRecord("Folder=C:\\Old");
    g_cmdLineInstallDir = L"D:\\Apps\\";
    g_answer = c.free;
    std::wstring folder;
    EXPECT_EQ(c.found, DetectInstallFolder(folder, FakeDiskFreeBytes)) << c.free;
    EXPECT_EQ(folder, c.folder != nullptr ? std::wstring(c.folder) : DefaultFolder()) << c.free;
    EXPECT_EQ(g_asked, L"D:\\Apps\\");
    EXPECT_EQ(g_freeSpace, c.free);
  }
}

TEST(FreeSpace, DriveOfThePathOrZero) {
  EXPECT_EQ(0u, GetDiskFreeBytes(nullptr));
  EXPECT_EQ(0u, GetDiskFreeBytes(L""));
  EXPECT_EQ(0u, GetDiskFreeBytes(L"C"));
  EXPECT_EQ(0u, GetDiskFreeBytes(L"Q:\\no such drive"));
  ULARGE_INTEGER available, total, free;
  ASSERT_TRUE(GetDiskFreeSpaceExW(L"C:\\", &available, &total, &free));
  const std::uint64_t measured = GetDiskFreeBytes(L"C:\\Program Files\\Torvane\\");
  EXPECT_GT(measured, 0u);
  // The host's disk keeps changing a little while the tests write their files.
  EXPECT_LT(measured > free.QuadPart ? measured - free.QuadPart : free.QuadPart - measured, 64 * kMiB);
  EXPECT_GT(GetDiskFreeBytes(L"c:"), 0u);
}

TEST(FreeSpace, FormattedInTheLargestUnitReached) {
  struct Case {
    std::uint64_t bytes;
    const wchar_t* text;
  };
  const Case cases[] = {
      {0, L"0 B"},
      {1023, L"1023 B"},
      {1024, L"1 KB"},
      {1048575, L"1023 KB"},
      {1048576, L"1 MB"},
      {5000000000ull, L"4 GB"},
      {1ull << 40, L"1 TB"},
      {~0ull, L"16777215 TB"},
  };
  for (const Case& c : cases) {
    g_freeSpace = c.bytes;
    EXPECT_EQ(FormatFreeSpace(), c.text) << c.bytes;
  }
  g_freeSpace = 0;
}

}  // namespace
