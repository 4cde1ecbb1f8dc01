/*
 * Checks the environment block builder and the process wrapper against real programs. The first
 * test changes this process's own variables, builds a block from them and splits it into entries
 * again. The second takes ChildProcess through its states: nothing started, ended by itself, ended
 * by Kill and failed to start.
 */
#include "demo/launcher/child_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using harbex_test::BinDir;
using harbex_test::ScopedTempDir;

// Sets an environment variable of this process for the scope and puts the old value back afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
    wchar_t old[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, old, ARRAYSIZE(old));
    hadValue_ = length > 0 && length < ARRAYSIZE(old);
    old_ = old;
    SetEnvironmentVariableW(name, value);
  }
  // Passing null removes the variable, which is how one that was not set before becomes unset
  // again.
  ~ScopedVariable() { SetEnvironmentVariableW(name_.c_str(), hadValue_ ? old_.c_str() : nullptr); }

 private:
  std::wstring name_;
  std::wstring old_;
  bool hadValue_;
};

std::vector<std::wstring> Entries(const std::wstring& block) {
  std::vector<std::wstring> entries;
  // Each step jumps behind the next NUL, and an empty entry ends the block. For "A=1", NUL, "B=2",
  // NUL, NUL, at goes 0, 4, 8 and stops there, since index 8 holds the closing NUL.
  for (size_t at = 0; at < block.size() && block[at] != L'\0'; at = block.find(L'\0', at) + 1) {
    entries.push_back(block.c_str() + at);
  }
  return entries;
}

TEST(EnvironmentWithTempFolderTest, ReplacesBothTemporaryFoldersAndKeepsTheRest) {
  // Names are compared without regard to letter case, as Windows does.
  ScopedVariable tmp(L"tmp", L"C:\\old tmp");
  ScopedVariable kept(L"HARBEX_KEPT", L"kept value");
  const std::wstring block = EnvironmentWithTempFolder(L"C:\\scratch\\run 1");
  ASSERT_GE(block.size(), 2u);
  // One NUL ends the last entry, the other ends the block.
  EXPECT_EQ(block.substr(block.size() - 2), std::wstring(2, L'\0'));

  int temps = 0;
  bool keptFound = false;
  for (const std::wstring& entry : Entries(block)) {
    // Windows also keeps entries such as "=C:=C:\dir"; their name comes out empty here and matches
    // neither variable.
    const std::wstring name = entry.substr(0, entry.find(L'='));
    if (_wcsicmp(name.c_str(), L"TEMP") == 0 || _wcsicmp(name.c_str(), L"TMP") == 0) {
      ++temps;
      EXPECT_EQ(entry.substr(name.size() + 1), L"C:\\scratch\\run 1");
    }
    keptFound = keptFound || entry == L"HARBEX_KEPT=kept value";
  }
  // One TEMP and one TMP; an old entry left in the block would raise the count to 3.
  EXPECT_EQ(temps, 2);
  EXPECT_TRUE(keptFound);
}

TEST(ChildProcessTest, ReportsTheEndAndEndsAProgramOnRequest) {
  ScopedTempDir temp;
  // Copies, since the stand-ins leave their start records beside themselves.
  const std::wstring package = temp.path() + L"kz_setup.exe";
  const std::wstring browserPath = temp.path() + L"Torvane.exe";
  ASSERT_TRUE(CopyFileW((BinDir() + L"kz_setup.exe").c_str(), package.c_str(), FALSE));
  ASSERT_TRUE(CopyFileW((BinDir() + L"Torvane.exe").c_str(), browserPath.c_str(), FALSE));
  ChildProcess none;
  EXPECT_EQ(none.ExitCode(), -1);
  EXPECT_FALSE(none.Wait(0));

  // Without an install folder the setup package ends at once with 2.
  ChildProcess setup;
  const std::wstring environment = EnvironmentWithTempFolder(temp.path());
  ASSERT_TRUE(setup.Start(L"\"" + package + L"\" /S", temp.path(), &environment));
  // Refused because setup still holds its first program, whether or not that has ended by now.
  EXPECT_FALSE(setup.Start(L"\"" + package + L"\"", temp.path(), nullptr));
  ASSERT_TRUE(setup.Wait(60000));
  EXPECT_EQ(setup.ExitCode(), 2);

  // The stand-in browser runs until its window closes.
  ChildProcess browser;
  ASSERT_TRUE(browser.Start(L"\"" + browserPath + L"\"", temp.path(), nullptr));
  EXPECT_EQ(browser.ExitCode(), -1);
  browser.Kill();
  // Kill returns only after the program's end, so a wait of 0 ms is enough, and 9 is the code Kill
  // ends it with.
  EXPECT_TRUE(browser.Wait(0));
  EXPECT_EQ(browser.ExitCode(), 9);

  ChildProcess missing;
  // The path names no file, so process creation itself fails and Start reports it.
  EXPECT_FALSE(missing.Start(L"\"" + temp.path() + L"missing.exe\"", temp.path(), nullptr));
}

}  // namespace
