/*
 * Tells whether Windows reports major version 6 or higher, and keeps the answer in an atomic for
 * later calls.
 */
#include <windows.h>

#include <atomic>

bool IsNt6OrLater() {
  // 0 not yet known, 1 yes, 2 no.
  static std::atomic<int> known{0};
  if (known.load() == 0) {
    OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    const bool yes = GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)) &&
                     info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion >= 6;
    // A failed query is kept as no.
    known.store(yes ? 1 : 2);
  }
  return known.load() == 1;
}
