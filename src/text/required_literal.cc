#include "text/required_literal.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zv::text {

namespace {

constexpr size_t kNone = std::string_view::npos;

// Below this rarity a literal search does not pay (about three markup characters).
constexpr int kWorthSearching = 6;

bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool IsAsciiAlnum(char32_t c) { return IsAsciiLetter(c) || IsDigit(c); }

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), FoldAscii);
  return text;
}

int HexValue(char c) {
  if (IsDigit(static_cast<unsigned char>(c))) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of the `digits` hexadecimal digits at `text`, or nothing.
std::optional<char32_t> HexNumber(std::string_view text, size_t digits) {
  if (text.size() < digits) return std::nullopt;
  char32_t value = 0;
  for (size_t i = 0; i < digits; ++i) {
    const int digit = HexValue(text[i]);
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<char32_t>(digit);
  }
  return value;
}

std::string EncodeUtf8(char32_t c) {
  std::string bytes;
  if (c < 0x80) {
    bytes += static_cast<char>(c);
  } else if (c < 0x800) {
    bytes += static_cast<char>(0xC0 | c >> 6);
    bytes += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    bytes += static_cast<char>(0xE0 | c >> 12);
    bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    bytes += static_cast<char>(0x80 | (c & 0x3F));
  }
  return bytes;
}

// The code point of the UTF-8 character `bytes` (well-formed: the pattern
// came out of a conversion).
char32_t DecodeUtf8(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (bytes.size() == 1) return lead;
  char32_t c = lead & (0x3Fu >> (bytes.size() - 1));
  for (size_t i = 1; i < bytes.size(); ++i)
    c = c << 6 | (static_cast<unsigned char>(bytes[i]) & 0x3Fu);
  return c;
}

size_t Utf8Length(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  return lead < 0xF0 ? 3 : 4;
}

// Whether an ASCII-lowered search finds `c` wherever a caseless match does:
// true for characters without case partners. PCRE2 folds Unicode case in UTF
// mode, where K and S also match U+212A and U+017F, so those two are out.
bool FoldsSafely(char32_t c) {
  if (c < 0x80) return !IsAsciiLetter(c) || (c != 'k' && c != 'K' && c != 's' && c != 'S');
  const bool cjk = c >= 0x3000 && c <= 0x9FFF;  // CJK punctuation, kana, ideographs
  const bool fullWidthPunctuation = c >= 0xFF01 && c <= 0xFF20;
  return cjk || fullWidthPunctuation;
}

// How common a byte is in HTML pages with Chinese text, as a rarity weight.
int Rarity(unsigned char b) {
  if (b == ' ') return 0;
  if (b == '\n' || b == '\r' || b == '\t') return 1;
  if (b >= 0x80) return b >= 0xC0 ? 2 : 3;  // lead bytes repeat more than continuations
  if (IsAsciiLetter(b) || std::string_view("<>\"=/").find(static_cast<char>(b)) != kNone) return 2;
  if (IsDigit(b) || std::string_view(".:-_").find(static_cast<char>(b)) != kNone) return 3;
  return 4;
}

int Rarity(std::string_view text) {
  int rarity = 0;
  for (const char c : text) rarity += Rarity(static_cast<unsigned char>(c));
  return rarity;
}

// The end (index after) of the character class that opens at `open`, or kNone
// when it does not end or holds a POSIX class.
size_t ClassEnd(std::string_view p, size_t open) {
  size_t i = open + 1;
  if (i < p.size() && p[i] == '^') ++i;
  if (i < p.size() && p[i] == ']') ++i;  // a leading ']' stands for itself
  while (i < p.size()) {
    if (p[i] == '\\') {
      i += 2;
    } else if (p[i] == '[' && i + 1 < p.size() && p[i + 1] == ':') {
      return kNone;
    } else if (p[i] == ']') {
      return i + 1;
    } else {
      ++i;
    }
  }
  return kNone;
}

// The extent of a sequence: where it ends (at an unmatched ")" or the end of
// the pattern) and whether "|" splits it into alternatives.
struct SequenceShape {
  size_t end;
  bool alternatives = false;
};

std::optional<SequenceShape> ShapeOfSequence(std::string_view p, size_t begin) {
  SequenceShape shape{p.size()};
  int depth = 0;
  for (size_t i = begin; i < p.size();) {
    const char c = p[i];
    if (c == '\\') {
      i += 2;
    } else if (c == '[') {
      i = ClassEnd(p, i);
      if (i == kNone) return std::nullopt;
    } else if (c == ')' && depth == 0) {
      shape.end = i;
      return shape;
    } else {
      if (c == '(') ++depth;
      if (c == ')') --depth;
      if (c == '|' && depth == 0) shape.alternatives = true;
      ++i;
    }
  }
  return depth == 0 ? std::optional(shape) : std::nullopt;
}

bool StartsQuantifier(std::string_view p, size_t i) {
  return i < p.size() && std::string_view("*+?{").find(p[i]) != kNone;
}

// The end of the quantifier at `i` (with a lazy or possessive mark), or `i`
// for a "{" that does not open a counted repeat.
size_t QuantifierEnd(std::string_view p, size_t i) {
  size_t end = i + 1;
  if (p[i] == '{') {
    const auto digitsEnd = [&p](size_t from) {
      while (from < p.size() && IsDigit(static_cast<unsigned char>(p[from]))) ++from;
      return from;
    };
    size_t k = digitsEnd(i + 1);
    if (k == i + 1) return i;
    if (k < p.size() && p[k] == ',') k = digitsEnd(k + 1);
    if (k >= p.size() || p[k] != '}') return i;
    end = k + 1;
  }
  if (end < p.size() && (p[end] == '?' || p[end] == '+')) ++end;
  return end;
}

// A literal run of the pattern's top-level sequence.
struct Run {
  std::string text;
  bool onStartLine = false;
};

// Reads a pattern item by item, collecting the literal runs of its top-level
// sequence. Groups that are neither repeated nor split into alternatives are
// read through; everything else ends the current run.
class PatternReader {
 public:
  PatternReader(std::string_view pattern, bool caseless) : p_(pattern), caseless_(caseless) {}

  // False when the pattern uses a construct this reader does not follow.
  bool Read() {
    const auto whole = ShapeOfSequence(p_, 0);
    if (!whole || whole->alternatives || whole->end != p_.size()) return false;
    for (size_t i = 0; i < p_.size();) {
      const char c = p_[i];
      if (c == '\\') {
        if (!ReadEscape(i)) return false;
      } else if (c == '[') {
        i = ClassEnd(p_, i);
        if (i == kNone) return false;
        Other(false);
      } else if (c == '(') {
        if (!ReadGroup(i)) return false;
      } else if (c == ')') {
        ++i;  // the end of a group read through
      } else if (c == '.' || c == '^' || c == '$') {
        Other(true);
        ++i;
      } else if (StartsQuantifier(p_, i)) {
        i = ReadQuantifier(i);
      } else {
        const size_t length = std::min(Utf8Length(static_cast<unsigned char>(c)), p_.size() - i);
        const std::string_view character = p_.substr(i, length);
        Literal(DecodeUtf8(character), character);
        i += length;
      }
    }
    EndRun();
    return true;
  }

  const std::vector<Run>& Runs() const { return runs_; }

 private:
  // A literal character: part of the current run when a search can find it.
  void Literal(char32_t c, std::string_view bytes) {
    if (caseless_ && !FoldsSafely(c)) {
      Other(c != '\n');
      return;
    }
    if (current_.text.empty()) current_.onStartLine = lineFree_;
    current_.text += bytes;
    lastLiteralBytes_ = bytes.size();
    if (c == '\n') lineFree_ = false;
  }

  // An item that is not a literal (or a zero-width one); `lineFree` when it
  // never matches a line feed.
  void Other(bool lineFree) {
    EndRun();
    lineFree_ = lineFree_ && lineFree;
  }

  void EndRun() {
    if (!current_.text.empty()) runs_.push_back(current_);
    current_ = {};
    lastLiteralBytes_ = 0;
  }

  // A quantifier makes the literal character before it optional or repeated,
  // so the run ends before that character.
  size_t ReadQuantifier(size_t i) {
    current_.text.resize(current_.text.size() - lastLiteralBytes_);
    EndRun();
    const size_t end = QuantifierEnd(p_, i);
    if (end > i) return end;
    Other(true);  // a "{" that stands for itself
    return i + 1;
  }

  bool ReadGroup(size_t& i) {
    size_t contents = i + 1;
    if (p_.substr(i, 3) == "(?:") {
      contents = i + 3;
    } else if (contents < p_.size() && (p_[contents] == '?' || p_[contents] == '*')) {
      return false;  // options, assertions, named groups, verbs
    }
    const auto shape = ShapeOfSequence(p_, contents);
    if (!shape || shape->end == p_.size()) return false;
    const size_t after = shape->end + 1;
    if (!shape->alternatives && !StartsQuantifier(p_, after)) {
      lastLiteralBytes_ = 0;
      i = contents;  // read through: its items join the sequence
      return true;
    }
    Other(false);
    i = StartsQuantifier(p_, after) ? std::max(after + 1, QuantifierEnd(p_, after)) : after;
    return true;
  }

  bool ReadEscape(size_t& i) {
    if (i + 1 >= p_.size()) return false;
    const char c = p_[i + 1];
    const std::string_view controls = "nrtf";
    const std::string_view lineFreeClasses = "dwShVN";
    const std::string_view otherClasses = "DWsHvR";
    const std::string_view zeroWidth = "bBAzZG";
    if (controls.find(c) != kNone) {
      const char control = "\n\r\t\f"[controls.find(c)];
      Literal(static_cast<unsigned char>(control), std::string(1, control));
      i += 2;
    } else if (lineFreeClasses.find(c) != kNone || zeroWidth.find(c) != kNone) {
      Other(true);
      i += 2;
    } else if (otherClasses.find(c) != kNone) {
      Other(false);
      i += 2;
    } else if (c == 'u' || c == 'x') {
      const size_t digits = c == 'u' ? 4 : 2;
      const auto value = HexNumber(p_.substr(i + 2), digits);
      if (!value || (*value >= 0xD800 && *value <= 0xDFFF)) return false;
      Literal(*value, EncodeUtf8(*value));
      i += 2 + digits;
    } else if (IsAsciiAlnum(static_cast<unsigned char>(c))) {
      return false;  // backreferences, quoting, properties, \K and the like
    } else {
      const size_t length = std::min(Utf8Length(static_cast<unsigned char>(c)), p_.size() - i - 1);
      const std::string_view character = p_.substr(i + 1, length);
      Literal(DecodeUtf8(character), character);
      i += 1 + length;
    }
    return true;
  }

  std::string_view p_;
  bool caseless_;
  std::vector<Run> runs_;
  Run current_;
  size_t lastLiteralBytes_ = 0;  // of the character that ended the current run, if a literal
  bool lineFree_ = true;         // nothing so far can match a line feed
};

// The anchors of a literal: its rarest byte, and the rarest of the others
// (the farthest from the first among equals).
void SetAnchors(RequiredLiteral& literal) {
  const std::string& text = literal.text;
  const auto rarity = [&text](size_t i) { return Rarity(static_cast<unsigned char>(text[i])); };
  for (size_t i = 0; i < text.size(); ++i) {
    if (rarity(i) > rarity(literal.anchor)) literal.anchor = i;
  }
  const auto distance = [&literal](size_t i) {
    return i > literal.anchor ? i - literal.anchor : literal.anchor - i;
  };
  literal.secondAnchor = literal.anchor;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == literal.anchor) continue;
    const bool rarer =
        literal.secondAnchor == literal.anchor || rarity(i) > rarity(literal.secondAnchor) ||
        (rarity(i) == rarity(literal.secondAnchor) && distance(i) > distance(literal.secondAnchor));
    if (rarer) literal.secondAnchor = i;
  }
}

