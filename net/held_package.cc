#include "net/held_package.h"

#include <utility>
#include <vector>

HeldPackage::HeldPackage(const std::wstring& path)
    : path_(path),
      file_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr)) {}

HeldPackage::~HeldPackage() { Release(); }

HeldPackage::HeldPackage(HeldPackage&& other) noexcept
    : path_(std::move(other.path_)), file_(std::exchange(other.file_, INVALID_HANDLE_VALUE)) {}

HeldPackage& HeldPackage::operator=(HeldPackage&& other) noexcept {
  if (this != &other) {
    Release();
    path_ = std::move(other.path_);
    file_ = std::exchange(other.file_, INVALID_HANDLE_VALUE);
  }
  return *this;
}

bool HeldPackage::Start(const std::wstring& commandLine, const std::wstring& workingDirectory,
                        PROCESS_INFORMATION* process) {
  if (!held()) return false;
  // CreateProcessW may write into the command line it is given.
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(L'\0');
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  *process = PROCESS_INFORMATION();
  const BOOL started = CreateProcessW(path_.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup,
                                      process);
  Release();
  return started != FALSE;
}

void HeldPackage::Release() {
  if (held()) CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
}
