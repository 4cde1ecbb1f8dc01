// Images decoded into premultiplied BGRA pixels: the usual PNG files by the engine itself (png_decoder.h), the
// rest (other PNG, JPEG, GIF, BMP, ICO) with the platform's codecs (WIC).
#pragma once

#include <windows.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace kzui {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // premultiplied 0xAARRGGBB, rows top to bottom
  // Per row, columns [opaque_from, opaque_to) that are all opaque, which drawing copies as they are; empty
  // when the decoder did not note them.
  std::vector<uint16_t> opaque_from, opaque_to;
};

// The first frame of the image, or null when the bytes are not an image the codecs read.
std::shared_ptr<Image> DecodeImage(const BYTE* data, size_t size);

// An image's bytes on their way to a picture: a large PNG that the engine reads itself can be decoded ahead on a
// worker thread while the page's other work goes on; anything else when it is first asked for.
class PendingImage {
 public:
  explicit PendingImage(std::string bytes);
  ~PendingImage();  // waits for the worker
  PendingImage(const PendingImage&) = delete;
  PendingImage& operator=(const PendingImage&) = delete;

  // Starts decoding a large PNG on a worker thread, once; nothing for other images or one decoded already.
  void Prefetch();
  // The picture (waiting for the worker, or decoding now); null when the bytes are no image.
  const Image* Get();

 private:
  static DWORD WINAPI Work(void* self);

  std::string bytes_;
  std::shared_ptr<Image> image_;
  HANDLE worker_ = nullptr;
  bool large_ = false;
  bool done_ = false;
};

}  // namespace kzui
