// The system's code-page converter, under the conversions of codepage.h:
// iconv on Linux (codepage_linux.cc); MultiByteToWideChar and
// WideCharToMultiByte with code pages 936 and 65001 on Windows
// (codepage_windows.cc), made to agree with Linux character for character.
//
// Strict: a character that is invalid in the source or has no form in the
// target stops the conversion there (codepage.cc replaces it and goes on).
// Thread-safe: every call uses its own conversion state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zv::text {

// UTF-16 in the machine's byte order.
enum class Encoding { Gbk, Utf8, Utf16, Count };

// Appends to `out` the conversion of the longest prefix of `input` whose
// characters all convert, and returns that prefix's length in bytes.
size_t ConvertPrefix(std::string_view input, Encoding from, Encoding to, std::string& out);

// How many bytes the character at the start of p[0, n) takes in `encoding`
// (n > 0): at least one; an ill-formed sequence counts as one character.
size_t CharacterLength(Encoding encoding, const unsigned char* p, size_t n);

}  // namespace zv::text
