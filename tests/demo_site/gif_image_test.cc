/*
 * Checks the demo site's GIF and QR output by reading it back with a small GIF decoder of its own.
 * GifReader walks the file once with the cursor at_ over file_ and fills one DecodedGif: Read
 * parses the header and the optional global palette, then dispatches on each block's introducer to
 * ReadExtension or ReadImage until the trailer. Fail keeps only the first fault, and the read loop
 * stops as soon as one is recorded. The tests round-trip bitmaps through EncodeGif and compare
 * them against both this reader and app::ReadGreyImage, check QrBitmap's layout and QrLinkOf's
 * token shape, and fetch pictures from the running site's route.
 */
#include "demo-site/gif_image.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/grey_image.h"
#include "demo-site/demo_content.h"
#include "demo-site/demo_pages.h"
#include "demo-site/demo_site.h"

namespace zv::demo {
namespace {

// What a GIF reader sees in a file of one image; `error` names the first
// structural fault.
struct DecodedGif {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> palette;  // 0xRRGGBB
  std::string comment;
  // One palette index per pixel, in row order, as DecodeLzw appends them.
  std::vector<std::uint8_t> indices;
  // Empty while no fault has been found.
  std::string error;
};

class GifReader {
 public:
  explicit GifReader(std::string_view file) : file_(file) {}

  DecodedGif Read() {
    // Take returns an empty view past the end, so a file shorter than six bytes also fails here.
    if (Take(6) != "GIF89a") return Fail("no GIF89a signature");
    gif_.width = Little16();
    gif_.height = Little16();
    const int packed = Byte();
    // Skips the background colour index and the pixel aspect ratio of the screen descriptor.
    Take(2);
    // Bit 7 flags a global colour table, and the low three bits n give 2^(n+1) entries: n = 0
    // gives the two-colour palette the tests expect.
    if (packed & 0x80) ReadPalette(packed & 0x07);
    // ok() turns false once a read runs past the end, so a truncated file leaves the loop and ends
    // in "no trailer" unless an earlier fault was recorded.
    while (ok() && gif_.error.empty()) {
      const int introducer = Byte();
      if (introducer == 0x3B) {
        // The trailer must be the file's last byte, which leaves at_ exactly at the size.
        if (at_ != file_.size()) Fail("bytes after the trailer");
        return gif_;
      }
      if (introducer == 0x21) {
        ReadExtension();
      } else if (introducer == 0x2C) {
        ReadImage();
      } else {
        Fail("unknown block " + std::to_string(introducer));
      }
    }
    return gif_.error.empty() ? Fail("no trailer") : gif_;
  }

 private:
  bool ok() const { return at_ <= file_.size(); }
  // at_ advances even past the end, so at_ > size marks truncation for good, and every later call
  // returns an empty view.
  std::string_view Take(std::size_t n) {
    const std::size_t start = at_;
    at_ += n;
    return at_ <= file_.size() ? file_.substr(start, n) : std::string_view();
  }
  int Byte() {
    const std::string_view b = Take(1);
    // -1 stands for a byte beyond the end, so callers can tell it apart from a real 0.
    return b.empty() ? -1 : static_cast<unsigned char>(b[0]);
  }
  int Little16() { return Byte() | Byte() << 8; }
  DecodedGif Fail(const std::string& why) {
    if (gif_.error.empty()) gif_.error = why;
    return gif_;
  }

  // Reads 2 << sizeBits entries of three bytes each, e.g. 2 entries for sizeBits 0.
  void ReadPalette(int sizeBits) {
    for (int i = 0; i < (2 << sizeBits); ++i)
      gif_.palette.push_back(static_cast<std::uint32_t>(Byte() << 16 | Byte() << 8 | Byte()));
  }

  std::string SubBlocks() {
    std::string data;
    // Each sub-block starts with its length byte, and a zero length ends the chain. Byte's -1 at
    // the end also stops the loop, and the ok check then catches a chain cut part-way.
    for (int size = Byte(); size > 0 && ok(); size = Byte()) data += Take(size);
    if (!ok()) Fail("truncated sub-blocks");
    return data;
  }

  void ReadExtension() {
    const int label = Byte();
    const std::string data = SubBlocks();
    // 0xFE is the comment extension. Any other extension's data is read past and dropped.
    if (label == 0xFE) gif_.comment = data;
  }

  void ReadImage() {
    Take(4);  // left, top
    const int width = Little16();
    const int height = Little16();
    if (width != gif_.width || height != gif_.height) Fail("image size differs from the screen");
    // Bit 7 of the image's packed byte flags a local colour table; this reader accepts only the
    // global one.
    if (Byte() & 0x80) Fail("unexpected local colour table");
    const int minCodeSize = Byte();
    DecodeLzw(SubBlocks(), minCodeSize);
    if (gif_.indices.size() != static_cast<std::size_t>(width) * height)
      Fail("pixel count " + std::to_string(gif_.indices.size()));
  }

