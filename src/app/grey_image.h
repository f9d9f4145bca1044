// ReadGreyImage: turns a picture file held in memory (GIF, PNG, JPEG or BMP;
// of an animated GIF the first frame) into 8-bit grey pixels, with
// libjpeg-turbo for JPEG and the stb image reader for the others.
//
// The size in the file's header is checked against a pixel limit before a
// single pixel is decoded, so a small file that claims a huge picture costs
// no memory. Safe to call from any number of threads at once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zv::app {

// 4096 x 4096: far beyond any QR picture, and small enough that a few
// pictures decoded at once stay within a few hundred megabytes.
inline constexpr std::int64_t kMaxImagePixels = std::int64_t{4096} * 4096;

enum class ImageFault {
  None,
  NotAnImage,  // no format the reader knows
  TooLarge,    // more pixels than the limit
  Corrupt,     // the header was read, the pixels were not
};

struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // row-major, 0 black to 255 white
  ImageFault fault = ImageFault::None;
  std::string reason;  // ASCII, empty when the pixels were read
};

GreyImage ReadGreyImage(std::span<const std::uint8_t> file,
                        std::int64_t maxPixels = kMaxImagePixels);

}  // namespace zv::app
