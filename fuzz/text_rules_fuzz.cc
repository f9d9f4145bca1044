// Fuzzes the text rules and the code-page conversions with arbitrary bytes:
// no crash, no sanitizer report, and the invariants each rule promises.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "text/codepage.h"
#include "text/text.h"

namespace {

using zv::text::CodePage;
using zv::text::Text;

// The parameters the rules take besides the text, drawn from the input's head.
struct Parameters {
  std::string what;
  std::string delimiter;
  std::string startMarker;
  std::string endMarker;
  // A 1-based start position for Find and TextBetween. The range -2..80 reaches below 1, so the
  // rules must cope with starts they have to clamp.
  int start = 1;
  // The length handed to Left and Right; the negative values check the clamp to zero.
  int count = 0;
  bool ignoreCase = false;
  std::vector<std::string> pairTexts;  // search, replacement, search, ...
  // The range -1..3 includes 0, which CheckReplacePairs treats as a case that must leave the text
  // unchanged.
  int replaceCount = -1;
  int replaceStart = 1;
  bool caseSensitive = false;
};

// The draw order is fixed, so changing it re-reads every saved corpus input differently.
// FuzzedDataProvider takes the strings from the front of the data and the integers and booleans
// from its back, and whatever is left over becomes the text.
Parameters DrawParameters(FuzzedDataProvider& in) {
  Parameters p;
  p.what = in.ConsumeRandomLengthString(8);
  p.delimiter = in.ConsumeRandomLengthString(4);
  p.startMarker = in.ConsumeRandomLengthString(8);
  p.endMarker = in.ConsumeRandomLengthString(8);
  p.start = in.ConsumeIntegralInRange<int>(-2, 80);
  p.count = in.ConsumeIntegralInRange<int>(-2, 80);
  p.ignoreCase = in.ConsumeBool();
  // At least one pair is drawn, so pairTexts holds an even count from 2 to 10.
  const int pairs = in.ConsumeIntegralInRange<int>(1, 5);
  for (int i = 0; i < 2 * pairs; ++i) p.pairTexts.push_back(in.ConsumeRandomLengthString(6));
  p.replaceCount = in.ConsumeIntegralInRange<int>(-1, 3);
  p.replaceStart = in.ConsumeIntegralInRange<int>(-1, 40);
  p.caseSensitive = in.ConsumeBool();
  return p;
}

// Compares after ToLowerAscii on both sides, the same folding the ignoreCase hit is checked with.
bool EqualFolded(std::string_view a, std::string_view b) {
  return zv::text::ToLowerAscii(a) == zv::text::ToLowerAscii(b);
}

// Find gives a 1-based position, or a negative value that must be exactly -1. For example, with
// text "abcabc", what "bc" and start 3, the result must be 5, and the check reads "bc" starting at
// offset 4.
void CheckFind(const Text& text, const Parameters& p) {
  const int found = zv::text::Find(text, p.what, p.start, p.ignoreCase);
  if (found < 0) {
    ZV_FUZZ_CHECK(found == -1);
    return;
  }
  // A hit needs a non-empty needle and must lie at or after the start, with starts below 1
  // counting as 1.
  ZV_FUZZ_CHECK(!p.what.empty() && found >= std::max(p.start, 1));
  // Turns the 1-based position into an offset. substr throws std::out_of_range if that offset
  // passes the end, and the fuzzer would report the throw as a crash.
  const std::string_view at = std::string_view(text).substr(static_cast<size_t>(found) - 1);
  ZV_FUZZ_CHECK(at.size() >= p.what.size());
  const std::string_view hit = at.substr(0, p.what.size());
  // With ignoreCase the hit only has to match after folding, so a search for "ab" may land on
  // "AB".
  ZV_FUZZ_CHECK(p.ignoreCase ? EqualFolded(hit, p.what) : hit == p.what);
  ZV_FUZZ_CHECK(zv::text::Contains(text, p.what, p.ignoreCase));
}

void CheckLeftRight(const Text& text, int n) {
  // The expected length is n clamped to the text's size. For a 5-byte text, n = -2 gives 0 and n =
  // 80 gives 5; long long holds both the signed n and the size.
  const size_t expected = std::clamp<long long>(n, 0, static_cast<long long>(text.size()));
  const Text left = zv::text::Left(text, n);
  const Text right = zv::text::Right(text, n);
  ZV_FUZZ_CHECK(left.size() == expected && text.starts_with(left));
  ZV_FUZZ_CHECK(right.size() == expected && text.ends_with(right));
}

// An empty text must give no pieces. With an empty delimiter, only the absence of a crash is
// checked. Otherwise no piece may contain the delimiter, and the pieces joined with it must
// rebuild the text.
void CheckSplit(const Text& text, const std::string& delimiter) {
  const std::vector<Text> pieces = zv::text::Split(text, delimiter);
  if (text.empty()) {
    ZV_FUZZ_CHECK(pieces.empty());
    return;
  }
  if (delimiter.empty()) return;
  Text joined;
  for (size_t i = 0; i < pieces.size(); ++i) {
    ZV_FUZZ_CHECK(pieces[i].find(delimiter) == Text::npos);
    if (i > 0) joined += delimiter;
    joined += pieces[i];
  }
  // The rest after the last delimiter is a piece only when it is not empty.
  ZV_FUZZ_CHECK(joined == text || joined + delimiter == text);
}

// True for a leading ASCII space or a leading pair of 0xA1 bytes, which TrimSpaces must both strip
// from the front.
bool StartsWithBlank(std::string_view text) {
  return text.starts_with(' ') || text.starts_with("\xA1\xA1");
}

// TrimSpaces must return a slice of the text, free of blanks at its front and of ASCII spaces at
// its end, and applying it twice must change nothing.
void CheckTrims(const Text& text) {
  const Text trimmed = zv::text::TrimSpaces(text);
  ZV_FUZZ_CHECK(text.find(trimmed) != Text::npos);
  ZV_FUZZ_CHECK(!StartsWithBlank(trimmed) && !trimmed.ends_with(' '));
  ZV_FUZZ_CHECK(zv::text::TrimSpaces(trimmed) == trimmed);

  // TrimBlanks takes ASCII spaces, and only them, off both ends.
  const Text blanksTrimmed = zv::text::TrimBlanks(text);
  ZV_FUZZ_CHECK(!blanksTrimmed.starts_with(' ') && !blanksTrimmed.ends_with(' '));
  // An empty result means the text is empty or all spaces, so its offset is taken as the text's
  // end. compare with length 0 and an empty string then still succeeds.
  const size_t leading = blanksTrimmed.empty() ? text.size() : text.find_first_not_of(' ');
  ZV_FUZZ_CHECK(text.compare(leading, blanksTrimmed.size(), blanksTrimmed) == 0);
  // Everything after the kept part must be spaces; the min stops substr from starting past the
  // end.
  const std::string_view trailing =
      std::string_view(text).substr(std::min(text.size(), leading + blanksTrimmed.size()));
  ZV_FUZZ_CHECK(trailing.find_first_not_of(' ') == std::string_view::npos);

  // Removing spaces can only shorten the text, and doing it a second time must change nothing.
  const Text spaceless = zv::text::RemoveAllSpaces(text);
  ZV_FUZZ_CHECK(spaceless.find(' ') == Text::npos && spaceless.size() <= text.size());
  ZV_FUZZ_CHECK(zv::text::RemoveAllSpaces(spaceless) == spaceless);
}

void CheckIntegerValue(const Text& text) {
  const int value = zv::text::IntegerValue(text);
  // Compares with stoi only for 1 to 9 plain digits, which always fit an int; for example,
  // "000123" must give 123. Any other text only has to leave IntegerValue without a crash.
  const bool plainDigits =
      !text.empty() && text.size() <= 9 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (plainDigits) ZV_FUZZ_CHECK(value == std::stoi(text));
}

// A non-empty result must be found in the text, wrapped in both markers as ExpandQuoteMarkers
// gives them, from the same start and with the same case rule.
void CheckTextBetween(const Text& text, const Parameters& p) {
  const Text between =
      zv::text::TextBetween(text, p.startMarker, p.endMarker, p.start, p.ignoreCase);
  if (between.empty()) return;
  const Text framed = zv::text::ExpandQuoteMarkers(p.startMarker) + between +
                      zv::text::ExpandQuoteMarkers(p.endMarker);
  ZV_FUZZ_CHECK(zv::text::Find(text, framed, p.start, p.ignoreCase) > 0);
}

void CheckReplacePairs(const Text& text, const Parameters& p) {
  std::vector<zv::text::ReplacePair> pairs;
  bool identityPairs = true;
  bool anyFound = false;
  for (size_t i = 0; i + 1 < p.pairTexts.size(); i += 2) {
    pairs.push_back({p.pairTexts[i], p.pairTexts[i + 1]});
    identityPairs = identityPairs && p.pairTexts[i] == p.pairTexts[i + 1];
    // Matching here follows the options: a case-insensitive run counts a search text as present in
    // any case.
    anyFound = anyFound || zv::text::Contains(text, p.pairTexts[i], !p.caseSensitive);
  }
  const zv::text::ReplaceOptions options{
      .count = p.replaceCount, .start = p.replaceStart, .caseSensitive = p.caseSensitive};
  const Text replaced = zv::text::ReplacePairs(text, pairs, options);
  // Only the first pair sees the caller's text; a later one may find what an
  // earlier replacement brought in.
  if (pairs.size() == 1 && !anyFound) ZV_FUZZ_CHECK(replaced == text);
  // A count of 0 must change nothing. Pairs that map each search text to itself must change
  // nothing only when matching is case-sensitive; otherwise "AB" found by "ab" could become "ab".
  if (options.count == 0 || (identityPairs && p.caseSensitive)) ZV_FUZZ_CHECK(replaced == text);
  // The bytes before replaceStart, with values below 1 taken as 1, must stay as they were. For
  // example, replaceStart 5 keeps the first 4 bytes; substr(0, kept) also accepts a kept longer
  // than the text.
  const size_t kept = static_cast<size_t>(std::max(p.replaceStart, 1)) - 1;
  ZV_FUZZ_CHECK(replaced.starts_with(std::string_view(text).substr(0, kept)));
}

void CheckCodePages(const Text& bytes) {
  // The raw bytes go to the conversions. The CutAtZero form is what the emptiness and round-trip
  // checks compare against.
  const Text text = zv::text::CutAtZero(bytes);
  // Straight conversions agree with the way through UTF-16.
  const std::string utf8 = zv::text::GbkToUtf8(bytes);
  ZV_FUZZ_CHECK(utf8 == zv::text::FromWide(zv::text::ToWide(bytes, CodePage::Gbk), CodePage::Utf8));
  const Text gbk = zv::text::Utf8ToGbk(bytes);
  ZV_FUZZ_CHECK(gbk == zv::text::FromWide(zv::text::ToWide(bytes, CodePage::Utf8), CodePage::Gbk));
  // UTF-8 made by a conversion is well-formed, so it comes back unchanged.
  ZV_FUZZ_CHECK(zv::text::FromWide(zv::text::ToWide(utf8, CodePage::Utf8), CodePage::Utf8) == utf8);
  // GBK made by a conversion goes to UTF-8 and back unchanged.
  ZV_FUZZ_CHECK(zv::text::Utf8ToGbk(zv::text::GbkToUtf8(gbk)) == gbk);
  // A conversion result must be empty exactly when the cut text is empty, so bytes from the first
  // zero on do not count.
  ZV_FUZZ_CHECK(utf8.empty() == text.empty() && gbk.empty() == text.empty());
  // Exactly the well-formed UTF-8 texts come through UTF-16 unchanged.
  ZV_FUZZ_CHECK(zv::text::IsWellFormedUtf8(utf8));
  const bool roundTrips =
      zv::text::FromWide(zv::text::ToWide(text, CodePage::Utf8), CodePage::Utf8) == text;
  ZV_FUZZ_CHECK(zv::text::IsWellFormedUtf8(text) == roundTrips);

  // The same bytes read as UTF-16 units.
  std::u16string wide(bytes.size() / 2, u'\0');
  std::copy_n(bytes.data(), wide.size() * 2, reinterpret_cast<char*>(wide.data()));
  const std::string wideAsUtf8 = zv::text::FromWide(wide, CodePage::Utf8);
  // Even from arbitrary units, including unpaired surrogates, the UTF-8 produced must survive a
  // trip through UTF-16.
  ZV_FUZZ_CHECK(zv::text::FromWide(zv::text::ToWide(wideAsUtf8, CodePage::Utf8), CodePage::Utf8) ==
                wideAsUtf8);
  const Text wideAsGbk = zv::text::FromWide(wide, CodePage::Gbk);
  // Going straight from UTF-16 to GBK must agree with going through UTF-8.
  ZV_FUZZ_CHECK(wideAsGbk == zv::text::Utf8ToGbk(wideAsUtf8));
}

}  // namespace

// Each check reads the same parameters and text and stands alone, so their order does not matter;
// the return value 0 is the one libFuzzer expects.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const Parameters p = DrawParameters(in);
  // The text may hold zero bytes and any byte values, and it is empty when the parameters used up
  // the whole input.
  const Text text = in.ConsumeRemainingBytesAsString();

  CheckFind(text, p);
  CheckLeftRight(text, p.count);
  CheckSplit(text, p.delimiter);
  CheckTrims(text);
  CheckIntegerValue(text);
  CheckTextBetween(text, p);
  CheckReplacePairs(text, p);
  CheckCodePages(text);
  return 0;
}
