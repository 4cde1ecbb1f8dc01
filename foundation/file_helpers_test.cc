/*
 * Checks the path and file helpers against real files, loaded modules and a separate probe
 * program. Utf16Bytes supplies file contents where the exact bytes matter. The case without
 * Shlwapi.dll depends on a registry override that lasts as long as a ShlwapiSwitchedOffForProbe
 * object, so the probe is run before, during and after that object's life.
 */
#include "foundation/file_helpers.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"

namespace {

using harbex_test::ScopedTempDir;

// Copies the units in memory order without a terminator; taking the length from size() keeps an
// embedded U+0000.
std::string Utf16Bytes(const std::wstring& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

TEST(FileHelpersTest, GetModuleDirectoryEndsWithABackslash) {
  ASSERT_FALSE(harbex_test::BinDir().empty());
  EXPECT_EQ(_wcsicmp(GetModuleDirectory(nullptr).c_str(), harbex_test::BinDir().c_str()), 0)
      << GetModuleDirectory(nullptr);
  std::wstring system = GetModuleDirectory(GetModuleHandleW(L"kernel32.dll"));
  // The suffix compared below has 10 characters; with a shorter path size() - 10 would wrap
  // around.
  ASSERT_GE(system.size(), 10u);
  EXPECT_EQ(_wcsicmp(system.substr(system.size() - 10).c_str(), L"\\system32\\"), 0) << system;
  // A handle that names no module.
  EXPECT_EQ(GetModuleDirectory(reinterpret_cast<HMODULE>(0x10)), L"C:\\");
}

TEST(FileHelpersTest, FileExistsSeesFilesAndFolders) {
  ScopedTempDir temp;
  const std::wstring file = temp.path() + L"present.txt";
  ASSERT_TRUE(harbex_test::WriteFileBytes(file, "x"));
  EXPECT_NE(FileExists(file.c_str()), 0);
  EXPECT_NE(FileExists(temp.path().c_str()), 0);
  EXPECT_EQ(FileExists((temp.path() + L"absent.txt").c_str()), 0);
  EXPECT_EQ(FileExists(nullptr), 0);
}

// Switches Shlwapi.dll off for the probe program alone, through Wine's per-program DLL overrides in this prefix's
// registry, for as long as it lives: the probe then runs as on a system without the library.
class ShlwapiSwitchedOffForProbe {
 public:
  ShlwapiSwitchedOffForProbe() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, (std::wstring(kProgramKey) + L"\\DllOverrides").c_str(), 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
      ok_ = RegSetValueExW(key, L"shlwapi", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t)) ==
            ERROR_SUCCESS;
      RegCloseKey(key);
    }
  }
  // Removes the program's whole key with the override below it, also when an assertion leaves the
  // test early.
  ~ShlwapiSwitchedOffForProbe() { RegDeleteTreeW(HKEY_CURRENT_USER, kProgramKey); }
  ShlwapiSwitchedOffForProbe(const ShlwapiSwitchedOffForProbe&) = delete;
  ShlwapiSwitchedOffForProbe& operator=(const ShlwapiSwitchedOffForProbe&) = delete;

  bool ok() const { return ok_; }

 private:
  // Has to match the executable name in the test's command; with another name the override would
  // miss the probe.
  static constexpr const wchar_t* kProgramKey = L"Software\\Wine\\AppDefaults\\foundation_file_exists_probe.exe";
  bool ok_ = false;
};

// The probe program imports nothing from Shlwapi.dll and exits with FileExists of its argument.
TEST(FileHelpersTest, FileExistsGivesZeroWithoutShlwapi) {
  ScopedTempDir temp;
  const std::wstring file = temp.path() + L"present.txt";
  ASSERT_TRUE(harbex_test::WriteFileBytes(file, "x"));
  const std::wstring command = L"\"" + harbex_test::BinDir() + L"foundation_file_exists_probe.exe\" \"" + file + L"\"";

  // Shows that the probe finds the file while the library is there, so the 0 below comes from the
  // override.
  ASSERT_EQ(harbex_test::RunProcess(command, nullptr, 60000), 1);
  {
    ShlwapiSwitchedOffForProbe switchedOff;
    ASSERT_TRUE(switchedOff.ok());
    EXPECT_EQ(harbex_test::RunProcess(command, nullptr, 60000), 0);
  }
  EXPECT_EQ(harbex_test::RunProcess(command, nullptr, 60000), 1);
}

TEST(FileHelpersTest, ReadUtf16FileStopsAtTheFirstNul) {
  ScopedTempDir temp;
  // The odd-size case has 5 bytes: ReadUtf16File's buffer holds 5 / 2 + 2 = 4 zeroed units, so the
  // lone z is completed by a zero byte and the text still ends inside the buffer.
  struct Case {
    const char* what;
    std::string bytes;
    std::wstring text;
  } cases[] = {
      {"byte-order mark kept", Utf16Bytes(L"\xFEFF[Soft]\r\nId=1"), L"\xFEFF[Soft]\r\nId=1"},
      {"nul in the middle", Utf16Bytes(std::wstring(L"ab\0cd", 5)), L"ab"},
      {"odd size", Utf16Bytes(L"xy") + "z", std::wstring(L"xy") + L'z'},
      {"empty", std::string(), L""},
  };
  for (const Case& c : cases) {
    const std::wstring path = temp.path() + L"file.txt";
    ASSERT_TRUE(harbex_test::WriteFileBytes(path, c.bytes));
    EXPECT_EQ(ReadUtf16File(path), c.text) << c.what;
  }
  EXPECT_EQ(ReadUtf16File(temp.path() + L"absent.txt"), L"");
  EXPECT_EQ(ReadUtf16File(temp.path()), L"");

  // A file just under 4 GiB (sparse: it takes no room on disk) cannot be held in this process's memory.
  const std::wstring huge = temp.path() + L"huge.txt";
  HANDLE file = CreateFileW(huge.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LARGE_INTEGER end;
  // Just low enough to pass the size checks: the high half is 0 and the low half is not
  // INVALID_FILE_SIZE, so the failure has to come from allocating the buffer.
  end.QuadPart = 0xFFFFFFF0LL;
  const bool sized = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  // Closed before the read, or the open there would fail on sharing and never reach the
  // allocation.
  CloseHandle(file);
  ASSERT_TRUE(sized);
  EXPECT_EQ(ReadUtf16File(huge), L"");
}

TEST(FileHelpersTest, ReadUtf16FileGivesNothingWhileAnotherOpenerHoldsTheFile) {
  ScopedTempDir temp;
  const std::wstring path = temp.path() + L"held.txt";
  ASSERT_TRUE(harbex_test::WriteFileBytes(path, Utf16Bytes(L"held")));
  // Both openers pass share mode 0, so the second open is refused although both want only to read.
  HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadUtf16File(path), L"");
  CloseHandle(holder);
  EXPECT_EQ(ReadUtf16File(path), L"held");
  // The reader closed the file again: it can be deleted at once.
  EXPECT_TRUE(DeleteFileW(path.c_str()));
}

}  // namespace
