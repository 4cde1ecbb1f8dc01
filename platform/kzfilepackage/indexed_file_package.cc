/*
 * Opens a KZFP package by reading its header and whole index once into a map from name to entry,
 * then serves single entries from the file on request. Open creates the object, which takes
 * ownership of the file handle, and keeps it only when ReadIndex accepts every record; one bad
 * record discards it all. Read converts the path to UTF-8, looks it up, reads straight into the
 * sink's buffer and compares the CRC-32. Both go through ReadAt, which passes explicit offsets, so
 * no read depends on where an earlier one stopped.
 */
#include "platform/kzfilepackage/indexed_file_package.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <vector>

namespace {

const char kMagic[4] = {'K', 'Z', 'F', 'P'};
const uint32_t kVersion = 1;
const uint32_t kHeaderSize = 16;
const uint32_t kRecordFixedSize = 14;
// ReadFile is asked for at most this much at a time.
const uint32_t kReadChunk = 1 << 20;

uint16_t ReadU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t ReadU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// The package is ours, so a name that make-filepackage would never write means the file is not what it claims.
bool IsValidName(const std::string& name) {
  // The length 2 makes the NUL part of the searched set; without it the string would end after the
  // backslash.
  if (name.empty() || name.find_first_of(std::string("\\\0", 2)) != std::string::npos) return false;
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()), nullptr, 0) ==
      0)
    return false;
  size_t start = 0;
  for (;;) {
    size_t end = name.find('/', start);
    // A leading, doubled or trailing slash shows up here as an empty segment: "dir/" gives "dir"
    // and then "".
    std::string segment = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

}  // namespace

IndexedFilePackage* IndexedFilePackage::Open(const wchar_t* path) {
  if (path == nullptr) return nullptr;
  // Writers are kept out so the entries cannot change under the index while the package is open.
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  // From here the package owns the handle and deleting it closes the file; only a failed
  // allocation has to close it by hand.
  IndexedFilePackage* package = new (std::nothrow) IndexedFilePackage(file);
  if (package == nullptr) {
    CloseHandle(file);
    return nullptr;
  }
  LARGE_INTEGER size;
  bool valid = false;
  if (GetFileSizeEx(file, &size)) {
    try {
      valid = package->ReadIndex(static_cast<uint64_t>(size.QuadPart));
    } catch (const std::bad_alloc&) {
      valid = false;
    }
  }
  if (!valid) {
    delete package;
    return nullptr;
  }
  return package;
}

bool IndexedFilePackage::ReadIndex(uint64_t fileSize) {
  unsigned char header[kHeaderSize];
  if (fileSize < kHeaderSize || !ReadAt(0, header, kHeaderSize)) return false;
  if (!std::equal(kMagic, kMagic + 4, header) || ReadU32(header + 4) != kVersion) return false;
  const uint32_t count = ReadU32(header + 8);
  const uint32_t indexSize = ReadU32(header + 12);
  // Every record takes at least 15 bytes, so the count cannot make us reserve more than the index holds.
  if (indexSize > fileSize - kHeaderSize || count > indexSize / (kRecordFixedSize + 1)) return false;
  std::vector<unsigned char> index(indexSize);
  if (indexSize != 0 && !ReadAt(kHeaderSize, index.data(), indexSize)) return false;

  const uint64_t dataStart = uint64_t(kHeaderSize) + indexSize;
  entries_.reserve(count);
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // at never passes index.size(), so the subtraction cannot wrap, while at + length might on a
    // 32-bit size_t.
    if (index.size() - at < kRecordFixedSize) return false;
    const unsigned char* record = index.data() + at;
    Entry entry = {ReadU32(record), ReadU32(record + 4), ReadU32(record + 8)};
    const size_t nameLength = ReadU16(record + 12);
    if (index.size() - at - kRecordFixedSize < nameLength) return false;
    std::string name(reinterpret_cast<const char*>(record + kRecordFixedSize), nameLength);
    at += kRecordFixedSize + nameLength;
    // The sum is taken in 64 bits: offset 0xFFFFFF00 with size 0x200 would wrap to 0x100 in 32
    // bits and pass.
    if (!IsValidName(name) || entry.offset < dataStart || uint64_t(entry.offset) + entry.size > fileSize)
      return false;
    if (!entries_.emplace(std::move(name), entry).second) return false;
  }
  // Bytes left over after the last record mean that the count and the index size disagree.
  return at == index.size();
}

bool IndexedFilePackage::ReadAt(uint64_t offset, unsigned char* out, uint32_t size) const {
  uint32_t done = 0;
  while (done < size) {
    OVERLAPPED position = {};
    position.Offset = static_cast<DWORD>(offset + done);
    position.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    DWORD got = 0;
    // A successful read of 0 bytes is the end of the file; without that test the loop would never
    // end.
    if (!ReadFile(file_.get(), out + done, std::min(size - done, kReadChunk), &got, &position) || got == 0)
      return false;
    done += got;
  }
  return true;
}

bool IndexedFilePackage::Read(const wchar_t* path, ult::dst_buf<unsigned char>& sink) {
  if (path == nullptr) return false;
  // The length includes the terminator, so 1 is an empty path; 0 is a failure, such as an unpaired
  // surrogate.
  int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, path, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return false;
  Entry entry;
  try {
    std::string name(length, '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, path, -1, &name[0], length, nullptr, nullptr);
    name.resize(length - 1);
    auto found = entries_.find(name);
    if (found == entries_.end()) return false;
    entry = found->second;
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Must come before append, which answers null for 0 bytes and would make an empty entry look
  // like a refused one.
  if (entry.size == 0) return true;
  unsigned char* out = sink.append(entry.size);
  if (out == nullptr || !ReadAt(entry.offset, out, entry.size)) return false;
  return crc32(crc32(0, Z_NULL, 0), out, entry.size) == entry.crc;
}