constexpr size_t kLanes = 16;

// What an anchor byte is compared with: the text's byte, with bit 0x20 set
// first when a caseless literal's anchor is a letter (lowered in the literal).
struct Anchor {
  size_t at;
  char byte;
  char fold;  // 0x20 or 0

  Anchor(const RequiredLiteral& literal, size_t anchor)
      : at(anchor),
        byte(literal.text[anchor]),
        fold(literal.caseless && IsAsciiLetter(static_cast<unsigned char>(byte)) ? 0x20 : 0) {}
};

// Tells, sixteen positions at a time, where both anchor bytes of a literal
// sit: bit i of Hits(p) for the literal starting at p + i. `p` must hold
// kLanes positions whole, anchors included.
#if defined(__SSE2__)
class AnchorFilter {
 public:
  explicit AnchorFilter(const RequiredLiteral& literal)
      : first_(literal, literal.anchor), second_(literal, literal.secondAnchor) {}

  uint32_t Hits(const char* p) const {
    const __m128i both = _mm_and_si128(Same(p, first_), Same(p, second_));
    return static_cast<uint32_t>(_mm_movemask_epi8(both));
  }

 private:
  static __m128i Same(const char* p, const Anchor& anchor) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + anchor.at));
    return _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(anchor.fold)),
                          _mm_set1_epi8(anchor.byte));
  }

  Anchor first_;
  Anchor second_;
};
#else
class AnchorFilter {
 public:
  explicit AnchorFilter(const RequiredLiteral& literal)
      : first_(literal, literal.anchor), second_(literal, literal.secondAnchor) {}

