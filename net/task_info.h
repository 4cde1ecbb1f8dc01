// The records of a segmented download, laid out exactly as they lie in the resume file (kz_setup.exe.ifo), so
// that they are written and read as they are in memory. All numbers are little-endian, as on the machine.
#pragma once

#include <cstddef>
#include <cstdint>

// Ranges of a fresh download are this long; only the last one is shorter.
constexpr std::uint32_t kRangeSize = 2097152;
// A resume file written with longer ranges than this is not taken up: its read-back buffers would be too large.
constexpr std::uint32_t kMaxResumeRangeSize = 8388608;
constexpr char kTaskInfoMagic[8] = {'K', 'Z', 'I', 'I', 'F', '0', '0', '3'};
constexpr int kMd5TextLength = 32;

// The 80-byte header at the start of the resume file.
struct TaskInfoHeader {
  char magic[8];               // "KZIIF003", no terminator
  std::uint32_t headerSize;    // 80
  std::uint32_t reserved1;
  std::uint64_t packageSize;   // bytes
  char md5[kMd5TextLength];    // expected MD5 text as given, zero bytes after it
  std::uint32_t rangeSize;     // 2 MiB in a fresh file
  std::uint32_t rangeCount;    // number of records
  std::uint32_t notComplete;   // records whose written count is below their length
  std::uint32_t recordSize;    // 56
  std::int32_t callerValue;    // the caller's value, stored unchanged and ignored on reading
  std::uint32_t reserved2;
};

// One byte range of the package, and one record of the resume file after the header.
struct RangeRecord {
  std::uint64_t length;
  std::uint64_t offset;            // of the range's first byte in the package
  std::uint64_t written;           // bytes of the range written so far, from its start
  char prefixMd5[kMd5TextLength];  // MD5 text of the written part, or 32 zero bytes while there is none
};

// A range that is not complete yet.
struct PendingRange {
  std::int32_t rangeIndex;
  std::int32_t state;      // kPendingNew, kPendingHeld or kPendingGivenBack
  std::uint32_t threadId;  // system thread id of the worker that holds it, 0 when none
};

constexpr std::int32_t kPendingNew = 0;
constexpr std::int32_t kPendingHeld = 1;
constexpr std::int32_t kPendingGivenBack = -1;

static_assert(sizeof(TaskInfoHeader) == 80, "the resume file header is 80 bytes");
static_assert(offsetof(TaskInfoHeader, packageSize) == 16 && offsetof(TaskInfoHeader, md5) == 24 &&
                  offsetof(TaskInfoHeader, rangeSize) == 56 && offsetof(TaskInfoHeader, callerValue) == 72,
              "the resume file header keeps its file layout");
static_assert(sizeof(RangeRecord) == 56 && offsetof(RangeRecord, prefixMd5) == 24,
              "a resume record is 56 bytes");
