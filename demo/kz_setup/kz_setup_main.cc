// The demo's stand-in for the browser's setup package kz_setup.exe. It leaves its start record beside itself (the
// command line and the current directory it got), then lays out the stand-in browser as Bin\Torvane.exe under the
// folder of its /KzPath= switch. Like the real setup it shows nothing; what it makes of /S and /Config= is its own,
// and here it only records them. A real setup takes its time, during which the installer shows its installing
// screen; the interactive demo asks the stand-in for such a moment with KZ_SETUP_DEMO_DURATION_MS (milliseconds,
// at most a minute; none without it).
// Exit code 0 once the browser is in place, 1 when it could not be laid out, 2 without an install folder.
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "demo/kz_setup/kz_setup_resources.h"
#include "demo/run_mark.h"
#include "foundation/file_helpers.h"
#include "foundation/scoped_file.h"

namespace {

// The value of the first /KzPath= argument (letter case aside) with its trailing backslashes removed, as the
// shell's argument rules unquote it; false when there is none or it is empty.
bool FindInstallFolder(std::wstring& folder) {
  static const wchar_t kSwitch[] = L"/KzPath=";
  const int switchLength = static_cast<int>(wcslen(kSwitch));
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return false;
  bool found = false;
  for (int i = 1; i < count && !found; ++i) {
    if (CompareStringOrdinal(arguments[i], switchLength, kSwitch, switchLength, TRUE) != CSTR_EQUAL) continue;
    folder = arguments[i] + switchLength;
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    found = !folder.empty();
  }
  LocalFree(arguments);
  return found;
}

// Writes the stand-in browser carried as a resource of this program to path.
bool WriteBrowser(const std::wstring& path) {
  HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(IDR_TORVANE_EXE), RT_RCDATA);
  HGLOBAL loaded = resource != nullptr ? LoadResource(nullptr, resource) : nullptr;
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  const DWORD size = resource != nullptr ? SizeofResource(nullptr, resource) : 0;
  if (bytes == nullptr || size == 0) return false;
  ScopedFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
  if (!file.valid()) return false;
  DWORD written = 0;
  return WriteFile(file.get(), bytes, size, &written, nullptr) && written == size;
}

// The moment the environment asks the setup to take, in milliseconds: 0 when it asks for none.
DWORD DemoDuration() {
  wchar_t text[16] = {};
  const DWORD length = GetEnvironmentVariableW(L"KZ_SETUP_DEMO_DURATION_MS", text, 16);
  if (length == 0 || length >= 16) return 0;
  const long ms = wcstol(text, nullptr, 10);
  return ms > 0 && ms <= 60000 ? static_cast<DWORD>(ms) : 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  WriteRunMark();
  Sleep(DemoDuration());
  std::wstring folder;
  if (!FindInstallFolder(folder)) return 2;
  const std::wstring binFolder = folder + L"\\Bin";
  if (!CreateDirectoryPath(binFolder)) return 1;
  return WriteBrowser(binFolder + L"\\Torvane.exe") ? 0 : 1;
}
