#include "tests/file_security.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace harbex_test {
namespace {

constexpr SECURITY_INFORMATION kOwnerAndList = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

// A descriptor that no folder gets by default: owned by Administrators, protected, with one entry.
const wchar_t kTrialDescriptor[] = L"O:BAD:P(A;OICI;FA;;;SY)";

// The access mask of read and execute as the descriptor language writes it ("0x1200a9").
std::wstring ReadAndExecuteText() {
  wchar_t text[16] = {};
  wsprintfW(text, L"0x%lx", static_cast<unsigned long>(FILE_GENERIC_READ | FILE_GENERIC_EXECUTE));
  return text;
}

}  // namespace

std::wstring SecurityText(PSECURITY_DESCRIPTOR descriptor) {
  wchar_t* text = nullptr;
  if (descriptor == nullptr ||
      !ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, kOwnerAndList, &text,
                                                            nullptr)) {
    return std::wstring();
  }
  const std::wstring result = text;
  LocalFree(text);
  return result;
}

std::wstring SecurityText(const std::wstring& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, kOwnerAndList, nullptr, nullptr, nullptr, nullptr,
                            &descriptor) != ERROR_SUCCESS) {
    return std::wstring();
  }
  const std::wstring text = SecurityText(descriptor);
  LocalFree(descriptor);
  return text;
}

std::wstring TokenUserText() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::wstring();
  std::vector<BYTE> user(256);
  DWORD size = 0;
  wchar_t* text = nullptr;
  const bool read = GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size) &&
                    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text);
  CloseHandle(token);
  if (!read) return std::wstring();
  const std::wstring result = text;
  LocalFree(text);
  return result;
}

std::wstring ProtectedFolderText() {
  return L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;" + ReadAndExecuteText() + L";;;" + TokenUserText() + L")";
}

std::wstring ProtectedFileText() {
  return L"O:BAD:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;" + ReadAndExecuteText() + L";;;" + TokenUserText() + L")";
}

bool KeepsFileSecurity(const std::wstring& scratch) {
  const std::wstring folder = scratch + L"\\security_trial";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!CreateDirectoryW(folder.c_str(), nullptr) ||
      !ConvertStringSecurityDescriptorToSecurityDescriptorW(kTrialDescriptor, SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    RemoveDirectoryW(folder.c_str());
    return false;
  }
  const bool set = SetFileSecurityW(folder.c_str(), kOwnerAndList, descriptor) != FALSE;
  LocalFree(descriptor);
  const bool kept = set && SecurityText(folder) == kTrialDescriptor;
  RemoveDirectoryW(folder.c_str());
  return kept;
}

}  // namespace harbex_test
