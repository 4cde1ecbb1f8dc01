// For tests that show windows as a program with a manifest shows them: the manifest of a module's resources
// made the thread's active activation context, so that the controls created meanwhile are the versions the
// manifest asks for (Common Controls 6 for the installer).
#pragma once

#include <windows.h>

#include <string>

class ScopedActivationContext {
 public:
  // Activates the manifest that module (a path) carries as resource manifest_id on this thread; active() tells
  // whether that worked. The context is deactivated and released with the object, on the same thread.
  ScopedActivationContext(const std::wstring& module, WORD manifest_id);
  ~ScopedActivationContext();
  ScopedActivationContext(const ScopedActivationContext&) = delete;
  ScopedActivationContext& operator=(const ScopedActivationContext&) = delete;

  bool active() const { return cookie_ != 0; }

 private:
  HANDLE context_ = INVALID_HANDLE_VALUE;
  ULONG_PTR cookie_ = 0;
};
