// A response body as it arrives: the bytes go into blocks that are never moved once written, so that a body of
// any size grows without copying what it holds and keeps no room beyond its last block.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace rozizuzu {

class BodyBuffer {
 public:
  BodyBuffer() = default;
  BodyBuffer(BodyBuffer&&) = default;
  BodyBuffer& operator=(BodyBuffer&&) = default;
  BodyBuffer(const BodyBuffer&) = delete;
  BodyBuffer& operator=(const BodyBuffer&) = delete;

  // Appends size bytes. Throws std::bad_alloc when no block can be had; the bytes appended before stay.
  void Append(const char* data, std::size_t size);
  std::size_t size() const { return size_; }
  // Copies at most length bytes from offset on into buffer; returns how many (0 at or past the end).
  std::size_t Read(std::size_t offset, void* buffer, std::size_t length) const;
  // Frees every block.
  void Clear();

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity;
    std::size_t used;
  };

  std::vector<Block> blocks_;
  std::size_t size_ = 0;
};

}  // namespace rozizuzu
