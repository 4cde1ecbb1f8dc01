// Symbolic links for the tests of folders that must not be followed: made with the platform's own call where it
// makes them, and under Wine (whose CreateSymbolicLinkW makes none) as Unix symbolic links, which Wine lists as
// reparse points.
#pragma once

#include <windows.h>

#include <string>

namespace harbex_test {

// Makes a symbolic link at link that points to target (a folder when directory); true when link is a link
// afterwards. False where neither way is open (Windows without the right to make links).
bool MakeSymbolicLink(const std::wstring& link, const std::wstring& target, bool directory);
// Removes the link itself, never what it points to; true when it is gone.
bool RemoveSymbolicLink(const std::wstring& link);
// True when the platform opens the link itself for FILE_FLAG_OPEN_REPARSE_POINT (Windows). Wine opens what a
// Unix symbolic link points to, so there a link can be seen in a folder's listing but not acted on alone.
bool OpensLinksThemselves(const std::wstring& link);

}  // namespace harbex_test
