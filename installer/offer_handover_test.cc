// selbind.ini in the bind folder, the choice of that folder, and the start of a stand-in offer downloader (the
// mark program named Pellory.exe, which records its command line and current folder) from a scratch base
// folder. The temporary folder is redirected (TMP) into a scratch folder for each test.
#include "installer/offer_handover.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/process_state.h"
#include "tests/test_support.h"

namespace {

using harbex_test::FilesIn;
using harbex_test::ReadFileBytes;
using harbex_test::ScopedTempDir;
using harbex_test::WideFromUtf8;
using harbex_test::WriteFileBytes;

BindOffer Offer(const std::wstring& id, const std::wstring& url) {
  BindOffer offer;
  offer.Id = id;
  offer.DownloadUrl = url;
  return offer;
}

std::wstring ReadKey(const std::wstring& file, const wchar_t* section, const std::wstring& key) {
  wchar_t value[512] = {};
  GetPrivateProfileStringW(section, key.c_str(), L"<none>", value, 512, file.c_str());
  return value;
}

// Waits up to 10 s for the file to exist.
bool WaitForFile(const std::wstring& path) {
  for (int i = 0; i < 200; ++i) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    Sleep(50);
  }
  return false;
}

class OfferHandoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = scratch_.path() + L"base\\";
    temp_ = scratch_.path() + L"tmp\\";
    ASSERT_TRUE(CreateDirectoryW(base_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((base_ + L"install_data").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(temp_.c_str(), nullptr));
    wchar_t saved[1024] = {};
    hadTmp_ = GetEnvironmentVariableW(L"TMP", saved, 1024) != 0;
    savedTmp_ = saved;
    SetTemp(temp_);
    g_baseDir = base_;
    g_bindOffers.clear();
    g_bindDir.clear();
    g_bindDirIsTemp = 0;
  }
  void TearDown() override {
    // The bind folder stays held until the next choice; one that falls back to install_data\ lets it go, so that
    // the scratch folder can be removed.
    SetTemp(temp_ + std::wstring(300, L't') + L"\\");
    WriteSelectedBindList();
    SetEnvironmentVariableW(L"TMP", hadTmp_ ? savedTmp_.c_str() : nullptr);
    g_baseDir.clear();
    g_bindOffers.clear();
    g_bindDir.clear();
    g_bindDirIsTemp = 0;
  }

  static void SetTemp(const std::wstring& path) { ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", path.c_str())); }

  // Puts the stand-in downloader and a library file into the base folder's install_data\.
  void PutDownloader() {
    ASSERT_TRUE(CopyFileW(harbex_test::SignedProgramPath(L"unsigned").c_str(),
                          (base_ + L"install_data\\Pellory.exe").c_str(), FALSE));
    ASSERT_TRUE(WriteFileBytes(base_ + L"install_data\\RoZizuZu.dll", "library"));
  }

  // The stand-in's record of its start: the command line and the current folder.
  static std::wstring StartRecord(const std::wstring& bindDir) {
    const std::wstring mark = bindDir + L"Pellory.exe.mark";
    return WaitForFile(mark) ? WideFromUtf8(ReadFileBytes(mark)) : L"<not started>";
  }

  static std::wstring ExpectedRecord(const std::wstring& bindDir) {
    return L"\"" + bindDir + L"Pellory.exe\" /List=\"" + bindDir + L"\"\r\n" +
           bindDir.substr(0, bindDir.size() - 1) + L"\r\n";
  }

  ScopedTempDir scratch_;
  std::wstring base_, temp_;
  bool hadTmp_ = false;
  std::wstring savedTmp_;
};

TEST_F(OfferHandoverTest, ListSkipsOffersWithoutUrlAndCountsTheKeysWritten) {
  g_bindOffers = {Offer(L"A", L"http://h/a.exe"), Offer(L"B", L""), Offer(L"C", L"http://h/c.exe?x=1&y=2")};
  EXPECT_TRUE(WriteSelectedBindList());
  EXPECT_EQ(g_bindDir, temp_ + L"kz_bind_tmp\\");
  EXPECT_EQ(g_bindDirIsTemp, 1);
  const std::wstring list = g_bindDir + L"selbind.ini";
  EXPECT_EQ(ReadKey(list, L"BindPath", L"bind0"), L"http://h/a.exe");
  EXPECT_EQ(ReadKey(list, L"BindPath", L"bind1"), L"http://h/c.exe?x=1&y=2");
  EXPECT_EQ(ReadKey(list, L"BindPath", L"bind2"), L"<none>");
  EXPECT_EQ(ReadKey(list, L"Bind", L"count"), L"2");
}

// The offer downloader reads the URLs back with the profile functions: characters beyond the ANSI code page
// must survive the round trip.
TEST_F(OfferHandoverTest, ListKeepsEveryCharacterOfAUrl) {
  const std::wstring url = L"http://h/\x4e2d\x6587-\x0107-\x00e9.exe?n=\x0416";
  g_bindOffers = {Offer(L"A", url)};
  EXPECT_TRUE(WriteSelectedBindList());
  const std::wstring list = g_bindDir + L"selbind.ini";
  EXPECT_EQ(ReadKey(list, L"BindPath", L"bind0"), url);
  EXPECT_EQ(ReadKey(list, L"Bind", L"count"), L"1");

  // A second run writes into the same file.
  g_bindOffers = {Offer(L"B", L"http://h/b.exe"), Offer(L"A", url)};
  EXPECT_TRUE(WriteSelectedBindList());
  EXPECT_EQ(ReadKey(list, L"BindPath", L"bind0"), L"http://h/b.exe");
  EXPECT_EQ(ReadKey(list, L"BindPath", L"bind1"), url);
  EXPECT_EQ(ReadKey(list, L"Bind", L"count"), L"2");
}

TEST_F(OfferHandoverTest, WithoutOffersTheListHoldsOnlyACountOfZero) {
  g_bindOffers = {Offer(L"A", L"")};
  EXPECT_FALSE(WriteSelectedBindList());
  const std::wstring list = g_bindDir + L"selbind.ini";
  wchar_t sections[256] = {};
  const DWORD length = GetPrivateProfileSectionNamesW(sections, 256, list.c_str());
  EXPECT_EQ(std::wstring(sections, length), std::wstring(L"Bind\0", 5));
  EXPECT_EQ(ReadKey(list, L"Bind", L"count"), L"0");
}

TEST_F(OfferHandoverTest, KeysOfAnEarlierListAboveTheCountStay) {
  const std::wstring list = temp_ + L"kz_bind_tmp\\selbind.ini";
  ASSERT_TRUE(CreateDirectoryW((temp_ + L"kz_bind_tmp").c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(list, "[BindPath]\r\nbind0=old0\r\nbind1=old1\r\nbind2=old2\r\nbind3=old3\r\nbind4=old4\r\n"
                                   "[Bind]\r\ncount=5\r\n"));
  g_bindOffers = {Offer(L"A", L"new0"), Offer(L"B", L"new1")};
  EXPECT_TRUE(WriteSelectedBindList());
  const wchar_t* expected[] = {L"new0", L"new1", L"old2", L"old3", L"old4"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ReadKey(list, L"BindPath", L"bind" + std::to_wstring(i)), expected[i]);
  EXPECT_EQ(ReadKey(list, L"Bind", L"count"), L"2");
}

TEST_F(OfferHandoverTest, AnUnusableTemporaryFolderFallsBackToInstallData) {
  ASSERT_TRUE(WriteFileBytes(temp_ + L"file", "a file where the folder would go"));
  const std::wstring temps[] = {
      temp_ + std::wstring(300, L't') + L"\\",  // does not fit 260 characters
      temp_ + L"file\\",                        // kz_bind_tmp cannot be made below it
  };
  for (const std::wstring& temp : temps) {
    SetTemp(temp);
    g_bindDirIsTemp = 1;
    g_bindOffers = {Offer(L"A", L"http://h/a.exe")};
    EXPECT_TRUE(WriteSelectedBindList());
    EXPECT_EQ(g_bindDir, base_ + L"install_data\\");
    EXPECT_EQ(g_bindDirIsTemp, 0);
    EXPECT_EQ(ReadKey(base_ + L"install_data\\selbind.ini", L"BindPath", L"bind0"), L"http://h/a.exe");
  }
}

TEST_F(OfferHandoverTest, DownloaderStartsFromTheTemporaryBindFolderWithItsCopies) {
  PutDownloader();
  g_bindOffers = {Offer(L"A", L"http://h/a.exe")};
  ASSERT_TRUE(WriteSelectedBindList());
  ASSERT_EQ(g_bindDirIsTemp, 1);
  EXPECT_TRUE(StartBindListDownloader());
  EXPECT_EQ(StartRecord(g_bindDir), ExpectedRecord(g_bindDir));
  EXPECT_EQ(ReadFileBytes(g_bindDir + L"RoZizuZu.dll"), "library");
  EXPECT_EQ(FilesIn(base_ + L"install_data"), (std::set<std::wstring>{L"Pellory.exe", L"RoZizuZu.dll"}));
}

TEST_F(OfferHandoverTest, DownloaderStartsInPlaceFromInstallData) {
  PutDownloader();
  SetTemp(temp_ + std::wstring(300, L't') + L"\\");
  g_bindOffers = {Offer(L"A", L"http://h/a.exe")};
  ASSERT_TRUE(WriteSelectedBindList());
  ASSERT_EQ(g_bindDirIsTemp, 0);
  EXPECT_TRUE(StartBindListDownloader());
  EXPECT_EQ(g_bindDir, base_ + L"install_data\\");
  EXPECT_EQ(StartRecord(g_bindDir), ExpectedRecord(g_bindDir));
}

TEST_F(OfferHandoverTest, DownloaderIsNotStartedWhenACopyFailsOrNoFolderWasChosen) {
  EXPECT_FALSE(StartBindListDownloader()) << "no bind folder chosen";
  ASSERT_TRUE(WriteFileBytes(base_ + L"install_data\\RoZizuZu.dll", "library"));
  g_bindOffers = {Offer(L"A", L"http://h/a.exe")};
  ASSERT_TRUE(WriteSelectedBindList());
  EXPECT_FALSE(StartBindListDownloader()) << "Pellory.exe is missing";
  PutDownloader();
  ASSERT_TRUE(DeleteFileW((base_ + L"install_data\\RoZizuZu.dll").c_str()));
  EXPECT_FALSE(StartBindListDownloader()) << "RoZizuZu.dll is missing";
  Sleep(300);
  EXPECT_EQ(GetFileAttributesW((g_bindDir + L"Pellory.exe.mark").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(OfferHandoverTest, DownloaderIsNotStartedWhileAnotherProcessHoldsItsName) {
  PutDownloader();
  g_bindOffers = {Offer(L"A", L"http://h/a.exe")};
  ASSERT_TRUE(WriteSelectedBindList());
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION holder = {};
  std::wstring line = L"\"" + harbex_test::BinDir() + L"installer_named_mutex_holder.exe\" Kz3_PelloryIsRunning";
  ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &holder));
  HANDLE held = nullptr;
  for (int i = 0; i < 200 && held == nullptr; ++i) {
    held = OpenMutexW(SYNCHRONIZE, FALSE, L"Kz3_PelloryIsRunning");
    if (held == nullptr) Sleep(50);
  }
  EXPECT_NE(nullptr, held);
  EXPECT_FALSE(StartBindListDownloader());
  if (held != nullptr) CloseHandle(held);
  TerminateProcess(holder.hProcess, 0);
  WaitForSingleObject(holder.hProcess, 5000);
  CloseHandle(holder.hThread);
  CloseHandle(holder.hProcess);
  Sleep(300);
  EXPECT_EQ(GetFileAttributesW((g_bindDir + L"Pellory.exe.mark").c_str()), INVALID_FILE_ATTRIBUTES);

  // Once the name is gone, the downloader starts.
  EXPECT_TRUE(StartBindListDownloader());
  EXPECT_EQ(StartRecord(g_bindDir), ExpectedRecord(g_bindDir));
}

}  // namespace
