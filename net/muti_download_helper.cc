#include "net/muti_download_helper.h"

#include <algorithm>
#include <cstring>

#include <shlwapi.h>

#include "foundation/file_helpers.h"
#include "state/window_messages.h"
#include "net/download_lock.h"
#include "net/kz_http_sync_rq.h"
#include "net/package_verification.h"

namespace {

// WinINet's connection limit per server while the workers run, so that they never wait for a connection slot.
constexpr DWORD kMaxConnectionsPerServer = 20;

// The percent last posted by any downloader of the process; kept across downloads.
int g_lastPostedPercent = -1;

__time32_t SystemClock() { return _time32(nullptr); }

// Moves the one file pointer of the handle, so a seek and the read or write after it must not be
// separated by another thread's use of the same handle.
bool SeekTo(HANDLE file, std::uint64_t position) {
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(position);
  return SetFilePointerEx(file, distance, nullptr, FILE_BEGIN) != FALSE;
}

// Reads exactly `count` bytes at `position`; false when fewer came.
bool ReadAt(HANDLE file, std::uint64_t position, void* buffer, DWORD count) {
  DWORD read = 0;
  // ReadFile also succeeds at the end of the file with fewer bytes, hence the comparison with
  // count.
  return SeekTo(file, position) && ReadFile(file, buffer, count, &read, nullptr) && read == count;
}

void WriteAt(HANDLE file, std::uint64_t position, const void* bytes, DWORD count) {
  DWORD written = 0;
  if (SeekTo(file, position)) WriteFile(file, bytes, count, &written, nullptr);
}

// Share mode 0 makes any second open of the file fail while this handle is open. Failure becomes
// null, the value by which the rest of the class knows that a file is not open.
HANDLE OpenShared(const std::wstring& path, DWORD disposition) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

// A 32-character MD5 field as a terminated text.
std::string Md5FieldText(const char (&field)[kMd5TextLength]) {
  // A digest that fills the field has no terminator; find then returns the field's end.
  return std::string(field, std::find(field, field + kMd5TextLength, '\0'));
}

}  // namespace

CMutiDownloadHelper::CMutiDownloadHelper()
    : m_notifyWindow(nullptr),
      m_ready(0),
      m_header(),
      m_started(0),
      m_stopping(false),
      m_workFile(nullptr),
      m_resumeFile(nullptr),
      m_downloadedTotal(0),
      m_downloadedThisRun(0),
      m_clock(&SystemClock) {
  ResetInfoHeader();
}

CMutiDownloadHelper::~CMutiDownloadHelper() {
  // No worker runs after this, so the rest goes without the lock: a worker that had to be ended by force may
  // have left it held.
  StopAllThreads();
  CloseFiles();
  Reset();
  m_workers.clear();
}

void CMutiDownloadHelper::SetWorkDir(HWND window, const wchar_t* base, const wchar_t* packagePath) {
  if (m_ready) {
    Reset();
    m_ready = 0;
  }
  if (window == nullptr || !IsWindow(window)) return;
  m_notifyWindow = window;

  std::wstring folder;
  if (base != nullptr) {
    folder = base;
  } else {
    wchar_t temp[MAX_PATH] = {};
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    if (length == 0 || length >= MAX_PATH) return;
    folder = temp;
  }
  if (folder.empty() || folder.back() != L'\\') folder += L'\\';
  folder += L"kz_offline";
  if (!CreateDirectoryPath(folder)) return;
  if (folder.back() != L'\\') folder += L'\\';
  m_finalPath = packagePath != nullptr ? packagePath : folder + L"kz_setup.exe";
  m_resumePath = folder + L"kz_setup.exe.ifo";
  m_workPath = folder + L"kz_setup.exe.tmp";
  m_ready = 1;
}

