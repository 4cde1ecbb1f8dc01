// Runs the real Harbex.exe: the mutex test, the status file and the exit code, and its resources.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "build_settings.h"
#include "tests/test_support.h"

namespace {

using harbex_test::BinDir;
using harbex_test::RunProcess;
using harbex_test::ScopedTempDir;

const DWORD kTimeoutMs = 60000;

std::wstring HarbexPath() { return BinDir() + L"Harbex.exe"; }

std::wstring ReadMark(const std::wstring& statusFile, const wchar_t* key) {
  wchar_t value[64] = {};
  GetPrivateProfileStringW(L"config", key, L"<none>", value, 64, statusFile.c_str());
  return value;
}

// A base folder whose install_data\ is the current directory of the installer.
class HarbexStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = temp_.path() + L"Setup\\";
    ASSERT_TRUE(CreateDirectoryW(base_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((base_ + L"install_data").c_str(), nullptr));
    status_ = base_ + L"StartZidazada.ini";
  }
  int RunHarbex(const std::wstring& arguments) {
    return RunProcess(L"\"" + HarbexPath() + L"\" " + arguments, (base_ + L"install_data").c_str(), kTimeoutMs);
  }

  ScopedTempDir temp_;
  std::wstring base_;
  std::wstring status_;
};

TEST_F(HarbexStartupTest, WritesStatusMarksAndEndsWithOne) {
  EXPECT_EQ(RunHarbex(L""), 1);
  EXPECT_EQ(ReadMark(status_, L"KzInstall"), L"1");
  EXPECT_EQ(ReadMark(status_, L"RunTorvanePath"), L"NotStartTorvane");
  EXPECT_EQ(ReadMark(status_, L"Quit"), L"1");
  // Nothing is written into the current directory itself.
  EXPECT_EQ(GetFileAttributesW((base_ + L"install_data\\StartZidazada.ini").c_str()), INVALID_FILE_ATTRIBUTES);

  // The name is released at once, so a second start in a row runs too; so does a silent one.
  DeleteFileW(status_.c_str());
  EXPECT_EQ(RunHarbex(L"/S /KzPath=\"C:\\Some Folder\""), 1);
  EXPECT_EQ(ReadMark(status_, L"Quit"), L"1");
}

TEST_F(HarbexStartupTest, HeldMutexRefusesStartWithoutStatusFile) {
  HANDLE held = CreateMutexA(nullptr, TRUE, "Kz_OnlineInstallerIsRunning");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(RunHarbex(L""), 0);
  EXPECT_EQ(GetFileAttributesW(status_.c_str()), INVALID_FILE_ATTRIBUTES);
  CloseHandle(held);
  EXPECT_EQ(RunHarbex(L""), 1);
}

TEST(HarbexResources, VersionAndManifest) {
  const std::wstring path = HarbexPath();
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::string data(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, &data[0]));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
  EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(HARBEX_VERSION_MINOR, HARBEX_VERSION_MAJOR)));
  EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(MAKELONG(HARBEX_VERSION_TWEAK, HARBEX_VERSION_PATCH)));
  wchar_t* text = nullptr;
  UINT textSize = 0;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\StringFileInfo\\040904b0\\FileVersion",
                             reinterpret_cast<void**>(&text), &textSize));
  EXPECT_STREQ(text, L"" HARBEX_VERSION_TEXT);

  HMODULE image = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(image, nullptr);
  HRSRC resource = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(resource, nullptr);
  const char* bytes = static_cast<const char*>(LockResource(LoadResource(image, resource)));
  const std::string manifest(bytes, SizeofResource(image, resource));
  EXPECT_NE(manifest.find("level=\"requireAdministrator\""), std::string::npos);
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
  FreeLibrary(image);
}

}  // namespace
