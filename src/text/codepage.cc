#include "text/codepage.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>

#include "text/codepage_converter.h"

namespace zv::text {

namespace {

Encoding EncodingOf(CodePage codePage) {
  return codePage == CodePage::Gbk ? Encoding::Gbk : Encoding::Utf8;
}

bool InRange(unsigned char b, unsigned char low, unsigned char high) {
  return b >= low && b <= high;
}

// What a UTF-8 lead byte announces: how many continuation bytes follow, and
// the range the first of them must lie in (which rules out overlong forms,
// surrogates and code points past U+10FFFF). No continuations: not a lead.
struct Utf8Lead {
  size_t continuations = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
};

Utf8Lead DescribeUtf8Lead(unsigned char lead) {
  Utf8Lead described;
  if (InRange(lead, 0xC2, 0xDF)) {
    described.continuations = 1;
  } else if (InRange(lead, 0xE0, 0xEF)) {
    described.continuations = 2;
    if (lead == 0xE0) described.low = 0xA0;
    if (lead == 0xED) described.high = 0x9F;
  } else if (InRange(lead, 0xF0, 0xF4)) {
    described.continuations = 3;
    if (lead == 0xF0) described.low = 0x90;
    if (lead == 0xF4) described.high = 0x8F;
  }
  return described;
}

constexpr char32_t kReplacementCharacter = 0xFFFD;

// The UTF-8 sequence at the start of p[0, n).
struct Utf8Sequence {
  size_t length;       // bytes the sequence takes (at least one)
  char32_t character;  // kReplacementCharacter when it is ill-formed
  bool wellFormed;
};

// The whole sequence when it is well-formed, else its maximal ill-formed
// prefix (at least one byte), which stands for one replacement character.
Utf8Sequence ReadAnyUtf8(const unsigned char* p, size_t n) {
  const Utf8Lead lead = DescribeUtf8Lead(p[0]);
  if (lead.continuations == 0 || n < 2 || !InRange(p[1], lead.low, lead.high)) {
    return {1, kReplacementCharacter, false};
  }
  char32_t character = p[0] & (0x3Fu >> lead.continuations);
  size_t length = 1;
  while (length <= lead.continuations && length < n && InRange(p[length], 0x80, 0xBF)) {
    character = character << 6 | (p[length] & 0x3Fu);
    ++length;
  }
  const bool wellFormed = length == lead.continuations + 1;
  return {length, wellFormed ? character : kReplacementCharacter, wellFormed};
}

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// ReadAnyUtf8, with the two- and three-byte characters of Chinese text read
// at once.
inline Utf8Sequence ReadUtf8(const unsigned char* p, size_t n) {
  if (n >= 3 && (p[0] & 0xF0) == 0xE0 && IsContinuation(p[1]) && IsContinuation(p[2])) {
    const char32_t c = char32_t{p[0] & 0x0Fu} << 12 | char32_t{p[1] & 0x3Fu} << 6 | (p[2] & 0x3Fu);
    if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) return {3, c, true};
  } else if (n >= 2 && InRange(p[0], 0xC2, 0xDF) && IsContinuation(p[1])) {
    return {2, char32_t{p[0] & 0x1Fu} << 6 | (p[1] & 0x3Fu), true};
  }
  return ReadAnyUtf8(p, n);
}

bool IsGbkLead(unsigned char b) { return InRange(b, 0x81, 0xFE); }
bool IsGbkTrail(unsigned char b) { return InRange(b, 0x40, 0xFE) && b != 0x7F; }

size_t GbkCharLength(const unsigned char* p, size_t n) {
  return (IsGbkLead(p[0]) && n >= 2 && IsGbkTrail(p[1])) ? 2 : 1;
}

size_t Utf16CharLength(const unsigned char* p, size_t n) {
  auto unitAt = [p](size_t i) {
    char16_t unit;
    std::memcpy(&unit, p + i, sizeof unit);
    return unit;
  };
  if (n < 4) return std::min<size_t>(n, 2);
  const char16_t first = unitAt(0);
  const char16_t second = unitAt(2);
  const bool pair = first >= 0xD800 && first <= 0xDBFF && second >= 0xDC00 && second <= 0xDFFF;
  return pair ? 4 : 2;
}

// What a character that failed to convert becomes in the target encoding:
// "?" in GBK, U+FFFD elsewhere (an unmappable character only ever fails on
// the way to GBK).
std::string_view Replacement(Encoding to) {
  static constexpr char16_t kWideReplacement = u'\uFFFD';
  switch (to) {
    case Encoding::Gbk:
      return "?";
    case Encoding::Utf8:
      return "\xEF\xBF\xBD";
    default:
      return {reinterpret_cast<const char*>(&kWideReplacement), sizeof kWideReplacement};
  }
}

// Appends `input` converted from `from` to `to` to `out`, replacing every
// character that fails to convert. `growth` bounds the output bytes per input
// byte for the first reservation.
void AppendConverted(std::string_view input, Encoding from, Encoding to, size_t growth,
                     std::string& out) {
  out.reserve(out.size() + input.size() * growth + 4);
  while (!input.empty()) {
    input.remove_prefix(ConvertPrefix(input, from, to, out));
    if (input.empty()) break;
    const size_t skip = std::min(
        input.size(),
        CharacterLength(from, reinterpret_cast<const unsigned char*>(input.data()), input.size()));
    out += Replacement(to);
    input.remove_prefix(skip);
  }
}

// Output bytes per input byte, at most: a GBK byte can become three UTF-8
// bytes (0x80 is U+20AC); UTF-16 takes at most two bytes per narrow byte and
// gives at most three per unit; GBK never needs more bytes than UTF-8.
constexpr size_t kMostGrowth = 3;
constexpr size_t kWideGrowth = 2;

// `piece` through the platform converter, with the replacements above.
std::string PlatformConverted(std::string_view piece, Encoding from, Encoding to) {
  std::string out;
  AppendConverted(piece, from, to, kMostGrowth, out);
  return out;
}

// One character's bytes in the target encoding, in memory order; length 0
// stands for "ask the converter". `comesBack` (kept for GBK forms only): the
// conversion back gives the character again, whatever bytes follow it.
template <size_t kMost>
struct CharacterBytes {
  std::array<char, kMost> bytes{};
  uint8_t length = 0;
  bool comesBack = false;

