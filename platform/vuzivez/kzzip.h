// The zip reader of Vuzivez.dll, as its callers see it.
//
// The DLL is loaded at run time: find "CreateKzZip" and "DeleteKzZip" with GetProcAddress, make a reader with
// CreateKzZip, give it the zip bytes once with Open, then Find entries by path and Extract them into buffers of
// the caller. Stored (method 0) and deflated (method 8) entries are read; encrypted, Zip64 and multi-disk
// archives are not. The archive is outside input: every offset and size in it is checked against the bytes
// given to Open, an entry never yields more or fewer bytes than its stated size, its CRC-32 is checked, and
// entries whose name is unsafe (empty, with a NUL, starting with '/', or with a ".." segment) are never offered.
// No exception leaves the DLL.
#pragma once

// Answers of the reader's operations.
enum KzZipResult {
  KZZIP_OK = 0,
  KZZIP_NOT_FOUND = -1,          // Find: no entry of that path
  KZZIP_INVALID_ARGUMENT = 1,    // null pointer, index out of range, or no archive open
  KZZIP_DAMAGED = 2,             // the archive contradicts itself or its bytes (bounds, sizes, CRC, stream)
  KZZIP_UNSUPPORTED = 3,         // encryption, Zip64, several disks, a method other than stored or deflated
  KZZIP_BUFFER_TOO_SMALL = 4,    // Extract: the buffer is smaller than the entry
  KZZIP_OUT_OF_MEMORY = 5,
};

class ZipReader {
 public:
  // Reads the central directory of the zip bytes, which must stay valid and unchanged while the reader lives
  // (the reader keeps the pointer and never writes to them). Replaces a previously opened archive. Answers
  // KZZIP_OK, or a failure after which the reader holds no entries.
  virtual int Open(const void* bytes, unsigned int size) = 0;

  // Looks up an entry by its exact path with forward slashes ("insui/images/a.png"; compared case-sensitively
  // as UTF-8). Writes its index to *index and answers KZZIP_OK; answers KZZIP_NOT_FOUND and writes -1 when the
  // archive has no such entry (or the path is null). A null index answers KZZIP_INVALID_ARGUMENT.
  virtual int Find(const wchar_t* path, int* index) = 0;

  // With a null buffer: writes the entry's unpacked size to *size and answers KZZIP_OK when the entry can be
  // read at all. With a buffer of *size bytes: writes the entry's bytes, sets *size to their count and answers
  // KZZIP_OK; a buffer smaller than the entry gives KZZIP_BUFFER_TOO_SMALL with the needed size in *size. Never
  // writes more than *size bytes; after a failure the buffer's content is unspecified. reserved: pass 0.
  virtual int Extract(int index, void* buffer, unsigned int* size, int reserved) = 0;

 protected:
  // Readers are destroyed only through DeleteKzZip.
  ~ZipReader() = default;
};

// The exports, as found with GetProcAddress.
extern "C" {
// Stores a new reader in *reader; answers KZZIP_OK, or a failure with *reader set to null.
typedef int (*CreateKzZipFunction)(ZipReader** reader);
// Destroys the reader in *reader (null is allowed) and sets *reader to null.
typedef void (*DeleteKzZipFunction)(ZipReader** reader);
}