  // The reference GIF decoding: variable-width codes, LSB first; the table
  // grows by one entry per code after the first, the width by one bit when
  // the table fills the current width; a full table of 4096 stops growing.
  void DecodeLzw(std::string_view data, int minCodeSize) {
    // The clear code is 2^minCodeSize: minCodeSize 2 gives clear 4 and end 5, the first free entry
    // is 6, and codes start 3 bits wide.
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    std::vector<std::string> table;
    int width = 0;
    const auto reset = [&] {
      table.clear();
      for (int i = 0; i < clear + 2; ++i) table.emplace_back(1, static_cast<char>(i));
      width = minCodeSize + 1;
    };
    reset();
    std::size_t bit = 0;
    const auto nextCode = [&]() -> int {
      // Returns -1 when the remaining bits cannot fill a whole code, which the loop reports as a
      // missing end code.
      if (bit + width > data.size() * 8) return -1;
      int code = 0;
      for (int i = 0; i < width; ++i, ++bit)
        code |= ((static_cast<unsigned char>(data[bit / 8]) >> (bit % 8)) & 1) << i;
      return code;
    };
    int previous = -1;
    for (int code = nextCode(); code != end; code = nextCode()) {
      if (code < 0) return static_cast<void>(Fail("image data ends without an end code"));
      if (code == clear) {
        reset();
        // With no previous code, the first code after a clear adds no table entry.
        previous = -1;
        continue;
      }
      std::string entry;
      if (code < static_cast<int>(table.size())) {
        entry = table[code];
      } else if (code == static_cast<int>(table.size()) && previous >= 0) {
        entry = table[previous] + table[previous][0];
      } else {
        return static_cast<void>(Fail("code " + std::to_string(code) + " not in the table"));
      }
      if (previous >= 0 && table.size() < 4096) {
        table.push_back(table[previous] + entry[0]);
        // With 3-bit codes, the table reaching 8 entries moves reading to 4-bit codes; the width
        // stops at 12 bits.
        if (table.size() == (1u << width) && width < 12) ++width;
      }
      gif_.indices.insert(gif_.indices.end(), entry.begin(), entry.end());
      previous = code;
    }
  }

