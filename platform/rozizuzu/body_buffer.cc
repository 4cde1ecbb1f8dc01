#include "platform/rozizuzu/body_buffer.h"

#include <algorithm>
#include <cstring>

namespace rozizuzu {
namespace {

// Blocks grow with the body, from a size that suits the small answers (a version answer, an offer list) up to a
// size that keeps the table of blocks short for the largest bodies.
constexpr std::size_t kFirstBlock = 16 * 1024;
constexpr std::size_t kLargestBlock = 1024 * 1024;

}  // namespace

void BodyBuffer::Append(const char* data, std::size_t size) {
  while (size > 0) {
    if (blocks_.empty() || blocks_.back().used == blocks_.back().capacity) {
      const std::size_t capacity = std::min(kLargestBlock, std::max(kFirstBlock, size_));
      blocks_.push_back(Block{std::unique_ptr<char[]>(new char[capacity]), capacity, 0});
    }
    Block& block = blocks_.back();
    const std::size_t take = std::min(size, block.capacity - block.used);
    std::memcpy(block.bytes.get() + block.used, data, take);
    block.used += take;
    size_ += take;
    data += take;
    size -= take;
  }
}

std::size_t BodyBuffer::Read(std::size_t offset, void* buffer, std::size_t length) const {
  char* out = static_cast<char*>(buffer);
  std::size_t copied = 0;
  std::size_t start = 0;  // of the block in the body
  for (const Block& block : blocks_) {
    if (copied == length) break;
    const std::size_t end = start + block.used;
    if (offset < end) {
      const std::size_t from = offset - start;
      const std::size_t take = std::min(length - copied, block.used - from);
      std::memcpy(out + copied, block.bytes.get() + from, take);
      copied += take;
      offset += take;
    }
    start = end;
  }
  return copied;
}

void BodyBuffer::Clear() {
  std::vector<Block>().swap(blocks_);
  size_ = 0;
}

}  // namespace rozizuzu
