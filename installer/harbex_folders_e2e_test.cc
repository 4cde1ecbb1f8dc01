// The real Harbex.exe run silently from a copy of the demo layout, with a temporary folder whose kz_offline and
// kz_bind_tmp hold what an earlier run and other processes of the user left there: what the run takes up, what
// goes before anything is started, and where the run works when one of the folders cannot be made its own.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "build_settings.h"
#include "foundation/scoped_file.h"
#include "installer/harbex_e2e_support.h"
#include "tests/file_links.h"
#include "tests/file_security.h"
#include "tests/services_client.h"
#include "tests/test_support.h"

namespace {

using harbex_e2e::InstallerRuns;
using harbex_e2e::ReadLog;
using harbex_e2e::Requests;
using harbex_e2e::SortRequests;
using harbex_test::EntriesIn;
using harbex_test::ReadFileBytes;
using harbex_test::SecurityText;
using harbex_test::WriteFileBytes;

const char kDownloadHost[] = HARBEX_DOWNLOAD_HOST;
const DWORD kRunTimeoutMs = 120000;
const char kDefaultOptions[] = "-dsc:0 -ssc:1 -qsc:1 -sdc:0 -ueip:0 -frun:0 -binfo:{}";

// What a program started from the folder would load beside itself, and an earlier run's offer and setup mark.
const wchar_t* const kLeftovers[] = {L"version.dll", L"wininet.dll", L"stray.exe", L"kz_setup.exe.manifest",
                                     L"kz_setup.exe.mark", L"Pellory.exe", L"RoZizuZu.dll", L"offer_setup.exe"};

// Puts the leftovers into the folder (made with the user's own list), and a kz_setup.exe.local\ and a
// Pellory.exe.local\ folder with a library inside.
void PutLeftovers(const std::wstring& folder) {
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  for (const wchar_t* name : kLeftovers) ASSERT_TRUE(WriteFileBytes(folder + name, "leftover"));
  for (const wchar_t* local : {L"kz_setup.exe.local", L"Pellory.exe.local"}) {
    ASSERT_TRUE(CreateDirectoryW((folder + local).c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(folder + local + L"\\comctl32.dll", "leftover"));
  }
}

class HarbexFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(harbex_test::ControlService(kDownloadHost, "/_control/reset", "{}"));
    ASSERT_TRUE(runs_.ready()) << "the demo layout is missing: build the target harbex_demo";
    runs_.NewTemporaryFolder();
  }

  std::wstring WorkDir() const { return runs_.workDir(); }
  std::wstring BindDir() const { return runs_.tempDir() + L"kz_bind_tmp\\"; }

  // Runs the installer silently to its end in the temporary folder as it was laid out; its exit code, and in
  // *requests its requests.
  int Run(Requests* requests) {
    const size_t from = ReadLog().size();
    if (!runs_.Start(L"/S " + runs_.KzPathSwitch(), true)) return -2;
    const int exitCode = runs_.Wait(kRunTimeoutMs);
    *requests = SortRequests(ReadLog(), from, "");
    return exitCode;
  }

  // The setup package ran from the folder work with this run's command line.
  void ExpectSetupRanFrom(const std::wstring& work) {
    EXPECT_EQ(ReadFileBytes(work + L"kz_setup.exe.mark"), runs_.ExpectedSetupMark(work, kDefaultOptions));
    const std::string browser = ReadFileBytes(runs_.installDir() + L"Bin\\Torvane.exe");
    EXPECT_TRUE(!browser.empty() && browser == ReadFileBytes(harbex_test::BinDir() + L"Torvane.exe"));
  }

  InstallerRuns runs_;
};

// A silent run takes up the package left by an earlier run (and asks for none), keeps the earlier list file in
// the bind folder, and removes everything else from both folders before the package starts.
TEST_F(HarbexFoldersTest, LeftoversGoBeforeAnythingStartsAndTheRunsOwnFilesStay) {
  ASSERT_NO_FATAL_FAILURE(PutLeftovers(WorkDir()));
  ASSERT_NO_FATAL_FAILURE(PutLeftovers(BindDir()));
  ASSERT_TRUE(WriteFileBytes(WorkDir() + L"kz_setup.exe",
                             ReadFileBytes(harbex_test::BuildDir() + L"signing-demo\\maker\\kz_setup.exe")));
  const std::wstring list = BindDir() + L"selbind.ini";
  ASSERT_TRUE(WriteFileBytes(list, "[BindPath]\r\nbind0=old0\r\nbind1=old1\r\n[Bind]\r\ncount=2\r\n"));

  Requests requests;
  ASSERT_EQ(Run(&requests), 1);
  EXPECT_EQ(requests.ranges.size() + requests.wholeDownloads.size(), 0u)
      << "the package left by the earlier run is used";
  ExpectSetupRanFrom(WorkDir());
  EXPECT_EQ(EntriesIn(WorkDir()), (std::set<std::wstring>{L"kz_setup.exe", L"kz_setup.exe.mark"}));
  EXPECT_EQ(EntriesIn(BindDir()), std::set<std::wstring>{L"selbind.ini"});
  EXPECT_EQ(GetPrivateProfileIntW(L"Bind", L"count", -1, list.c_str()), 0);
  wchar_t earlier[16] = {};
  GetPrivateProfileStringW(L"BindPath", L"bind1", L"", earlier, ARRAYSIZE(earlier), list.c_str());
  EXPECT_STREQ(earlier, L"old1") << "keys of an earlier list above the count stay";
}

