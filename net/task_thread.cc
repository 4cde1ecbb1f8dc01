#include "net/task_thread.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "net/download_lock.h"
#include "net/muti_download_helper.h"

namespace {

constexpr DWORD kChunkSize = 1024;
// A range's bytes are handed to the owner in pieces of this size as they arrive, so that a worker holds no more
// of its range than one piece; each hand-over also records the written part for a later resume.
constexpr DWORD kWritePiece = 256 * 1024;
constexpr int kConnectTimeoutMs = 10000;
constexpr DWORD kStopWaitMs = 1000;

bool IsSignalled(HANDLE event) { return event != nullptr && WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

}  // namespace

CTaskThread::CTaskThread()
    : m_id(kWorkerIdle),
      m_savedId(-1),
      m_failureCount(0),
      m_rangeIndex(0),
      m_range(),
      m_owner(nullptr),
      m_thread(nullptr),
      m_threadId(0),
      m_stopEvent(nullptr),
      m_workEvent(nullptr),
      m_busy(0),
      m_endTime(0),
      m_threadEnded(false),
      m_notifyWindow(nullptr) {}

CTaskThread::~CTaskThread() { Stop(); }

void CTaskThread::Init(HWND notifyWindow, const char* url, CMutiDownloadHelper* owner, const wchar_t* resumePath,
                       const wchar_t* workPath, int index) {
  if (url == nullptr || owner == nullptr || resumePath == nullptr || workPath == nullptr) return;
  m_id = static_cast<short>(index);
  m_savedId = index;
  m_failureCount = 0;
  m_url = url;
  m_owner = owner;
  m_notifyWindow = notifyWindow;
  m_resumePath = resumePath;
  m_workPath = workPath;
}

void CTaskThread::CloseEvents() {
  if (m_stopEvent != nullptr) CloseHandle(m_stopEvent);
  if (m_workEvent != nullptr) CloseHandle(m_workEvent);
  m_stopEvent = nullptr;
  m_workEvent = nullptr;
}

bool CTaskThread::Start() {
  if (m_thread != nullptr) {
    if (!m_threadEnded) return false;
    // The earlier thread has done its last step; its handle is ours to close.
    CloseHandle(m_thread);
    m_thread = nullptr;
  }
  CloseEvents();
  m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_workEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CKzHttpSyncRq::Close();
  m_failureCount = 0;
  if (m_stopEvent == nullptr || m_workEvent == nullptr) return false;
  m_threadEnded = false;
  m_busy = 0;
  m_thread = CreateThread(nullptr, 0, &CTaskThread::ThreadProc, this, 0, &m_threadId);
  if (m_thread == nullptr) m_threadId = 0;
  return m_thread != nullptr;
}

int CTaskThread::AssignRange(int rangeIndex, const RangeRecord* range) {
  if (m_busy || range == nullptr) return -1;
  m_rangeIndex = rangeIndex;
  m_range = *range;
  SetEvent(m_workEvent);
  return 0;
}

int CTaskThread::Stop() {
  if (m_thread != nullptr && m_stopEvent != nullptr) {
    CKzHttpSocket::Close();
    CKzHttpSyncRq::Close();
    SetEvent(m_stopEvent);
    if (WaitForSingleObject(m_thread, kStopWaitMs) == WAIT_TIMEOUT) TerminateThread(m_thread, 0);
  }
  if (m_thread != nullptr) CloseHandle(m_thread);
  m_thread = nullptr;
  CloseEvents();
  m_threadId = 0;
  m_id = kWorkerIdle;
  return -1;
}

bool CTaskThread::RestartIfFinished() {
  if (m_id != kWorkerEnded) return false;
  m_id = static_cast<short>(m_savedId);
  return Start();
}

DWORD WINAPI CTaskThread::ThreadProc(LPVOID worker) {
  static_cast<CTaskThread*>(worker)->Run();
  return 0;
}

void CTaskThread::Run() {
  const HANDLE events[2] = {m_stopEvent, m_workEvent};
  for (;;) {
    // The stop event comes first, so it wins when both are set.
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
      ResetEvent(m_stopEvent);
      break;
    }
    m_busy = 1;
    ResetEvent(m_workEvent);
    const Outcome outcome = FetchRange();
    m_busy = 0;
    if (outcome == Outcome::kStopped) break;
    if (outcome == Outcome::kFailed && ++m_failureCount >= kMaxWorkerFailures) break;
    if (m_owner->AssignNextRange(m_id) != 0) break;
  }
  // The end and the completion check are one step, so that of several workers that end together exactly one
  // sees that none is running any more.
  CDownloadLockGuard lock;
  m_threadId = 0;
  m_id = kWorkerEnded;
  m_endTime = m_owner->CurrentTime();
  m_threadEnded = true;
  m_owner->CheckFinished();
}

