/*
 * Exercises RegexMatcher and PatternGroupCount on GBK text: patterns and subjects are given as GBK
 * bytes, matched with PCRE2 in UTF mode, and positions come back as GBK byte offsets. Each test
 * runs Search first and then reads MatchCount, MatchText, SubmatchText, ReplaceMatches,
 * PatternText or LastError, which answer only for the latest search. The seven detail-page field
 * patterns serve for field extraction, for ten-megabyte near misses that must stop, and for a
 * four-thread run; other cases cover defaults, required literals, group reads, quote escapes,
 * subject reuse and replacement.
 */
#include "text/regex_matcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "support/fixtures.h"
#include "text/codepage.h"

namespace zv::text {
namespace {

// Builds the exact indentation runs the field patterns require; one space too few or too many and
// a pattern no longer matches.
std::string Spaces(size_t n) { return std::string(n, ' '); }

// The seven detail-page field patterns (GBK), in the order a worker applies them.
std::vector<Text> DetailFieldPatterns() {
  // Each literal is UTF-8 source text that Gbk turns into GBK bytes, the form Search takes; group
  // 1 of each is the field's value.
  return {
      Gbk("<span class=\"des_info_text2\" style=\"width:380px; margin-left:48px;\">"
          ".*?([\\s\\S]*?).*?<i class=\"wxqicon_1 weixinqunICON\">\n"),
      Gbk("/.*?&amp;t=.*?\">\n" + Spaces(44) + "(.*?)\n" + Spaces(40) + "</a>"),
      Gbk("时间：\n" + Spaces(44) + "(.*?)\n" + Spaces(36) + "</li>\n"),
      Gbk("地区：\n" + Spaces(40) + "<a href=\".*?&amp;m=.*?\">\n" + Spaces(44) + "(.*?)\n" +
          Spaces(40) + "</a>\n"),
      Gbk("标签：\n" + Spaces(40) + "\n" + Spaces(40) + "\n" + Spaces(40) + "<a href=\"\">\n" +
          Spaces(44) + "(.*?)\n" + Spaces(40) + "</a>"),
      Gbk("微信号：\n" + Spaces(40) + "</span>\n" + Spaces(40) +
          "<span class=\"des_info_text2\" style=\"width:340px;color:#8ec31f;\">\n" + Spaces(43) +
          "(.*?)\n" + Spaces(40) + "</span>\n" + Spaces(36) + "\n" + Spaces(32) + "</li>"),
      Gbk("<img src=\"(http://img2.*?)\">"),
  };
}

// A matcher that has never searched answers every query with empty text or zero, and
// ReplaceMatches gives empty text, not the replacement.
TEST(RegexMatcherTest, StartsEmpty) {
  RegexMatcher matcher;
  EXPECT_EQ(matcher.PatternText(), "");
  EXPECT_EQ(matcher.MatchCount(), 0);
  EXPECT_EQ(matcher.SubmatchCount(), 0);
  EXPECT_EQ(matcher.MatchText(1), "");
  EXPECT_EQ(matcher.ReplaceMatches("x"), "");
}

TEST(RegexMatcherTest, MatchesInTheScriptDialect) {
  struct Case {
    std::string_view label;
    Text pattern, subject;
    SearchOptions options;
    std::vector<Text> matches;
  };
  // The defaults, as these cases show, are caseless, global and multi-line; "empty matches" gives
  // three: before a, before 美, whose two GBK bytes count as one character, and at the end.
  const std::vector<Case> cases = {
      {"empty subject", "a(b)", "", {}, {}},
      {"ignores case by default", "<em>", "x<EM>y", {}, {"<EM>"}},
      {"case-sensitive", "<em>", "x<EM>y", {.caseSensitive = true}, {}},
      {"global", "a.", "a1a2a3", {}, {"a1", "a2", "a3"}},
      {"global off", "a.", "a1a2a3", {.global = false}, {"a1"}},
      {"dot takes CR", "a.b", "a\rb", {}, {"a\rb"}},
      {"dot stops at LF", "a.b", "a\nb", {}, {}},
      {"any character crosses LF", "a[\\s\\S]b", "a\nb", {}, {"a\nb"}},
      {"white space classes", "\\s\\S", "\r\nx", {}, {"\nx"}},
      {"lazy repetition", "<b>.*?</b>", "<b>1</b><b>2</b>", {}, {"<b>1</b>", "<b>2</b>"}},
      {"greedy repetition", "<b>.*</b>", "<b>1</b><b>2</b>", {}, {"<b>1</b><b>2</b>"}},
      {"multi-line anchors", "^b$", "a\nb\nc", {}, {"b"}},
      {"single-line anchors", "^b$", "a\nb\nc", {.multiLine = false}, {}},
      {"dollar only at the end", "b$", "b\n", {.multiLine = false}, {}},
      {"non-ASCII literal",
       Gbk("来自：(.*?)<"),
       Gbk("<span>来自：网友</span>"),
       {},
       {Gbk("来自：网友<")}},
      {"counted spaces",
       "x\n" + Spaces(4) + "(.*?)\n",
       "x\n   v\nx\n     w\n",
       {},
       {"x\n     w\n"}},
      // PCRE2 folds non-ASCII letters in UTF mode and cannot be told not to;
      // the system itself folds only A-Z. These pin today's behaviour.
      {"full-width letters fold", Gbk("ａ"), Gbk("Ａ"), {}, {Gbk("Ａ")}},
      {"Greek and Cyrillic letters fold", Gbk("αж"), Gbk("ΑЖ"), {}, {Gbk("ΑЖ")}},
      {"unicode escape", "\\u7F8E", Gbk("美食"), {}, {Gbk("美")}},
      {"invalid GBK becomes ?",
       "a.b",
       "a\xFF"
       "b",
       {},
       {"a?b"}},
      {"zero byte ends the subject", "b", std::string("ab\0b", 4), {}, {"b"}},
      // An empty match moves on by one character, never retrying the same spot.
      {"empty matches", "x*", Gbk("a美"), {}, {"", "", ""}},
      {"empty alternative first", "x*|b", "b", {}, {"", ""}},
  };
  for (const Case& c : cases) {
    RegexMatcher matcher;
    // Search is true here even when nothing matches; it turns false only when the search cannot
    // run, as the later tests show.
    ASSERT_TRUE(matcher.Search(c.pattern, c.subject, c.options)) << c.label;
    std::vector<Text> matches;
    // Matches are numbered from 1, so k runs up to MatchCount inclusive.
    for (int k = 1; k <= matcher.MatchCount(); ++k) matches.push_back(matcher.MatchText(k));
    EXPECT_EQ(matches, c.matches) << c.label;
    EXPECT_EQ(matcher.LastError(), "") << c.label;
  }
}

// A pattern's required literal only picks where a match can start: every
// match is the one the same pattern finds without it. The reference form,
// "(?:pattern)|(*F)", has the same matches and groups but holds no literal
// the matcher can derive (its top level is split into alternatives).
TEST(RegexMatcherTest, ARequiredLiteralChangesNoMatch) {
  // Every match must contain "&amp;t=", so it is the required literal; the match itself starts at
  // an earlier slash on the same line, since .*? cannot cross a line feed.
  const std::string industry = "/.*?&amp;t=(.*?)\">";
  const std::string manyLines = [] {
    std::string lines;
    // Each of these 300 lines holds the literal but no closing quote, so every candidate start
    // fails before the real match on the last line.
    for (int i = 0; i < 300; ++i) lines += "/x &amp;t= no close quote\n";
    return lines;
  }();
  struct Case {
    std::string_view label;
    std::string pattern, subject;
    std::vector<Text> matches;
  };
  const std::vector<Case> cases = {
      {"match from the line's first slash", industry, "a/b\n/x&amp;t=1\">", {"/x&amp;t=1\">"}},
      {"slash and literal on different lines",
       industry,
       "/b\nx&amp;t=1\">\n/&amp;t=2\">",
       {"/&amp;t=2\">"}},
      {"match starts after the line's first literal",
       industry,
       "&amp;t= /&amp;t=1\">",
       {"/&amp;t=1\">"}},
      {"several matches on a line and below",
       industry,
       "/&amp;t=1\"> /&amp;t=2\">\n\n/&amp;T=3\">",
       {"/&amp;t=1\">", "/&amp;t=2\">", "/&amp;T=3\">"}},
      {"literal at the very end", industry, "/ab&amp;t=", {}},
      {"hundreds of lines with the literal, then a match",
       industry,
       manyLines + "/&amp;t=9\">",
       {"/&amp;t=9\">"}},
      {"literal after what may cross lines",
       "[\\s\\S]*?(end\\d)",
       "a\nb\nend1\nend2",
       {"a\nb\nend1", "\nend2"}},
      {"literal that opens with a line feed",
       "\nabcdef(.)",
       "x\nabcdefZ\nabcdefY",
       {"\nabcdefZ", "\nabcdefY"}},
      {"literal spanning lines",
       Gbk("时间：\n  (.*?)\n"),
       Gbk("时间：\n x\n时间：\n  2026\n  时间：\n  y\n"),
       {Gbk("时间：\n  2026\n"), Gbk("时间：\n  y\n")}},
      {"caseless letters",
       "<img src=\"(http://img2.*?)\">",
       "<IMG SRC=\"http://IMG2/a.gif\"><img src=\"http://img2/b.gif\">",
       {"<IMG SRC=\"http://IMG2/a.gif\">", "<img src=\"http://img2/b.gif\">"}},
  };
  for (const Case& c : cases) {
    RegexMatcher withLiteral, reference;
    ASSERT_TRUE(withLiteral.Search(c.pattern, c.subject)) << c.label;
    // (*F) always fails, so the second alternative adds no match, yet the split at top level
    // leaves no literal to derive; the two matchers must agree on every match and on group 1.
    ASSERT_TRUE(reference.Search("(?:" + c.pattern + ")|(*F)", c.subject)) << c.label;
    std::vector<Text> matches;
    for (int k = 1; k <= withLiteral.MatchCount(); ++k) {
      matches.push_back(withLiteral.MatchText(k));
      EXPECT_EQ(withLiteral.SubmatchText(k, 1), reference.SubmatchText(k, 1)) << c.label;
    }
    EXPECT_EQ(matches, c.matches) << c.label;
    EXPECT_EQ(withLiteral.MatchCount(), reference.MatchCount()) << c.label;
  }
}

TEST(RegexMatcherTest, ReadsGroups) {
  RegexMatcher matcher;
  // Two matches: "a=1;" and "b=;", where group 2 takes no part in the second.
  ASSERT_TRUE(matcher.Search("(\\w+)=(\\d+)?(;)?", "a=1; b=;"));
  ASSERT_EQ(matcher.MatchCount(), 2);
  EXPECT_EQ(matcher.SubmatchCount(), 3);
  struct Case {
    int k, g;
    Text expected;
  };
  // Out-of-range requests give empty text: group 4 beyond the three, group 0, match 3 beyond the
  // two, and match 0.
  const std::vector<Case> cases = {
      {1, 1, "a"}, {1, 2, "1"}, {1, 3, ";"}, {2, 1, "b"}, {2, 2, ""},  // took no part
      {2, 3, ";"}, {1, 4, ""},  {1, 0, ""},  {3, 1, ""},  {0, 1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matcher.SubmatchText(c.k, c.g), c.expected) << c.k << "," << c.g;
  }
}

TEST(RegexMatcherTest, EscapesQuotesOnRequest) {
  const Text pattern = Gbk("id=#引号(.*?)#引号");
  RegexMatcher matcher;
  // With quoteEscape, each #引号 in the pattern becomes a double quote before compiling, and
  // PatternText reports that rewritten form.
  ASSERT_TRUE(matcher.Search(pattern, "id=\"x1\"", {.quoteEscape = true}));
  EXPECT_EQ(matcher.SubmatchText(1, 1), "x1");
  EXPECT_EQ(matcher.PatternText(), "id=\"(.*?)\"");

  // Without the option the marker stays literal, so the quoted subject has no match while the
  // marked one does, and PatternText is the pattern as given.
  ASSERT_TRUE(matcher.Search(pattern, "id=\"x1\""));
  EXPECT_EQ(matcher.MatchCount(), 0);
  ASSERT_TRUE(matcher.Search(pattern, Gbk("id=#引号x2#引号")));
  EXPECT_EQ(matcher.SubmatchText(1, 1), "x2");
  EXPECT_EQ(matcher.PatternText(), pattern);
}

// On success the count of capturing groups comes back, non-capturing ones left out, with an empty
// error; on failure nullopt and PCRE2's message with its offset.
TEST(PatternGroupCount, GroupsOrWhyItDoesNotCompile) {
  struct Case {
    std::string pattern;
    std::optional<int> groups;
    std::string error;
  };
  const Case cases[] = {
      {"", 0, ""},
      {"(a)(?:b)(c)", 2, ""},
      {Gbk("<span>来自：(.*?)</span>"), 1, ""},
      {"(a", std::nullopt, "missing closing parenthesis at offset 2"},
      // The offset counts UTF-8 bytes: 来自 is 6 of them.
      {Gbk("来自(?<=a+)"), std::nullopt, "lookbehind assertion is not fixed length at offset 6"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(PatternGroupCount(c.pattern, &error), c.groups) << c.pattern;
    EXPECT_EQ(error, c.error) << c.pattern;
  }
}

TEST(RegexMatcherTest, NextSearchDiscardsTheLastOne) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Search("(a)", "aa"));
  ASSERT_EQ(matcher.MatchCount(), 2);

