// The code-page converter on Windows: MultiByteToWideChar and
// WideCharToMultiByte with code pages 936 and 65001, strict (invalid input
// fails, no best-fit forms), made to agree with glibc's CP936 character for
// character: GBK's user-defined areas (AAA1-AFFE, F8A1-FEFE, A140-A7A0),
// which Windows maps to the private use area, count as unmapped, and so does
// every other private-use character Windows gives or is given.
//
// A whole piece is converted at once; only a piece that fails is walked one
// character at a time to find where it fails.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "text/codepage_converter.h"

namespace zv::text {

namespace {

constexpr UINT kGbkCodePage = 936;

bool IsPrivateUse(char16_t unit) { return unit >= 0xE000 && unit <= 0xF8FF; }

bool HasPrivateUse(std::u16string_view wide) {
  for (const char16_t unit : wide)
    if (IsPrivateUse(unit)) return true;
  return false;
}

UINT CodePageOf(Encoding encoding) { return encoding == Encoding::Gbk ? kGbkCodePage : CP_UTF8; }

// `narrow` (GBK or UTF-8) as UTF-16, or nothing when any character fails.
bool NarrowToWide(std::string_view narrow, Encoding from, std::u16string& wide) {
  wide.clear();
  if (narrow.empty()) return true;
  const int size = static_cast<int>(narrow.size());
  const int units =
      MultiByteToWideChar(CodePageOf(from), MB_ERR_INVALID_CHARS, narrow.data(), size, nullptr, 0);
  if (units <= 0) return false;
  wide.resize(static_cast<size_t>(units));
  MultiByteToWideChar(CodePageOf(from), MB_ERR_INVALID_CHARS, narrow.data(), size,
                      reinterpret_cast<wchar_t*>(wide.data()), units);
  return from != Encoding::Gbk || !HasPrivateUse(wide);
}

// `wide` as GBK or UTF-8 appended to `out`, or false (and `out` as it was)
// when any character fails.
bool WideToNarrow(std::u16string_view wide, Encoding to, std::string& out) {
  if (wide.empty()) return true;
  if (to == Encoding::Gbk && HasPrivateUse(wide)) return false;
  const auto* units = reinterpret_cast<const wchar_t*>(wide.data());
  const int count = static_cast<int>(wide.size());
  BOOL usedDefault = FALSE;
  BOOL* const usedDefaultPtr = to == Encoding::Gbk ? &usedDefault : nullptr;
  const DWORD flags = to == Encoding::Gbk ? WC_NO_BEST_FIT_CHARS : WC_ERR_INVALID_CHARS;
  const int bytes =
      WideCharToMultiByte(CodePageOf(to), flags, units, count, nullptr, 0, nullptr, usedDefaultPtr);
  if (bytes <= 0 || usedDefault) return false;
  const size_t had = out.size();
  out.resize(had + static_cast<size_t>(bytes));
  WideCharToMultiByte(CodePageOf(to), flags, units, count, out.data() + had, bytes, nullptr,
                      nullptr);
  return true;
}

std::u16string_view AsWide(std::string_view bytes) {
  return {reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / sizeof(char16_t)};
}

// The whole of `input` converted and appended to `out`, or false (and `out`
// as it was) when any character fails.
bool ConvertWhole(std::string_view input, Encoding from, Encoding to, std::string& out) {
  if (from == Encoding::Utf16) {
    if (input.size() % sizeof(char16_t) != 0) return false;
    const std::u16string_view wide = AsWide(input);
    for (size_t i = 0; i < wide.size(); ++i) {  // lone surrogates fail, as in iconv
      const bool high = wide[i] >= 0xD800 && wide[i] <= 0xDBFF;
      const bool low = wide[i] >= 0xDC00 && wide[i] <= 0xDFFF;
      if (low) return false;
      if (high && (i + 1 == wide.size() || wide[i + 1] < 0xDC00 || wide[i + 1] > 0xDFFF))
        return false;
      if (high) ++i;
    }
    return WideToNarrow(wide, to, out);
  }
  std::u16string wide;
  if (!NarrowToWide(input, from, wide)) return false;
  if (to == Encoding::Utf16) {
    out.append(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(char16_t));
    return true;
  }
  return WideToNarrow(wide, to, out);
}

// Bytes of the first piece a conversion tries whole; each piece that converts
// doubles the next.
constexpr size_t kFirstPiece = 64;

// The bytes of the whole characters that begin in the first `limit` bytes of
// `input`.
size_t PieceEnd(std::string_view input, Encoding from, size_t limit) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
  size_t end = 0;
  while (end < input.size() && end < limit)
    end += CharacterLength(from, bytes + end, input.size() - end);
  return std::min(end, input.size());
}

}  // namespace

// Converts doubling pieces whole; in the piece that fails, one character at a
// time up to the one that fails. The work stays within a few times what the
// call converts, so a text with many characters that fail (one call after
// each) stays linear.
size_t ConvertPrefix(std::string_view input, Encoding from, Encoding to, std::string& out) {
  size_t done = 0;
  for (size_t limit = kFirstPiece; done < input.size(); limit *= 2) {
    const std::string_view rest = input.substr(done);
    const size_t piece = PieceEnd(rest, from, limit);
    if (ConvertWhole(rest.substr(0, piece), from, to, out)) {
      done += piece;
      continue;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
    while (done < input.size()) {
      const size_t length = CharacterLength(from, bytes + done, input.size() - done);
      if (!ConvertWhole(input.substr(done, length), from, to, out)) return done;
      done += length;
    }
  }
  return done;
}

}  // namespace zv::text
