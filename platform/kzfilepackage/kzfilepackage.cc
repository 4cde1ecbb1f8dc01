// The file package's exports.
#include "platform/kzfilepackage/indexed_file_package.h"

extern "C" FilePackage* CreateKzFilePackage(const wchar_t* path) { return IndexedFilePackage::Open(path); }

extern "C" void DeleteKzFilePackage(FilePackage* package) {
  // Every package handed out is an IndexedFilePackage.
  delete static_cast<IndexedFilePackage*>(package);
}
