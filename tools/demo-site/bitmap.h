// Bitmap: a two-colour picture, the demo site's QR codes before they are
// encoded as GIF or PNG.
#pragma once

#include <cstdint>
#include <vector>

namespace zv::demo {

// Row-major pixels, 0 for white and 1 for black.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  std::uint8_t At(int x, int y) const { return pixels[y * width + x]; }
};

}  // namespace zv::demo