  // A pattern that fails to compile still replaces the previous search: matches are cleared,
  // PatternText holds the new text and LastError is set.
  EXPECT_FALSE(matcher.Search("(a", "aa"));
  EXPECT_EQ(matcher.MatchCount(), 0);
  EXPECT_EQ(matcher.SubmatchCount(), 0);
  EXPECT_EQ(matcher.SubmatchText(1, 1), "");
  EXPECT_EQ(matcher.ReplaceMatches("x"), "");
  EXPECT_EQ(matcher.PatternText(), "(a");
  EXPECT_NE(matcher.LastError(), "");

  // A later search that runs clears LastError, even when it finds nothing.
  ASSERT_TRUE(matcher.Search("b", "aa"));
  EXPECT_EQ(matcher.MatchCount(), 0);
  EXPECT_EQ(matcher.LastError(), "");
}

// The compiled pattern and the converted subject are reused only when they fit.
TEST(RegexMatcherTest, ReusesNothingThatDiffers) {
  RegexMatcher matcher;
  // Each step changes one of case option, subject or pattern, and each answer must follow the
  // change rather than what the previous search left.
  ASSERT_TRUE(matcher.Search("b", "ABC"));
  EXPECT_EQ(matcher.MatchCount(), 1);
  ASSERT_TRUE(matcher.Search("b", "ABC", {.caseSensitive = true}));
  EXPECT_EQ(matcher.MatchCount(), 0);
  ASSERT_TRUE(matcher.Search("b", "xyz"));
  EXPECT_EQ(matcher.MatchCount(), 0);
  ASSERT_TRUE(matcher.Search("y", "xyz"));
  EXPECT_EQ(matcher.MatchText(1), "y");
  // After a hundred other patterns, the first search still gives its first answer.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(matcher.Search("p" + std::to_string(i), "p1"));
  ASSERT_TRUE(matcher.Search("b", "ABC"));
  EXPECT_EQ(matcher.MatchCount(), 1);
}

// A shared subject is searched up to its first zero byte and answers as a
// copied one does.
TEST(RegexMatcherTest, SearchesASharedSubject) {
  const auto shared =
      std::make_shared<const SearchSubject>(Gbk("美食abc") + std::string("\0abc", 4));
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Search("(b)c", shared));
  ASSERT_EQ(matcher.MatchCount(), 1);
  int position = 0;
  EXPECT_EQ(matcher.SubmatchText(1, 1, &position), "b");
  // Position 5 is a GBK byte offset: 美 and 食 take two bytes each and a takes one.
  EXPECT_EQ(position, 5);
  ASSERT_TRUE(matcher.Search(Gbk("美(.)"), shared));
  EXPECT_EQ(matcher.SubmatchText(1, 1), Gbk("食"));
  // A plain Text subject after a shared one is searched on its own bytes.
  ASSERT_TRUE(matcher.Search("a", Text("xyz")));
  EXPECT_EQ(matcher.MatchCount(), 0);
}

