#include "text/codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <thread>
#include <vector>

namespace zv::text {
namespace {

using namespace std::string_literals;

const std::string kMeishiGbk = "\xC3\xC0\xCA\xB3";           // 美食
const std::string kMeishiUtf8 = "\xE7\xBE\x8E\xE9\xA3\x9F";  // 美食

TEST(CodePageTest, ConvertsUtf8ToGbk) {
  struct Case {
    std::string_view label;
    std::string utf8;
    Text gbk;
  };
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"ascii", "<a href=\"x\">\r\n", "<a href=\"x\">\r\n"},
      {"chinese", kMeishiUtf8, kMeishiGbk},
      {"mixed", "a" + kMeishiUtf8 + "b", "a" + kMeishiGbk + "b"},
      {"full-width colon", "\xEF\xBC\x9A", "\xA3\xBA"},
      {"ideographic space", "\xE3\x80\x80", "\xA1\xA1"},
      {"emoji",
       "a\xF0\x9F\x98\x80"
       "b",
       "a?b"},
      {"two emoji", "\xF0\x9F\x98\x80\xF0\x9F\x98\x81", "??"},
      {"no GBK form", "\xE2\x82\xA9", "?"},  // won sign
      {"lone continuation",
       "a\x80"
       "b",
       "a?b"},
      {"invalid byte", "\xFF", "?"},
      {"truncated sequence",
       "\xE7\xBE"
       "A",
       "?A"},
      {"truncated at the end", "A\xE7\xBE", "A?"},
      {"truncated before a character", "\xE7\xBE" + kMeishiUtf8, "?" + kMeishiGbk},
      {"overlong", "\xC0\xAF", "??"},
      {"surrogate", "\xED\xA0\x80", "???"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "????"},
      {"zero byte", "ab\0"s + kMeishiUtf8, "ab"},
      {"zero at the start", "\0ab"s, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk) << c.label;
    EXPECT_EQ(FromWide(ToWide(c.utf8, CodePage::Utf8), CodePage::Gbk), c.gbk) << c.label;
  }
}

TEST(CodePageTest, ConvertsGbkToUtf8) {
  struct Case {
    std::string_view label;
    Text gbk;
    std::string utf8;
  };
  const std::string replacement = "\xEF\xBF\xBD";
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"chinese", "x" + kMeishiGbk + "y", "x" + kMeishiUtf8 + "y"},
      {"ASCII trail byte", "\x81\x40", "\xE4\xB8\x82"},  // 丂
      {"euro", "\x80", "\xE2\x82\xAC"},
      {"lead without trail", "\x81 a", replacement + " a"},
      {"lead at the end", "a\x81", "a" + replacement},
      {"invalid byte", "\xFF", replacement},
      {"zero byte", "a\0b"s, "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8) << c.label;
    EXPECT_EQ(FromWide(ToWide(c.gbk, CodePage::Gbk), CodePage::Utf8), c.utf8) << c.label;
    std::string appended = "kept \xE4\xB8\x82";
    AppendGbkToUtf8(c.gbk, appended);
    EXPECT_EQ(appended, "kept \xE4\xB8\x82" + c.utf8) << c.label;
  }
}

TEST(CodePageTest, ConvertsWideText) {
  EXPECT_EQ(ToWide(kMeishiGbk, CodePage::Gbk), u"美食");
  EXPECT_EQ(ToWide(kMeishiUtf8, CodePage::Utf8), u"美食");
  EXPECT_EQ(ToWide("\xFF"
                   "a",
                   CodePage::Utf8),
            u"\uFFFDa");
  EXPECT_EQ(ToWide("a\0b"s, CodePage::Gbk), u"a");
  EXPECT_EQ(FromWide(u"美食", CodePage::Gbk), kMeishiGbk);
  EXPECT_EQ(FromWide(u"美食", CodePage::Utf8), kMeishiUtf8);
  EXPECT_EQ(FromWide(u"a\0b"s, CodePage::Utf8), "a");
  // A surrogate pair is one character, so one "?".
  EXPECT_EQ(FromWide(u"a\U0001F600b", CodePage::Gbk), "a?b");
  EXPECT_EQ(FromWide(u"a\U0001F600b", CodePage::Utf8),
            "a\xF0\x9F\x98\x80"
            "b");
  const std::u16string loneSurrogate = {u'a', char16_t{0xD800}, u'b'};
  EXPECT_EQ(FromWide(loneSurrogate, CodePage::Gbk), "a?b");
  EXPECT_EQ(FromWide(loneSurrogate, CodePage::Utf8),
            "a\xEF\xBF\xBD"
            "b");
}

