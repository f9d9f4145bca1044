// RequiredLiteral: a piece of literal text that every match of a pattern
// holds, derived from the pattern's text when it is compiled, so a fast
// substring search can rule out (or skip to) the places where a match can be
// before the regular expression runs.
//
// Pure functions: safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zv::text {

struct RequiredLiteral {
  std::string text;          // UTF-8; ASCII letters lowered when `caseless`
  bool caseless = false;     // ASCII letters in `text` match either case
  bool onStartLine = false;  // no match holds a line feed before the literal
  // Where in `text` its two rarest bytes are: a search looks at positions
  // where both sit before it compares the whole literal.
  size_t anchor = 0;
  size_t secondAnchor = 0;
};

// The rarest literal that every match of `patternUtf8` holds: PCRE2 syntax in
// UTF mode, matching ASCII letters in either case when `caseless`. The pattern
// is read conservatively: literal runs of its top-level sequence, also through
// groups that are neither repeated nor split into alternatives. Nothing when
// it has no literal worth a search, or uses a construct this reading does not
// follow (alternatives at the top, option settings, quoting, a backreference,
// ...). Rarity is judged by how common each byte is in HTML pages with
// Chinese text: runs of spaces and markup characters count little.
std::optional<RequiredLiteral> RarestRequiredLiteral(std::string_view patternUtf8, bool caseless);

// The first occurrence of `literal` in `text` at or after `from`, or npos.
// Sixteen positions are tested at a time for the two anchor bytes, and only
// where both sit is the whole literal compared.
size_t FindRequiredLiteral(const RequiredLiteral& literal, std::string_view text, size_t from);

}  // namespace zv::text
