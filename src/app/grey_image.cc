#include "app/grey_image.h"

#include <turbojpeg.h>

#include <climits>
#include <memory>
#include <optional>
#include <type_traits>

// The reader of the stb collection, compiled here with only the formats a QR
// picture comes in besides JPEG, and no file access of its own. JPEG goes to
// libjpeg-turbo instead: the JPEG reader of this stb release writes out of
// bounds on a bad Huffman table.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_GIF
#define STBI_ONLY_PNG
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

// Checks the size a header claims; a fault, or nothing when it may be read.
std::optional<GreyImage> SizeFault(int width, int height, std::int64_t maxPixels) {
  if (width <= 0 || height <= 0) return Fault(ImageFault::Corrupt, "image header without pixels");
  if (std::int64_t{width} * height <= maxPixels) return std::nullopt;
  return Fault(ImageFault::TooLarge, "image too large: " + std::to_string(width) + " x " +
                                         std::to_string(height) + " pixels");
}

bool IsJpeg(std::span<const std::uint8_t> file) {
  return file.size() >= 3 && file[0] == 0xFF && file[1] == 0xD8 && file[2] == 0xFF;
}

GreyImage ReadJpeg(std::span<const std::uint8_t> file, std::int64_t maxPixels) {
  const std::unique_ptr<std::remove_pointer_t<tjhandle>, decltype(&tjDestroy)> decoder(
      tjInitDecompress(), tjDestroy);
  if (!decoder) return Fault(ImageFault::Corrupt, "JPEG reader unavailable");
  const auto failure = [&](const char* what) {
    return Fault(ImageFault::Corrupt, std::string(what) + ": " + tjGetErrorStr2(decoder.get()));
  };
  GreyImage image;
  int subsampling = 0;
  int colourspace = 0;
  if (tjDecompressHeader3(decoder.get(), file.data(), file.size(), &image.width, &image.height,
                          &subsampling, &colourspace) != 0)
    return failure("JPEG header unreadable");
  if (auto fault = SizeFault(image.width, image.height, maxPixels)) return *std::move(fault);
  image.pixels.resize(std::size_t(image.width) * std::size_t(image.height));
  // A warning (a truncated or slightly damaged file) still leaves the pixels
  // that could be read, and a code among them may still be readable.
  if (tjDecompress2(decoder.get(), file.data(), file.size(), image.pixels.data(), image.width, 0,
                    image.height, TJPF_GRAY, TJFLAG_LIMITSCANS) != 0 &&
      tjGetErrorCode(decoder.get()) != TJERR_WARNING)
    return failure("JPEG data unreadable");
  return image;
}

GreyImage ReadOtherFormats(std::span<const std::uint8_t> file, std::int64_t maxPixels) {
  if (file.size() > INT_MAX) return Fault(ImageFault::TooLarge, "image file too large");
  const auto size = static_cast<int>(file.size());
  int width = 0;
  int height = 0;
  int channels = 0;
  if (!stbi_info_from_memory(file.data(), size, &width, &height, &channels))
    return Fault(ImageFault::NotAnImage, "not an image");
  if (auto fault = SizeFault(width, height, maxPixels)) return *std::move(fault);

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

}  // namespace

GreyImage ReadGreyImage(std::span<const std::uint8_t> file, std::int64_t maxPixels) {
  if (file.empty()) return Fault(ImageFault::NotAnImage, "not an image");
  return IsJpeg(file) ? ReadJpeg(file, maxPixels) : ReadOtherFormats(file, maxPixels);
}

}  // namespace zv::app