// Every double-byte GBK character that maps survives the way to UTF-8 and
// back, also where it meets ASCII runs.
TEST(CodePageTest, RoundTripsEveryGbkCharacter) {
  Text all;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const Text character{static_cast<char>(lead), static_cast<char>(trail)};
      if (GbkToUtf8(character) == "\xEF\xBF\xBD") continue;  // no Unicode form
      all += character;
      if (trail % 7 == 0) all += "ab";
    }
  }
  const std::string utf8 = GbkToUtf8(all);
  EXPECT_EQ(Utf8ToGbk(utf8), all);
  EXPECT_EQ(FromWide(ToWide(all, CodePage::Gbk), CodePage::Utf8), utf8);
}

// Hex bytes of a text, for messages about binary cases.
std::string Hex(std::string_view bytes) {
  std::string hex;
  for (const char c : bytes) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X ", static_cast<unsigned char>(c));
    hex += digits;
  }
  return hex;
}

using Conversion = std::string (*)(std::string_view);

// Converts the cases joined by line feeds, a block at a time, with both
// conversions; in a block that differs, names the first case that differs on
// its own (or the block, when only the joined text differs).
void ExpectSameConversion(const std::vector<std::string>& cases, Conversion fast,
                          Conversion plain) {
  constexpr size_t kBlock = 4096;
  for (size_t first = 0; first < cases.size(); first += kBlock) {
    const size_t end = std::min(cases.size(), first + kBlock);
    std::string joined;
    for (size_t i = first; i < end; ++i) joined += cases[i] + "\n";
    if (fast(joined) == plain(joined)) continue;
    const auto differs = [&](const std::string& c) { return fast(c) != plain(c); };
    const auto culprit = std::find_if(cases.begin() + first, cases.begin() + end, differs);
    if (culprit != cases.begin() + end) {
      ADD_FAILURE() << "differs for " << Hex(*culprit);
    } else {
      ADD_FAILURE() << "differs where joined, in the block from " << Hex(cases[first]);
    }
    return;
  }
}

// One character in UTF-8, as the platform's converter writes it.
std::string Utf8Of(char32_t c) {
  std::u16string wide;
  if (c < 0x10000) {
    wide += static_cast<char16_t>(c);
  } else {
    wide += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    wide += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
  }
  return FromWide(wide, CodePage::Utf8);
}

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values) bytes += static_cast<char>(value);
  return bytes;
}

// Every BMP character (surrogates aside), a sample of the others, and
// malformed UTF-8 of every shape: every two-byte sequence that starts with a
// non-ASCII byte, and every lead of a longer sequence with every second byte,
// followed by bytes of each kind (ASCII, continuation, lead, invalid). So a
// lone or stray byte, a truncated, overlong or surrogate sequence and one past
// U+10FFFF all come up.
std::vector<std::string> Utf8Cases() {
  std::vector<std::string> cases;
  for (char32_t c = 1; c < 0x110000; c += c < 0x10000 ? 1 : 0x3FF) {
    if (c < 0xD800 || c > 0xDFFF) cases.push_back(Utf8Of(c));
  }
  for (int first = 0x80; first <= 0xFF; ++first) {
    for (int second = 1; second <= 0xFF; ++second) cases.push_back(Bytes({first, second}));
  }
  const std::initializer_list<int> kinds = {0x41, 0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xE7, 0xFF};
  for (int lead = 0xE0; lead <= 0xF7; ++lead) {
    for (int second = 0x80; second <= 0xBF; ++second) {
      for (int third : kinds) {
        cases.push_back(Bytes({lead, second, third}));
        for (int fourth : kinds) cases.push_back(Bytes({lead, second, third, fourth}));
      }
    }
  }
  return cases;
}

// Every one- and two-byte sequence without a zero byte.
std::vector<std::string> GbkCases() {
  std::vector<std::string> cases;
  for (int first = 1; first <= 0xFF; ++first) {
    cases.push_back(Bytes({first}));
    for (int second = 1; second <= 0xFF; ++second) cases.push_back(Bytes({first, second}));
  }
  return cases;
}

