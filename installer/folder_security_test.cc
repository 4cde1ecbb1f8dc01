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
  const std::wstring user = harbex_test::TokenUserText();
  ASSERT_FALSE(user.empty());
  // Read and execute, nothing that writes, deletes or changes the list.
  wchar_t readAndExecute[16] = {};
  wsprintfW(readAndExecute, L"0x%lx", static_cast<unsigned long>(FILE_GENERIC_READ | FILE_GENERIC_EXECUTE));
  // Owner Administrators; protected: nothing comes from the temporary folder's list; each entry reaches the
  // files (OI) and folders (CI) made inside.
  EXPECT_EQ(SecurityText(security.folder()), std::wstring(L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;") +
                                                 readAndExecute + L";;;" + user + L")");
  // A file that was in the folder before gets what a file made there inherits.
  EXPECT_EQ(SecurityText(security.file()), std::wstring(L"O:BAD:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;") +
                                               readAndExecute + L";;;" + user + L")");
}

}  // namespace
