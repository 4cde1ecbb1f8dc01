/*
 * Builds the record's name from OwnProgramPath, so C:\demo\app.exe leaves C:\demo\app.exe.mark,
 * and gives up before creating a file when that path is empty.
 */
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

bool WriteRunMark() {
  const std::wstring self = OwnProgramPath();
  if (self.empty()) return false;
  wchar_t cwd[MAX_PATH + 1] = {};
  GetCurrentDirectoryW(MAX_PATH, cwd);
  const std::string mark = WideToUtf8(GetCommandLineW()) + "\r\n" + WideToUtf8(cwd) + "\r\n";
  // CREATE_ALWAYS replaces the record of an earlier start, and share mode 0 keeps other openers
  // out while this handle is open.
  ScopedFile file(CreateFileW((self + L".mark").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  DWORD written = 0;
  return WriteFile(file.get(), mark.data(), static_cast<DWORD>(mark.size()), &written, nullptr) &&
         written == mark.size();
}
