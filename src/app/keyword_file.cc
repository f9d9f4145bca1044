#include "app/keyword_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "app/file_system.h"
#include "app/unique_fd.h"
#include "text/codepage.h"

namespace zv::app {

namespace {

constexpr std::size_t kReadPieceBytes = 64u << 10;

constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

KeywordFileRead Refused(std::string problem, bool tooLarge = false) {
  return {std::nullopt, std::move(problem), tooLarge};
}

bool IsUtf16(std::string_view bytes) {
  return bytes.starts_with(kUtf16LeMark) || bytes.starts_with(kUtf16BeMark);
}

// Where the file's text ends among `bytes`, looking from `from` on: at the
// first zero byte, or in a UTF-16 file at the first zero unit; npos when it
// does not end there.
std::size_t TextEnd(std::string_view bytes, std::size_t from) {
  if (!IsUtf16(bytes)) return bytes.find('\0', from);
  // Units start at even offsets; one cut by the previous piece is looked at again.
  for (std::size_t i = std::max<std::size_t>(2, from & ~std::size_t{1}); i + 1 < bytes.size();
       i += 2) {
    if (bytes[i] == '\0' && bytes[i + 1] == '\0') return i;
  }
  return std::string_view::npos;
}

// The UTF-16 units of `bytes` in the given byte order; an odd last byte is dropped.
std::u16string Utf16Units(std::string_view bytes, bool bigEndian) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    const auto first = static_cast<unsigned char>(bytes[2 * i]);
    const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
    units[i] = static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
  }
  return units;
}

bool HasNonAscii(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The text's bytes as GBK, line ends as they are.
text::Text ToGbk(std::string_view bytes) {
  if (IsUtf16(bytes)) {
    const bool bigEndian = bytes.starts_with(kUtf16BeMark);
    return text::FromWide(Utf16Units(bytes.substr(2), bigEndian), text::CodePage::Gbk);
  }
  if (bytes.starts_with(kUtf8Mark)) return text::Utf8ToGbk(bytes.substr(kUtf8Mark.size()));
  if (HasNonAscii(bytes) && text::IsWellFormedUtf8(bytes)) return text::Utf8ToGbk(bytes);
  return text::Text(bytes);
}

// Every lone CR and lone LF as CR LF. Neither byte occurs inside a GBK
// double-byte character, so a byte-wise walk is safe.
text::Text WithCrLfLineEnds(std::string_view text) {
  text::Text out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out += "\r\n";
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

KeywordFileRead ReadKeywordFile(const std::string& path) {
  // A FIFO does not hold the open; it is refused below.
  const UniqueFd file(OpenForReading(path));
  if (file.get() < 0) return Refused(std::string("cannot open: ") + std::strerror(errno));
  struct stat info {};
  if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return Refused("not a file");

  text::Text bytes;
  for (;;) {
    const std::size_t had = bytes.size();
    bytes.resize(had + kReadPieceBytes);
    const ssize_t got = read(file.get(), bytes.data() + had, kReadPieceBytes);
    if (got < 0 && errno == EINTR) {
      bytes.resize(had);
      continue;
    }
    if (got < 0) return Refused(std::string("cannot read: ") + std::strerror(errno));
    bytes.resize(had + static_cast<std::size_t>(got));
    const std::size_t end = TextEnd(bytes, had);
    if (end != std::string_view::npos) bytes.resize(end);
    if (bytes.size() > kMaxKeywordFileBytes)
      return Refused("larger than 16 MiB before its first zero byte", true);
    if (got == 0 || end != std::string_view::npos)
      return {WithCrLfLineEnds(ToGbk(bytes)), {}, false};
  }
}

}  // namespace zv::app
