// The site profile as a file: the built-in profile written out and read back,
// keys left out, the problems that refuse a profile, and which file counts.
#include "app/site_profile_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/fixtures.h"
#include "text/codepage.h"

namespace zv::app {
namespace {

using harvest::DefaultSiteProfile;
using harvest::SiteProfile;

// Writes the text unchanged, in binary mode, to profile.json inside a fresh temporary folder and
// returns that path. The stream is a temporary, so it is flushed and closed at the end of the
// statement, before any test reads the file.
std::string WriteProfile(const std::string& json) {
  const std::string path = testing::MakeTempFolder() + "/profile.json";
  std::ofstream(path, std::ios::binary) << json;
  return path;
}

// Printing the built-in profile and parsing the result must give back an equal profile, and
// printing that profile again must give the identical bytes. Printing and parsing are therefore
// exact inverses for the built-in profile.
TEST(SiteProfileJson, BuiltInProfileRoundTripsByteForByte) {
  const std::string printed = SiteProfileJson(DefaultSiteProfile());
  const SiteProfileRead read = ParseSiteProfile(printed);
  // The streamed first problem is only evaluated when the assertion fails, so a refused parse
  // shows its reason.
  ASSERT_TRUE(read.profile) << read.problems.front();
  EXPECT_EQ(*read.profile, DefaultSiteProfile());
  EXPECT_EQ(SiteProfileJson(*read.profile), printed);
  // Every key, in the file's order, the texts as UTF-8.
  EXPECT_TRUE(
      printed.starts_with("{\n  \"search_path\": \"/cse/search?q={keyword}&p={page_index}"
                          "{filter}\",\n  \"filter_tails\": {\n    \"WithinMonth\": "))
      << printed;
  EXPECT_NE(printed.find("\"source_pattern\": \"<span>来自：(.*?)</span>\""), std::string::npos);
  // removed_marker is the last key, and the text ends with the closing brace and one newline.
  EXPECT_NE(printed.find("\"removed_marker\": \"获得更多金币秘籍\"\n}\n"), std::string::npos);
}

// An empty object gives exactly the built-in profile.
TEST(ParseSiteProfile, KeysLeftOutKeepTheBuiltInValues) {
  EXPECT_EQ(ParseSiteProfile("{}").profile, DefaultSiteProfile());
  // The text opens with a UTF-8 byte order mark, which the parser must accept. Only the four keys
  // named change the profile.
  const SiteProfileRead read = ParseSiteProfile(
      "\xEF\xBB\xBF{\"removed_marker\": \"已删除\", \"filter_tails\": {\"AllTime\": \"&all\"},"
      " \"name_removals\": [], \"field_patterns\": {\"Tags\": \"<tag>(.*?)</tag>\"}}");
  ASSERT_TRUE(read.profile) << read.problems.front();
  SiteProfile expected = DefaultSiteProfile();
  // The JSON holds UTF-8 while the profile keeps its texts in GBK, so the marker is compared in
  // its converted form.
  expected.removedMarker = text::Gbk("已删除");
  // filterTails is indexed by the integer value of the time filter. An object with only AllTime
  // leaves the other tails at their built-in values.
  expected.filterTails[static_cast<int>(harvest::TimeFilter::AllTime)] = "&all";
  // An empty list replaces the built-in list outright rather than adding nothing to it.
  expected.nameRemovals.clear();
  // The key "Tags" lands at index 4 of fieldPatterns, and the other field patterns stay built-in.
  expected.fieldPatterns[4] = "<tag>(.*?)</tag>";
  EXPECT_EQ(*read.profile, expected);
}

// Each profile that cannot work, and every line that says why.
TEST(ParseSiteProfile, RefusesWhatCannotWork) {
  // Each case pairs a profile text with the exact problem lines expected, in order.
  struct Case {
    std::string json;
    std::vector<std::string> problems;
  };
  // The cases cover JSON errors with line and column, wrong JSON types, regexes that do not
  // compile or lack groups, texts GBK cannot hold, and faults in search_path. In the last case,
  // "extra" is reported first although search_path comes first in the text, so the expected order
  // is not the key order.
  const Case cases[] = {
      {"{\"title_pattern\": \"a\"",
       {"not JSON: parse error at line 1, column 22: syntax error while parsing object - "
        "unexpected end of input; expected '}'"}},
      {"{\n  \"a\": 1,\n}",
       {"not JSON: parse error at line 3, column 1: syntax error while parsing object key - "
        "unexpected '}'; expected string literal"}},
      {"{\"removed_marker\": \"\xFF\"}",
       {"not JSON: parse error at line 1, column 21: syntax error while parsing value - invalid "
        "string: ill-formed UTF-8 byte; last read: '\"\xFF'"}},
      {"[]", {"must be a JSON object, not a list"}},
      {"{\"tittle_pattern\": \"(a)(b)\"}", {"unknown key \"tittle_pattern\""}},
      {"{\"field_patterns\": {\"Industri\": \"(x)\"}}",
       {"unknown key \"field_patterns.Industri\""}},
      {"{\"title_pattern\": 5}", {"\"title_pattern\" must be a text, not a number"}},
      {"{\"removed_marker\": null}", {"\"removed_marker\" must be a text, not null"}},
      {"{\"name_removals\": \"x\"}", {"\"name_removals\" must be a list of texts, not a text"}},
      {"{\"name_removals\": [\"a\", true]}", {"\"name_removals[1]\" must be a text, not true"}},
      {"{\"filter_tails\": []}", {"\"filter_tails\" must be an object, not a list"}},
      {"{\"title_pattern\": \"(a\"}",
       {"\"title_pattern\" does not compile: missing closing parenthesis at offset 2"}},
      {"{\"title_pattern\": \"<a href=\\\"(.*?)\\\">\"}",
       {"\"title_pattern\" needs 2 groups (1: the detail-page URL, 2: the name), it has 1"}},
      {"{\"source_pattern\": \"来自\"}",
       {"\"source_pattern\" needs 1 group (1: the source), it has none"}},
      {"{\"field_patterns\": {\"Tags\": \"(?:x)\"}}",
       {"\"field_patterns.Tags\" needs 1 group (1: the cell's value), it has none"}},
      {"{\"removed_marker\": \"删除😀\"}", {"\"removed_marker\": \"😀\" (U+1F600) has no GBK form"}},
      {"{\"description_removals\": [\"a\\u0000b\"]}",
       {"\"description_removals[0]\" holds a zero character (\\u0000)"}},
      {"{\"search_path\": \"/s?p={page}\"}", {"\"search_path\" has no {keyword}"}},
      {"{\"search_path\": \"s?q={keyword}\"}", {"\"search_path\" must begin with \"/\""}},
      {"{\"search_path\": \"/s?q={keyword}&n={pages}\"}",
       {"\"search_path\" has an unknown placeholder {pages} (known: {keyword}, {page}, "
        "{page_index}, {filter})"}},
      {"{\"search_path\": \"/s?q={keyword}&n={page\"}",
       {"\"search_path\" has a \"{\" without its \"}\""}},
      // Every problem at once, each key once.
      {"{\"search_path\": \"/s\", \"title_pattern\": \"(\", \"extra\": 1, \"source_pattern\": 2}",
       {"unknown key \"extra\"", "\"source_pattern\" must be a text, not a number",
        "\"search_path\" has no {keyword}",
        "\"title_pattern\" does not compile: missing closing parenthesis at offset 1"}},
  };
  // Every case must refuse the profile. The whole problem list is compared, so an extra or missing
  // line fails the case as well.
  for (const Case& c : cases) {
    const SiteProfileRead read = ParseSiteProfile(c.json);
    EXPECT_FALSE(read.profile) << c.json;
    EXPECT_EQ(read.problems, c.problems) << c.json;
  }
}

// Failures that happen before any JSON is parsed, then one readable file.
TEST(ReadSiteProfile, FilesThatCannotBeRead) {
  // The message carries the system's error text after "cannot open: ".
  EXPECT_EQ(ReadSiteProfile("/nonexistent/profile.json").problems,
            std::vector<std::string>{"cannot open: No such file or directory"});
  // A folder path is refused as "not a file".
  EXPECT_EQ(ReadSiteProfile(testing::MakeTempFolder()).problems,
            std::vector<std::string>{"not a file"});
  // 1 << 20 spaces plus "{}" is 1,048,578 bytes, two over 1 MiB (1,048,576). The file is refused
  // on size alone, though its JSON would parse.
  EXPECT_EQ(ReadSiteProfile(WriteProfile(std::string(1 << 20, ' ') + "{}")).problems,
            std::vector<std::string>{"larger than 1 MiB"});
  // An ASCII marker has the same bytes in GBK and UTF-8, so it compares equal to "x".
  EXPECT_EQ(ReadSiteProfile(WriteProfile("{\"removed_marker\": \"x\"}")).profile->removedMarker,
            "x");
}

// The option path wins over the environment path, and with neither the built-in profile is used
// with an empty path.
TEST(ChooseSiteProfile, OptionThenEnvironmentThenBuiltIn) {
  const std::string option = WriteProfile("{\"removed_marker\": \"option\"}");
  const std::string environment = WriteProfile("{\"removed_marker\": \"environment\"}");
  // environment is a C string, so an unset variable (nullptr) and an empty one are tested apart;
  // both fall back to the built-in profile.
  struct Case {
    std::string option;
    const char* environment;
    std::string path;
    std::string marker;
  };
  const Case cases[] = {
      {option, environment.c_str(), option, "option"},
      {"", environment.c_str(), environment, "environment"},
      {"", "", "", DefaultSiteProfile().removedMarker},
      {"", nullptr, "", DefaultSiteProfile().removedMarker},
  };
  for (const Case& c : cases) {
    const ChosenSiteProfile chosen = ChooseSiteProfile(c.option, c.environment);
    EXPECT_EQ(chosen.path, c.path);
    EXPECT_EQ(chosen.profile.removedMarker, c.marker);
    EXPECT_TRUE(chosen.problems.empty());
  }
  // Each problem becomes its own line prefixed with "profile <path>: ", and they keep the order x,
  // then y.
  const std::string bad = WriteProfile("{\"x\": 1, \"y\": 2}");
  EXPECT_EQ(ChooseSiteProfile(bad, nullptr).problems,
            (std::vector<std::string>{"profile " + bad + ": unknown key \"x\"",
                                      "profile " + bad + ": unknown key \"y\""}));
  // When the path came from the environment, the prefix also names the environment variable in
  // parentheses.
  EXPECT_EQ(ChooseSiteProfile("", bad.c_str()).problems.front(),
            "profile " + bad + " (ZORVANE_PROFILE): unknown key \"x\"");
}

}  // namespace
}  // namespace zv::app
