// Images decoded with the platform's codecs (WIC): PNG, JPEG, GIF, BMP, ICO into premultiplied BGRA pixels.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <memory>
#include <vector>

namespace kzui {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // premultiplied 0xAARRGGBB, rows top to bottom
};

// The first frame of the image, or null when the bytes are not an image the codecs read.
std::shared_ptr<Image> DecodeImage(const BYTE* data, size_t size);

}  // namespace kzui