int CMutiDownloadHelper::PrepareTask(std::uint64_t size, const char* md5, int callerValue) {
  if (!m_ready || size == 0 || md5 == nullptr) return 0;
  {
    CDownloadLockGuard lock;
    // Cleared before LoadTaskInfo, which sets the total to the bytes already on disk when it takes
    // up a download.
    m_downloadedTotal = 0;
    m_downloadedThisRun = 0;
  }
  if (LoadTaskInfo(size, md5)) return 1;

  // LoadTaskInfo can return false before it resets anything, so ranges of an earlier task may
  // still be here.
  Reset();
  const size_t md5Length = std::strlen(md5);
  if (md5Length > static_cast<size_t>(kMd5TextLength)) return 0;
  std::memcpy(m_header.md5, md5, md5Length);
  m_header.packageSize = size;
  m_header.callerValue = callerValue;
  m_header.rangeSize = kRangeSize;
  // With 2 MiB ranges, 5 MiB gives two full ranges at 0 and 2 MiB and a rest of 1 MiB at 4 MiB;
  // exactly 4 MiB gives no rest. The index in m_pending is the position in m_ranges, and also that
  // of the record in the resume file.
  const std::uint64_t fullRanges = size / kRangeSize;
  for (std::uint64_t i = 0; i < fullRanges; ++i) {
    std::unique_ptr<RangeRecord> range(new RangeRecord());
    range->length = kRangeSize;
    range->offset = i * kRangeSize;
    m_ranges.push_back(std::move(range));
    m_pending.push_back({static_cast<std::int32_t>(i), kPendingNew, 0});
  }
  if (fullRanges * kRangeSize < size) {
    std::unique_ptr<RangeRecord> rest(new RangeRecord());
    rest->length = size - fullRanges * kRangeSize;
    rest->offset = fullRanges * kRangeSize;
    m_ranges.push_back(std::move(rest));
    m_pending.push_back({static_cast<std::int32_t>(fullRanges), kPendingNew, 0});
  }
  m_header.rangeCount = static_cast<std::uint32_t>(m_ranges.size());
  m_header.notComplete = m_header.rangeCount;
  if (!CreateTaskFiles()) {
    CloseFiles();
    return 0;
  }
  return 1;
}

bool CMutiDownloadHelper::CreateTaskFiles() {
  CDownloadLockGuard lock;
  if (!m_ready) return false;
  // Handles of an earlier attempt would keep the new files from being created (no sharing).
  CloseFiles();

  m_workFile = OpenShared(m_workPath, CREATE_ALWAYS);
  if (m_workFile != nullptr) {
    // A mapping of the package's size gives the file its full size, so that blocks can land in any order.
    HANDLE mapping = CreateFileMappingW(m_workFile, nullptr, PAGE_READWRITE,
                                        static_cast<DWORD>(m_header.packageSize >> 32),
                                        static_cast<DWORD>(m_header.packageSize), nullptr);
    // The file keeps its extended size after the mapping is closed.
    if (mapping != nullptr) CloseHandle(mapping);
    FlushFileBuffers(m_workFile);
  }

  m_resumeFile = OpenShared(m_resumePath, CREATE_ALWAYS);
  if (m_resumeFile != nullptr) {
    // The header followed by the records without gaps, the layout that WriteData relies on when it
    // rewrites a single record.
    std::string image(reinterpret_cast<const char*>(&m_header), sizeof(m_header));
    for (const auto& range : m_ranges) {
      std::memset(range->prefixMd5, 0, sizeof(range->prefixMd5));
      image.append(reinterpret_cast<const char*>(range.get()), sizeof(RangeRecord));
    }
    WriteAt(m_resumeFile, 0, image.data(), static_cast<DWORD>(image.size()));
  }
  // When only one file could be opened its handle stays open here; PrepareTask closes it.
  return m_workFile != nullptr && m_resumeFile != nullptr;
}

