// For end-to-end tests that run a program as a given Windows version would run it: Wine presents the version that
// the prefix's per-program defaults name (HKCU\Software\Wine\AppDefaults\<program>, value Version, such as
// "win10") to every process of that program name started meanwhile, to the extent that the program's manifest
// declares it supported.
#pragma once

#include <string>

class ScopedWineVersion {
 public:
  // Sets the version for program (a file name such as L"Harbex.exe") in the prefix of this process; set() tells
  // whether that worked. The value that was there before, or its absence, comes back with the object. The prefix
  // is shared by the test programs: the caller must hold whatever keeps the others from starting that program
  // meanwhile.
  ScopedWineVersion(const std::wstring& program, const wchar_t* version);
  ~ScopedWineVersion();
  ScopedWineVersion(const ScopedWineVersion&) = delete;
  ScopedWineVersion& operator=(const ScopedWineVersion&) = delete;

  bool set() const { return set_; }

 private:
  std::wstring key_;
  bool hadValue_ = false;
  std::wstring savedValue_;
  bool set_ = false;
};
