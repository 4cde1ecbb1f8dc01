// The hold of a downloaded program from its check to its start, against a real second process: while it lasts no
// other process can write, replace, rename or delete the file, and it ends once the program has been started.
#include "net/held_package.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "net/package_verification.h"
#include "tests/file_probe_client.h"
#include "tests/test_support.h"

namespace {

using harbex_test::ChangedByAnotherProcess;
using harbex_test::FileChange;
using harbex_test::FileChangeName;
using harbex_test::FileKeptByAnotherProcess;
using harbex_test::ReadFileBytes;
using harbex_test::ScopedTempDir;
using harbex_test::SignedProgramPath;

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(HeldPackageTest, AnotherProcessCannotChangeTheFileWhileItIsHeld) {
  const std::string maker = ReadFileBytes(SignedProgramPath(L"maker"));
  ASSERT_FALSE(maker.empty());
  for (FileChange change : harbex_test::kEveryFileChange) {
    SCOPED_TRACE(FileChangeName(change));
    ScopedTempDir dir;
    const std::wstring path = dir.path() + L"kz_setup.exe";
    ASSERT_TRUE(CopyFileW(SignedProgramPath(L"maker").c_str(), path.c_str(), FALSE));
    {
      HeldPackage package(path);
      ASSERT_TRUE(package.held());
      EXPECT_FALSE(ChangedByAnotherProcess(change, path, SignedProgramPath(L"unsigned")));
      EXPECT_EQ(maker, ReadFileBytes(path)) << "others may still read it";
      EXPECT_EQ(1, IsFileSignedByMaker(package.handle(), path.c_str()));
    }
    // Once the hold has ended, the same change goes through.
    EXPECT_TRUE(ChangedByAnotherProcess(change, path, SignedProgramPath(L"unsigned")));
  }
}

// A file that another process has open for writing cannot be held, and what cannot be held neither passes a check
// nor starts.
TEST(HeldPackageTest, AFileThatAnotherProcessMayChangeIsNotHeld) {
  ScopedTempDir dir;
  const std::wstring path = dir.path() + L"kz_setup.exe";
  ASSERT_TRUE(CopyFileW(SignedProgramPath(L"maker").c_str(), path.c_str(), FALSE));
  FileKeptByAnotherProcess kept(path);
  ASSERT_TRUE(kept.keeping());
  HeldPackage package(path);
  EXPECT_FALSE(package.held());
  EXPECT_EQ(path, package.path());
  EXPECT_EQ(0, IsFileSignedByMaker(package.handle(), path.c_str()));
  PROCESS_INFORMATION process = {};
  EXPECT_FALSE(package.Start(L"\"" + path + L"\"", dir.path(), &process));
  kept.LetGo();
  Sleep(500);
  EXPECT_FALSE(Exists(path + L".mark"));
  EXPECT_TRUE(HeldPackage(path).held()) << "once the other process has let go";
  EXPECT_FALSE(HeldPackage(dir.path() + L"missing.exe").held());
}

TEST(HeldPackageTest, StartRunsTheHeldFileAndEndsTheHold) {
  ScopedTempDir dir;
  const std::wstring folder = dir.path().substr(0, dir.path().size() - 1);
  const std::wstring path = dir.path() + L"offer.exe";
  ASSERT_TRUE(CopyFileW(SignedProgramPath(L"maker").c_str(), path.c_str(), FALSE));
  HeldPackage first(path);
  HeldPackage package(std::move(first));
  EXPECT_FALSE(first.held());
  ASSERT_TRUE(package.held());

  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(package.Start(L"\"" + path + L"\" /x", folder, &process));
  EXPECT_FALSE(package.held());
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 20000));
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_EQ(L"\"" + path + L"\" /x\r\n" + folder + L"\r\n", harbex_test::WideFromUtf8(ReadFileBytes(path + L".mark")));
  EXPECT_TRUE(ChangedByAnotherProcess(FileChange::kDelete, path)) << "the hold has ended";

  // A held file that is no program: the start fails, and the hold ends all the same.
  const std::wstring library = dir.path() + L"kz_setup.exe";
  ASSERT_TRUE(CopyFileW(harbex_test::SignedLibraryPath(L"maker").c_str(), library.c_str(), FALSE));
  HeldPackage notAProgram(library);
  ASSERT_TRUE(notAProgram.held());
  EXPECT_EQ(1, IsFileSignedByMaker(notAProgram.handle(), library.c_str()));
  EXPECT_FALSE(notAProgram.Start(L"\"" + library + L"\"", folder, &process));
  EXPECT_FALSE(notAProgram.held());
  EXPECT_FALSE(HeldPackage().Start(L"\"" + path + L"\"", folder, &process));
}

}  // namespace
