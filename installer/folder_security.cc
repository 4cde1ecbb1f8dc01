#include "installer/folder_security.h"

#include <sddl.h>

#include <string>

#include "foundation/scoped_file.h"

namespace {

// Owns memory that a security function allocated with LocalAlloc.
class ScopedLocalMemory {
 public:
  ScopedLocalMemory() = default;
  ~ScopedLocalMemory() {
    if (memory_ != nullptr) LocalFree(memory_);
  }
  ScopedLocalMemory(const ScopedLocalMemory&) = delete;
  ScopedLocalMemory& operator=(const ScopedLocalMemory&) = delete;

  // Where the function stores its allocation.
  template <class T>
  T** out() {
    return reinterpret_cast<T**>(&memory_);
  }
  void* get() const { return memory_; }

 private:
  void* memory_ = nullptr;
};

// The token user's SID as text ("S-1-5-21-..."); empty when it cannot be read.
std::wstring TokenUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::wstring();
  ScopedFile tokenOwner(token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0) return std::wstring();
  std::vector<BYTE> user(size);
  ScopedLocalMemory text;
  if (!GetTokenInformation(token, TokenUser, user.data(), size, &size) ||
      !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, text.out<wchar_t>())) {
    return std::wstring();
  }
  return static_cast<const wchar_t*>(text.get());
}

// The self-relative descriptor of the SDDL text; empty when the text does not convert.
std::vector<BYTE> Descriptor(const std::wstring& sddl) {
  ScopedLocalMemory descriptor;
  ULONG size = 0;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            descriptor.out<void>(), &size)) {
    return std::vector<BYTE>();
  }
  const BYTE* bytes = static_cast<const BYTE*>(descriptor.get());
  return std::vector<BYTE>(bytes, bytes + size);
}

}  // namespace

CFolderSecurity::CFolderSecurity() {
  const std::wstring user = TokenUserSid();
  if (user.empty()) return;
  // FA full control, FRFX read and execute; OICI inherited by files and folders, ID inherited, P protected, AI
  // the list holds inherited entries.
  m_folder = Descriptor(L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;" + user + L")");
  m_file = Descriptor(L"O:BAD:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;FRFX;;;" + user + L")");
}
