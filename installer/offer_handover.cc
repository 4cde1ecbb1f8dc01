#include "installer/offer_handover.h"

#include <string>
#include <vector>

#include "foundation/scoped_file.h"
#include "installer/protected_folder.h"
#include "net/usage_report.h"
#include "state/process_state.h"

namespace {

constexpr DWORD kTempPathChars = 260;

// The bind folder that this run holds as its own, for the rest of the process: the offer downloader is copied
// into it and started from it, and its offers run from it.
CProtectedFolder& HeldBindFolder() {
  static CProtectedFolder folder;
  return folder;
}

// Sets g_bindDir and g_bindDirIsTemp as WriteSelectedBindList describes.
void ChooseBindFolder() {
  // The list of an earlier run is written over; Pellory.exe and RoZizuZu.dll are copied afresh.
  static const std::vector<std::wstring> kKeptBindFiles = {L"selbind.ini"};
  HeldBindFolder().Release();
  g_bindDirIsTemp = 0;
  g_bindDir = g_baseDir + L"install_data\\";
  wchar_t temp[kTempPathChars] = {};
  const DWORD length = GetTempPathW(kTempPathChars, temp);
  // A path that does not fit comes back as the size it needs, and the buffer holds no usable text.
  if (length == 0 || length >= kTempPathChars) return;
  std::wstring folder(temp, length);
  if (folder.back() == L'\\') folder.pop_back();
  folder += L"\\kz_bind_tmp";
  if (!HeldBindFolder().Claim(folder, kKeptBindFiles)) return;
  g_bindDir = folder + L"\\";
  g_bindDirIsTemp = 1;
}

// A missing list file is begun as UTF-16LE (its byte-order mark alone): the profile functions then write every
// character of a download URL, where a file that they create themselves gets the ANSI code page and loses the
// characters outside it. An existing file is left as it is.
void BeginUnicodeListFile(const std::wstring& path) {
  ScopedFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return;
  static const unsigned char kByteOrderMark[] = {0xFF, 0xFE};
  DWORD written = 0;
  WriteFile(file.get(), kByteOrderMark, sizeof(kByteOrderMark), &written, nullptr);
}

}  // namespace

bool WriteSelectedBindList() {
  ChooseBindFolder();
  const std::wstring listPath = g_bindDir + L"selbind.ini";
  BeginUnicodeListFile(listPath);
  unsigned count = 0;
  for (const BindOffer& offer : g_bindOffers) {
    if (offer.DownloadUrl.empty()) continue;
    const std::wstring key = L"bind" + std::to_wstring(count);
    if (WritePrivateProfileStringW(L"BindPath", key.c_str(), offer.DownloadUrl.c_str(), listPath.c_str())) ++count;
  }
  WritePrivateProfileStringW(L"Bind", L"count", std::to_wstring(count).c_str(), listPath.c_str());
  return count > 0;
}

bool StartBindListDownloader() {
  SetLastError(ERROR_SUCCESS);
  HANDLE running = CreateMutexA(nullptr, TRUE, "Kz3_PelloryIsRunning");
  const DWORD error = GetLastError();
  if (running != nullptr) CloseHandle(running);
  if (running == nullptr || error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) return false;
  if (g_bindDir.empty()) return false;

  if (g_bindDirIsTemp == 1) {
    // Pellory links against the HTTP client library, which must lie beside it.
    const std::wstring source = g_baseDir + L"install_data\\";
    const bool library =
        CopyFileW((source + L"RoZizuZu.dll").c_str(), (g_bindDir + L"RoZizuZu.dll").c_str(), FALSE) != FALSE;
    const bool program =
        CopyFileW((source + L"Pellory.exe").c_str(), (g_bindDir + L"Pellory.exe").c_str(), FALSE) != FALSE;
    if (!library || !program) return false;
  }

  const std::wstring text = L"\"" + g_bindDir + L"Pellory.exe\" /List=\"" + g_bindDir + L"\"";
  std::vector<wchar_t> commandLine(text.begin(), text.end());
  commandLine.push_back(L'\0');
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, g_bindDir.c_str(), &startup,
                      &process)) {
    return false;
  }
  ScopedFile thread(process.hThread);
  ScopedFile downloader(process.hProcess);
  return true;
}

int PingBindOffers(HWND mainWindow) {
  if (g_pingSent) return 1;
  g_pingSent = 1;
  const int sent = SendBindPing(mainWindow);
  // Nothing runs that would clear the flag.
  if (sent == 0) g_pingSent = 0;
  return sent;
}
