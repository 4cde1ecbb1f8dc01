// Test support: bytes placed right before a page that may not be touched, so that a decoder that reads or writes
// even one byte past them faults at once instead of going unnoticed.
#pragma once

#include <windows.h>

#include <cstring>

class GuardedBuffer {
 public:
  // A writable buffer of size bytes, holding a copy of data when it is given.
  explicit GuardedBuffer(size_t size, const void* data = nullptr) : size_(size) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    const size_t usable = (size + page - 1) / page * page;
    base_ = static_cast<unsigned char*>(VirtualAlloc(nullptr, usable + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    if (base_ != nullptr) VirtualProtect(base_ + usable, page, PAGE_NOACCESS, &old);
    start_ = base_ == nullptr ? nullptr : base_ + usable - size;
    if (start_ != nullptr && data != nullptr && size > 0) std::memcpy(start_, data, size);
  }
  ~GuardedBuffer() {
    if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
  }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  unsigned char* data() const { return start_; }
  size_t size() const { return size_; }

 private:
  size_t size_;
  unsigned char* base_ = nullptr;
  unsigned char* start_ = nullptr;
};