bool CMutiDownloadHelper::LoadTaskInfo(std::uint64_t size, const char* md5) {
  if (!m_ready || size == 0 || md5 == nullptr || md5[0] == '\0') return false;
  if (!PathFileExistsW(m_workPath.c_str()) || !PathFileExistsW(m_resumePath.c_str())) return false;
  WIN32_FILE_ATTRIBUTE_DATA attributes;
  if (GetFileAttributesExW(m_workPath.c_str(), GetFileExInfoStandard, &attributes)) {
    const std::uint64_t workSize = (static_cast<std::uint64_t>(attributes.nFileSizeHigh) << 32) |
                                   attributes.nFileSizeLow;
    // CreateTaskFiles gives the work file its full size at once, so another size means another
    // package. This returns before the state in memory is touched.
    if (workSize != size) return false;
  }

  CDownloadLockGuard lock;
  // Handles still open from an earlier task would make both opens below fail, as the files are not
  // shared.
  CloseFiles();
  Reset();
  bool resumed = false;
  m_resumeFile = OpenShared(m_resumePath, OPEN_EXISTING);
  // The header is read straight into m_header, so after a failed check it holds foreign values
  // until the Reset below.
  if (m_resumeFile != nullptr && ReadAt(m_resumeFile, 0, &m_header, sizeof(m_header)) &&
      std::memcmp(m_header.magic, kTaskInfoMagic, sizeof(kTaskInfoMagic)) == 0 &&
      m_header.rangeSize <= kMaxResumeRangeSize && m_header.packageSize == size &&
      _strnicmp(Md5FieldText(m_header.md5).c_str(), md5, kMd5TextLength) == 0) {
    // Opened only for an accepted header, so a work file that is not null also tells the code
    // below that the header passed.
    m_workFile = OpenShared(m_workPath, OPEN_EXISTING);
  }
  if (m_workFile != nullptr) {
    // The records come from outside: only ranges that lie end to end from 0 and make up the package are taken.
    RangeRecord record;
    DWORD read = 0;
    std::uint64_t next = 0;
    bool fits = m_header.rangeSize != 0;
    // Rounded up: 5 MiB in ranges of 2 MiB needs 3. This bounds m_ranges however many short
    // records the file contains.
    const std::uint64_t needed = fits ? (size + m_header.rangeSize - 1) / m_header.rangeSize : 0;
    // Reads on from where ReadAt left the file pointer, just behind the header; a seek in between
    // would break this.
    while (fits && ReadFile(m_resumeFile, &record, sizeof(record), &read, nullptr) && read == sizeof(record)) {
      fits = m_ranges.size() < needed && RecordFitsPackage(record, next);
      if (fits) m_ranges.push_back(std::unique_ptr<RangeRecord>(new RangeRecord(record)));
      next += record.length;
    }
    resumed = fits && next == size;
  }
  if (!resumed) {
    CloseFiles();
    Reset();
    return false;
  }

  // Counted anew, because the digest check below can turn a complete range into an unfinished one.
  // Ranges of 2, 2 and 1 MiB with 2, 1 and 0 MiB written give 2 here, entries for ranges 1 and 2,
  // and a total of 3 MiB.
  m_header.notComplete = 0;
  for (size_t n = 0; n < m_ranges.size(); ++n) {
    RangeRecord& range = *m_ranges[n];
    if (range.written != 0) {
      // Bytes whose digest cannot be checked again are fetched again like damaged ones.
      const std::string expected = Md5FieldText(range.prefixMd5);
      if (!CheckFilePartMd5(m_workFile, range.offset, range.written, expected.c_str())) range.written = 0;
    }
    if (range.written != range.length) {
      ++m_header.notComplete;
      m_pending.push_back({static_cast<std::int32_t>(n), kPendingNew, 0});
    }
  }
  m_header.rangeCount = static_cast<std::uint32_t>(m_ranges.size());
  // Must come before CheckFinished, which reports completion only for a total above 0. If nothing
  // is pending, a later Start finds no work and returns 0.
  m_downloadedTotal = GetDoneBytes();
  CheckFinished();
  return true;
}

bool CMutiDownloadHelper::RecordFitsPackage(const RangeRecord& record, std::uint64_t next) const {
  const std::uint64_t size = m_header.packageSize;
  // Testing next < size first keeps size - next from wrapping around, and comparing with that
  // difference avoids a sum that could overflow.
  return next < size && record.offset == next && record.length != 0 && record.length <= m_header.rangeSize &&
         record.length <= size - next && record.written <= record.length;
}

