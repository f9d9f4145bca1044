// The code-page converter on Linux: iconv, "CP936" for GBK.
#include <iconv.h>

#include <array>
#include <bit>
#include <cerrno>

#include "text/codepage_converter.h"

namespace zv::text {

namespace {

const char* IconvName(Encoding encoding) {
  switch (encoding) {
    case Encoding::Gbk:
      return "CP936";
    case Encoding::Utf8:
      return "UTF-8";
    default:
      return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
  }
}

const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

// One conversion descriptor per direction and thread, opened on first use.
class DescriptorCache {
 public:
  DescriptorCache() { descriptors_.fill(kNoDescriptor); }
  ~DescriptorCache() {
    for (iconv_t descriptor : descriptors_) {
      if (descriptor != kNoDescriptor) iconv_close(descriptor);
    }
  }
  DescriptorCache(const DescriptorCache&) = delete;
  DescriptorCache& operator=(const DescriptorCache&) = delete;

  // The descriptor from `from` to `to` in its initial state, or kNoDescriptor.
  iconv_t Get(Encoding from, Encoding to) {
    iconv_t& descriptor = descriptors_[Index(from) * kCount + Index(to)];
    if (descriptor == kNoDescriptor) descriptor = iconv_open(IconvName(to), IconvName(from));
    if (descriptor != kNoDescriptor) iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    return descriptor;
  }

 private:
  static constexpr size_t kCount = static_cast<size_t>(Encoding::Count);
  static size_t Index(Encoding encoding) { return static_cast<size_t>(encoding); }
  std::array<iconv_t, kCount * kCount> descriptors_;
};

iconv_t Descriptor(Encoding from, Encoding to) {
  thread_local DescriptorCache cache;
  return cache.Get(from, to);
}

// Output bytes made room for at the start of a conversion: enough for any one
// character in any encoding.
constexpr size_t kFirstRoom = 64;

}  // namespace

size_t ConvertPrefix(std::string_view input, Encoding from, Encoding to, std::string& out) {
  iconv_t descriptor = Descriptor(from, to);
  if (descriptor == kNoDescriptor) return input.size();
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  size_t written = out.size();
  // The room starts small and doubles only when filled, so the bytes cleared
  // for it stay within twice what this call writes: a text with many
  // characters that fail to convert (one call after each) stays linear.
  const size_t start = written;
  out.resize(start + kFirstRoom);
  while (inLeft > 0) {
    char* outPtr = out.data() + written;
    size_t outLeft = out.size() - written;
    const size_t result = iconv(descriptor, &in, &inLeft, &outPtr, &outLeft);
    written = static_cast<size_t>(outPtr - out.data());
    if (result != static_cast<size_t>(-1)) break;
    if (errno != E2BIG) break;
    out.resize(start + (out.size() - start) * 2);
  }
  out.resize(written);
  return input.size() - inLeft;
}

}  // namespace zv::text
