// DecodeQrImage: the text of the QR code in a picture file held in memory,
// read with ReadGreyImage and decoded by zxing-cpp.
//
// Safe to call from any number of threads at once.
//
// A build without zxing-cpp (ZV_WITH_QR_DECODE off) keeps this interface:
// every picture gives no text there.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "app/grey_image.h"

namespace zv::app {

struct QrDecoding {
  std::string text;  // UTF-8; empty when no code was read
  ImageFault imageFault = ImageFault::None;
  std::string reason;  // ASCII, why the text is empty; empty when a code was read
};

// Never throws: a file that is no picture, too large a picture, a damaged one
// or one without a readable QR code gives an empty text and its reason.
// `maxPixels` is the limit of ReadGreyImage.
QrDecoding DecodeQrImage(std::span<const std::uint8_t> file,
                         std::int64_t maxPixels = kMaxImagePixels);

}  // namespace zv::app
