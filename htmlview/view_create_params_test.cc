/*
 * Checks how a page-source record is filled for the folder, zip file and resource kinds, and what
 * remains in it after a refusal. Several tests first put other values into the record, so that a
 * field that was reset can be told from one that was never touched. Expected paths are built from
 * the same program folder lookup that the code under test uses.
 */
#include "htmlview/view_create_params.h"

#include <gtest/gtest.h>

#include "foundation/file_helpers.h"

namespace {

std::wstring ProgramFolder() { return GetModuleDirectory(nullptr); }

TEST(InitViewCreateParams, FolderPageLiesBelowUiResource) {
  ViewCreateParams record;
  // A leftover value that the folder kind must replace with 0.
  record.value = 7;
  ASSERT_TRUE(InitViewCreateParams(SourceFolder, 0, L"insui/install.htm", &record, nullptr, nullptr));
  EXPECT_EQ(record.page, ProgramFolder() + L"UiResource\\insui/install.htm");
  EXPECT_EQ(record.value, 0u);
}

// An empty or null package path falls back to the program folder, and a given path wins over the
// file name.
TEST(InitViewCreateParams, ZipFilePackagePath) {
  struct Case {
    const wchar_t* packagePath;
    const wchar_t* packageFile;
    std::wstring expected;
  } cases[] = {
      {L"", nullptr, ProgramFolder() + L"insui.dat"},
      {nullptr, L"ui.zip", ProgramFolder() + L"ui.zip"},
      {L"D:\\pkg\\insui.zip", L"ignored.zip", L"D:\\pkg\\insui.zip"},
  };
  for (const Case& c : cases) {
    ViewCreateParams record;
    ASSERT_TRUE(InitViewCreateParams(SourceZipFile, 0, L"insui/install.htm", &record, c.packagePath, c.packageFile));
    EXPECT_EQ(std::wstring(record.packagePath), c.expected);
    // The value must be the address of this record's own field, not of the caller's string.
    EXPECT_EQ(record.value, reinterpret_cast<std::uintptr_t>(record.packagePath));
    EXPECT_EQ(record.page, L"insui/install.htm");
  }
}

TEST(InitViewCreateParams, ResourceKeepsIdentifierAndNullModule) {
  ViewCreateParams record;
  // Starts with a real module handle to show that filling the record clears it.
  record.module = GetModuleHandleW(nullptr);
  ASSERT_TRUE(InitViewCreateParams(SourceZipResource, 101, L"insui/install.htm", &record, nullptr, nullptr));
  EXPECT_EQ(record.value, 101u);
  EXPECT_EQ(record.module, nullptr);
  EXPECT_EQ(record.page, L"insui/install.htm");
}

TEST(InitViewCreateParams, WindowSettingsResetButSystemFrameKept) {
  ViewCreateParams record;
  record.subscription = 0xFFFF;
  record.layered = true;
  // Set beforehand because this is the one window setting that must survive.
  record.keepSystemFrame = true;
  ASSERT_TRUE(InitViewCreateParams(SourceZipFile, 0, L"p.htm", &record, L"C:\\a.zip", nullptr));
  EXPECT_EQ(record.subscription, 0u);
  EXPECT_TRUE(record.resizable);
  EXPECT_FALSE(record.layered);
  EXPECT_TRUE(record.keepSystemFrame);
}

TEST(InitViewCreateParams, RefusedKindsAndArguments) {
  // Two named kinds and an unknown number take the same refusal path: kind and size are already
  // written, while page keeps its old text.
  for (std::int32_t kind : {std::int32_t{SourceZipMemory}, std::int32_t{SourcePackage}, std::int32_t{9}}) {
    ViewCreateParams record;
    record.size = 12;
    record.page = L"before";
    EXPECT_FALSE(InitViewCreateParams(kind, 0, L"p.htm", &record, nullptr, nullptr));
    EXPECT_EQ(record.kind, kind);
    EXPECT_EQ(record.size, 0u);
    EXPECT_EQ(record.page, L"before");
  }
  ViewCreateParams record;
  EXPECT_FALSE(InitViewCreateParams(SourceZipFile, 0, nullptr, &record, nullptr, nullptr));
  // The null page is caught before anything is written, so the default kind remains.
  EXPECT_EQ(record.kind, SourceFolder);
  EXPECT_FALSE(InitViewCreateParams(SourceZipFile, 0, L"p.htm", nullptr, nullptr, nullptr));
}

TEST(InitViewCreateParams, OverlongPackagePathIsRefusedWithoutOverrun) {
  ViewCreateParams record;
  const std::wstring longPath(400, L'x');
  EXPECT_FALSE(InitViewCreateParams(SourceZipFile, 0, L"p.htm", &record, longPath.c_str(), nullptr));
  // 400 characters exceed the field, and the length check comes before the copy, so the path stays
  // empty.
  EXPECT_EQ(record.packagePath[0], L'\0');
  // The limit applies to the joined path as well, here the program folder plus a long file name.
  EXPECT_FALSE(InitViewCreateParams(SourceZipFile, 0, L"p.htm", &record, nullptr, longPath.c_str()));
}

}  // namespace