// A subject made from UTF-8 bytes is the GBK text Utf8ToGbk makes of them,
// and matching sees that text: a character without a GBK form, or an invalid
// byte, is the "?" it became.
TEST(RegexMatcherTest, SearchesASubjectMadeFromUtf8) {
  const struct {
    std::string utf8;
    Text gbk;
  } cases[] = {
      {"美食abc", Gbk("美食abc")},
      {"美\xF0\x9F\x98\x80食\xFF!", Gbk("美?食?!")},
      {"a\xE2\x82\xAC" + std::string("\0美", 4), "a\x80"},  // the euro sign is GBK 80
  };
  RegexMatcher matcher;
  for (const auto& c : cases) {
    // FromUtf8 converts as Utf8ToGbk does, and Utf8 gives back GbkToUtf8 of that result, not the
    // bytes passed in.
    const auto subject = std::make_shared<const SearchSubject>(SearchSubject::FromUtf8(c.utf8));
    EXPECT_EQ(subject->Gbk(), c.gbk);
    EXPECT_EQ(subject->Utf8(), GbkToUtf8(c.gbk));
    // ^(.*)$ takes the whole subject, since none of the cases holds a line feed before its end.
    ASSERT_TRUE(matcher.Search("^(.*)$", subject));
    EXPECT_EQ(matcher.SubmatchText(1, 1), c.gbk);
  }
}

