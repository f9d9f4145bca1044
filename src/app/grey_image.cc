#include "app/grey_image.h"

#include <climits>
#include <memory>

// The reader of the stb collection, compiled here with only the formats a QR
// picture comes in and no file access of its own.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_GIF
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#include <stb_image.h>

namespace zv::app {

namespace {

GreyImage Fault(ImageFault fault, std::string reason) {
  GreyImage image;
  image.fault = fault;
  image.reason = std::move(reason);
  return image;
}

}  // namespace

GreyImage ReadGreyImage(std::span<const std::uint8_t> file, std::int64_t maxPixels) {
  if (file.empty() || file.size() > INT_MAX) return Fault(ImageFault::NotAnImage, "not an image");
  const auto size = static_cast<int>(file.size());
  int width = 0;
  int height = 0;
  int channels = 0;
  if (!stbi_info_from_memory(file.data(), size, &width, &height, &channels))
    return Fault(ImageFault::NotAnImage, "not an image");
  if (width <= 0 || height <= 0) return Fault(ImageFault::Corrupt, "image header without pixels");
  if (std::int64_t{width} * height > maxPixels)
    return Fault(ImageFault::TooLarge, "image too large: " + std::to_string(width) + " x " +
                                           std::to_string(height) + " pixels");

  const std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
      stbi_load_from_memory(file.data(), size, &width, &height, &channels, 1), stbi_image_free);
  if (!pixels)
    return Fault(ImageFault::Corrupt,
                 std::string("image data unreadable: ") + stbi_failure_reason());
  GreyImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(pixels.get(), pixels.get() + std::size_t(width) * std::size_t(height));
  return image;
}

}  // namespace zv::app
