#include "app/qr_decode.h"

// Results give their text as UTF-8, as the library recommends from 1.4 on.
#define ZX_USE_UTF8
#include <ReadBarcode.h>

#include <exception>

namespace zv::app {

namespace {

QrDecoding Failed(ImageFault fault, std::string reason) { return {{}, fault, std::move(reason)}; }

// Photographs and screenshots as well as clean pictures: the reader's
// thorough defaults, narrowed to QR codes.
ZXing::DecodeHints QrHints() {
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  return hints;
}

}  // namespace

QrDecoding DecodeQrImage(std::span<const std::uint8_t> file, std::int64_t maxPixels) {
  const GreyImage image = ReadGreyImage(file, maxPixels);
  if (image.fault != ImageFault::None) return Failed(image.fault, image.reason);
  try {
    const ZXing::ImageView view(image.pixels.data(), image.width, image.height,
                                ZXing::ImageFormat::Lum);
    const ZXing::Result result = ZXing::ReadBarcode(view, QrHints());
    if (!result.isValid()) return Failed(ImageFault::None, "no QR code found");
    std::string text = result.text();
    if (text.empty()) return Failed(ImageFault::None, "the QR code holds no text");
    return {std::move(text), ImageFault::None, {}};
  } catch (const std::exception& error) {
    return Failed(ImageFault::None, std::string("QR decoding failed: ") + error.what());
  }
}

}  // namespace zv::app
