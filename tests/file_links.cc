#include "tests/file_links.h"

#include "tests/test_support.h"

namespace harbex_test {
namespace {

constexpr DWORD kUnixToolTimeoutMs = 10000;
constexpr DWORD kPollMs = 20;

bool IsLink(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
bool IsGone(const std::wstring& path) { return !Exists(path); }

// Wine's Unix name of a Windows path (also of one that does not exist yet); empty outside Wine.
std::wstring UnixName(const std::wstring& path) {
  using UnixNameFunction = char*(CDECL*)(const wchar_t*);
  const auto unixName = reinterpret_cast<UnixNameFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (unixName == nullptr) return std::wstring();
  char* name = unixName(path.c_str());
  if (name == nullptr) return std::wstring();
  const std::wstring wide = WideFromUtf8(name);
  HeapFree(GetProcessHeap(), 0, name);
  return wide;
}

// Runs a Unix program of the machine under Wine, which starts an ELF program named by its Unix path like any
// other, and waits until done() or the time-out. Wine follows such a program neither to its end nor for its exit
// code, so what it did is looked at instead.
bool RunUnixTool(const std::wstring& commandLine, bool (*done)(const std::wstring&), const std::wstring& path) {
  RunProcess(commandLine, nullptr, kUnixToolTimeoutMs);
  for (DWORD waited = 0; !done(path) && waited < kUnixToolTimeoutMs; waited += kPollMs) Sleep(kPollMs);
  return done(path);
}

}  // namespace

bool MakeSymbolicLink(const std::wstring& link, const std::wstring& target, bool directory) {
  const DWORD flags = (directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) && IsLink(link)) return true;
  const std::wstring unixLink = UnixName(link);
  const std::wstring unixTarget = UnixName(target);
  if (unixLink.empty() || unixTarget.empty()) return false;
  RunUnixTool(L"/bin/ln -s \"" + unixTarget + L"\" \"" + unixLink + L"\"", Exists, link);
  if (IsLink(link)) return true;
  // Wine shows a Unix link to a file as that file: to the platform it is no link.
  RunUnixTool(L"/bin/rm -f \"" + unixLink + L"\"", IsGone, link);
  return false;
}

bool RemoveSymbolicLink(const std::wstring& link) {
  if (!IsLink(link)) return IsGone(link);
  const std::wstring unixLink = UnixName(link);
  if (!unixLink.empty()) return RunUnixTool(L"/bin/rm -f \"" + unixLink + L"\"", IsGone, link);
  if (!RemoveDirectoryW(link.c_str())) DeleteFileW(link.c_str());
  return IsGone(link);
}

bool OpensLinksThemselves(const std::wstring& link) {
  const HANDLE opened = CreateFileW(link.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return false;
  FILE_BASIC_INFO basic = {};
  const bool itself = GetFileInformationByHandleEx(opened, FileBasicInfo, &basic, sizeof(basic)) &&
                      (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  CloseHandle(opened);
  return itself;
}

}  // namespace harbex_test
