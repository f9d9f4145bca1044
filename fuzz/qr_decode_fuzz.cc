// Fuzzes the decoding of downloaded QR pictures with arbitrary files, seeded
// with the demo site's GIF, PNG and JPEG codes: no crash, no leak, and a
// result is either a text or a reason, never both.
#include <cstddef>
#include <cstdint>

#include "app/qr_decode.h"
#include "fuzz_check.h"

namespace {

// A lower limit than the downloads' keeps each run quick; the code above the
// limit check is the same.
constexpr std::int64_t kFuzzMaxPixels = std::int64_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const zv::app::QrDecoding decoding = zv::app::DecodeQrImage({data, size}, kFuzzMaxPixels);
  ZV_FUZZ_CHECK(decoding.text.empty() != decoding.reason.empty());
  ZV_FUZZ_CHECK(decoding.imageFault == zv::app::ImageFault::None || decoding.text.empty());
  return 0;
}
