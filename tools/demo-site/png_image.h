// The PNG encoding of a two-colour bitmap (8-bit greyscale, white and black).
//
// Pure function: safe to call from any thread.
#pragma once

#include <string>

#include "demo-site/bitmap.h"

namespace zv::demo {

// The whole PNG file.
// REQUIRES: width and height are at least 1, pixels holds width*height values of 0 or 1.
std::string EncodePng(const Bitmap& bitmap);

}  // namespace zv::demo
