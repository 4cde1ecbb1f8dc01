#include "foundation/file_helpers.h"

#include <exception>
#include <vector>

#include "foundation/scoped_file.h"

std::wstring GetModuleDirectory(HMODULE module) {
  wchar_t path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  if (length == 0) return L"C:\\";
  // A path that did not fit comes back cut; older systems leave it without a terminator.
  path[MAX_PATH - 1] = L'\0';
  std::wstring folder(path);
  size_t slash = folder.rfind(L'\\');
  if (slash == std::wstring::npos) return L"C:\\";
  folder.resize(slash + 1);
  return folder;
}

int FileExists(const wchar_t* path) {
  if (path == nullptr) return 0;
  // Bound on each call so that a system without it still runs: a missing function counts as a missing file.
  HMODULE shlwapi = LoadLibraryW(L"Shlwapi.dll");
  if (shlwapi == nullptr) return 0;
  using PathFileExistsFunction = BOOL(WINAPI*)(LPCWSTR);
  auto pathFileExists = reinterpret_cast<PathFileExistsFunction>(GetProcAddress(shlwapi, "PathFileExistsW"));
  int exists = pathFileExists != nullptr && pathFileExists(path) ? 1 : 0;
  FreeLibrary(shlwapi);
  return exists;
}

std::wstring ReadUtf16File(const std::wstring& path) {
  // No sharing: a file that someone is still writing is not read half-done.
  ScopedFile file(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return std::wstring();
  DWORD high = 0;
  DWORD size = GetFileSize(file.get(), &high);
  if ((size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0) return std::wstring();
  // A file too large for this process's memory is a failure like any other, not an exception for the caller.
  try {
    // Zeroed and at least one whole unit longer than the file, so the text always ends inside the buffer.
    std::vector<wchar_t> buffer(size / 2 + 2, L'\0');
    DWORD read = 0;
    if (!ReadFile(file.get(), buffer.data(), size, &read, nullptr)) return std::wstring();
    return std::wstring(buffer.data());
  } catch (const std::exception&) {
    return std::wstring();
  }
}
