#include "platform/vuzivez/mapped_zip_reader.h"

#include <windows.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace {

const uint32_t kEndSignature = 0x06054b50;
const uint32_t kCentralSignature = 0x02014b50;
const uint32_t kLocalSignature = 0x04034b50;
const unsigned kEndSize = 22;
const unsigned kCentralSize = 46;
const unsigned kLocalSize = 30;
const unsigned kMaxCommentSize = 0xFFFF;
const unsigned kMethodStored = 0;
const unsigned kMethodDeflated = 8;
const unsigned kFlagEncrypted = 0x0001;
// Zip64 keeps the real value elsewhere and writes this one in the 32-bit field.
const uint32_t kZip64Marker = 0xFFFFFFFF;
// Deflate cannot expand better than about 1032:1 (a 258-byte match in two bits); an entry that claims more is
// lying, and believing it would make the caller allocate for a size the data can never fill.
const uint64_t kMaxDeflateRatio = 1032;

uint16_t ReadU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t ReadU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Names are only ever looked up, never used as file paths here, but the callers turn request URLs into entry
// paths: an entry that escapes its folder or hides behind a NUL must not be reachable by any of them.
bool IsSafeName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find('\0') != std::string::npos) return false;
  size_t start = 0;
  for (;;) {
    size_t end = name.find('/', start);
    size_t length = (end == std::string::npos ? name.size() : end) - start;
    if (length == 2 && name.compare(start, 2, "..") == 0) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

// Inflates a raw deflate stream into exactly outSize bytes; a stream that ends early, runs on past outSize or
// is cut short is damaged.
int InflateRaw(const unsigned char* in, unsigned inSize, unsigned char* out, unsigned outSize) {
  z_stream stream;
  std::memset(&stream, 0, sizeof(stream));
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return KZZIP_OUT_OF_MEMORY;
  stream.next_in = const_cast<Bytef*>(in);
  stream.avail_in = inSize;
  unsigned char spare;
  bool checkingOverrun = outSize == 0;
  stream.next_out = checkingOverrun ? &spare : out;
  stream.avail_out = checkingOverrun ? 1 : outSize;
  int result = KZZIP_OK;
  for (;;) {
    int status = inflate(&stream, Z_NO_FLUSH);
    if (checkingOverrun && stream.avail_out == 0) {
      result = KZZIP_DAMAGED;
      break;
    }
    if (status == Z_STREAM_END) {
      if (stream.total_out != outSize) result = KZZIP_DAMAGED;
      break;
    }
    if (status != Z_OK) {
      result = status == Z_MEM_ERROR ? KZZIP_OUT_OF_MEMORY : KZZIP_DAMAGED;
      break;
    }
    if (!checkingOverrun && stream.avail_out == 0) {
      // The buffer is full: one more byte of output would mean the entry is larger than it says.
      checkingOverrun = true;
      stream.next_out = &spare;
      stream.avail_out = 1;
    }
  }
  inflateEnd(&stream);
  return result;
}

}  // namespace

int MappedZipReader::Open(const void* bytes, unsigned int size) {
  Clear();
  if (bytes == nullptr) return KZZIP_INVALID_ARGUMENT;
  bytes_ = static_cast<const unsigned char*>(bytes);
  size_ = size;
  int result;
  try {
    result = ReadCentralDirectory();
  } catch (const std::bad_alloc&) {
    result = KZZIP_OUT_OF_MEMORY;
  }
  if (result != KZZIP_OK) Clear();
  return result;
}

