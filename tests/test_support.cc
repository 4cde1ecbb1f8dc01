#include "tests/test_support.h"

#include <vector>

namespace harbex_test {
namespace {

std::wstring FolderFromEnvironment(const wchar_t* name) {
  wchar_t unix_path[1024] = {};
  DWORD n = GetEnvironmentVariableW(name, unix_path, ARRAYSIZE(unix_path));
  // 0 means missing or empty, and a value too long for the buffer returns the size it needs; both
  // give an empty string. "/src/app" becomes "Z:\src\app\".
  if (n == 0 || n >= ARRAYSIZE(unix_path)) return std::wstring();
  // Wine maps the Unix root to drive Z:.
  std::wstring path = L"Z:";
  path += unix_path;
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  if (path.back() != L'\\') path += L'\\';
  return path;
}

}  // namespace

std::wstring SourceDir() { return FolderFromEnvironment(L"HARBEX_SOURCE_DIR"); }
std::wstring BuildDir() { return FolderFromEnvironment(L"HARBEX_BUILD_DIR"); }
std::wstring BinDir() {
  std::wstring build = BuildDir();
  // An unset build folder stays empty here, so that callers can tell it from a real path.
  return build.empty() ? build : build + L"bin\\";
}

std::wstring SignedProgramPath(const std::wstring& kind) {
  return BuildDir() + L"signing\\" + kind + L"\\harbex_mark_program.exe";
}

std::wstring SignedLibraryPath(const std::wstring& kind) {
  return BuildDir() + L"signing\\" + kind + L"\\harbex_mark_library.dll";
}

// The process id keeps programs running side by side apart, and the counter does so for
// directories within one program, as in "harbex_test_120_1\". A name left over from an earlier
// process with the same id moves on to the next number; any other error ends the loop with path_
// set but no directory made.
ScopedTempDir::ScopedTempDir() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  static LONG counter = 0;
  for (;;) {
    wchar_t name[64];
    wsprintfW(name, L"harbex_test_%lu_%ld\\", GetCurrentProcessId(), InterlockedIncrement(&counter));
    path_ = std::wstring(temp) + name;
    if (CreateDirectoryW(path_.c_str(), nullptr)) break;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
}

ScopedTempDir::~ScopedTempDir() { RemoveTree(path_); }

// Empties the folder depth first, since RemoveDirectoryW takes only an empty one. Single failures
// are passed over, and the result tells whether the folder is gone at the end, so one that never
// existed gives true.
bool RemoveTree(const std::wstring& path) {
  std::wstring folder = path;
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      // Following ".." would climb into the parent folder. In a do-while loop, continue still runs
      // FindNextFileW.
      if (name == L"." || name == L"..") continue;
      std::wstring child = folder + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        // DeleteFileW refuses a read-only file, so the attribute is cleared first.
        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(find, &found));
    // An open search handle can keep the folder from being removed, so it is closed before
    // RemoveDirectoryW.
    FindClose(find);
  }
  RemoveDirectoryW(folder.c_str());
  return GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES;
}

namespace {

// The names directly in the folder path whose attributes pass the test.
std::set<std::wstring> NamesIn(const std::wstring& path, bool (*wanted)(DWORD attributes)) {
  std::wstring folder = path;
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  std::set<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L".." && wanted(found.dwFileAttributes)) names.insert(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

}  // namespace

std::set<std::wstring> FilesIn(const std::wstring& path) {
  return NamesIn(path, [](DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0; });
}

std::set<std::wstring> EntriesIn(const std::wstring& path) {
  return NamesIn(path, [](DWORD) { return true; });
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // Empty bytes need no write: written stays 0, equals the size, and the result is true with an
  // empty file in place.
  BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

std::string ReadFileBytes(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  std::string bytes;
  LARGE_INTEGER size = {};
  if (GetFileSizeEx(file, &size) && size.QuadPart > 0) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr)) read = 0;
    bytes.resize(read);
  }
  CloseHandle(file);
  return bytes;
}

std::wstring WideFromUtf8(const std::string& utf8) {
  // UTF-16 needs no more units than UTF-8 has bytes (a four-byte character takes two units), so
  // one call is enough and the resize trims the rest.
  std::wstring out(utf8.size(), L'\0');
  out.resize(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0],
                                 static_cast<int>(out.size())));
  return out;
}

int RunProcess(const std::wstring& command_line, const wchar_t* cwd, DWORD timeout_ms) {
  // CreateProcessW may write to its command line, so it gets a copy of its own with a terminating
  // null.
  std::vector<wchar_t> line(command_line.begin(), command_line.end());
  line.push_back(L'\0');
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, cwd, &startup, &process)) {
    return -1;
  }
  CloseHandle(process.hThread);
  // Stays -1 after a timeout, when the process is ended, so callers get the same value as for a
  // program that did not start.
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, timeout_ms) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  } else {
    TerminateProcess(process.hProcess, static_cast<UINT>(-1));
  }
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

}  // namespace harbex_test