  std::string_view file_;
  std::size_t at_ = 0;
  DecodedGif gif_;
};

DecodedGif DecodeGif(std::string_view file) { return GifReader(file).Read(); }

// Pixels are pushed row by row, top row first, the same order the decoder fills indices.
Bitmap Pattern(int width, int height, std::uint8_t (*pixel)(int x, int y)) {
  Bitmap bitmap{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bitmap.pixels.push_back(pixel(x, y));
  return bitmap;
}

// A repeatable black-or-white value per pixel, one bit of a hash of x and y, so the picture is the
// same on every run.
std::uint8_t Noise(int x, int y) {
  std::uint32_t v =
      static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
  v ^= v >> 13;
  v *= 0x5BD1E995;
  return (v >> 15) & 1;
}

// Each case goes through EncodeGif and must read back with the same size, comment and pixels;
// index 0 is white and 1 is black.
TEST(GifImage, EncodesBitmapsThatReadBackPixelForPixel) {
  struct Case {
    const char* what;
    Bitmap bitmap;
    std::string comment;
  };
  // The 600-character comment is longer than 255 bytes, the most one sub-block's length byte can
  // give, so it must span several sub-blocks.
  const std::vector<Case> cases = {
      {"a single white pixel", Pattern(1, 1, [](int, int) -> std::uint8_t { return 0; }), ""},
      {"a single black pixel", Pattern(1, 1, [](int, int) -> std::uint8_t { return 1; }), "one"},
      {"stripes", Pattern(7, 3, [](int x, int) -> std::uint8_t { return x % 2; }), ""},
      {"all black, long runs and wide codes",
       Pattern(400, 300, [](int, int) -> std::uint8_t { return 1; }), ""},
      {"noise that fills the code table many times", Pattern(300, 300, Noise), ""},
      {"a comment longer than one sub-block",
       Pattern(2, 2, [](int x, int y) -> std::uint8_t { return (x + y) % 2; }),
       std::string(600, 'c')},
      {"a QR picture", QrBitmap(123456789), "QR 123456789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = EncodeGif(c.bitmap, c.comment);
    const DecodedGif gif = DecodeGif(file);
    ASSERT_EQ(gif.error, "");
    EXPECT_EQ(gif.width, c.bitmap.width);
    EXPECT_EQ(gif.height, c.bitmap.height);
    EXPECT_EQ(gif.palette, (std::vector<std::uint32_t>{0xFFFFFF, 0x000000}));
    EXPECT_EQ(gif.comment, c.comment);
    EXPECT_EQ(gif.indices, c.bitmap.pixels);
    // and a well-kept reader agrees: white 255, black 0
    const app::GreyImage grey =
        app::ReadGreyImage({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()});
    ASSERT_EQ(grey.reason, "");
    ASSERT_EQ(grey.pixels.size(), c.bitmap.pixels.size());
    for (std::size_t i = 0; i < grey.pixels.size(); ++i)
      ASSERT_EQ(grey.pixels[i], c.bitmap.pixels[i] ? 0 : 255) << "pixel " << i;
  }
}

// A QR code: a white quiet zone, then a square of whole modules with the
// three 7-module finder squares in its corners; the module count is one of
// the QR versions (17 + 4 v).
TEST(QrBitmap, IsAQrSymbolInItsQuietZone) {
  const Bitmap qr = QrBitmap(555000111);
  ASSERT_EQ(qr.width, qr.height);
  ASSERT_EQ(qr.width % kQrModulePixels, 0);
  // The module count is the side in modules minus the quiet zone on both sides.
  const int modules = qr.width / kQrModulePixels - 2 * kQrQuietModules;
  EXPECT_EQ((modules - 17) % 4, 0) << modules;
  const int quiet = kQrQuietModules * kQrModulePixels;
  for (int i = 0; i < qr.width; ++i) {
    for (int q = 0; q < quiet; ++q) {
      EXPECT_EQ(qr.At(i, q), 0);
      EXPECT_EQ(qr.At(q, i), 0);
      EXPECT_EQ(qr.At(i, qr.height - 1 - q), 0);
      EXPECT_EQ(qr.At(qr.width - 1 - q, i), 0);
    }
  }
  // Samples the centre pixel of a module, shifted past the quiet zone.
  const auto module = [&](int mx, int my) {
    return qr.At((mx + kQrQuietModules) * kQrModulePixels + kQrModulePixels / 2,
                 (my + kQrQuietModules) * kQrModulePixels + kQrModulePixels / 2);
  };
  // The far finder squares start 7 modules before the far edges.
  const int farCorner = modules - 7;
  for (const auto& [ox, oy] : {std::pair{0, 0}, std::pair{farCorner, 0}, std::pair{0, farCorner}}) {
    EXPECT_EQ(module(ox, oy), 1);          // outer ring
    EXPECT_EQ(module(ox + 1, oy + 1), 0);  // white ring
    EXPECT_EQ(module(ox + 3, oy + 3), 1);  // core
  }
  // The same id always yields the same picture.
  EXPECT_EQ(QrBitmap(555000111).pixels, qr.pixels);
  EXPECT_EQ(QrBitmap(555000110).pixels, qr.pixels);  // the relisting of the same group
  EXPECT_NE(QrBitmap(555000112).pixels, qr.pixels);
}

// Ids stepped by 2 over 200 values give 100 groups. Each id and the id after it must share one
// link, every token must be 10 lower-case letters or digits, and all 100 links must differ.
TEST(QrLinkOf, AReservedDomainAndOneTokenPerGroup) {
  const std::string prefix = "https://join.example.invalid/g/";
  const auto tokenCharacter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  };
  std::set<std::string> links;
  for (std::uint64_t id = 100000000; id < 100000200; id += 2) {
    const std::string link = QrLinkOf(id);
    EXPECT_TRUE(link.starts_with(prefix)) << link;
    EXPECT_EQ(link.size(), prefix.size() + 10) << link;
    EXPECT_TRUE(std::all_of(link.begin() + prefix.size(), link.end(), tokenCharacter)) << link;
    EXPECT_EQ(QrLinkOf(id + 1), link);
    links.insert(link);
  }
  EXPECT_EQ(links.size(), 100u);
}

// The file type follows the path's extension, both for paths from QrImagePath and for hand-written
// ones. The GIF bodies must decode to exactly QrBitmap's pixels.
TEST(QrImageRoute, ServesTheEntrysPictureAsGifPngOrJpeg) {
  DemoSite site;
  ASSERT_TRUE(site.Start());
  httplib::Client client("127.0.0.1", site.Port());
  const std::pair<std::string, std::uint64_t> gifs[] = {{QrImagePath(100000006), 100000006},
                                                        {"/qr/987654321.gif", 987654321}};
  for (const auto& [path, id] : gifs) {
    ASSERT_TRUE(path.ends_with(".gif")) << path;
    const auto response = client.Get(path);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->get_header_value("Content-Type"), "image/gif");
    const DecodedGif gif = DecodeGif(response->body);
    ASSERT_EQ(gif.error, "");
    EXPECT_EQ(gif.indices, QrBitmap(id).pixels);
  }
  const std::pair<std::string, std::string> others[] = {{QrImagePath(100000004), "image/png"},
                                                        {"/qr/987654321.png", "image/png"},
                                                        {QrImagePath(100000005), "image/jpeg"},
                                                        {"/qr/987654321.jpg", "image/jpeg"}};
  for (const auto& [path, type] : others) {
    SCOPED_TRACE(path);
    const auto response = client.Get(path);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->get_header_value("Content-Type"), type);
    // The bodies must open with the standard PNG or JPEG signature bytes.
    EXPECT_TRUE(
        response->body.starts_with(type == "image/png" ? "\x89PNG\r\n\x1A\n" : "\xFF\xD8\xFF"));
  }
  // Six fetches were made in all: two GIF, two PNG and two JPEG.
  EXPECT_EQ(site.QrRequests(), 6);
}

}  // namespace
}  // namespace zv::demo