  static CharacterBytes Of(const std::string& converted) {
    CharacterBytes character;
    if (converted.size() > kMost) return character;
    std::copy(converted.begin(), converted.end(), character.bytes.begin());
    character.length = static_cast<uint8_t>(converted.size());
    return character;
  }
};

// What the platform converter makes of each character a page is made of,
// asked once per character on its first use, so the fast paths below cannot
// disagree with it, and a process pays only for the characters it meets.
// Thread-safe: an entry is one word, and every thread that asks the converter
// for it stores the same value.
class GbkTables {
 public:
  using GbkBytes = CharacterBytes<2>;
  using Utf8Bytes = CharacterBytes<3>;

  static const GbkTables& Get() {
    static const GbkTables tables;
    return tables;
  }

  // The GBK form of BMP character c, c not ASCII.
  GbkBytes GbkOf(char16_t c) const {
    return Lookup<GbkBytes>(gbkOf_[c], [this, c] {
      const std::string_view unit(reinterpret_cast<const char*>(&c), sizeof c);
      GbkBytes gbk = GbkBytes::Of(PlatformConverted(unit, Encoding::Utf16, Encoding::Gbk));
      gbk.comesBack = ComesBack(c, gbk);
      return gbk;
    });
  }

  // The UTF-8 form of the GBK character of `length` bytes (GbkCharLength)
  // at p; p[0] is not ASCII.
  Utf8Bytes Utf8Of(const unsigned char* p, size_t length) const {
    const auto ask = [p, length] {
      const std::string_view gbk(reinterpret_cast<const char*>(p), length);
      return Utf8Bytes::Of(PlatformConverted(gbk, Encoding::Gbk, Encoding::Utf8));
    };
    if (length == 1) return Lookup<Utf8Bytes>(utf8OfByte_[p[0] - 0x80], ask);
    return Lookup<Utf8Bytes>(utf8OfPair_[PairIndex(p[0], p[1])], ask);
  }

