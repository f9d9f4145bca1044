/*
 * Builds the code-page table by sending inputs through the text module's converters and printing
 * each input and its outputs in hex. The inputs are every single byte, every two-byte sequence
 * with a lead byte from 0x81 to 0xFE, and every nonzero BMP unit.
 */
#include "support/codepage_table.h"

#include <cstdio>

#include "text/codepage.h"

namespace zv::testing {

namespace {

std::string Hex(std::string_view bytes) {
  std::string hex;
  char digits[3];
  for (const char byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(byte));
    hex += digits;
  }
  return hex;
}

std::string Hex(std::u16string_view units) {
  std::string hex;
  char digits[6];
  for (const char16_t unit : units) {
    // Each unit prints as four hex digits and a space, which needs five characters plus the
    // terminator, hence six; e.g. 0x4E2D gives "4E2D ".
    std::snprintf(digits, sizeof digits, "%04X ", static_cast<unsigned>(unit));
    hex += digits;
  }
  return hex;
}

std::string GbkLine(std::string_view gbk) {
  return "g " + Hex(gbk) + "\t" + Hex(text::ToWide(gbk, text::CodePage::Gbk)) + "\t" +
         Hex(text::GbkToUtf8(gbk));
}

// UTF-8 of a BMP unit that is no surrogate.
std::string Utf8Of(char16_t unit) {
  return text::FromWide(std::u16string_view(&unit, 1), text::CodePage::Utf8);
}

std::string UnitLine(char16_t unit) {
  const std::u16string_view wide(&unit, 1);
  const bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
  return "u " + Hex(wide) + "\t" + Hex(text::FromWide(wide, text::CodePage::Gbk)) + "\t" +
         (surrogate ? "" : Hex(text::Utf8ToGbk(Utf8Of(unit)))) + "\t" + Hex(Utf8Of(unit));
}

}  // namespace

std::vector<std::string> CodepageTableLines() {
  std::vector<std::string> lines;
  for (int byte = 1; byte <= 0xFF; ++byte) lines.push_back(GbkLine(std::string(1, char(byte))));
  // Byte 0 and unit 0 are left out, and each lead byte is paired with every trail byte from 1 to
  // 0xFF, including pairs GBK leaves undefined, so the table also shows how those convert.
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 1; trail <= 0xFF; ++trail)
      lines.push_back(GbkLine(std::string{char(lead), char(trail)}));
  }
  for (int unit = 1; unit <= 0xFFFF; ++unit) lines.push_back(UnitLine(char16_t(unit)));
  return lines;
}

}  // namespace zv::testing
