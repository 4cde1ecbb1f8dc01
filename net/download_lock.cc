#include "net/download_lock.h"

namespace {

// Initialised during static initialisation, before wWinMain, and deleted after the program's last code ran.
class DownloadLock {
 public:
  DownloadLock() { InitializeCriticalSection(&section_); }
  ~DownloadLock() { DeleteCriticalSection(&section_); }
  DownloadLock(const DownloadLock&) = delete;
  DownloadLock& operator=(const DownloadLock&) = delete;

  CRITICAL_SECTION* get() { return &section_; }

 private:
  CRITICAL_SECTION section_;
};

DownloadLock g_downloadLock;

}  // namespace

CDownloadLockGuard::CDownloadLockGuard() { EnterCriticalSection(g_downloadLock.get()); }

CDownloadLockGuard::~CDownloadLockGuard() { LeaveCriticalSection(g_downloadLock.get()); }