 private:
  static constexpr size_t kTrails = 0xFE - 0x40 + 1;
  // An entry: this bit once known, the next when the character comes back,
  // the length in bits 24-27, the bytes below.
  static constexpr uint32_t kKnown = 1u << 31;
  static constexpr uint32_t kComesBack = 1u << 30;

  // Whether GbkToUtf8 turns `gbk`, the GBK form of c, back into c: read back
  // as one character (a lone byte that could lead a pair would take the next
  // byte with it), its entry in the tables GbkToUtf8 reads must hold c's
  // UTF-8 form.
  bool ComesBack(char16_t c, const GbkBytes& gbk) const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(gbk.bytes.data());
    if (gbk.length == 0 || bytes[0] < 0x80) return false;
    if (gbk.length == 1 ? IsGbkLead(bytes[0]) : GbkCharLength(bytes, gbk.length) != gbk.length)
      return false;
    const Utf8Bytes back = Utf8Of(bytes, gbk.length);
    const std::string_view unit(reinterpret_cast<const char*>(&c), sizeof c);
    return back.length != 0 && std::string_view(back.bytes.data(), back.length) ==
                                   PlatformConverted(unit, Encoding::Utf16, Encoding::Utf8);
  }

  // The entry's character, asked of the converter by `ask` when not yet known.
  template <class Bytes, class Ask>
  static Bytes Lookup(std::atomic<uint32_t>& entry, const Ask& ask) {
    uint32_t word = entry.load(std::memory_order_relaxed);
    if ((word & kKnown) == 0) [[unlikely]]
      word = Learn(entry, ask);
    return Unpack<Bytes>(word);
  }

  // Asks the converter once for the entry, apart from the lookups, which
  // stay small enough to be inlined in the conversion loops.
  template <class Ask>
  static uint32_t Learn(std::atomic<uint32_t>& entry, const Ask& ask) {
    const uint32_t word = Pack(ask());
    entry.store(word, std::memory_order_relaxed);
    return word;
  }

  template <class Bytes>
  static uint32_t Pack(const Bytes& character) {
    uint32_t word = kKnown | uint32_t{character.length} << 24;
    if (character.comesBack) word |= kComesBack;
    for (size_t i = 0; i < character.bytes.size(); ++i)
      word |= uint32_t{static_cast<unsigned char>(character.bytes[i])} << (8 * i);
    return word;
  }

  template <class Bytes>
  static Bytes Unpack(uint32_t word) {
    Bytes character;
    character.length = static_cast<uint8_t>((word >> 24) & 0x0F);
    character.comesBack = (word & kComesBack) != 0;
    for (size_t i = 0; i < character.bytes.size(); ++i)
      character.bytes[i] = static_cast<char>((word >> (8 * i)) & 0xFF);
    return character;
  }

  static size_t PairIndex(unsigned lead, unsigned trail) {
    return (lead - 0x81) * kTrails + (trail - 0x40);
  }

  mutable std::array<std::atomic<uint32_t>, 0x10000> gbkOf_{};
  mutable std::array<std::atomic<uint32_t>, 0x80> utf8OfByte_{};
  mutable std::array<std::atomic<uint32_t>, (0xFE - 0x81 + 1) * kTrails> utf8OfPair_{};
};

// Free room for converted bytes: [cursor, limit). A plain value, so the
// conversion loops keep it in registers.
struct Room {
  char* cursor;
  char* limit;
  size_t Left() const { return static_cast<size_t>(limit - cursor); }
};

// The converted text: written through a Room after what `text` held
// before, into room that grows on demand.
class Output {
 public:
  Output(std::string& text, size_t expected) : text_(text), start_(text.size()) {
    text_.resize(start_ + expected);
  }