TEST(RegexMatcherTest, ReportsPositionsInTheGbkSubject) {
  const Text subject = Gbk("美食abc美食abc");
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Search("(b)c", subject));
  int position = 0;
  EXPECT_EQ(matcher.MatchText(1, &position), "bc");
  // 美食abc is seven GBK bytes, so b sits at 5 and the second b at 7 + 5 = 12.
  EXPECT_EQ(position, 5);
  EXPECT_EQ(matcher.MatchText(2, &position), "bc");
  EXPECT_EQ(position, 12);
  EXPECT_EQ(matcher.SubmatchText(2, 1, &position), "b");
  EXPECT_EQ(position, 12);
  EXPECT_EQ(matcher.MatchText(3, &position), "");
  // A match number past MatchCount gives empty text and position -2.
  EXPECT_EQ(position, -2);

  // Matches ignore case, and so does the search for their text.
  ASSERT_TRUE(matcher.Search(Gbk("食A"), Gbk("美食a")));
  EXPECT_EQ(matcher.MatchText(1, &position), Gbk("食a"));
  // 美 takes two GBK bytes, so the caselessly found 食a starts at 2.
  EXPECT_EQ(position, 2);

  // A group is sought from the start of its match: the first "a" of "aXa".
  ASSERT_TRUE(matcher.Search("aX(a)", "aXa"));
  // The group's own offset in the subject is 2, yet 0 comes back.
  EXPECT_EQ(matcher.SubmatchText(1, 1, &position), "a");
  EXPECT_EQ(position, 0);
}

