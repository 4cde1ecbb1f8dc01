// The descriptors that make a folder the installer's own, for this process's user, read back as security
// descriptor language text.
#include "installer/folder_security.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/file_security.h"

namespace {

using harbex_test::SecurityText;

TEST(FolderSecurityTest, OnlyAdministratorsAndSystemWriteAndTheUserReadsAndRuns) {
  CFolderSecurity security;
  ASSERT_TRUE(security.valid());
  ASSERT_FALSE(harbex_test::TokenUserText().empty());
  EXPECT_EQ(SecurityText(security.folder()), harbex_test::ProtectedFolderText());
  // A file that was in the folder before gets what a file made there inherits.
  EXPECT_EQ(SecurityText(security.file()), harbex_test::ProtectedFileText());
}

}  // namespace
