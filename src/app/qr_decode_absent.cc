// DecodeQrImage in a build without zxing-cpp: no picture gives a text.
#include "app/qr_decode.h"

namespace zv::app {

QrDecoding DecodeQrImage(std::span<const std::uint8_t>, std::int64_t) {
  return {{}, ImageFault::None, "QR decoding is not in this build"};
}

}  // namespace zv::app
