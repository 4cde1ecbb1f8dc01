// Apart from the other file helpers: the offer downloader links this one alone.
#include <shlwapi.h>

#include <vector>

#include "foundation/file_helpers.h"

bool CreateDirectoryPath(const std::wstring& path) {
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return PathIsDirectoryW(path.c_str()) != FALSE;
  std::wstring working = path;
  if (!working.empty() && working.back() == L'\\') working.pop_back();
  const std::wstring requested = working;
  // Folders whose parent was missing, the requested one first.
  std::vector<std::wstring> missing;
  while (working.size() > 3) {
    if (CreateDirectoryW(working.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) {
      for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        if (!CreateDirectoryW(folder->c_str(), nullptr)) return false;
      }
      return PathIsDirectoryW(requested.c_str()) != FALSE;
    }
    if (GetLastError() != ERROR_PATH_NOT_FOUND) return false;
    missing.push_back(working);
    size_t slash = working.rfind(L'\\');
    if (slash == std::wstring::npos) return false;
    working.resize(slash);
  }
  return false;
}
