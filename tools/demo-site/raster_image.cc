/*
 * Encodes a Bitmap as a PNG or JPEG file held in memory: GreyPixels maps each 0/1 pixel to one
 * greyscale byte, and the stb writer streams the encoded bytes through Append into the returned
 * string.
 */
#include "demo-site/raster_image.h"

#include <vector>

// The writer of the stb collection, compiled here with no file access.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace zv::demo {

namespace {

void Append(void* file, void* data, int size) {
  static_cast<std::string*>(file)->append(static_cast<const char*>(data),
                                          static_cast<std::size_t>(size));
}

std::vector<std::uint8_t> GreyPixels(const Bitmap& bitmap) {
  std::vector<std::uint8_t> grey;
  grey.reserve(bitmap.pixels.size());
  // Nonzero means black, so pixels {1, 0} become {0, 255}.
  for (const std::uint8_t pixel : bitmap.pixels) grey.push_back(pixel ? 0 : 255);
  return grey;
}

}  // namespace

std::string EncodePng(const Bitmap& bitmap) {
  std::string file;
  // The vector from GreyPixels lives until this call ends; with one channel, the row stride is
  // width bytes.
  stbi_write_png_to_func(Append, &file, bitmap.width, bitmap.height, 1, GreyPixels(bitmap).data(),
                         bitmap.width);
  return file;
}

std::string EncodeJpeg(const Bitmap& bitmap, int quality) {
  std::string file;
  stbi_write_jpg_to_func(Append, &file, bitmap.width, bitmap.height, 1, GreyPixels(bitmap).data(),
                         quality);
  return file;
}

}  // namespace zv::demo
