/*
 * Chooses the folder to propose for the installation, and measures a drive's free space and puts
 * it into words. DetectInstallFolder looks for a stored folder first, then lets the command-line
 * folder replace it, and builds the Program Files path only when neither gave one. The free bytes
 * it measures go into the global g_freeSpace, from which FormatFreeSpace makes its text, so that
 * text is only as recent as the last value stored there.
 */
#include "installer/install_folder.h"

#include <windows.h>

#include <shlobj.h>

#include <cwchar>

#include "foundation/file_helpers.h"
#include "state/process_state.h"

namespace {

const std::uint64_t kMinimumFreeSpace = 100ull * 1024 * 1024;
const int kFolderChars = 260;

// The record file's path; empty when the application-data folder cannot be had or the path exceeds MAX_PATH.
std::wstring RecordFilePath() {
  wchar_t appData[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE)) return std::wstring();
  std::wstring path = std::wstring(appData) + L"\\Torvane3\\Public\\install.ini";
  if (path.size() >= MAX_PATH) return std::wstring();
  return path;
}

// The Folder value of HKEY_CURRENT_USER\SOFTWARE\Torvane3; empty when it is missing, empty or longer than the
// 260-character buffer.
std::wstring ReadRegistryFolder() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Torvane3", 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return std::wstring();
  }
  wchar_t value[kFolderChars + 1] = {};  // one more for the terminator that a stored text may lack
  DWORD size = kFolderChars * sizeof(wchar_t);
  const LONG status = RegQueryValueExW(key, L"Folder", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return std::wstring();
  // size now holds the bytes read. "C:\Reg" stored with its terminator gives 14 bytes, a limit of
  // 7 characters, and a result of 6.
  return std::wstring(value, wcsnlen(value, size / sizeof(wchar_t)));
}

}  // namespace

bool DetectInstallFolder(std::wstring& folder) { return DetectInstallFolder(folder, GetDiskFreeBytes); }

bool DetectInstallFolder(std::wstring& folder, std::uint64_t (*diskFreeBytes)(const wchar_t* path)) {
  bool found = false;
  const std::wstring record = RecordFilePath();
  if (!record.empty() && FileExists(record.c_str())) {
    wchar_t value[kFolderChars] = {};
    GetPrivateProfileStringW(L"main", L"Folder", L"", value, kFolderChars, record.c_str());
    if (value[0] != L'\0') {
      folder = value;
      found = true;
    }
  } else {
    const std::wstring stored = ReadRegistryFolder();
    if (!stored.empty()) {
      folder = stored;
      found = true;
    }
  }

  if (!g_cmdLineInstallDir.empty()) {
    g_freeSpace = diskFreeBytes(g_cmdLineInstallDir.c_str());
    if (g_freeSpace >= kMinimumFreeSpace) {
      folder = g_cmdLineInstallDir;
      return found;
    }
  }
  // Also reached when the switch's folder was refused for lack of room; if found is set, folder
  // already holds the stored path and keeps it.
  if (!found) {
    wchar_t programFiles[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, programFiles, CSIDL_PROGRAM_FILES, FALSE);
    folder = std::wstring(programFiles) + L"\\Torvane\\";
  }
  return found;
}

std::uint64_t GetDiskFreeBytes(const wchar_t* path) {
  // The order matters: path[1] may be read only once path[0] is known not to be the terminator.
  if (path == nullptr || path[0] == L'\0' || path[1] == L'\0') return 0;
  // Only the drive is queried, so the folder itself need not exist yet.
  const wchar_t drive[3] = {path[0], path[1], L'\0'};
  ULARGE_INTEGER available, total, free;
  if (!GetDiskFreeSpaceExW(drive, &available, &total, &free)) return 0;
  return free.QuadPart;
}

std::wstring FormatFreeSpace() {
  struct Unit {
    int shift;
    const wchar_t* name;
  };
  // Largest unit first, because the loop returns at the first non-zero result: 5000000000 shifted
  // by 40 is 0, by 30 it is 4, hence "4 GB".
  const Unit units[] = {{40, L" TB"}, {30, L" GB"}, {20, L" MB"}, {10, L" KB"}};
  for (const Unit& unit : units) {
    if ((g_freeSpace >> unit.shift) != 0) return std::to_wstring(g_freeSpace >> unit.shift) + unit.name;
  }
  return std::to_wstring(g_freeSpace) + L" B";
}
