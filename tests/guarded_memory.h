// Test helper: memory whose last byte sits right before an inaccessible page, so that reading or writing one
// byte past the end faults at once instead of going unnoticed. Tests hand decoders and readers their input and
// output through it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace harbex_test {

// A fault ends the test program at once with a message, instead of leaving it waiting in Wine's debugger until
// ctest gives up on it.
inline LONG WINAPI EndTestOnFault(EXCEPTION_POINTERS* fault) {
  std::fprintf(stderr, "fatal: exception 0x%08lx at %p (a read or write outside its buffer?)\n",
               fault->ExceptionRecord->ExceptionCode, fault->ExceptionRecord->ExceptionAddress);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_CONTINUE_SEARCH;
}
inline const LPTOP_LEVEL_EXCEPTION_FILTER kPreviousFaultFilter = SetUnhandledExceptionFilter(EndTestOnFault);

class GuardedMemory {
 public:
  // size bytes, zero-filled and writable.
  explicit GuardedMemory(size_t size) : size_(size) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    if (size > SIZE_MAX - 2 * page) return;
    const size_t usable = (size + page - 1) / page * page;
    base_ = static_cast<unsigned char*>(VirtualAlloc(nullptr, usable + page, MEM_RESERVE | MEM_COMMIT,
                                                     PAGE_READWRITE));
    if (base_ == nullptr) return;
    DWORD old;
    VirtualProtect(base_ + usable, page, PAGE_NOACCESS, &old);
    data_ = base_ + usable - size;
    usable_ = usable;
  }
  // A copy of the size bytes at bytes, read-only when readOnly is set (a mapped zip file is never writable).
  GuardedMemory(const void* bytes, size_t size, bool readOnly = false) : GuardedMemory(size) {
    if (data_ == nullptr) return;
    if (size > 0) std::memcpy(data_, bytes, size);
    DWORD old;
    if (readOnly && usable_ != 0) VirtualProtect(base_, usable_, PAGE_READONLY, &old);
  }
  explicit GuardedMemory(const std::string& bytes, bool readOnly = false)
      : GuardedMemory(bytes.data(), bytes.size(), readOnly) {}
  ~GuardedMemory() {
    if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
  }
  GuardedMemory(const GuardedMemory&) = delete;
  GuardedMemory& operator=(const GuardedMemory&) = delete;

  // Null when the memory could not be had.
  unsigned char* data() const { return data_; }
  size_t size() const { return size_; }
  std::string bytes() const { return data_ ? std::string(reinterpret_cast<const char*>(data_), size_) : ""; }

 private:
  unsigned char* base_ = nullptr;
  unsigned char* data_ = nullptr;
  size_t size_ = 0;
  size_t usable_ = 0;
};

}  // namespace harbex_test
