// The zip reader behind CreateKzZip: works in place on zip bytes that the caller keeps (a resource, a memory
// block or a mapped file), so nothing is copied until an entry is extracted.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/vuzivez/kzzip.h"

class MappedZipReader final : public ZipReader {
 public:
  MappedZipReader() = default;
  ~MappedZipReader() = default;
  MappedZipReader(const MappedZipReader&) = delete;
  MappedZipReader& operator=(const MappedZipReader&) = delete;

  // See ZipReader.
  int Open(const void* bytes, unsigned int size) override;
  int Find(const wchar_t* path, int* index) override;
  int Extract(int index, void* buffer, unsigned int* size, int reserved) override;

 private:
  // What the central directory says of one entry.
  struct Entry {
    unsigned int flags;
    unsigned int method;
    unsigned int crc;
    unsigned int packedSize;
    unsigned int size;
    unsigned int localOffset;
  };

  // Fills entries_ and index_ from the end record and the central directory of bytes_; answers a KzZipResult.
  int ReadCentralDirectory();
  // Checks that the entry can be read and points *data at its packed bytes; answers a KzZipResult.
  int LocateData(const Entry& entry, const unsigned char** data) const;
  void Clear();

  const unsigned char* bytes_ = nullptr;
  unsigned int size_ = 0;
  std::vector<Entry> entries_;
  // Entry path (UTF-8 bytes as stored) to its position in entries_; the first of equal paths wins.
  std::unordered_map<std::string, int> index_;
};
