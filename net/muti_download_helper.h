// Downloads the setup package kz_setup.exe in parallel 2 MiB byte ranges into a work file of full size
// (kz_setup.exe.tmp), and records after every block, in a resume file (kz_setup.exe.ifo), how far each range has
// come with the MD5 of its written part, so that a later run takes up an interrupted download after checking
// every range again. Up to five workers fetch the ranges; the downloader hands them out, takes back the ranges of
// failed requests, counts the bytes and posts to the notify window:
//   CAsynDataDown_Progress (percent, 0)              after a block that changed the percent, and 100 at the end
//   WM_HARBEX_MESSAGE_STARTOFFLINEINSTALL (4, 0)     every range complete, the package under its final name
//   WM_CLOSE (6, 0)                                  every worker of the last Start ended while ranges remain, or
//                                                    the complete package could not be put under its final name
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "foundation/md5.h"
#include "net/task_info.h"
#include "net/task_thread.h"

// The most workers a download runs at once.
constexpr int kMaxDownloadWorkers = 5;
// A worker that ended by itself is started again when it ended more than this many seconds ago.
constexpr __time32_t kIdleRestartSeconds = 120;

class CMutiDownloadHelper {
 public:
  // The clock of the watchdog and of the workers' end times, in whole seconds.
  using Clock = __time32_t (*)();

  CMutiDownloadHelper();
  virtual ~CMutiDownloadHelper();
  CMutiDownloadHelper(const CMutiDownloadHelper&) = delete;
  CMutiDownloadHelper& operator=(const CMutiDownloadHelper&) = delete;

  // Makes the work folder (`base`, else the temporary folder, followed by kz_offline) and the three paths, with
  // `window` to be notified: the work file kz_setup.exe.tmp and the resume file kz_setup.exe.ifo in the work
  // folder, and the package's final name `packagePath`, else kz_setup.exe there too. A window that does not exist
  // or a folder that cannot be made leaves the downloader not ready; a ready downloader is reset first.
  void SetWorkDir(HWND window, const wchar_t* base, const wchar_t* packagePath = nullptr);
  // Takes up a pair of work and resume files of the same package, or plans the ranges and creates both files.
  // 1 ready to start (a resumed package that was complete is finished and reported here already), 0 when the
  // downloader is not ready, the size is 0, the MD5 text is null or longer than 32 characters, or the files
  // cannot be created; after 0 nothing is posted.
  int PrepareTask(std::uint64_t size, const char* md5, int callerValue);
  // Starts up to five workers on the pending ranges, each with a range in hand; a worker whose thread still runs
  // (restarted by the watchdog) keeps its range. 1 when at least one worker runs afterwards, 0 for a null URL, no
  // pending range or no thread. When ranges remain but no worker runs (no thread could be made), WM_CLOSE (6) is
  // posted as for workers that all gave up, so that the driver asks about a retry instead of waiting for ever.
  int Start(const char* url);
  // The watchdog: restarts each worker that ended by itself more than 120 seconds ago on the first range that no
  // worker holds, while there is one. Always from the same thread.
  void CheckIdleThreads();
  // Stops every worker in order, waiting up to one second for each. Only at the end of the download: from here
  // until the next Start nothing is posted, neither the completion nor the failure, so that a download stopped
  // on the way out ends quietly. Takes no lock: a worker ended by force may have left it held.
  void StopAllThreads();
  std::uint64_t GetDownloadedThisRun();
  std::uint64_t GetDownloadedTotal();

  // For the workers (they identify themselves by their id):
  // Hands the worker the first range that no worker holds: 0 handed, -1 none or no such worker. A range that the
  // worker still holds is given back first, so that it goes on with it or another worker takes it.
  int AssignNextRange(short id);
  // Gives back the range that the worker holds, to be handed out again.
  void ReleaseRange(short id);
  // Writes a received block of the range at its place, rewrites the range's prefix MD5 and the resume file. 0
  // written, -1 when not ready, for no bytes, without files, or for a block that is not the next part of that
  // range.
  int WriteData(int rangeIndex, const void* bytes, std::uint64_t count, std::uint64_t position);
  // Counts bytes just received and posts the percent when it changed.
  void AddProgress(std::uint32_t count);
  // Posts the completion (after moving the work file to its final name) or the failure when it is time: 1 when
  // it posted, else 0. A package that cannot be moved to its final name has failed like one whose workers gave
  // up; its files stay, so that a later call (a retry) or a later run moves it.
  int CheckFinished();

  // The current time by the downloader's clock.
  __time32_t CurrentTime() const { return m_clock(); }
  // Replaces the clock (the time in whole seconds since 1970 by default).
  void SetClock(Clock clock) { m_clock = clock; }

  // The paths of the files, valid once ready.
  const std::wstring& GetFinalPath() const { return m_finalPath; }
  const std::wstring& GetResumePath() const { return m_resumePath; }
  const std::wstring& GetWorkPath() const { return m_workPath; }

 private:
  // Takes up an existing pair of files of this package; false (with both files closed) when there is none or it
  // fails a check.
  bool LoadTaskInfo(std::uint64_t size, const char* md5);
  // Whether a record read from a resume file is the next range of the package, `next` being where the records
  // before it end: it starts there, is not longer than the range size or the rest of the package, and has not
  // written more than its length. Past the package's end no record fits.
  bool RecordFitsPackage(const RangeRecord& record, std::uint64_t next) const;
  bool CreateTaskFiles();
  // Reset and CloseFiles take no lock: their callers hold it, or run while no worker runs.
  void Reset();
  void ResetInfoHeader();
  void CloseFiles();
  // These need the lock held.
  void RemovePendingRange(int rangeIndex);
  std::uint64_t GetDoneBytes() const;
  CTaskThread* FindWorker(short id);
  // The first pending entry that no running worker holds, or null.
  PendingRange* FirstUnheldRange();
  // Marks the entry held by the worker and hands it the range; false (the entry given back) when it refuses.
  bool HandRange(PendingRange& entry, CTaskThread& worker);
  // After count bytes at data were added to the range's written part: the record's prefix MD5 of that part,
  // carried on from the digest of the bytes before, which is read back from the work file only when this run has
  // not digested them (a range taken up from an earlier run). 32 zero bytes when they cannot be read.
  void SetPrefixMd5(int rangeIndex, const void* data, std::uint64_t count);
  void PostToNotifyWindow(UINT message, WPARAM wParam);

  HWND m_notifyWindow;
  int m_ready;
  std::string m_url;
  std::wstring m_finalPath;
  std::wstring m_resumePath;
  std::wstring m_workPath;
  TaskInfoHeader m_header;
  std::vector<std::unique_ptr<RangeRecord>> m_ranges;
  // The digest of each range's written part as far as it goes (covered bytes), so that a piece written adds its
  // own bytes to the prefix MD5 instead of the whole part being read back each time.
  struct PrefixDigest {
    MD5Context digest;
    std::uint64_t covered = 0;
  };
  std::vector<PrefixDigest> m_prefixDigests;
  std::vector<PendingRange> m_pending;
  // Each worker lives at one address for its whole life: its thread holds a pointer to it.
  std::vector<std::unique_ptr<CTaskThread>> m_workers;
  // Workers running after the last Start; the download has failed once that many have ended by themselves.
  int m_started;
  // Set by StopAllThreads (without the lock, which a worker ended by force may hold), cleared by Start.
  std::atomic<bool> m_stopping;
  HANDLE m_workFile;
  HANDLE m_resumeFile;
  std::uint64_t m_downloadedTotal;
  std::uint64_t m_downloadedThisRun;
  Clock m_clock;
};
