#include "installer/scoped_wine_version.h"

#include <windows.h>

#include <shlwapi.h>

namespace {

const wchar_t kValue[] = L"Version";

bool SetText(const std::wstring& key, const std::wstring& text) {
  return RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), kValue, REG_SZ, text.c_str(),
                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

}  // namespace

ScopedWineVersion::ScopedWineVersion(const std::wstring& program, const wchar_t* version)
    : key_(L"Software\\Wine\\AppDefaults\\" + program) {
  wchar_t saved[64] = {};
  DWORD size = sizeof(saved);
  hadValue_ = RegGetValueW(HKEY_CURRENT_USER, key_.c_str(), kValue, RRF_RT_REG_SZ, nullptr, saved, &size) ==
              ERROR_SUCCESS;
  savedValue_ = saved;
  set_ = SetText(key_, version);
}

ScopedWineVersion::~ScopedWineVersion() {
  if (hadValue_) {
    SetText(key_, savedValue_);
    return;
  }
  RegDeleteKeyValueW(HKEY_CURRENT_USER, key_.c_str(), kValue);
  // The program's key goes too when this object made it, that is when nothing else is left in it.
  SHDeleteEmptyKeyW(HKEY_CURRENT_USER, key_.c_str());
}
