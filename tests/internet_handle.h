// Owns a WinINet handle (session, connection or request) and closes it when it goes.
#pragma once

#include <windows.h>
#include <wininet.h>

namespace harbex_test {

class InternetHandle {
 public:
  explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
  ~InternetHandle() {
    if (handle_) InternetCloseHandle(handle_);
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;

  // Null when the call that made it failed.
  HINTERNET get() const { return handle_; }

 private:
  HINTERNET handle_;
};

}  // namespace harbex_test
