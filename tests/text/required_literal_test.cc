#include "text/required_literal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zv::text {
namespace {

std::string Spaces(size_t n) { return std::string(n, ' '); }

TEST(RequiredLiteralTest, DerivesTheRarestLiteralEveryMatchHolds) {
  struct Case {
    std::string pattern;  // UTF-8
    bool caseless;
    std::optional<RequiredLiteral> literal;
  };
  const auto literal = [](std::string text, bool caseless, bool onStartLine) {
    return std::optional(RequiredLiteral{std::move(text), caseless, onStartLine});
  };
  const std::vector<Case> cases = {
      // The detail fields: a rare inner literal, a label line, a link.
      {"/.*?&amp;t=.*?\">\n" + Spaces(44) + "(.*?)\n" + Spaces(40) + "</a>", true,
       literal("&amp;t=", true, true)},
      {"时间：\n" + Spaces(44) + "(.*?)\n" + Spaces(36) + "</li>\n", true,
       literal("时间：\n" + Spaces(44), false, true)},
      {"<img src=\"(http://IMG2.*?)\">", false, literal("<img src=\"http://IMG2", false, true)},
      // Caseless: K and S also match non-ASCII letters, so they split runs.
      {"<img src=\"(http://IMG2.*?)\">", true, literal("rc=\"http://img2", true, true)},
      {"<a rpos=\"\" cpos=\"title\" href=\"(.*?)\" target=\"_blank\">\r\n(.*?)\r\n.*?</a>\r", true,
       literal("\" target=\"_blan", true, true)},
      {"kiss", true, std::nullopt},
      {"ΑΒΓΔ", true, std::nullopt},
      {"ΑΒΓΔ", false, literal("ΑΒΓΔ", false, true)},
      // A literal after something that may match a line feed only tells
      // whether there is a match.
      {"[abc]+defg", false, literal("defg", false, false)},
      {"(abc|xyz)ghij", false, literal("ghij", false, false)},
      {"(ab)?cdef", false, literal("cdef", false, false)},
      {"\\s*cdef", false, literal("cdef", false, false)},
      {"\\d+ defgh", false, literal(" defgh", false, true)},
      {".{2,3}wxyz", false, literal("wxyz", false, true)},
      // A quantified character is not part of the run.
      {"abcd+efgh", false, literal("efgh", false, true)},
      {"ab{2}cdef", false, literal("cdef", false, true)},
      {"abcdef?", false, literal("abcde", false, true)},
      // Groups read through; escapes that stand for one character.
      {"(?:ab)(cd)ef", false, literal("abcdef", false, true)},
      {"\\(paren\\)", false, literal("(paren)", false, true)},
      {"\\u0041BCDE", false, literal("ABCDE", false, true)},
      {"\\x41BCDE", true, literal("abcde", true, true)},
      {"\\w+@\\w+\\.com", false, literal(".com", false, true)},
      // Nothing worth a search, or a construct the reading does not follow.
      {"", false, std::nullopt},
      {"\\n\\n", false, std::nullopt},
      {"abc|defgh", false, std::nullopt},
      {"x(?i)abcdef", false, std::nullopt},
      {"(?=abc)abcdef", false, std::nullopt},
      {"a\\Qb.c\\Eefgh", false, std::nullopt},
      {"(a)\\1bcdef", false, std::nullopt},
      {"[[:alpha:]]abcd", false, std::nullopt},
      {"abc(def", false, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<RequiredLiteral> derived = RarestRequiredLiteral(c.pattern, c.caseless);
    ASSERT_EQ(derived.has_value(), c.literal.has_value()) << c.pattern;
    if (!derived) continue;
    EXPECT_EQ(derived->text, c.literal->text) << c.pattern;
    EXPECT_EQ(derived->caseless, c.literal->caseless) << c.pattern;
    EXPECT_EQ(derived->onStartLine, c.literal->onStartLine) << c.pattern;
  }
}

TEST(RequiredLiteralTest, FindsTheLiteralFromItsRarestByte) {
  const RequiredLiteral literal = *RarestRequiredLiteral("/.*?&amp;t=", true);
  ASSERT_EQ(literal.text, "&amp;t=");
  struct Case {
    std::string text;
    size_t from;
    size_t found;
  };
  const size_t none = std::string_view::npos;
  const std::vector<Case> cases = {
      {"&amp;t=", 0, 0},
      {"&AMP;T=", 0, 0},  // caseless
      {"&aMp;t=", 0, 0},
      {"x&amp;p=1&amp;t=2", 0, 9},  // an anchor that does not begin the literal
      {"&&amp;t=&amp;t=", 0, 1},
      {"&&amp;t=&amp;t=", 2, 8},
      {"&amp;t", 0, none},  // cut short at the end
      {"&amp;t=", 1, none},
      {"", 0, none},
      {"&amp;t=", 40, none},
      // Past the first sixteen positions, and in the last ones.
      {std::string(100, '&') + "&amp;t=" + std::string(100, ';'), 0, 100},
      {std::string(100, 'x') + "&amp;p=&amp;t=", 3, 107},
      {std::string(30, ';') + "&amp;t=", 0, 30},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindRequiredLiteral(literal, c.text, c.from), c.found)
        << c.text << " from " << c.from;
}

}  // namespace
}  // namespace zv::text