  uint32_t Hits(const char* p) const {
    uint32_t hits = 0;
    for (size_t lane = 0; lane < kLanes; ++lane) {
      hits |= static_cast<uint32_t>(Same(p + lane, first_) && Same(p + lane, second_)) << lane;
    }
    return hits;
  }

 private:
  static bool Same(const char* p, const Anchor& anchor) {
    return static_cast<char>(p[anchor.at] | anchor.fold) == anchor.byte;
  }

  Anchor first_;
  Anchor second_;
};
#endif

// Whether `text` is `literal`, letters of either case matching when it is caseless.
bool SameText(std::string_view text, const RequiredLiteral& literal) {
  if (!literal.caseless) return text == literal.text;
  return std::equal(text.begin(), text.end(), literal.text.begin(), literal.text.end(),
                    [](char a, char b) { return FoldAscii(a) == b; });
}

}  // namespace

std::optional<RequiredLiteral> RarestRequiredLiteral(std::string_view patternUtf8, bool caseless) {
  PatternReader reader(patternUtf8, caseless);
  if (!reader.Read()) return std::nullopt;
  // A literal on the match's first line also tells where the match can start,
  // so it wins over a rarer one that only tells whether there is a match.
  const auto rank = [](const Run& run) { return std::pair(run.onStartLine, Rarity(run.text)); };
  const auto worth = [](const Run& run) { return Rarity(run.text) >= kWorthSearching; };
  std::vector<Run> candidates;
  std::copy_if(reader.Runs().begin(), reader.Runs().end(), std::back_inserter(candidates), worth);
  if (candidates.empty()) return std::nullopt;
  const Run& best =
      *std::max_element(candidates.begin(), candidates.end(),
                        [&rank](const Run& a, const Run& b) { return rank(a) < rank(b); });
  RequiredLiteral literal;
  literal.text = caseless ? LowerAscii(best.text) : best.text;
  literal.caseless = caseless && std::any_of(best.text.begin(), best.text.end(), [](char c) {
                       return IsAsciiLetter(static_cast<unsigned char>(c));
                     });
  literal.onStartLine = best.onStartLine;
  SetAnchors(literal);
  return literal;
}

size_t FindRequiredLiteral(const RequiredLiteral& literal, std::string_view text, size_t from) {
  const std::string_view needle = literal.text;
  if (needle.size() > text.size() || from > text.size() - needle.size()) return kNone;
  const size_t lastStart = text.size() - needle.size();
  const auto isAt = [&](size_t start) {
    return SameText(text.substr(start, needle.size()), literal);
  };
  const AnchorFilter filter(literal);
  size_t start = from;
  while (start + kLanes - 1 <= lastStart) {
    // A tight run over the blocks without both anchors, then comparisons.
    uint32_t hits = 0;
    for (; start + kLanes - 1 <= lastStart; start += kLanes) {
      hits = filter.Hits(text.data() + start);
      if (hits != 0) break;
    }
    for (; hits != 0; hits &= hits - 1) {
      const size_t at = start + static_cast<size_t>(std::countr_zero(hits));
      if (isAt(at)) return at;
    }
    if (start + kLanes - 1 <= lastStart) start += kLanes;
  }
  for (; start <= lastStart; ++start) {
    if (isAt(start)) return start;
  }
  return kNone;
}

}  // namespace zv::text
