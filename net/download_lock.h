// The segmented downloader's one process-wide lock. It guards the range table, the pending list, the byte
// counters, the last posted percent, the workers' ids and every seek, read and write on the work and resume
// files. It is re-entrant (a Win32 critical section), exists before any program code runs and goes at exit.
#pragma once

#include <windows.h>

// Holds the downloader's lock for its own lifetime.
class CDownloadLockGuard {
 public:
  CDownloadLockGuard();
  ~CDownloadLockGuard();
  CDownloadLockGuard(const CDownloadLockGuard&) = delete;
  CDownloadLockGuard& operator=(const CDownloadLockGuard&) = delete;
};