TEST(RegexMatcherTest, ReplacesMatches) {
  struct Case {
    std::string_view label;
    Text pattern, subject, replacement;
    SearchOptions options;
    Text expected;
  };
  // "$10" reads as group 1 followed by 0 when there is no tenth group, and "x*" on "ab" inserts
  // the replacement at all three empty matches: -a-b-.
  const std::vector<Case> cases = {
      {"removes", "<em>", "a<EM>b<em>", "", {}, "ab"},
      {"groups", "(\\w+)@(\\w+)", "x@y, p@q", "$2.$1", {}, "y.x, q.p"},
      {"first only", "\\d", "a1b2", "#", {.global = false}, "a#b2"},
      {"special references", "b", "abc", "[$$|$&|$`|$']", {}, "a[$|b|a|c]c"},
      {"missing group stays literal", "(b)", "abc", "$2$1$", {}, "a$2b$c"},
      {"two-digit reference", "(a)", "a", "$10", {}, "a0"},
      {"non-ASCII", Gbk("美(食)"), Gbk("美食群"), Gbk("$1品"), {}, Gbk("食品群")},
      {"no match", "z", "abc", "x", {}, "abc"},
      {"empty matches", "x*", "ab", "-", {}, "-a-b-"},
  };
  for (const Case& c : cases) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.Search(c.pattern, c.subject, c.options)) << c.label;
    EXPECT_EQ(matcher.ReplaceMatches(c.replacement), c.expected) << c.label;
  }
}

TEST(RegexMatcherTest, ReadsTheFieldsOfADetailPage) {
  // The fixture file is UTF-8, converted here so the page reaches the patterns as GBK.
  const Text page = Utf8ToGbk(zv::testing::ReadFixture("text_detail_page.html"));
  const std::vector<Text> expected = {
      Gbk("群介绍：美食爱好者交流\n" + Spaces(40) + "</span>\n"),
      Gbk("美食"),
      "2024-01-02",
      Gbk("北京"),
      Gbk("吃货"),
      "abc123",
      "http://img2.example/qr.png",
  };
  const std::vector<Text> patterns = DetailFieldPatterns();
  RegexMatcher matcher;
  // One matcher serves all seven patterns in turn, and only group 1 of each first match is checked
  // against expected.
  for (size_t i = 0; i < patterns.size(); ++i) {
    ASSERT_TRUE(matcher.Search(patterns[i], page)) << "pattern " << i + 1;
    EXPECT_EQ(matcher.SubmatchText(1, 1), expected[i]) << "pattern " << i + 1;
  }
}

