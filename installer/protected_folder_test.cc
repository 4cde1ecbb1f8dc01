// The folders that the installer makes its own under the temporary folder, on real folders in a scratch folder:
// what a claim leaves in them, that a link at their name or inside them is never followed, that a leftover that
// another process holds open makes the claim fail, and the lists that an elevated claim gives the folder and the
// files it keeps.
#include "installer/protected_folder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/file_links.h"
#include "tests/file_probe_client.h"
#include "tests/file_security.h"
#include "tests/test_support.h"

namespace {

using harbex_test::EntriesIn;
using harbex_test::ReadFileBytes;
using harbex_test::ScopedTempDir;
using harbex_test::SecurityText;
using harbex_test::WriteFileBytes;

const std::vector<std::wstring> kKept = {L"kz_setup.exe", L"kz_setup.exe.ifo", L"kz_setup.exe.tmp"};

bool IsRealFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == FILE_ATTRIBUTE_DIRECTORY;
}

// True while the folder cannot be renamed away.
bool CannotBeRenamed(const std::wstring& folder) {
  const std::wstring moved = folder + L".moved";
  if (!MoveFileW(folder.c_str(), moved.c_str())) return true;
  MoveFileW(moved.c_str(), folder.c_str());
  return false;
}

class ProtectedFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CreateDirectoryW(Folder().c_str(), nullptr)); }

  std::wstring Folder() const { return scratch_.path() + L"kz_offline"; }
  std::wstring In(const std::wstring& name) const { return Folder() + L"\\" + name; }
  // A folder beside the claimed one, standing for what a link points to.
  std::wstring Elsewhere() const { return scratch_.path() + L"elsewhere"; }

  ScopedTempDir scratch_;
  // Let go before the scratch folder is removed.
  CProtectedFolder folder_;
};

TEST_F(ProtectedFolderTest, AMissingFolderIsMadeWithItsParentsAndHeldUntilLetGo) {
  const std::wstring path = scratch_.path() + L"Temp\\deeper\\kz_bind_tmp";
  ASSERT_TRUE(folder_.Claim(path, {L"selbind.ini"}));
  EXPECT_TRUE(IsRealFolder(path));
  EXPECT_TRUE(EntriesIn(path).empty());
  EXPECT_TRUE(CannotBeRenamed(path)) << "a held folder keeps its name";
  // A second claim lets go of the first folder.
  ASSERT_TRUE(folder_.Claim(Folder(), kKept));
  EXPECT_FALSE(CannotBeRenamed(path));
  EXPECT_TRUE(CannotBeRenamed(Folder()));
  folder_.Release();
  EXPECT_FALSE(CannotBeRenamed(Folder()));
}