  Room Begin() { return {text_.data() + start_, text_.data() + text_.size()}; }
  // The room after what is written, with at least `bytes` free.
  Room Grow(Room room, size_t bytes) {
    const size_t used = Used(room);
    if (room.Left() < bytes) text_.resize(std::max(text_.size() * 2, used + bytes));
    return {text_.data() + used, text_.data() + text_.size()};
  }
  Room Append(Room room, std::string_view bytes) {
    room = Grow(room, bytes.size());
    std::memcpy(room.cursor, bytes.data(), bytes.size());
    room.cursor += bytes.size();
    return room;
  }
  void Finish(Room room) { text_.resize(Used(room)); }

 private:
  size_t Used(Room room) const { return static_cast<size_t>(room.cursor - text_.data()); }

  std::string& text_;
  size_t start_;
};

// Appends what the platform converter makes of one character that the
// tables do not hold; apart from the conversion loops, which stay small.
Room AppendByPlatform(std::span<const unsigned char> character, Encoding from, Encoding to,
                      Room room, Output& out) {
  const std::string_view piece(reinterpret_cast<const char*>(character.data()), character.size());
  return out.Append(room, PlatformConverted(piece, from, to));
}

// Room each step of a conversion loop may fill: eight ASCII bytes or one
// character converted through the tables.
constexpr size_t kStepRoom = 8;

// How many of the eight bytes in `word` (in memory order) are ASCII before the first that is not.
size_t AsciiPrefix(uint64_t word) {
  const uint64_t high = word & 0x8080808080808080ULL;
  const int bits =
      std::endian::native == std::endian::little ? std::countr_zero(high) : std::countl_zero(high);
  return static_cast<size_t>(bits / 8);
}

// How many bytes at the start of `text` are ASCII.
size_t AsciiPrefixLength(std::string_view text) {
  size_t i = 0;
  for (uint64_t word; i + sizeof word <= text.size(); i += sizeof word) {
    std::memcpy(&word, text.data() + i, sizeof word);
    const size_t ascii = AsciiPrefix(word);
    if (ascii < sizeof word) return i + ascii;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

// Converts between two ASCII-compatible encodings, appending to `out`: ASCII
// is copied as it is, a word at a time; `convertCharacter`(p, n, room, out)
// writes the character that starts at p (not ASCII; n bytes left) into
// `room` (kStepRoom bytes free) and returns its length in bytes.
template <typename ConvertCharacter>
void ConvertNarrow(std::string_view input, size_t expectedSize,
                   const ConvertCharacter& convertCharacter, std::string& appendTo) {
  const std::string_view text = input.substr(0, input.find('\0'));
  const size_t ascii = AsciiPrefixLength(text);
  if (ascii == text.size()) {  // the same in both encodings
    appendTo += text;
    return;
  }
  Output out(appendTo, expectedSize + kStepRoom);
  Room room = out.Append(out.Begin(), text.substr(0, ascii));
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + ascii;
  const unsigned char* const end =
      reinterpret_cast<const unsigned char*>(text.data()) + text.size();
  while (p < end) {
    if (room.Left() < kStepRoom) room = out.Grow(room, kStepRoom);
    uint64_t word;
    if (*p >= 0x80) {
      p += convertCharacter(p, static_cast<size_t>(end - p), room, out);
    } else if (end - p >= static_cast<ptrdiff_t>(sizeof word)) {
      std::memcpy(&word, p, sizeof word);
      std::memcpy(room.cursor, &word, sizeof word);
      const size_t ascii = AsciiPrefix(word);
      p += ascii;
      room.cursor += ascii;
    } else {
      *room.cursor++ = static_cast<char>(*p++);
    }
  }
  out.Finish(room);
}

// Writes a character from the tables (kStepRoom covers it).
template <size_t kMost>
void Put(const CharacterBytes<kMost>& character, Room& room) {
  std::memcpy(room.cursor, character.bytes.data(), kMost);
  room.cursor += character.length;
}

// Utf8ToGbk; `comesBack` is cleared unless every character is well-formed
// and comes back from its GBK form.
Text Utf8ToGbkNoting(std::string_view utf8, bool& comesBack) {
  const GbkTables& tables = GbkTables::Get();
  const auto convert = [&tables, &comesBack](const unsigned char* p, size_t n, Room& room,
                                             Output& out) {
    const Utf8Sequence sequence = ReadUtf8(p, n);
    const GbkTables::GbkBytes gbk = sequence.character < 0x10000
                                        ? tables.GbkOf(static_cast<char16_t>(sequence.character))
                                        : GbkTables::GbkBytes{};
    comesBack &= sequence.wellFormed & gbk.comesBack;
    if (gbk.length != 0) {
      Put(gbk, room);
    } else {
      room = AppendByPlatform({p, sequence.length}, Encoding::Utf8, Encoding::Gbk, room, out);
    }
    return sequence.length;
  };
  Text gbk;
  ConvertNarrow(utf8, utf8.size(), convert, gbk);
  return gbk;
}

}  // namespace

size_t CharacterLength(Encoding encoding, const unsigned char* p, size_t n) {
  switch (encoding) {
    case Encoding::Gbk:
      return GbkCharLength(p, n);
    case Encoding::Utf8:
      return ReadAnyUtf8(p, n).length;
    default:
      return Utf16CharLength(p, n);
  }
}

bool IsWellFormedUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t i = 0; i < bytes.size();) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const Utf8Sequence sequence = ReadAnyUtf8(p + i, bytes.size() - i);
    if (!sequence.wellFormed) return false;
    i += sequence.length;
  }
  return true;
}