int CMutiDownloadHelper::Start(const char* url) {
  if (url == nullptr) return 0;
  m_url = url;
  // Filled under the lock but cleared after the block has released it, so that this method does
  // not hold the lock while the workers are destroyed.
  std::vector<std::unique_ptr<CTaskThread>> surplus;
  {
    CDownloadLockGuard lock;
    // While this is set CheckFinished reports nothing, so it has to be cleared before a worker
    // starts.
    m_stopping = false;
    const size_t count = std::min(m_pending.size(), static_cast<size_t>(kMaxDownloadWorkers));
    m_started = static_cast<int>(count);
    if (count == 0) return 0;
    // Workers beyond the new count go, unless a restarted one still runs there: it keeps its range.
    size_t keep = count;
    // Only the tail is cut, so the workers left keep their indexes. With a count of 2 and a worker
    // running at index 3, keep becomes 4 and an idle worker at index 2 stays too.
    for (size_t i = count; i < m_workers.size(); ++i) {
      if (m_workers[i]->IsRunning()) keep = i + 1;
    }
    while (m_workers.size() > keep) {
      surplus.push_back(std::move(m_workers.back()));
      m_workers.pop_back();
    }
    while (m_workers.size() < count) m_workers.push_back(std::unique_ptr<CTaskThread>(new CTaskThread()));
  }
  surplus.clear();

  CKzHttpSyncRq::SetMaxConnections(kMaxConnectionsPerServer);

  // Held until m_started is final: a new thread that calls AssignNextRange or CheckFinished waits
  // until its first range is marked and the running workers are counted.
  CDownloadLockGuard lock;
  for (int i = 0; i < m_started; ++i) {
    CTaskThread& worker = *m_workers[i];
    if (worker.IsRunning()) continue;
    // A worker is only started with a range in hand; one without would wait for ever.
    PendingRange* entry = FirstUnheldRange();
    if (entry == nullptr) break;
    worker.Init(m_notifyWindow, m_url.c_str(), this, m_resumePath.c_str(), m_workPath.c_str(), i);
    // The range is handed over after the start because the hold records the thread's id. If the
    // start fails the entry stays free, and the next idle worker in the loop gets it.
    if (worker.Start()) HandRange(*entry, worker);
  }
  // Only workers that run can end and so make up the failure: one whose thread could not be made never would.
  const int running = static_cast<int>(std::count_if(m_workers.begin(), m_workers.end(),
                                                     [](const auto& worker) { return worker->IsRunning(); }));
  m_started = running;
  if (running == 0 && !m_pending.empty()) PostToNotifyWindow(WM_CLOSE, 6);
  return running > 0 ? 1 : 0;
}

// The result points into m_pending and is valid only until an entry is added or erased, so callers
// use it under the same lock.
PendingRange* CMutiDownloadHelper::FirstUnheldRange() {
  for (PendingRange& entry : m_pending) {
    if (entry.state != kPendingHeld) return &entry;
    // A hold of a thread that no longer runs (ended by force) counts as none.
    const bool holderRuns = std::any_of(m_workers.begin(), m_workers.end(), [&](const auto& worker) {
      return worker->IsRunning() && worker->GetThreadId() == entry.threadId;
    });
    if (!holderRuns) return &entry;
  }
  return nullptr;
}

// The entry is marked first and the mark taken back if AssignRange returns anything but 0. The
// worker gets a plain pointer to the record; m_ranges keeps ownership.
bool CMutiDownloadHelper::HandRange(PendingRange& entry, CTaskThread& worker) {
  entry.state = kPendingHeld;
  entry.threadId = worker.GetThreadId();
  if (worker.AssignRange(entry.rangeIndex, m_ranges[entry.rangeIndex].get()) == 0) return true;
  entry.state = kPendingGivenBack;
  entry.threadId = 0;
  return false;
}

// An ended worker has kWorkerEnded as its id and is no longer found under its former one.
CTaskThread* CMutiDownloadHelper::FindWorker(short id) {
  for (const auto& worker : m_workers) {
    if (worker->GetId() == id) return worker.get();
  }
  return nullptr;
}

int CMutiDownloadHelper::AssignNextRange(short id) {
  CDownloadLockGuard lock;
  CTaskThread* worker = FindWorker(id);
  if (worker == nullptr) return -1;
  // A range that came short of its length is still held by this worker; it goes back to the pool first, so that
  // no worker ever holds two ranges and none stays held by a worker that has moved on.
  for (PendingRange& entry : m_pending) {
    if (entry.state == kPendingHeld && entry.threadId == worker->GetThreadId()) {
      entry.state = kPendingGivenBack;
      entry.threadId = 0;
    }
  }
  // Entries keep their order, so a worker often gets its own range back: if range 0 is held
  // elsewhere and it has just given back range 1, it goes on with range 1.
  PendingRange* entry = FirstUnheldRange();
  if (entry == nullptr) return -1;
  return HandRange(*entry, *worker) ? 0 : -1;
}

void CMutiDownloadHelper::ReleaseRange(short id) {
  CDownloadLockGuard lock;
  CTaskThread* worker = FindWorker(id);
  if (worker == nullptr) return;
  for (PendingRange& entry : m_pending) {
    // Both must match, so that a range meanwhile handed to another thread is not taken from it.
    // The thread id may stay in the entry, since it is looked at only while the state is held.
    if (entry.rangeIndex == worker->GetRangeIndex() && entry.threadId == worker->GetThreadId()) {
      entry.state = kPendingGivenBack;
      return;
    }
  }
}

