// One worker of the segmented downloader: a thread of its own that fetches the byte range it is handed with one
// ranged GET, reports every received chunk as progress, writes what came through its owner a piece at a time, gives
// the range back when the request fails, and asks its owner for the next range until none is left, three requests
// in a row have failed, or it is told to stop.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>

#include "net/kz_http_socket.h"
#include "net/kz_http_sync_rq.h"
#include "net/task_info.h"

class CMutiDownloadHelper;

// Worker ids besides its index 0..4.
constexpr short kWorkerIdle = -1;   // never started, or stopped
constexpr short kWorkerEnded = -2;  // its thread ended by itself
// Failed requests in a row after which a worker's thread ends.
constexpr int kMaxWorkerFailures = 3;

class CTaskThread : public CKzHttpSocket, private CKzHttpSyncRq {
 public:
  CTaskThread();
  ~CTaskThread() override;
  CTaskThread(const CTaskThread&) = delete;
  CTaskThread& operator=(const CTaskThread&) = delete;

  // Sets the worker up for a run as worker `index`: id and saved id become the index, the failure count 0, and
  // the URL is the one its requests ask for. Nothing when the URL, the owner or a path is null.
  void Init(HWND notifyWindow, const char* url, CMutiDownloadHelper* owner, const wchar_t* resumePath,
            const wchar_t* workPath, int index);
  // Creates the thread, which then waits for a range; false when a thread of this worker still runs or none can
  // be created. Called under the owner's lock.
  bool Start();
  // Hands the worker a range (its index and a copy of the owner's record) and wakes the thread: 0 handed over,
  // -1 refused while the worker is busy with a request or for a null record. Called under the owner's lock.
  int AssignRange(int rangeIndex, const RangeRecord* range);
  // Ends the thread: closes its connections (which breaks off a read that waits), signals it, waits up to 1000 ms
  // and then ends it by force. The worker becomes idle (id -1). A thread ended by force may leave the owner's
  // lock held, so this is only for the end of a download. Returns -1.
  int Stop();
  // For a worker whose thread ended by itself: id back to its index and Start; false when nothing was done or no
  // thread could be created. Called under the owner's lock.
  bool RestartIfFinished();
  // The thread's routine; `worker` is the CTaskThread. Returns 0.
  static DWORD WINAPI ThreadProc(LPVOID worker);

  // Read by the owner under its lock.
  short GetId() const { return m_id; }
  DWORD GetThreadId() const { return m_threadId; }
  int GetRangeIndex() const { return m_rangeIndex; }
  __time32_t GetEndTime() const { return m_endTime; }
  // True while the worker's thread exists and has not reported its end.
  bool IsRunning() const { return m_id >= 0 && m_thread != nullptr && !m_threadEnded; }

 private:
  enum class Outcome { kSucceeded, kFailed, kStopped };

  void Run();
  // One request for the missing part of the held range, its body, and the hand-over of what came.
  Outcome FetchRange();
  void AddRangeHeader();
  // Hands the next received bytes of the held range to the owner and counts them as written; false when the
  // owner refused them.
  bool WritePiece(const char* bytes, DWORD count);
  // Gives the held range back to the owner.
  void NotifyRangeFailed();
  void CloseEvents();

  short m_id;
  int m_savedId;
  int m_failureCount;
  int m_rangeIndex;
  RangeRecord m_range;
  CMutiDownloadHelper* m_owner;
  HANDLE m_thread;
  DWORD m_threadId;
  HANDLE m_stopEvent;
  HANDLE m_workEvent;
  std::atomic<int> m_busy;
  __time32_t m_endTime;
  // Set under the owner's lock by the thread's last step; from then on the thread touches nothing of this object
  // and the worker may be started again.
  bool m_threadEnded;
  HWND m_notifyWindow;
  std::wstring m_resumePath;
  std::wstring m_workPath;
};
