// The GIF89a encoding of a two-colour bitmap (white and black, LZW-compressed
// image data), small enough to serve as a QR-code picture.
//
// Pure functions: safe to call from any thread.
#pragma once

#include <string>
#include <string_view>

#include "demo-site/bitmap.h"

namespace zv::demo {

// The whole GIF file: header, a two-entry colour table (white, black), an
// optional comment extension, one image and the trailer.
// REQUIRES: width and height are 1 to 65535, pixels holds width*height values of 0 or 1.
std::string EncodeGif(const Bitmap& bitmap, std::string_view comment = {});

}  // namespace zv::demo