TEST_F(ProtectedFolderTest, LeftoversGoAndTheKeptFilesStay) {
  // What another process could have put beside a program started here, an earlier run's offer and setup mark,
  // and a read-only file.
  for (const wchar_t* name : {L"version.dll", L"wininet.dll", L"stray.exe", L"kz_setup.exe.manifest",
                              L"kz_setup.exe.mark", L"offer_setup.exe", L"read-only.dll"}) {
    ASSERT_TRUE(WriteFileBytes(In(name), "leftover"));
  }
  ASSERT_TRUE(SetFileAttributesW(In(L"read-only.dll").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(CreateDirectoryW(In(L"kz_setup.exe.local").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(In(L"kz_setup.exe.local\\sub").c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(In(L"kz_setup.exe.local\\comctl32.dll"), "leftover"));
  ASSERT_TRUE(WriteFileBytes(In(L"kz_setup.exe.local\\sub\\gdiplus.dll"), "leftover"));
  // The kept names, one in another letter case.
  ASSERT_TRUE(WriteFileBytes(In(L"kz_setup.exe"), "package"));
  ASSERT_TRUE(WriteFileBytes(In(L"KZ_SETUP.EXE.IFO"), "resume"));
  ASSERT_TRUE(WriteFileBytes(In(L"kz_setup.exe.tmp"), "work"));

  ASSERT_TRUE(folder_.Claim(Folder(), kKept));
  EXPECT_EQ(EntriesIn(Folder()), (std::set<std::wstring>{L"kz_setup.exe", L"KZ_SETUP.EXE.IFO", L"kz_setup.exe.tmp"}));
  EXPECT_EQ(ReadFileBytes(In(L"kz_setup.exe")), "package");
  EXPECT_EQ(ReadFileBytes(In(L"KZ_SETUP.EXE.IFO")), "resume");
  EXPECT_EQ(ReadFileBytes(In(L"kz_setup.exe.tmp")), "work");
}

TEST_F(ProtectedFolderTest, AKeptNameThatIsNoPlainFileOfItsOwnGoes) {
  // A folder under a kept name, and a second name of a file outside, through which a write would land there.
  ASSERT_TRUE(CreateDirectoryW(In(L"kz_setup.exe").c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(In(L"kz_setup.exe\\version.dll"), "leftover"));
  const std::wstring outside = scratch_.path() + L"outside.bin";
  ASSERT_TRUE(WriteFileBytes(outside, "outside"));
  ASSERT_TRUE(CreateHardLinkW(In(L"kz_setup.exe.tmp").c_str(), outside.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(In(L"kz_setup.exe.ifo"), "resume"));

  ASSERT_TRUE(folder_.Claim(Folder(), kKept));
  EXPECT_EQ(EntriesIn(Folder()), std::set<std::wstring>{L"kz_setup.exe.ifo"});
  EXPECT_EQ(ReadFileBytes(outside), "outside");
}

// A leftover that another process holds open cannot be removed, and a kept file that it may write cannot be
// kept: the folder is not the run's own then. Once the other process lets go, the folder can be claimed.
TEST_F(ProtectedFolderTest, AFileHeldOpenByAnotherProcessFailsTheClaim) {
  const struct {
    const wchar_t* held;
    std::set<std::wstring> afterwards;  // what a claim leaves once the file is let go
  } cases[] = {
      {L"version.dll", {}},
      {L"kz_setup.exe.local\\comctl32.dll", {}},
      {L"kz_setup.exe.tmp", {L"kz_setup.exe.tmp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    CreateDirectoryW(In(L"kz_setup.exe.local").c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(In(c.held), "held"));
    harbex_test::FileKeptByAnotherProcess kept(In(c.held));
    ASSERT_TRUE(kept.keeping());
    EXPECT_FALSE(folder_.Claim(Folder(), kKept));
    EXPECT_EQ(ReadFileBytes(In(c.held)), "held");
    kept.LetGo();
    EXPECT_TRUE(folder_.Claim(Folder(), kKept));
    EXPECT_EQ(EntriesIn(Folder()), c.afterwards);
    folder_.Release();
  }
}

TEST_F(ProtectedFolderTest, AFileAtTheFoldersNameIsLeftAndTheClaimFails) {
  ASSERT_TRUE(RemoveDirectoryW(Folder().c_str()));
  ASSERT_TRUE(WriteFileBytes(Folder(), "a file"));
  EXPECT_FALSE(folder_.Claim(Folder(), kKept));
  EXPECT_EQ(ReadFileBytes(Folder()), "a file");
}

// What a link points to is the same after a claim as before: its entries, their bytes, and its list.
class LinkTarget {
 public:
  explicit LinkTarget(const std::wstring& folder) : folder_(folder) {
    CreateDirectoryW(folder.c_str(), nullptr);
    WriteFileBytes(folder + L"\\version.dll", "elsewhere");
    WriteFileBytes(folder + L"\\kz_setup.exe.tmp", "elsewhere");
    entries_ = EntriesIn(folder);
    security_ = SecurityText(folder);
  }
  void ExpectUntouched() const {
    EXPECT_EQ(EntriesIn(folder_), entries_);
    for (const std::wstring& name : entries_) EXPECT_EQ(ReadFileBytes(folder_ + L"\\" + name), "elsewhere") << name;
    EXPECT_EQ(SecurityText(folder_), security_);
  }

 private:
  std::wstring folder_;
  std::set<std::wstring> entries_;
  std::wstring security_;
};

// A symbolic link made for a test and removed (itself only) when the test ends.
class ScopedLink {
 public:
  ScopedLink(const std::wstring& link, const std::wstring& target, bool directory)
      : link_(link), made_(harbex_test::MakeSymbolicLink(link, target, directory)) {}
  ~ScopedLink() { harbex_test::RemoveSymbolicLink(link_); }
  ScopedLink(const ScopedLink&) = delete;
  ScopedLink& operator=(const ScopedLink&) = delete;

  bool made() const { return made_; }

 private:
  std::wstring link_;
  bool made_;
};

// A link at the folder's name is not the installer's folder. Where the platform opens a link itself (Windows)
// the link goes and a real folder takes its place; where it cannot (Wine opens what a Unix link points to), the
// link cannot be removed alone and the claim fails. Either way nothing changes where the link points.
TEST_F(ProtectedFolderTest, ALinkAtTheFoldersNameIsNeverFollowed) {
  LinkTarget target(Elsewhere());
  ASSERT_TRUE(RemoveDirectoryW(Folder().c_str()));
  ScopedLink link(Folder(), Elsewhere(), true);
  if (!link.made()) GTEST_SKIP() << "no link to a folder can be made here";
  const bool linksOpenThemselves = harbex_test::OpensLinksThemselves(Folder());

  const bool claimed = folder_.Claim(Folder(), kKept);
  target.ExpectUntouched();
  if (linksOpenThemselves) {
    EXPECT_TRUE(claimed);
    EXPECT_TRUE(IsRealFolder(Folder()));
    EXPECT_TRUE(EntriesIn(Folder()).empty());
  } else {
    EXPECT_FALSE(claimed);
  }
  folder_.Release();
}

// A link inside the folder, to a folder or to a file, under a leftover's name or a kept one.
struct InsideLink {
  const wchar_t* name;
  const wchar_t* target;  // in the folder that the link points to; empty: that folder itself
};

class ProtectedFolderLinkTest : public ProtectedFolderTest, public ::testing::WithParamInterface<InsideLink> {};

// A link inside the folder goes without what it points to, where the platform can remove a link alone; where it
// cannot, the claim fails instead of acting on what the link points to. (Wine shows a Unix link to a file as the
// file itself, so no such link can be made there.)
TEST_P(ProtectedFolderLinkTest, GoesWithoutWhatItPointsTo) {
  LinkTarget target(Elsewhere());
  const std::wstring to = GetParam().target[0] == L'\0' ? Elsewhere() : Elsewhere() + L"\\" + GetParam().target;
  ScopedLink link(In(GetParam().name), to, GetParam().target[0] == L'\0');
  if (!link.made()) GTEST_SKIP() << "no such link can be made here";
  const bool linksOpenThemselves = harbex_test::OpensLinksThemselves(In(GetParam().name));

  EXPECT_EQ(folder_.Claim(Folder(), kKept), linksOpenThemselves);
  target.ExpectUntouched();
  if (linksOpenThemselves) {
    EXPECT_TRUE(EntriesIn(Folder()).empty());
  }
  folder_.Release();
}

INSTANTIATE_TEST_SUITE_P(Links, ProtectedFolderLinkTest,
                         ::testing::Values(InsideLink{L"kz_setup.exe.local", L""},
                                           InsideLink{L"version.dll", L"version.dll"},
                                           InsideLink{L"kz_setup.exe.tmp", L"kz_setup.exe.tmp"}),
                         [](const ::testing::TestParamInfo<InsideLink>& info) {
                           return std::string(info.param.target[0] == L'\0' ? "ToAFolder" : "ToAFile") +
                                  (info.index == 2 ? "UnderAKeptName" : "");
                         });

// Elevated, a folder that existed with the user's own list is taken over: owner Administrators, a protected list
// that lets only Administrators and SYSTEM write, and a kept file and a file made afterwards get its entries as
// inherited ones.
TEST_F(ProtectedFolderTest, AnElevatedClaimTakesTheFolderOver) {
  if (!harbex_test::KeepsFileSecurity(scratch_.path())) {
    GTEST_SKIP() << "this process cannot give a folder to Administrators, or the platform keeps no access list of "
                    "a file (Wine without extended attributes derives one from the Unix mode bits)";
  }
  ASSERT_TRUE(WriteFileBytes(In(L"kz_setup.exe"), "package"));
  ASSERT_TRUE(folder_.Claim(Folder(), kKept));
  ASSERT_TRUE(WriteFileBytes(In(L"made afterwards"), "new"));
  EXPECT_EQ(SecurityText(Folder()), harbex_test::ProtectedFolderText());
  EXPECT_EQ(SecurityText(In(L"kz_setup.exe")), harbex_test::ProtectedFileText());
  EXPECT_EQ(SecurityText(In(L"made afterwards")), harbex_test::ProtectedFileText());
}

}  // namespace
