// The file package of KzFilePackage.dll, as its callers see it, and the package format.
//
// The DLL is loaded at run time: find "CreateKzFilePackage" and "DeleteKzFilePackage" with GetProcAddress, open
// a package with CreateKzFilePackage and read entries by path with FilePackage::Read. scripts/make-filepackage
// builds packages from a folder.
//
// Format (all numbers little-endian, unsigned):
//   header, 16 bytes:  magic "KZFP" | u32 version = 1 | u32 entry count | u32 index size in bytes
//   index, right after the header, exactly "index size" bytes, one record per entry:
//                      u32 data offset (from the start of the file) | u32 data size | u32 CRC-32 of the data |
//                      u16 name length | name (UTF-8, forward slashes, relative: no leading '/', no empty, "."
//                      or ".." segment, no backslash or NUL; unique within the package)
//   data:              each entry's bytes at its offset, after the index and inside the file.
// A package that breaks any of these rules is refused as a whole; an entry whose bytes no longer match their
// CRC-32 fails to read. No exception leaves the DLL.
#pragma once

#include "platform/kzfilepackage/dst_buf.h"

class FilePackage {
 public:
  // Appends the bytes of the entry at path (exact, forward slashes, case-sensitive) to sink with one append of
  // the entry's size, and answers true; an empty entry appends nothing and answers true. Answers false when
  // there is no such entry, the sink gives no room, or the bytes cannot be read or fail their CRC-32 (what was
  // appended by then is left in the sink).
  virtual bool Read(const wchar_t* path, ult::dst_buf<unsigned char>& sink) = 0;

 protected:
  // Packages are destroyed only through DeleteKzFilePackage.
  ~FilePackage() = default;
};

// The exports, as found with GetProcAddress.
extern "C" {
// Opens the package file at path (kept open for reading, others may read it too but not write it) and checks its
// header and index; answers the package, or null when the file cannot be opened or is not a valid package.
typedef FilePackage* (*CreateKzFilePackageFunction)(const wchar_t* path);
// Destroys a package made by CreateKzFilePackage; null is allowed.
typedef void (*DeleteKzFilePackageFunction)(FilePackage* package);
}
