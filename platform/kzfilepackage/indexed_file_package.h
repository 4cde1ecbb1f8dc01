// The file package behind CreateKzFilePackage: reads the index of a package file once and each entry's bytes
// from the file when asked, straight into the caller's sink.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/kzfilepackage/file_handle.h"
#include "platform/kzfilepackage/kzfilepackage.h"

class IndexedFilePackage final : public FilePackage {
 public:
  // Opens the package file at path and checks its header and index (format in kzfilepackage.h); null when the
  // file cannot be opened, is not a valid package or memory runs out. Never throws.
  static IndexedFilePackage* Open(const wchar_t* path);
  ~IndexedFilePackage() = default;
  IndexedFilePackage(const IndexedFilePackage&) = delete;
  IndexedFilePackage& operator=(const IndexedFilePackage&) = delete;

  // See FilePackage.
  bool Read(const wchar_t* path, ult::dst_buf<unsigned char>& sink) override;

 private:
  struct Entry {
    uint32_t offset;
    uint32_t size;
    uint32_t crc;
  };

  explicit IndexedFilePackage(HANDLE file) : file_(file) {}
  // Reads and checks the header and index of a file of fileSize bytes into entries_.
  bool ReadIndex(uint64_t fileSize);
  // Reads exactly size bytes at offset; false on an error or a short read.
  bool ReadAt(uint64_t offset, unsigned char* out, uint32_t size) const;

  FileHandle file_;
  std::unordered_map<std::string, Entry> entries_;  // by name (UTF-8)
};
