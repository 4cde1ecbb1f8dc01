#include "demo/run_mark.h"

#include <windows.h>

#include "foundation/scoped_file.h"
#include "foundation/text_helpers.h"

std::wstring OwnProgramPath() {
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A full buffer means the path was cut.
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  return std::wstring(path, length);
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  // In the same folder, so that the rename stays on one volume and is a single step; unique to this thread, so
  // that two writers of one path never share it.
  const std::wstring temporary =
      path + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetCurrentThreadId()) + L".tmp";
  bool written = false;
  {
    ScopedFile file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
    if (!file.valid()) return false;
    DWORD count = 0;
    written = WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr) &&
              count == bytes.size();
  }
  if (written && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  DeleteFileW(temporary.c_str());
  return false;
}

bool WriteRunMark() {
  const std::wstring self = OwnProgramPath();
  if (self.empty()) return false;
  wchar_t cwd[MAX_PATH + 1] = {};
  GetCurrentDirectoryW(MAX_PATH, cwd);
  return WriteWholeFile(self + L".mark", WideToUtf8(GetCommandLineW()) + "\r\n" + WideToUtf8(cwd) + "\r\n");
}
