#include "tests/file_probe_client.h"

#include <vector>

#include "tests/test_support.h"

namespace harbex_test {
namespace {

constexpr DWORD kProbeTimeoutMs = 30000;

std::wstring ProbeCommand(const std::wstring& arguments) {
  return L"\"" + BinDir() + L"harbex_file_probe.exe\" " + arguments;
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

}  // namespace

const wchar_t* FileChangeName(FileChange change) {
  switch (change) {
    case FileChange::kWrite:
      return L"write";
    case FileChange::kReplace:
      return L"replace";
    case FileChange::kRename:
      return L"rename";
    case FileChange::kDelete:
      return L"delete";
  }
  return L"?";
}

bool ChangedByAnotherProcess(FileChange change, const std::wstring& path, const std::wstring& replacement) {
  // The probe's actions bear the changes' names.
  std::wstring arguments = std::wstring(FileChangeName(change)) + L" " + Quoted(path);
  if (change == FileChange::kReplace) arguments += L" " + Quoted(replacement);
  return RunProcess(ProbeCommand(arguments), nullptr, kProbeTimeoutMs) == 0;
}

FileKeptByAnotherProcess::FileKeptByAnotherProcess(const std::wstring& path) {
  static LONG counter = 0;
  wchar_t name[64];
  wsprintfW(name, L"harbex_file_kept_%lu_%ld", GetCurrentProcessId(), InterlockedIncrement(&counter));
  HANDLE kept = CreateEventW(nullptr, TRUE, FALSE, name);
  if (kept == nullptr) return;
  std::wstring line = ProbeCommand(L"keep " + Quoted(path) + L" " + name);
  std::vector<wchar_t> buffer(line.begin(), line.end());
  buffer.push_back(L'\0');
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION process = {};
  if (CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    CloseHandle(process.hThread);
    process_ = process.hProcess;
    // The probe sets the event once it has the file open, or ends when it cannot open it.
    const HANDLE waits[] = {kept, process_};
    keeping_ = WaitForMultipleObjects(2, waits, FALSE, kProbeTimeoutMs) == WAIT_OBJECT_0;
  }
  CloseHandle(kept);
}

FileKeptByAnotherProcess::~FileKeptByAnotherProcess() { LetGo(); }

void FileKeptByAnotherProcess::LetGo() {
  if (process_ == nullptr) return;
  TerminateProcess(process_, 0);
  WaitForSingleObject(process_, kProbeTimeoutMs);
  CloseHandle(process_);
  process_ = nullptr;
  keeping_ = false;
}

}  // namespace harbex_test
