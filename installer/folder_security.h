// The access lists that make a folder under the user's temporary folder the installer's own while it runs
// elevated: only Administrators and SYSTEM may write in it, the user may still read and run what is there, and
// whatever is made inside inherits the same. A program started from such a folder finds no library there that
// another process of the user has put beside it.
#pragma once

#include <windows.h>

#include <vector>

class CFolderSecurity {
 public:
  // Builds both descriptors for the user of this process's token; valid() is false when the token's user cannot
  // be read or a descriptor cannot be built.
  CFolderSecurity();

  bool valid() const { return !m_folder.empty() && !m_file.empty(); }
  // The folder's own: owner Administrators, and a protected list (nothing inherited from the temporary folder) of
  // SYSTEM and Administrators with full control and the user with read and execute, each entry inherited by the
  // files and folders made inside. Null when not valid.
  PSECURITY_DESCRIPTOR folder() { return m_folder.empty() ? nullptr : m_folder.data(); }
  // What a file inside the folder inherits from it: owner Administrators and the folder's three entries, marked
  // as inherited. For a file that was there before the folder was protected. Null when not valid.
  PSECURITY_DESCRIPTOR file() { return m_file.empty() ? nullptr : m_file.data(); }

 private:
  // Self-relative descriptors.
  std::vector<BYTE> m_folder;
  std::vector<BYTE> m_file;
};
