/*
 * Builds environment blocks and wraps one Windows process from its start to its exit code. Start
 * stores the process handle, and waiting, ending and reading the exit code all work on that
 * handle. Without a started program these calls do no harm: Wait gives false, Kill returns and
 * ExitCode gives -1.
 */
#include "demo/launcher/child_process.h"

#include <vector>

namespace {

// True when the "NAME=value" entry names the variable (letter case aside, as Windows compares them).
bool NamesVariable(const wchar_t* entry, const wchar_t* name) {
  const size_t length = wcslen(name);
  // The check for '=' keeps longer names apart: "TEMPLATE=x" matches the four letters of TEMP, but
  // has 'L' at index 4.
  return _wcsnicmp(entry, name, length) == 0 && entry[length] == L'=';
}

}  // namespace

std::wstring EnvironmentWithTempFolder(const std::wstring& folder) {
  std::wstring block;
  wchar_t* strings = GetEnvironmentStringsW();
  if (strings != nullptr) {
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
      if (NamesVariable(entry, L"TEMP") || NamesVariable(entry, L"TMP")) continue;
      block.append(entry);
      block.push_back(L'\0');
    }
    FreeEnvironmentStringsW(strings);
  }
  for (const wchar_t* name : {L"TEMP=", L"TMP="}) {
    block.append(name);
    block.append(folder);
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

ChildProcess::~ChildProcess() {
  if (process_ != nullptr) CloseHandle(process_);
}

bool ChildProcess::Start(const std::wstring& commandLine, const std::wstring& cwd, const std::wstring* environment) {
  if (process_ != nullptr) return false;
  // CreateProcessW may write into its command line buffer, so it gets a writable copy with its own
  // terminator.
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(L'\0');
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION process = {};
  void* block = environment != nullptr ? const_cast<wchar_t*>(environment->c_str()) : nullptr;
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT, block,
                      cwd.empty() ? nullptr : cwd.c_str(), &startup, &process)) {
    return false;
  }
  // Only the process handle is kept; while it is open, the exit code stays readable after the end.
  CloseHandle(process.hThread);
  process_ = process.hProcess;
  id_ = process.dwProcessId;
  return true;
}

bool ChildProcess::Wait(DWORD ms) { return process_ != nullptr && WaitForSingleObject(process_, ms) == WAIT_OBJECT_0; }

void ChildProcess::Kill() {
  // A program that has already ended keeps its own exit code.
  if (process_ == nullptr || Wait(0)) return;
  TerminateProcess(process_, 9);
  // TerminateProcess only starts the ending; without this wait, ExitCode could still return -1
  // right after Kill.
  WaitForSingleObject(process_, INFINITE);
}

int ChildProcess::ExitCode() const {
  DWORD code = STILL_ACTIVE;
  // The wait decides whether the program has ended, because STILL_ACTIVE (259) is also a possible
  // exit code.
  if (process_ == nullptr || WaitForSingleObject(process_, 0) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(process_, &code)) {
    return -1;
  }
  return static_cast<int>(code);
}
