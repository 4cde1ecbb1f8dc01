// Owners of the GDI and user handles that the installer's own windows make: a font (DeleteObject) and an
// icon (DestroyIcon), freed when the owner goes or is given another handle.
#pragma once

#include <windows.h>

template <class Handle, BOOL(WINAPI* Free)(Handle)>
class ScopedGdiHandle {
 public:
  explicit ScopedGdiHandle(Handle handle = nullptr) : handle_(handle) {}
  ~ScopedGdiHandle() { reset(); }
  ScopedGdiHandle(const ScopedGdiHandle&) = delete;
  ScopedGdiHandle& operator=(const ScopedGdiHandle&) = delete;

  Handle get() const { return handle_; }
  // Frees the handle held and takes the new one (null: holds nothing).
  void reset(Handle handle = nullptr) {
    if (handle_ != nullptr) Free(handle_);
    handle_ = handle;
  }

 private:
  Handle handle_;
};

inline BOOL WINAPI DeleteFontHandle(HFONT font) { return DeleteObject(font); }

using ScopedFont = ScopedGdiHandle<HFONT, DeleteFontHandle>;
using ScopedIcon = ScopedGdiHandle<HICON, DestroyIcon>;