// Texts that end inside a character, at a zero byte or at their end.
const std::vector<std::string> kEndCases = {
    "\xE7\0\xBE"s, "\x81\0\x40"s, "a\0\x81"s, "\xE7\xBE", "a\x81", "\xF0\x9F\x98", "\xC3", "",
};

TEST(CodePageTest, FastConversionsGiveWhatThePlatformConverterGives) {
  const Conversion plainUtf8ToGbk = [](std::string_view utf8) {
    return FromWide(ToWide(utf8, CodePage::Utf8), CodePage::Gbk);
  };
  const Conversion plainGbkToUtf8 = [](std::string_view gbk) {
    return FromWide(ToWide(gbk, CodePage::Gbk), CodePage::Utf8);
  };
  ExpectSameConversion(Utf8Cases(), &Utf8ToGbk, plainUtf8ToGbk);
  ExpectSameConversion(GbkCases(), &GbkToUtf8, plainGbkToUtf8);
  for (const std::string& text : kEndCases) {
    EXPECT_EQ(Utf8ToGbk(text), plainUtf8ToGbk(text)) << Hex(text);
    EXPECT_EQ(GbkToUtf8(text), plainGbkToUtf8(text)) << Hex(text);
  }
}

// Both forms are what the two conversions give one after the other, for
// every case on its own and with a trail byte after it (which a character
// that became a lone lead byte would take with it on the way back).
TEST(CodePageTest, ConvertsToGbkAndBackAsTheTwoConversionsDo) {
  const Conversion gbkOfBoth = [](std::string_view utf8) { return Utf8ToGbkAndBack(utf8).gbk; };
  const Conversion utf8OfBoth = [](std::string_view utf8) { return Utf8ToGbkAndBack(utf8).utf8; };
  const Conversion thereAndBack = [](std::string_view utf8) { return GbkToUtf8(Utf8ToGbk(utf8)); };
  std::vector<std::string> cases = Utf8Cases();
  for (const std::string& text : Utf8Cases()) cases.push_back(text + "A");
  cases.insert(cases.end(), kEndCases.begin(), kEndCases.end());
  ExpectSameConversion(cases, gbkOfBoth, &Utf8ToGbk);
  ExpectSameConversion(cases, utf8OfBoth, thereAndBack);
  for (const std::string& text : kEndCases)
    EXPECT_EQ(utf8OfBoth(text), thereAndBack(text)) << Hex(text);
}

TEST(CodePageTest, ConvertsOnManyThreadsAtOnce) {
  const std::string page = "<li>" + kMeishiUtf8 + "\xF0\x9F\x98\x80</li>\n";
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int& failure : failures) {
    threads.emplace_back([&page, &failure] {
      for (int i = 0; i < 500; ++i) {
        if (Utf8ToGbk(page) != "<li>" + kMeishiGbk + "?</li>\n") ++failure;
        if (GbkToUtf8(kMeishiGbk) != kMeishiUtf8) ++failure;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(CodePageTest, TellsWellFormedUtf8) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain ascii\r\n", true},
      {kMeishiUtf8, true},
      {"\xF0\x9F\x98\x80", true},    // four bytes, U+1F600
      {"a\0"s + kMeishiUtf8, true},  // a zero byte is ASCII
      {kMeishiGbk, false},           // 美食 in GBK
      {"\xC1\xAA\xCD\xA8", false},   // 联通 in GBK: C1 leads only overlong forms
      {"\xC0\xAF", false},           // overlong "/"
      {"\xED\xA0\x80", false},       // a surrogate
      {"\xF4\x90\x80\x80", false},   // past U+10FFFF
      {"\xE7\xBE", false},           // cut short at the end
      {"\xE7\xBE"
       "a",
       false},          // cut short before ASCII
      {"\x80", false},  // a lone continuation byte
      {"caf\xC3\xA9", true},
  };
  for (const auto& [bytes, wellFormed] : cases)
    EXPECT_EQ(IsWellFormedUtf8(bytes), wellFormed) << testing::PrintToString(bytes);
}

TEST(CodePageTest, GbkSpellsFixedTexts) { EXPECT_EQ(Gbk("美食"), kMeishiGbk); }

}  // namespace
}  // namespace zv::text
