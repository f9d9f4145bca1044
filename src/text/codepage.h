// Code-page conversions between GBK, UTF-8 and UTF-16.
//
// ToWide and FromWide are the platform's converter (iconv). Utf8ToGbk and
// GbkToUtf8 give exactly what going through UTF-16 with them gives, at memory
// speed: ASCII is copied a word at a time, every other character is looked up
// in tables asked of that converter once per process, on first use (a few
// milliseconds).
//
// Unmappable characters become "?"; invalid input sequences become U+FFFD on
// the way to UTF-16 (and so "?" on the way on to GBK). Thread-safe: every
// call uses its own conversion state, and the tables are immutable once built.
#pragma once

#include <string>
#include <string_view>

#include "text/text.h"

namespace zv::text {

enum class CodePage { Gbk = 936, Utf8 = 65001 };

// Multi-byte text in `codePage` to UTF-16; the input ends at its first zero byte.
std::u16string ToWide(std::string_view text, CodePage codePage);
// UTF-16 to multi-byte text in `codePage`; the input ends at its first zero unit.
std::string FromWide(std::u16string_view wide, CodePage codePage);

// UTF-8 straight to GBK and back, with the same rules as going through UTF-16.
Text Utf8ToGbk(std::string_view utf8);
std::string GbkToUtf8(std::string_view gbk);
// GbkToUtf8(gbk) appended to `utf8`, which keeps what it held.
void AppendGbkToUtf8(std::string_view gbk, std::string& utf8);

// One text in both forms: `gbk` is Utf8ToGbk of the input, `utf8` is
// GbkToUtf8 of `gbk`. Where every character of the input converts to GBK and
// back to itself, `utf8` is the input up to its first zero byte, copied
// rather than converted a second time.
struct GbkAndUtf8 {
  Text gbk;
  std::string utf8;
};
GbkAndUtf8 Utf8ToGbkAndBack(std::string_view utf8);

// True when `bytes` is well-formed UTF-8 throughout (no overlong forms, no
// surrogates, nothing past U+10FFFF, no sequence cut short). Zero bytes are
// ASCII here; the empty input is well-formed.
bool IsWellFormedUtf8(std::string_view bytes);

// Short spellings for fixed texts written in the sources as UTF-8 literals:
// Gbk("采集完成") is the GBK text the engine stores and compares.
inline Text Gbk(std::string_view utf8) { return Utf8ToGbk(utf8); }

}  // namespace zv::text
