// RegexMatcher: one regular expression over one text, matches and groups
// numbered from 1; a missing match or group yields the empty text.
//
// The dialect is that of the classic script regular-expression object: "."
// matches every character but LF, lazy "*?", \s \S [\s\S], \uXXXX, Multiline,
// Global and IgnoreCase; after an empty match the next one is sought one
// character further on. Subjects and patterns are GBK texts; matching runs on
// their UTF-8 form with PCRE2. A pattern is compiled (with its JIT code) once
// for the whole process and shared, immutable, by every thread; match data
// and JIT stacks belong to the searching thread. A match limit bounds the work
// of one Search, so a hostile page yields "no match" instead of hanging the
// caller. Where every match must hold some literal text, the pattern's
// rarest such literal (derived when it is compiled) is sought first: without
// it there is no match, and the expression is tried only where it allows a
// match to start.
//
// IgnoreCase folds the letters PCRE2 folds in UTF mode: besides A-Z also
// non-ASCII letters (full-width Latin, Greek, Cyrillic); the installed PCRE2
// has no option to fold ASCII letters only.
//
// Thread rule: a matcher is used only by the thread that constructed it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "text/text.h"

namespace zv::text {

// A subject made ready for searching: its GBK text, up to the first zero
// byte, and that text's UTF-8 form, which the matching runs on. Made once and
// shared, immutable, by any number of searches, matchers and threads, so a
// page is held and converted once.
class SearchSubject {
 public:
  explicit SearchSubject(Text gbk);
  // From UTF-8 bytes, as a page arrives: the GBK text is what Utf8ToGbk makes
  // of them (invalid sequences and characters without a GBK form become "?").
  static SearchSubject FromUtf8(std::string_view utf8);

  const Text& Gbk() const { return gbk_; }
  const std::string& Utf8() const { return utf8_; }

 private:
  SearchSubject(Text gbk, std::string utf8) : gbk_(std::move(gbk)), utf8_(std::move(utf8)) {}

  Text gbk_;
  std::string utf8_;
};

struct SearchOptions {
  bool caseSensitive = false;
  bool multiLine = true;
  // Off: the search ends at the first match, which is the first match of the
  // same search with it on; for callers that read only match 1.
  bool global = true;
  bool quoteEscape = false;  // "#引号" in the pattern stands for a double quote
};

class RegexMatcher {
 public:
  RegexMatcher();
  ~RegexMatcher();
  RegexMatcher(const RegexMatcher&) = delete;
  RegexMatcher& operator=(const RegexMatcher&) = delete;

  // Discards everything of the previous Search, then collects the matches of
  // `pattern` in `subject`. True when matching ran (also with no match);
  // false for an invalid pattern or when the match limit was hit.
  [[nodiscard]] bool Search(const Text& pattern, const Text& subject, SearchOptions options = {});
  // As above, on a subject made ready once and shared.
  [[nodiscard]] bool Search(const Text& pattern, std::shared_ptr<const SearchSubject> subject,
                            SearchOptions options = {});

  // The pattern of the last Search as the engine holds it; empty before any.
  Text PatternText() const;
  // The subject with every match (Global off: the first) replaced; "$1"-style
  // references name groups ($n, $nn, $&, $`, $' and $$; a reference to a group
  // the pattern lacks stays as written). Empty when the last Search failed.
  Text ReplaceMatches(const Text& replacement = {}) const;
  int MatchCount() const;
  // Match k (from 1); `position`, when given, receives the 0-based byte offset
  // of the returned text in the GBK subject, or -2 when it is not found. The
  // text is sought byte by byte from the 1-based position equal to the match's
  // UTF-16 index (never past its GBK offset), ignoring case when the pattern
  // does; an empty text is never found.
  Text MatchText(int k, int* position = nullptr) const;
  // Group g (from 1) of match k (from 1); empty when either does not exist or
  // the group took no part in the match. Its position is sought from where
  // the match is sought, so it is that of the first occurrence of the group's
  // text from there on.
  Text SubmatchText(int k, int g, int* position = nullptr) const;
  // The number of groups of the first match; 0 without matches.
  int SubmatchCount() const;

  // Why the last Search failed (a PCRE2 message), empty after a success.
  const std::string& LastError() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Compiles `pattern` as Search would with `options` (keeping it where a
// later Search finds it) and gives its number of groups; nothing, with
// `error` set to PCRE2's message and the offset in the UTF-8 pattern, when it
// does not compile.
std::optional<int> PatternGroupCount(const Text& pattern, std::string* error,
                                     SearchOptions options = {});

}  // namespace zv::text
