// A fast decoder for the PNG files pages mostly use (8 bits per sample, not interlaced: grey, grey with alpha,
// RGB, RGBA, palette), inflated with zlib. The platform's codecs read these too, but take many times longer
// under Wine; everything else goes to them (images.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "platform/kzui/images.h"

namespace kzui {

// The image of a PNG of that kind, or null: for bytes that are no PNG, a damaged one, or one of another kind
// (other bit depths, interlaced), which the caller hands to the platform's codecs.
std::shared_ptr<Image> DecodeSimplePng(const uint8_t* data, size_t size);

// The width and height in a PNG's header; false for bytes that do not begin with a PNG signature and header.
bool PngSize(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height);

}  // namespace kzui