int CMutiDownloadHelper::WriteData(int rangeIndex, const void* bytes, std::uint64_t count, std::uint64_t position) {
  if (!m_ready || bytes == nullptr || count == 0) return -1;
  CDownloadLockGuard lock;
  if (m_workFile == nullptr || m_resumeFile == nullptr) return -1;
  if (rangeIndex < 0 || static_cast<size_t>(rangeIndex) >= m_ranges.size()) return -1;
  // For a range at 2 MiB that is 2 MiB long with 512 KiB written, the block must start at 2.5 MiB
  // and have at most 1.5 MiB.
  RangeRecord& range = *m_ranges[rangeIndex];
  // Only the next bytes of this range are taken: nothing lands outside it or leaves a gap in its written part.
  if (position != range.offset + range.written || count > range.length - range.written) return -1;

  WriteAt(m_workFile, position, bytes, static_cast<DWORD>(count));
  // The data is flushed before the resume file is touched, so that the record does not run ahead
  // of the bytes it describes.
  FlushFileBuffers(m_workFile);
  // Has to run before written grows, because it takes written as the length of the part before
  // this block.
  SetPrefixMd5(rangeIndex, bytes, count);
  range.written += count;
  if (range.written == range.length) {
    RemovePendingRange(rangeIndex);
    --m_header.notComplete;
  }
  // The header is rewritten as well because it carries notComplete.
  WriteAt(m_resumeFile, 0, &m_header, sizeof(m_header));
  WriteAt(m_resumeFile, sizeof(TaskInfoHeader) + sizeof(RangeRecord) * static_cast<std::uint64_t>(rangeIndex),
          &range, sizeof(range));
  FlushFileBuffers(m_resumeFile);
  return 0;
}

void CMutiDownloadHelper::SetPrefixMd5(int rangeIndex, const void* data, std::uint64_t count) {
  RangeRecord& range = *m_ranges[rangeIndex];
  // These zeros stay in the record when the earlier bytes cannot be read back.
  std::memset(range.prefixMd5, 0, sizeof(range.prefixMd5));
  if (m_prefixDigests.size() < m_ranges.size()) m_prefixDigests.resize(m_ranges.size());
  PrefixDigest& prefix = m_prefixDigests[rangeIndex];
  // A fresh range has 0 on both sides and needs no reading. One resumed at 1 MiB has covered 0, so
  // its first MiB is digested from the file once, and later blocks only add their own bytes.
  if (prefix.covered != range.written) {
    prefix = PrefixDigest();
    if (!DigestFilePart(m_workFile, range.offset, range.written, &prefix.digest)) {
      prefix.covered = ~std::uint64_t{0};  // read back again next time
      return;
    }
    prefix.covered = range.written;
  }
  prefix.digest.Update(data, static_cast<size_t>(count));
  prefix.covered += count;
  // Finishing is done on a copy, so that the running digest can take the next block.
  MD5Context finished = prefix.digest;
  const std::string md5 = finished.Finish().ToString();
  std::memcpy(range.prefixMd5, md5.data(), kMd5TextLength);
}

void CMutiDownloadHelper::AddProgress(std::uint32_t count) {
  CDownloadLockGuard lock;
  const std::uint64_t size = m_header.packageSize;
  if (size == 0) return;
  // Held at the package size, so that bytes received a second time cannot push the percent above
  // 100.
  m_downloadedTotal = std::min(m_downloadedTotal + count, size);
  m_downloadedThisRun = std::min(m_downloadedThisRun + count, size);
  // The fraction is dropped: 1999 of 2000 bytes give 99.
  const int percent = static_cast<int>(static_cast<double>(m_downloadedTotal) * 100.0 / static_cast<double>(size));
  if (percent != g_lastPostedPercent) {
    g_lastPostedPercent = percent;
    PostToNotifyWindow(CAsynDataDown_Progress, static_cast<WPARAM>(percent));
  }
}

