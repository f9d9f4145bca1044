// PNG and JPEG encodings of a two-colour bitmap (8-bit greyscale, white and
// black), made by the stb image writer.
//
// Pure functions: safe to call from any thread.
#pragma once

#include <string>

#include "demo-site/bitmap.h"

namespace zv::demo {

// The whole file.
// REQUIRES: width and height are at least 1, pixels holds width*height values of 0 or 1.
std::string EncodePng(const Bitmap& bitmap);
std::string EncodeJpeg(const Bitmap& bitmap, int quality = 90);

}  // namespace zv::demo
