#include "demo-site/png_image.h"

#include <vector>

// The writer of the stb collection, compiled here with only what a PNG needs.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace zv::demo {

namespace {

void Append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                             static_cast<std::size_t>(size));
}

}  // namespace

std::string EncodePng(const Bitmap& bitmap) {
  std::vector<std::uint8_t> grey;
  grey.reserve(bitmap.pixels.size());
  for (const std::uint8_t pixel : bitmap.pixels) grey.push_back(pixel ? 0 : 255);
  std::string file;
  stbi_write_png_to_func(Append, &file, bitmap.width, bitmap.height, 1, grey.data(), bitmap.width);
  return file;
}

}  // namespace zv::demo
