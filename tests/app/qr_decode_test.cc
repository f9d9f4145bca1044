/*
 * Checks DecodeQrImage on raw picture bytes. Every demo entry's QR picture, in each of the GIF,
 * PNG and JPEG forms, must decode to that entry's link with an empty reason. Bad, cut, oversized
 * or code-free pictures must give an empty text and a non-empty reason, and where a case names
 * one, a specific ImageFault. The helpers build pictures in memory: Filled draws a square bitmap
 * from a per-pixel function, and GifClaiming and PngHeaderClaiming forge headers that claim a huge
 * size. A last test shows that the pixel limit argument is inclusive.
 */
#include "app/qr_decode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "demo-site/demo_content.h"
#include "demo-site/gif_image.h"
#include "demo-site/raster_image.h"
#include "support/fixtures.h"

namespace zv::app {
namespace {

// Views the string's bytes as unsigned without copying, so the span is only good while the string
// lives; Decode passes it straight on within one call.
std::span<const std::uint8_t> AsBytes(std::string_view file) {
  return {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()};
}

QrDecoding Decode(std::string_view file) { return DecodeQrImage(AsBytes(file)); }

// Every entry of two demo result pages, relistings included, in each format
// the demo site serves.
TEST(DecodeQrImage, EveryDemoPictureGivesItsEntrysLink) {
  for (const demo::SearchQuery& query :
       {demo::SearchQuery{"美食", 0, ""}, demo::SearchQuery{"Python", 3, "1440"}}) {
    // The empty shape argument lists each query's entries in the demo's default listing shape.
    for (const demo::ListedEntry& entry : demo::ListEntries(query, {})) {
      SCOPED_TRACE(entry.id);
      // One bitmap per entry, encoded three ways below and each decoded on its own.
      const demo::Bitmap qr = demo::QrBitmap(entry.id);
      for (const std::string& file :
           {demo::EncodeGif(qr, "QR"), demo::EncodePng(qr), demo::EncodeJpeg(qr)}) {
        const QrDecoding decoding = Decode(file);
        // On a failed decoding the reason is streamed, so the scoped entry id and the format show
        // which picture was refused and why.
        EXPECT_EQ(decoding.text, demo::QrLinkOf(entry.id)) << decoding.reason;
        EXPECT_EQ(decoding.reason, "");
      }
    }
  }
}

// Fills row by row with y outer, so the value for (x, y) lands at index y * side + x.
demo::Bitmap Filled(int side, std::uint8_t (*pixel)(int x, int y)) {
  demo::Bitmap bitmap{side, side, {}};
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) bitmap.pixels.push_back(pixel(x, y));
  return bitmap;
}

// The demo GIF with its logical screen claiming `width` x `height`.
std::string GifClaiming(int width, int height) {
  std::string gif = demo::EncodeGif(demo::QrBitmap(100000001));
  // Bytes 6 to 9 of a GIF hold the logical screen width and then the height, each as a 16-bit
  // little-endian number: for 20000, which is 0x4E20, byte 6 gets 0x20 and byte 7 gets 0x4E. The
  // image data stays that of the small demo code.
  gif[6] = static_cast<char>(width & 0xFF);
  gif[7] = static_cast<char>(width >> 8);
  gif[8] = static_cast<char>(height & 0xFF);
  gif[9] = static_cast<char>(height >> 8);
  return gif;
}

// A PNG signature and header chunk for a `side` x `side` grey picture, and
// nothing after: a reader that believed the header would allocate first.
std::string PngHeaderClaiming(std::uint32_t side) {
  std::string png = "\x89PNG\r\n\x1A\n";
  // After the signature come the IHDR chunk's length of 13 and its type, then width and height as
  // big-endian 32-bit numbers; the loop writes side twice, so 20000 gives 00 00 4E 20 for each.
  png += std::string("\0\0\0\x0D", 4) + "IHDR";
  for (int i = 0; i < 2; ++i)
    for (const int shift : {24, 16, 8, 0}) png += static_cast<char>(side >> shift & 0xFF);
  png += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey
  png += std::string("\0\0\0\0", 4);              // the CRC, which readers may skip
  return png;
}

TEST(DecodeQrImage, BadPicturesGiveAnEmptyTextAndTheReason) {
  const std::string gif = demo::EncodeGif(demo::QrBitmap(100000001));
  const std::string jpeg = demo::EncodeJpeg(demo::QrBitmap(100000001));
  std::string garbled = gif;
  // Flips every seventh byte from a third of the way in, so the header still reads as a GIF, and
  // stops before the last byte.
  for (std::size_t i = garbled.size() / 3; i < garbled.size() - 1; i += 7) garbled[i] ^= 0x5A;
  struct Case {
    const char* what;
    std::string file;
    std::optional<ImageFault> fault;  // nullopt: any, as long as the text is empty
  };
  // Every case must give an empty text and a non-empty reason; the fault is compared only where
  // the case gives one.
  const Case cases[] = {
      {"no bytes", "", ImageFault::NotAnImage},
      {"an HTML page", "<!DOCTYPE html><html><body>404</body></html>", ImageFault::NotAnImage},
      {"a GIF signature alone", "GIF89a", ImageFault::Corrupt},
      {"a GIF cut in half", gif.substr(0, gif.size() / 2), std::nullopt},
      {"a GIF with garbled image data", garbled, std::nullopt},
      {"a JPEG cut in half", jpeg.substr(0, jpeg.size() / 2), std::nullopt},
      {"a JPEG whose Huffman table lists more than 256 codes",
       testing::ReadFixture("fuzz_qr_decode_1"), std::nullopt},
      {"a PNG whose first image data chunk is empty", testing::ReadFixture("fuzz_qr_decode_2"),
       std::nullopt},
      {"a GIF of 20000 x 20000 pixels", GifClaiming(20000, 20000), ImageFault::TooLarge},
      {"a PNG of 20000 x 20000 pixels", PngHeaderClaiming(20000), ImageFault::TooLarge},
      {"a white picture", demo::EncodeGif(Filled(200, [](int, int) -> std::uint8_t { return 0; })),
       ImageFault::None},
      {"a chessboard",
       demo::EncodePng(
           Filled(200, [](int x, int y) -> std::uint8_t { return (x / 6 + y / 6) % 2; })),
       ImageFault::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QrDecoding decoding = Decode(c.file);
    EXPECT_EQ(decoding.text, "");
    EXPECT_NE(decoding.reason, "");
    if (c.fault) {
      EXPECT_EQ(decoding.imageFault, *c.fault) << decoding.reason;
    }
  }
  // The wording of the reason is pinned for two cases: the size refusal names the claimed
  // dimensions, and a blank 50-pixel PNG, a valid picture, says no code was found.
  EXPECT_EQ(Decode(GifClaiming(20000, 20000)).reason, "image too large: 20000 x 20000 pixels");
  EXPECT_EQ(Decode(demo::EncodePng(Filled(50, [](int, int) -> std::uint8_t { return 0; }))).reason,
            "no QR code found");
}

// The limit holds the picture's own pixel count, and refuses one more.
TEST(DecodeQrImage, PixelLimitIsInclusive) {
  const demo::Bitmap qr = demo::QrBitmap(100000003);
  const std::string png = demo::EncodePng(qr);
  // Widened before multiplying so the product cannot overflow int; for a w by h picture a limit of
  // w * h decodes and w * h - 1 is refused as TooLarge.
  const std::int64_t pixels = std::int64_t{qr.width} * qr.height;
  EXPECT_EQ(DecodeQrImage(AsBytes(png), pixels).text, demo::QrLinkOf(100000003));
  EXPECT_EQ(DecodeQrImage(AsBytes(png), pixels - 1).imageFault, ImageFault::TooLarge);
}

}  // namespace
}  // namespace zv::app
