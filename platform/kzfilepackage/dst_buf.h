// The destination through which KzFilePackage.dll hands out an entry's bytes, shared by the DLL and its callers.
// The DLL calls append from its own module: no exception may come back out of it.
#pragma once

#include <cstddef>
#include <vector>

namespace ult {

template <typename T>
class dst_buf {
 public:
  // Makes room for n more elements at the end of the destination and answers a pointer to the first of them;
  // null for n = 0 or when the destination cannot grow. A later append may invalidate earlier pointers.
  virtual T* append(size_t n) = 0;

 protected:
  ~dst_buf() = default;
};

// A dst_buf over a byte vector that it refers to (and does not own).
class variable_length_array_dst final : public dst_buf<unsigned char> {
 public:
  explicit variable_length_array_dst(std::vector<unsigned char>& bytes) : bytes_(bytes) {}

  unsigned char* append(size_t n) override {
    if (n == 0 || n > bytes_.max_size() - bytes_.size()) return nullptr;
    const size_t old = bytes_.size();
    try {
      bytes_.resize(old + n);
    } catch (...) {
      return nullptr;
    }
    return bytes_.data() + old;
  }

 private:
  std::vector<unsigned char>& bytes_;
};

}  // namespace ult