int CMutiDownloadHelper::CheckFinished() {
  CDownloadLockGuard lock;
  // Workers that end because they were told to stop have not given up, and a download being stopped is not
  // handed on.
  if (m_stopping) return 0;
  int running = 0;
  int ended = 0;
  for (const auto& worker : m_workers) {
    if (worker->IsRunning()) ++running;
    if (worker->GetId() == kWorkerEnded) ++ended;
  }
  if (running == 0 && m_pending.empty() && m_downloadedTotal > 0) {
    CloseFiles();
    // A package that is not under its final name has not arrived: the check would judge whatever lies there, an
    // older package or another process's file. The resume file stays, so that the complete work file is taken up
    // again.
    if (!MoveFileExW(m_workPath.c_str(), m_finalPath.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
      PostToNotifyWindow(WM_CLOSE, 6);
      return 1;
    }
    DeleteFileW(m_resumePath.c_str());
    PostToNotifyWindow(CAsynDataDown_Progress, 100);
    PostToNotifyWindow(WM_HARBEX_MESSAGE_STARTOFFLINEINSTALL, 4);
    return 1;
  }
  if (m_started > 0 && ended >= m_started && running == 0 && !m_pending.empty()) {
    PostToNotifyWindow(WM_CLOSE, 6);
    return 1;
  }
  return 0;
}

void CMutiDownloadHelper::CheckIdleThreads() {
  CDownloadLockGuard lock;
  const __time32_t now = m_clock();
  for (const auto& worker : m_workers) {
    // A worker that ended at second 1000 is passed over at 1120 and restarted at 1121.
    if (worker->GetId() != kWorkerEnded || now - worker->GetEndTime() <= kIdleRestartSeconds) continue;
    PendingRange* entry = FirstUnheldRange();
    // The search does not depend on the worker, so if this one finds no range the later ones would
    // not either.
    if (entry == nullptr) return;
    // As in Start, the range is handed over after the thread exists, and the lock keeps the new
    // thread from asking for one in between.
    if (worker->RestartIfFinished()) HandRange(*entry, *worker);
  }
}

void CMutiDownloadHelper::StopAllThreads() {
  // Set before the first Stop, so that a worker ending during the wait gets 0 from CheckFinished.
  m_stopping = true;
  for (const auto& worker : m_workers) worker->Stop();
}

std::uint64_t CMutiDownloadHelper::GetDownloadedThisRun() {
  // In a 32-bit build a 64-bit value is read in two steps; the lock keeps an update from falling
  // between them.
  CDownloadLockGuard lock;
  return m_downloadedThisRun;
}

std::uint64_t CMutiDownloadHelper::GetDownloadedTotal() {
  CDownloadLockGuard lock;
  return m_downloadedTotal;
}

// m_prefixDigests goes together with m_ranges because both use the same index: an old digest could
// otherwise be carried on for a new range. The byte totals and the open files are left alone.
void CMutiDownloadHelper::Reset() {
  m_ranges.clear();
  m_prefixDigests.clear();
  m_pending.clear();
  ResetInfoHeader();
}

void CMutiDownloadHelper::ResetInfoHeader() {
  m_header = TaskInfoHeader();
  std::memcpy(m_header.magic, kTaskInfoMagic, sizeof(kTaskInfoMagic));
  m_header.headerSize = sizeof(TaskInfoHeader);
  m_header.recordSize = sizeof(RangeRecord);
  // Only the value for new downloads; LoadTaskInfo replaces it with the range size of the resume
  // file, which may differ.
  m_header.rangeSize = kRangeSize;
}

// The handles become null, so a second call does nothing and WriteData refuses blocks.
void CMutiDownloadHelper::CloseFiles() {
  if (m_workFile != nullptr) CloseHandle(m_workFile);
  if (m_resumeFile != nullptr) CloseHandle(m_resumeFile);
  m_workFile = nullptr;
  m_resumeFile = nullptr;
}

void CMutiDownloadHelper::RemovePendingRange(int rangeIndex) {
  const auto found = std::find_if(m_pending.begin(), m_pending.end(),
                                  [&](const PendingRange& entry) { return entry.rangeIndex == rangeIndex; });
  if (found != m_pending.end()) m_pending.erase(found);
}

std::uint64_t CMutiDownloadHelper::GetDoneBytes() const {
  std::uint64_t done = 0;
  for (const auto& range : m_ranges) done += range->written;
  return done;
}

// Posting returns at once. Callers hold the download lock, and a send would wait for the window's
// thread, which may itself be waiting for that lock.
void CMutiDownloadHelper::PostToNotifyWindow(UINT message, WPARAM wParam) {
  PostMessageW(m_notifyWindow, message, wParam, 0);
}