// Elevated, both folders are taken over although they existed with the user's own list, and the package left
// in the work folder gets the entries of a file made there.
TEST_F(HarbexFoldersTest, AnElevatedRunGivesBothFoldersTheirLists) {
  if (!harbex_test::KeepsFileSecurity(runs_.tempDir())) {
    GTEST_SKIP() << "this process cannot give a folder to Administrators, or the platform keeps no access list of "
                    "a file (Wine without extended attributes derives one from the Unix mode bits)";
  }
  ASSERT_TRUE(CreateDirectoryW(WorkDir().c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(BindDir().c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(WorkDir() + L"kz_setup.exe",
                             ReadFileBytes(harbex_test::BuildDir() + L"signing-demo\\maker\\kz_setup.exe")));
  Requests requests;
  ASSERT_EQ(Run(&requests), 1);
  EXPECT_EQ(SecurityText(WorkDir()), harbex_test::ProtectedFolderText());
  EXPECT_EQ(SecurityText(BindDir()), harbex_test::ProtectedFolderText());
  EXPECT_EQ(SecurityText(WorkDir() + L"kz_setup.exe"), harbex_test::ProtectedFileText());
}

// A folder that the run cannot make its own, and how it stands in the way.
struct UnusableFolder {
  const char* name;
  const wchar_t* folder;  // kz_offline or kz_bind_tmp
  bool link;              // a link to another folder stands at its name; else a leftover held open in it
};

void PrintTo(const UnusableFolder& c, std::ostream* out) { *out << c.name; }

class HarbexUnusableFolderTest : public HarbexFoldersTest, public ::testing::WithParamInterface<UnusableFolder> {};

// Nothing is written to or started from a folder that cannot be made the run's own: the work folder is then the
// base folder (the package comes there in one request and runs there), the bind folder install_data\. Where the
// platform can remove a link alone (Windows), a link at the folder's name gives way to a real folder instead.
// Either way the held leftover stays, and nothing changes where the link points.
TEST_P(HarbexUnusableFolderTest, IsNotUsed) {
  const UnusableFolder& c = GetParam();
  const std::wstring folder = runs_.tempDir() + c.folder;
  const std::wstring elsewhere = runs_.tempDir() + L"elsewhere\\";
  ASSERT_NO_FATAL_FAILURE(PutLeftovers(c.link ? elsewhere : folder + L"\\"));
  const std::set<std::wstring> before = EntriesIn(c.link ? elsewhere : folder);
  const std::wstring security = SecurityText(elsewhere);
  bool replaced = false;
  if (c.link) {
    if (!harbex_test::MakeSymbolicLink(folder, elsewhere, true)) GTEST_SKIP() << "no link can be made here";
    replaced = harbex_test::OpensLinksThemselves(folder);
  }
  // Shared for reading only, as a program of another process of the user would hold it.
  ScopedFile held(c.link ? INVALID_HANDLE_VALUE
                         : CreateFileW((folder + L"\\version.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(c.link || held.valid());

  Requests requests;
  const int exitCode = Run(&requests);
  if (c.link) harbex_test::RemoveSymbolicLink(folder);
  ASSERT_EQ(exitCode, 1);
  const bool usable = replaced || std::wstring(c.folder) != L"kz_offline";
  const std::wstring work = usable ? WorkDir() : runs_.baseDir();
  ExpectSetupRanFrom(work);
  if (usable) {
    EXPECT_GT(requests.ranges.size(), 0u);
    EXPECT_EQ(requests.wholeDownloads.size(), 0u);
  } else {
    // The ranged download's work and resume files have no place outside the run's own kz_offline.
    EXPECT_EQ(requests.ranges.size(), 0u);
    EXPECT_GT(requests.wholeDownloads.size(), 0u) << "the package comes in one request";
  }
  const bool bindUsable = replaced || std::wstring(c.folder) != L"kz_bind_tmp";
  const std::wstring list = (bindUsable ? BindDir() : runs_.installDataDir()) + L"selbind.ini";
  EXPECT_EQ(GetPrivateProfileIntW(L"Bind", L"count", -1, list.c_str()), 0) << "the bind list is in its folder";
  if (c.link) {
    EXPECT_EQ(EntriesIn(elsewhere), before);
    EXPECT_EQ(SecurityText(elsewhere), security);
  } else {
    // The claim may have removed other leftovers before it met the held one; it wrote nothing.
    const std::set<std::wstring> after = EntriesIn(folder);
    EXPECT_EQ(after.count(L"version.dll"), 1u);
    for (const std::wstring& name : after) EXPECT_EQ(before.count(name), 1u) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Silent, HarbexUnusableFolderTest,
                         ::testing::Values(UnusableFolder{"HeldLeftoverInTheWorkFolder", L"kz_offline", false},
                                           UnusableFolder{"HeldLeftoverInTheBindFolder", L"kz_bind_tmp", false},
                                           UnusableFolder{"WorkFolderIsALink", L"kz_offline", true},
                                           UnusableFolder{"BindFolderIsALink", L"kz_bind_tmp", true}),
                         [](const ::testing::TestParamInfo<UnusableFolder>& info) { return info.param.name; });

}  // namespace