void CTaskThread::AddRangeHeader() {
  ClearHeaders();
  SetHeader("Connection", "Keep-Alive");
  if (m_range.written < m_range.length) {
    const std::string value = "bytes=" + std::to_string(m_range.offset + m_range.written) + "-" +
                              std::to_string(m_range.offset + m_range.length - 1);
    SetHeader("Range", value.c_str());
  }
}

CTaskThread::Outcome CTaskThread::FetchRange() {
  Open(m_url.c_str());
  OpenRequest();
  AddRangeHeader();
  SetConnectTimeout(kConnectTimeoutMs);
  SendRequest();
  const int status = GetStatusCode();
  const std::uint64_t first = m_range.offset + m_range.written;
  const std::uint64_t missing = m_range.length > m_range.written ? m_range.length - m_range.written : 0;

  // Bytes that do not start where this range's missing part starts would land at the wrong place.
  bool placed = true;
  if (status == 206) {
    std::uint64_t answerFirst = 0;
    placed = GetContentRangeStart(answerFirst) && answerFirst == first;
  } else if (status == 200) {
    placed = first == 0;
  }
  if (!placed) {
    CloseRequest();
    NotifyRangeFailed();
    return Outcome::kFailed;
  }

  // A longer answer than the missing part is read only as far as the range goes.
  const std::uint64_t announced = GetContentLength();
  const bool bounded = announced > missing;
  const DWORD length = static_cast<DWORD>(std::min(announced, missing));
  const DWORD pieceSize = std::min(kWritePiece, length);
  std::unique_ptr<char[]> piece(new (std::nothrow) char[pieceSize]);

  if (!piece || status < 200 || status > 299 || length == 0) {
    if (status < 200 || status >= 400) CloseRequest();
    NotifyRangeFailed();
    return Outcome::kFailed;
  }

  bool stopped = IsSignalled(m_stopEvent);
  bool refused = false;
  DWORD received = 0;
  DWORD held = 0;  // received bytes not handed over yet
  DWORD chunk = std::min(kChunkSize, length);
  while (!stopped) {
    const int n = Read(piece.get() + held, std::min(chunk, pieceSize - held));
    if (n <= 0) break;
    m_owner->AddProgress(static_cast<std::uint32_t>(n));
    received += static_cast<DWORD>(n);
    held += static_cast<DWORD>(n);
    if (received >= length) break;
    if (held == pieceSize) {
      refused = !WritePiece(piece.get(), held);
      held = 0;
      if (refused) break;
    }
    chunk = std::min(chunk, length - received);
    stopped = IsSignalled(m_stopEvent);
  }
  if (stopped) {
    ResetEvent(m_stopEvent);
    CKzHttpSyncRq::Close();
  } else if (refused || (bounded && received == length)) {
    // The rest of the answer is not ours; a fresh request handle starts clean.
    CloseRequest();
  }

  if (received == 0 || refused || (held > 0 && !WritePiece(piece.get(), held))) {
    NotifyRangeFailed();
    return stopped ? Outcome::kStopped : Outcome::kFailed;
  }
  if (stopped) {
    if (received < length) NotifyRangeFailed();
    return Outcome::kStopped;
  }
  if (received == length) {
    m_failureCount = 0;
    return Outcome::kSucceeded;
  }
  NotifyRangeFailed();
  return Outcome::kFailed;
}

bool CTaskThread::WritePiece(const char* bytes, DWORD count) {
  if (m_owner->WriteData(m_rangeIndex, bytes, count, m_range.offset + m_range.written) != 0) return false;
  m_range.written += count;
  return true;
}

void CTaskThread::NotifyRangeFailed() { m_owner->ReleaseRange(m_id); }