int MappedZipReader::ReadCentralDirectory() {
  if (size_ < kEndSize) return KZZIP_DAMAGED;
  // The end record sits in the last 22 bytes plus at most a 64 KiB comment; the last one whose comment fits wins.
  const unsigned last = size_ - kEndSize;
  const unsigned lowest = last > kMaxCommentSize ? last - kMaxCommentSize : 0;
  const unsigned char* end = nullptr;
  for (unsigned pos = last + 1; pos-- > lowest;) {
    const unsigned char* p = bytes_ + pos;
    if (ReadU32(p) == kEndSignature && uint64_t(pos) + kEndSize + ReadU16(p + 20) <= size_) {
      end = p;
      break;
    }
  }
  if (end == nullptr) return KZZIP_DAMAGED;
  const unsigned endOffset = static_cast<unsigned>(end - bytes_);
  const unsigned disk = ReadU16(end + 4), directoryDisk = ReadU16(end + 6);
  const unsigned entriesOnDisk = ReadU16(end + 8), entryCount = ReadU16(end + 10);
  const uint32_t directorySize = ReadU32(end + 12), directoryOffset = ReadU32(end + 16);
  if (entryCount == 0xFFFF || directorySize == kZip64Marker || directoryOffset == kZip64Marker)
    return KZZIP_UNSUPPORTED;
  if (disk != 0 || directoryDisk != 0 || entriesOnDisk != entryCount) return KZZIP_UNSUPPORTED;
  if (uint64_t(directoryOffset) + directorySize > endOffset) return KZZIP_DAMAGED;

  entries_.reserve(entryCount);
  const unsigned char* p = bytes_ + directoryOffset;
  const unsigned char* const directoryEnd = p + directorySize;
  for (unsigned i = 0; i < entryCount; ++i) {
    if (static_cast<size_t>(directoryEnd - p) < kCentralSize || ReadU32(p) != kCentralSignature)
      return KZZIP_DAMAGED;
    const unsigned nameLength = ReadU16(p + 28);
    const size_t recordSize = size_t(kCentralSize) + nameLength + ReadU16(p + 30) + ReadU16(p + 32);
    if (static_cast<size_t>(directoryEnd - p) < recordSize) return KZZIP_DAMAGED;
    Entry entry;
    entry.flags = ReadU16(p + 8);
    entry.method = ReadU16(p + 10);
    entry.crc = ReadU32(p + 16);
    entry.packedSize = ReadU32(p + 20);
    entry.size = ReadU32(p + 24);
    entry.localOffset = ReadU32(p + 42);
    std::string name(reinterpret_cast<const char*>(p + kCentralSize), nameLength);
    p += recordSize;
    if (!IsSafeName(name)) continue;
    if (index_.emplace(std::move(name), static_cast<int>(entries_.size())).second) entries_.push_back(entry);
  }
  return KZZIP_OK;
}

int MappedZipReader::Find(const wchar_t* path, int* index) {
  if (index == nullptr) return KZZIP_INVALID_ARGUMENT;
  *index = -1;
  if (path == nullptr) return KZZIP_NOT_FOUND;
  int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, path, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return KZZIP_NOT_FOUND;
  try {
    std::string name(length, '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, path, -1, &name[0], length, nullptr, nullptr);
    name.resize(length - 1);
    auto found = index_.find(name);
    if (found == index_.end()) return KZZIP_NOT_FOUND;
    *index = found->second;
    return KZZIP_OK;
  } catch (const std::bad_alloc&) {
    return KZZIP_OUT_OF_MEMORY;
  }
}

int MappedZipReader::LocateData(const Entry& entry, const unsigned char** data) const {
  if (entry.flags & kFlagEncrypted) return KZZIP_UNSUPPORTED;
  if (entry.packedSize == kZip64Marker || entry.size == kZip64Marker || entry.localOffset == kZip64Marker)
    return KZZIP_UNSUPPORTED;
  if (entry.method != kMethodStored && entry.method != kMethodDeflated) return KZZIP_UNSUPPORTED;
  if (uint64_t(entry.localOffset) + kLocalSize > size_) return KZZIP_DAMAGED;
  const unsigned char* local = bytes_ + entry.localOffset;
  if (ReadU32(local) != kLocalSignature) return KZZIP_DAMAGED;
  // The local header's name and extra field may differ in length from the central ones (Info-ZIP writes
  // different extras), so the data starts where the local header says.
  const uint64_t dataOffset = uint64_t(entry.localOffset) + kLocalSize + ReadU16(local + 26) + ReadU16(local + 28);
  if (dataOffset + entry.packedSize > size_) return KZZIP_DAMAGED;
  if (entry.method == kMethodStored && entry.packedSize != entry.size) return KZZIP_DAMAGED;
  if (entry.method == kMethodDeflated && entry.size > uint64_t(entry.packedSize) * kMaxDeflateRatio + kMaxDeflateRatio)
    return KZZIP_DAMAGED;
  *data = bytes_ + dataOffset;
  return KZZIP_OK;
}

int MappedZipReader::Extract(int index, void* buffer, unsigned int* size, int reserved) {
  if (size == nullptr || index < 0 || static_cast<size_t>(index) >= entries_.size()) return KZZIP_INVALID_ARGUMENT;
  const Entry& entry = entries_[index];
  const unsigned char* data = nullptr;
  int result = LocateData(entry, &data);
  if (result != KZZIP_OK) return result;
  if (buffer == nullptr) {
    *size = entry.size;
    return KZZIP_OK;
  }
  if (*size < entry.size) {
    *size = entry.size;
    return KZZIP_BUFFER_TOO_SMALL;
  }
  unsigned char* out = static_cast<unsigned char*>(buffer);
  if (entry.method == kMethodStored) {
    std::memcpy(out, data, entry.size);
  } else {
    result = InflateRaw(data, entry.packedSize, out, entry.size);
    if (result != KZZIP_OK) return result;
  }
  if (crc32(crc32(0, Z_NULL, 0), out, entry.size) != entry.crc) return KZZIP_DAMAGED;
  *size = entry.size;
  return KZZIP_OK;
}

void MappedZipReader::Clear() {
  bytes_ = nullptr;
  size_ = 0;
  entries_.clear();
  index_.clear();
}
