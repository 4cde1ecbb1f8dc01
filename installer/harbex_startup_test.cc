// Runs the real Harbex.exe silently from a base folder against the local services: the mutex test, the status
// file, the exit code, the queries and reports of a run that fails, and the program's resources.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "build_settings.h"
#include "tests/services_client.h"
#include "tests/test_support.h"

namespace {

using harbex_test::BinDir;
using harbex_test::ControlService;
using harbex_test::ReadServicesLog;
using harbex_test::RunProcess;
using harbex_test::ScopedTempDir;

const DWORD kTimeoutMs = 90000;

std::wstring HarbexPath() { return BinDir() + L"Harbex.exe"; }

std::wstring ReadMark(const std::wstring& statusFile, const wchar_t* key) {
  wchar_t value[64] = {};
  GetPrivateProfileStringW(L"config", key, L"<none>", value, 64, statusFile.c_str());
  return value;
}

// Requests of the run to a service ("version", "stats", ...) in the services' log.
int Requests(const std::string& log, const std::string& service) {
  const std::string marker = "\"service\": \"" + service + "\"";
  int count = 0;
  for (size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) ++count;
  return count;
}

// A base folder whose install_data\ is the current directory of the installer; no UI package, which a silent
// run does not need.
class HarbexStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ControlService(HARBEX_VERSION_HOST, "/_control/reset", "{}"));
    base_ = temp_.path() + L"Setup\\";
    ASSERT_TRUE(CreateDirectoryW(base_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((base_ + L"install_data").c_str(), nullptr));
    status_ = base_ + L"StartZidazada.ini";
    logStart_ = ReadServicesLog().size();
  }
  int RunHarbex(const std::wstring& arguments) {
    return RunProcess(L"\"" + HarbexPath() + L"\" " + arguments, (base_ + L"install_data").c_str(), kTimeoutMs);
  }
  void ExpectMarks() {
    EXPECT_EQ(ReadMark(status_, L"KzInstall"), L"1");
    EXPECT_EQ(ReadMark(status_, L"RunTorvanePath"), L"NotStartTorvane");
    EXPECT_EQ(ReadMark(status_, L"Quit"), L"1");
  }

  // The services' log of this test's requests.
  std::string Log() const { return ReadServicesLog().substr(logStart_); }

  ScopedTempDir temp_;
  std::wstring base_;
  std::wstring status_;
  size_t logStart_ = 0;
};

// A version answer without a package: nothing to install, the run ends at once after its two reports.
TEST_F(HarbexStartupTest, WritesStatusMarksAndEndsWithOne) {
  ASSERT_TRUE(ControlService(HARBEX_VERSION_HOST, "/_control",
                             "{\"path\": \"/online_install/\", \"version\": {\"url\": \"\"}}"));
  EXPECT_EQ(RunHarbex(L"/S /KzPath=\"C:\\Some Folder\""), 1);
  ExpectMarks();
  // Nothing is written into the current directory itself.
  EXPECT_EQ(GetFileAttributesW((base_ + L"install_data\\StartZidazada.ini").c_str()), INVALID_FILE_ATTRIBUTES);
  const std::string log = Log();
  EXPECT_EQ(Requests(log, "version"), 1);
  EXPECT_EQ(Requests(log, "stats"), 2);
  EXPECT_EQ(Requests(log, "offer"), 0);
}

// A version service that keeps failing: tried again after 5 s and 10 s, then a silent run gives up.
TEST_F(HarbexStartupTest, SilentRunGivesUpAfterThreeFailedVersionQueries) {
  ASSERT_TRUE(ControlService(HARBEX_VERSION_HOST, "/_control", "{\"path\": \"/online_install/\", \"status\": 500}"));
  const ULONGLONG begin = GetTickCount64();
  EXPECT_EQ(RunHarbex(L"/S"), 1);
  EXPECT_GE(GetTickCount64() - begin, 15000u);
  ExpectMarks();
  const std::string log = Log();
  EXPECT_EQ(Requests(log, "version"), 3);
  EXPECT_EQ(Requests(log, "stats"), 2);
}

TEST_F(HarbexStartupTest, HeldMutexRefusesStartWithoutStatusFile) {
  ASSERT_TRUE(ControlService(HARBEX_VERSION_HOST, "/_control",
                             "{\"path\": \"/online_install/\", \"version\": {\"url\": \"\"}}"));
  HANDLE held = CreateMutexA(nullptr, TRUE, "Kz_OnlineInstallerIsRunning");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(RunHarbex(L"/S"), 0);
  EXPECT_EQ(GetFileAttributesW(status_.c_str()), INVALID_FILE_ATTRIBUTES);
  CloseHandle(held);
  // The name is released at once, so a start right after runs.
  EXPECT_EQ(RunHarbex(L"/S"), 1);
  ExpectMarks();
}

TEST(HarbexResources, VersionManifestIconAndTrayMenu) {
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

  // The program icon, and the tray menu: one popup with the single command Exit.
  EXPECT_NE(FindResourceW(image, MAKEINTRESOURCEW(128), MAKEINTRESOURCEW(14)), nullptr);  // RT_GROUP_ICON
  HMENU menu = LoadMenuW(image, MAKEINTRESOURCEW(209));
  ASSERT_NE(menu, nullptr);
  HMENU popup = GetSubMenu(menu, 0);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(GetMenuItemCount(popup), 1);
  EXPECT_EQ(GetMenuItemID(popup, 0), 32776u);
  DestroyMenu(menu);
  FreeLibrary(image);
}

}  // namespace