TEST(RegexMatcherTest, ReadsTheEntriesOfASearchPage) {
  const Text page =
      Gbk("<a rpos=\"\" cpos=\"title\" href=\"/q/1\" target=\"_blank\">\r\n"
          "  <EM>美食</EM>群\r\n</a>\r\n<span>来自：网友</span>\r\n"
          "<a rpos=\"\" cpos=\"title\" href=\"/q/2?a=1&amp;b=2\" target=\"_blank\">\r\n"
          "二群\r\n</a>\r\n");
  RegexMatcher title;
  ASSERT_TRUE(title.Search(
      "<a rpos=\"\" cpos=\"title\" href=\"(.*?)\" target=\"_blank\">\r\n(.*?)\r\n.*?</a>\r", page));
  ASSERT_EQ(title.MatchCount(), 2);
  EXPECT_EQ(title.SubmatchText(1, 1), "/q/1");
  EXPECT_EQ(title.SubmatchText(1, 2), Gbk("  <EM>美食</EM>群"));
  EXPECT_EQ(title.SubmatchText(2, 1), "/q/2?a=1&amp;b=2");
  EXPECT_EQ(title.SubmatchText(2, 2), Gbk("二群"));
  RegexMatcher source;
  ASSERT_TRUE(source.Search(Gbk("<span>来自：(.*?)</span>"), page));
  EXPECT_EQ(source.SubmatchText(1, 1), Gbk("网友"));
}

// Ten megabytes of openings that never close: every field pattern gives up
// with no match instead of running for minutes.
TEST(RegexMatcherTest, GivesUpOnNearMisses) {
  // Each unit opens the pattern of the same index but breaks off before its closing part, so every
  // start looks promising and then fails.
  const std::vector<std::string> nearMisses = {
      "<span class=\"des_info_text2\" style=\"width:380px; margin-left:48px;\">x\n",
      "/a&amp;t=b\">\n" + Spaces(44) + "v\n",
      "时间：\n" + Spaces(44) + "v\n",
      "地区：\n" + Spaces(40) + "<a href=\"a&amp;m=b\">\n" + Spaces(44) + "v\n",
      "标签：\n" + Spaces(40) + "\n" + Spaces(40) + "\n" + Spaces(40) + "<a href=\"\">\n",
      "微信号：\n" + Spaces(40) + "</span>\n" + Spaces(40) +
          "<span class=\"des_info_text2\" style=\"width:340px;color:#8ec31f;\">\n" + Spaces(43) +
          "v\n",
      "<img src=\"http://img2/a.png\" >",
  };
  const std::vector<Text> patterns = DetailFieldPatterns();
  RegexMatcher matcher;
  for (size_t i = 0; i < patterns.size(); ++i) {
    const Text unit = Gbk(nearMisses[i]);
    Text page;
    while (page.size() < 10 * 1024 * 1024) page += unit;
    const bool ran = matcher.Search(patterns[i], page);
    EXPECT_EQ(matcher.MatchCount(), 0) << "pattern " << i + 1;
    EXPECT_EQ(matcher.SubmatchText(1, 1), "") << "pattern " << i + 1;
    // A pattern may either run to the end with no match or stop early; either way the return value
    // and an empty LastError must agree.
    EXPECT_EQ(ran, matcher.LastError().empty()) << "pattern " << i + 1;
  }
  // The description pattern backtracks without end, so it hits the limit.
  const Text unit = Gbk(nearMisses[0]);
  Text page;
  while (page.size() < 10 * 1024 * 1024) page += unit;
  EXPECT_FALSE(matcher.Search(patterns[0], page));
  // The stop is reported as an error whose text mentions the limit.
  EXPECT_NE(matcher.LastError().find("limit"), std::string::npos) << matcher.LastError();
}

TEST(RegexMatcherTest, WorksOnManyThreadsAtOnce) {
  const Text page = Utf8ToGbk(zv::testing::ReadFixture("text_detail_page.html"));
  std::vector<int> found(4, 0);
  std::vector<std::thread> threads;
  for (int& count : found) {
    // Each thread builds its own patterns and matcher and only reads the shared page.
    threads.emplace_back([&page, &count] {
      const std::vector<Text> patterns = DetailFieldPatterns();
      RegexMatcher matcher;
      for (int round = 0; round < 20; ++round) {
        for (const Text& pattern : patterns) {
          if (matcher.Search(pattern, page) && matcher.MatchCount() == 1) ++count;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Seven patterns over twenty rounds make 140 single-match searches per thread.
  EXPECT_EQ(found, std::vector<int>(4, 20 * 7));
}

}  // namespace
}  // namespace zv::text