std::u16string ToWide(std::string_view text, CodePage codePage) {
  std::string bytes;
  AppendConverted(text.substr(0, text.find('\0')), EncodingOf(codePage), Encoding::Utf16,
                  kWideGrowth, bytes);
  std::u16string wide(bytes.size() / sizeof(char16_t), u'\0');
  std::memcpy(wide.data(), bytes.data(), wide.size() * sizeof(char16_t));
  return wide;
}

std::string FromWide(std::u16string_view wide, CodePage codePage) {
  const std::u16string_view units = wide.substr(0, wide.find(u'\0'));
  const std::string_view bytes(reinterpret_cast<const char*>(units.data()),
                               units.size() * sizeof(char16_t));
  std::string out;
  AppendConverted(bytes, Encoding::Utf16, EncodingOf(codePage), kWideGrowth, out);
  return out;
}

Text Utf8ToGbk(std::string_view utf8) {
  bool unused = true;
  return Utf8ToGbkNoting(utf8, unused);
}

GbkAndUtf8 Utf8ToGbkAndBack(std::string_view utf8) {
  bool comesBack = true;
  GbkAndUtf8 both;
  both.gbk = Utf8ToGbkNoting(utf8, comesBack);
  both.utf8 = comesBack ? std::string(utf8.substr(0, utf8.find('\0'))) : GbkToUtf8(both.gbk);
  return both;
}

void AppendGbkToUtf8(std::string_view gbk, std::string& utf8) {
  const GbkTables& tables = GbkTables::Get();
  const auto convert = [&tables](const unsigned char* p, size_t n, Room& room, Output& out) {
    const size_t length = GbkCharLength(p, n);
    const GbkTables::Utf8Bytes utf8 = tables.Utf8Of(p, length);
    if (utf8.length != 0) {
      Put(utf8, room);
    } else {
      room = AppendByPlatform({p, length}, Encoding::Gbk, Encoding::Utf8, room, out);
    }
    return length;
  };
  ConvertNarrow(gbk, gbk.size() + gbk.size() / 2, convert, utf8);
}

std::string GbkToUtf8(std::string_view gbk) {
  std::string utf8;
  AppendGbkToUtf8(gbk, utf8);
  return utf8;
}

}  // namespace zv::text
