// The zip reader's exports. Callers live in other modules with their own runtime, so nothing may throw across.
#include <new>

#include "platform/vuzivez/kzzip.h"
#include "platform/vuzivez/mapped_zip_reader.h"

extern "C" int CreateKzZip(ZipReader** reader) {
  if (reader == nullptr) return KZZIP_INVALID_ARGUMENT;
  *reader = new (std::nothrow) MappedZipReader();
  return *reader != nullptr ? KZZIP_OK : KZZIP_OUT_OF_MEMORY;
}

extern "C" void DeleteKzZip(ZipReader** reader) {
  if (reader == nullptr) return;
  // Every reader handed out is a MappedZipReader.
  delete static_cast<MappedZipReader*>(*reader);
  *reader = nullptr;
}
