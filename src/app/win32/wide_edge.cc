/*
 * Converts between the controls' UTF-16 strings and GBK or UTF-8. It reads a wstring's storage as
 * char16_t, which the static_assert allows, and hands it to the text library's code page
 * functions.
 */
#include "app/win32/wide_edge.h"

#include "text/codepage.h"

namespace zv::app::win32 {

namespace {

// wchar_t is a UTF-16 unit on Windows.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

// A view into `wide`'s buffer, valid only while that string lives; each caller uses it at once.
std::u16string_view Units(const std::wstring& wide) {
  return {reinterpret_cast<const char16_t*>(wide.data()), wide.size()};
}

std::wstring Wide(const std::u16string& units) {
  return {reinterpret_cast<const wchar_t*>(units.data()), units.size()};
}

}  // namespace

std::wstring FromGbk(const text::Text& gbk) { return Wide(text::ToWide(gbk, text::CodePage::Gbk)); }

text::Text ToGbk(const std::wstring& shown) {
  return text::FromWide(Units(shown), text::CodePage::Gbk);
}

std::string Utf8Of(const std::wstring& path) {
  return text::FromWide(Units(path), text::CodePage::Utf8);
}

std::wstring FromUtf8(const std::string& utf8) {
  return Wide(text::ToWide(utf8, text::CodePage::Utf8));
}

}  // namespace zv::app::win32
