// The code-page table: what this build's conversions make of every one- and
// two-byte GBK sequence and of every BMP code point, one line per input. The
// Linux build writes it (tests/tools/codepage_table.cc); the Windows build's
// test compares its own with it line for line, so the two systems' converters
// are shown to agree on every character.
#pragma once

#include <string>
#include <vector>

namespace zv::testing {

// Lines "g <bytes>\t<UTF-16 units>\t<UTF-8 bytes>" for GBK input (ToWide and
// GbkToUtf8) and "u <unit>\t<GBK bytes>\t<GBK via UTF-8>\t<UTF-8 bytes>" for a
// BMP unit (FromWide to GBK, Utf8ToGbk, FromWide to UTF-8), all in hex.
std::vector<std::string> CodepageTableLines();

}  // namespace zv::testing
