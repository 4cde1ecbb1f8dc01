// The owner and access list of files and folders as security descriptor language text, for the tests of folders
// that the installer makes its own, and whether the platform keeps them at all.
#pragma once

#include <windows.h>

#include <string>

namespace harbex_test {

// Owner and access list of the descriptor ("O:BA" then "D:" with its flags and entries); empty when it has none.
std::wstring SecurityText(PSECURITY_DESCRIPTOR descriptor);
// Owner and access list of the file or folder at path; empty when they cannot be read.
std::wstring SecurityText(const std::wstring& path);
// The user of this process's token as text ("S-1-5-21-..."); empty when it cannot be read.
std::wstring TokenUserText();
// What a folder that the installer makes its own reads back as, for the user of this process's token: owner
// Administrators; a protected list (nothing comes from the folder above) of SYSTEM and Administrators with full
// control and the user with read and execute, nothing that writes, deletes or changes the list; each entry
// reaches the files (OI) and folders (CI) made inside.
std::wstring ProtectedFolderText();
// What a file in such a folder reads back as: owner Administrators and the folder's entries, inherited.
std::wstring ProtectedFileText();
// True when this process can give a folder the owner Administrators and a protected list, and the platform keeps
// them as they were set: Windows does for an elevated process; Wine only where it can store a descriptor in the
// file's extended attributes, and otherwise answers with one made from the Unix mode bits. Tried on a folder made
// for it in the folder scratch, and removed again.
bool KeepsFileSecurity(const std::wstring& scratch);

}  // namespace harbex_test
