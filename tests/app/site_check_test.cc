// Site profiles against a site that changed: the demo directory restyled,
// harvested with and without a profile written for it, and zorvane-harvest
// --check naming the rules that stopped matching.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "demo-site/demo_content.h"
#include "demo-site/demo_pages.h"
#include "demo-site/demo_site.h"
#include "support/cli_process.h"
#include "support/fixtures.h"
#include "support/test_server.h"

namespace zv::app {
namespace {

using demo::DemoLayout;

// Splits with getline, which yields no final empty piece: text ending in the separator gives no
// empty last entry, so a trailing empty cell is dropped too, and an empty text gives no pieces.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::istringstream in(text);
  for (std::string piece; std::getline(in, piece, separator);) pieces.push_back(piece);
  return pieces;
}

// The exit status and the captured standard output and error of one run of the command-line
// program.
struct ProgramRun {
  int status;
  std::string out;
  std::string err;
};

class SiteCheckTest : public ::testing::Test {
 protected:
  // The programs choose their site and profile from the command line alone.
  void SetUp() override {
    // Removed so that a value left in the test's environment cannot change which site or profile a
    // run uses.
    unsetenv("ZORVANE_SITE");
    unsetenv("ZORVANE_PROFILE");
  }

  static ProgramRun Harvest(const std::vector<std::string>& args) {
    // Runs the program with args and waits for it to exit before collecting its output.
    testing::CliProcess process(args);
    const int status = process.Wait();
    return {status, process.Out(), process.Err()};
  }

  // The profile fixture written for the restyled layout.
  static std::string RestyledProfile() { return testing::FixturePath("restyled_profile.json"); }
};

// The cells a row of `entry` gets from a restyled detail page.
std::vector<std::string> RestyledDetailCells(const demo::DemoSite& site, std::uint64_t id) {
  // A removed entry's page fills all seven detail cells with the removal text.
  if (demo::IsRemovedEntry(id)) return std::vector<std::string>(7, "文章已经删除");
  const demo::EntryDetail detail = demo::DetailOf(id);
  // The seven detail cells in order: description, industry, time, region, first tag, wechatId, and
  // the QR image URL on the qr.localhost host at the site's port.
  return {detail.description,
          detail.industry,
          detail.time,
          detail.region,
          detail.tags.front(),
          detail.wechatId,
          "http://qr.localhost:" + std::to_string(site.Port()) + demo::QrImagePath(id)};
}

// With its profile the restyled directory harvests whole; without it, the
// rows are there (the listing kept its title lines) but empty.
TEST_F(SiteCheckTest, RestyledPagesHarvestOnlyWithTheirProfile) {
  // Four entries per page and two pages, matching the site below, so entries holds the eight
  // listed rows in order.
  const demo::ListingShape shape{4, 2};
  demo::DemoSite site({.entriesPerPage = 4, .pagesPerKeyword = 2, .layout = DemoLayout::Restyled});
  ASSERT_TRUE(site.Start());
  std::vector<demo::ListedEntry> entries;
  for (int page = 0; page < 2; ++page)
    for (const demo::ListedEntry& entry : demo::ListEntries({"旅游", page, ""}, shape))
      entries.push_back(entry);
  // Among them a removed entry, whose page only the profile's marker finds.
  ASSERT_TRUE(std::any_of(entries.begin(), entries.end(),
                          [](const auto& entry) { return demo::IsRemovedEntry(entry.id); }));
  // Without the profile every detail cell is empty except the sixth, which holds 无.
  const std::vector<std::string> empty = {"", "", "", "", "", "无", ""};

  for (const bool withProfile : {true, false}) {
    std::vector<std::string> args = {"--site", site.BaseUrl(), "--keyword", "旅游", "--pages",
                                     "2",      "--filter",     "all",       "--tsv"};
    if (withProfile) args.insert(args.end(), {"--profile", RestyledProfile()});
    const ProgramRun run = Harvest(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = SplitAt(run.out, '\n');
    // One header line plus one line per listed entry.
    ASSERT_EQ(lines.size(), entries.size() + 1) << run.out;
    for (size_t r = 0; r < entries.size(); ++r) {
      const std::vector<std::string> cells = SplitAt(lines[r + 1], '\t');
      // Cells 1 to 3 hold name, detail URL and source, cells 4 to 10 the detail cells, and cell 11
      // the row's status.
      ASSERT_EQ(cells.size(), 12u) << lines[r + 1];
      const demo::ListedEntry& entry = entries[r];
      EXPECT_EQ(cells[1], entry.name);
      EXPECT_EQ(cells[2], site.BaseUrl() + demo::DetailPath(entry.id, DemoLayout::Restyled));
      // Without the profile the source is empty, yet name and detail URL still match, since the
      // listing kept its title lines.
      EXPECT_EQ(cells[3], withProfile ? entry.source : "");
      EXPECT_EQ(std::vector<std::string>(cells.begin() + 4, cells.begin() + 11),
                withProfile ? RestyledDetailCells(site, entry.id) : empty)
          << "row " << r + 1 << (withProfile ? " with" : " without") << " the profile";
      // Every row reports the same completion status, with or without the profile.
      EXPECT_EQ(cells[11], "采集完成");
    }
  }
}

// The rule lines, without the MISSING ones, by their keys.
std::set<std::string> RuleKeys(const std::string& out) {
  // The key is the text before the first double space; lines for detail pages and MISSING lines
  // are skipped, so only the search line and the rule lines count.
  std::set<std::string> keys;
  for (const std::string& line : SplitAt(out, '\n'))
    if (!line.starts_with("MISSING ") && !line.starts_with("detail page "))
      keys.insert(line.substr(0, line.find("  ")));
  return keys;
}

std::vector<std::string> MissingLines(const std::string& out) {
  // Keeps each MISSING line up to its colon, in output order, so the comparison checks their order
  // as well.
  std::vector<std::string> missing;
  for (const std::string& line : SplitAt(out, '\n'))
    if (line.starts_with("MISSING ")) missing.push_back(line.substr(0, line.find(':')));
  return missing;
}

const std::vector<std::string> kFieldKeys = {
    "field_patterns.Description", "field_patterns.Industry", "field_patterns.Time",
    "field_patterns.Region",      "field_patterns.Tags",     "field_patterns.WechatId",
    "field_patterns.QrImage"};

// Takes the keys by value and prefixes each one the way a MISSING line starts.
std::vector<std::string> Missing(std::vector<std::string> keys) {
  for (std::string& key : keys) key = "MISSING " + key;
  return keys;
}

TEST_F(SiteCheckTest, CheckNamesTheRulesThatFoundNothing) {
  demo::DemoSite classic;
  demo::DemoSite restyled({.layout = DemoLayout::Restyled});
  ASSERT_TRUE(classic.Start());
  ASSERT_TRUE(restyled.Start());
  // The nine rules that can be reported missing; in none of the cases below does removed_marker
  // appear among the missing ones.
  std::vector<std::string> everyRule = {"title_pattern", "source_pattern"};
  everyRule.insert(everyRule.end(), kFieldKeys.begin(), kFieldKeys.end());
  std::vector<std::string> sourceAndFields = {"source_pattern"};
  sourceAndFields.insert(sourceAndFields.end(), kFieldKeys.begin(), kFieldKeys.end());
  struct Case {
    const char* label;
    std::string site;
    bool restyledProfile;
    int status;
    std::vector<std::string> missing;
    std::string searchLineEnd;
  };
  // Status 4 whenever a rule finds nothing. The restyled site without its profile still matches
  // the title rule. With the restyled profile on the classic site the search page itself is not
  // found, so every rule is missing, as when no site answers.
  const Case cases[] = {
      {"the demo as built", classic.BaseUrl(), false, 0, {}, "nsid=0&entry=1"},
      {"the restyled demo, no profile", restyled.BaseUrl(), false, 4, Missing(sourceAndFields),
       "nsid=0&entry=1"},
      {"the restyled demo and its profile", restyled.BaseUrl(), true, 0, {}, "nsid=0&entry=1"},
      {"the demo as built and the restyled profile", classic.BaseUrl(), true, 4, Missing(everyRule),
       "  failed: HTTP 404"},
      {"no site", "http://127.0.0.1:1", false, 4, Missing(everyRule),
       "  failed: connection refused"},
  };
  // Every run lists the search page and all ten rules, whether they matched or not.
  const std::set<std::string> ruleKeys = {"search page",
                                          "title_pattern",
                                          "source_pattern",
                                          "field_patterns.Description",
                                          "field_patterns.Industry",
                                          "field_patterns.Time",
                                          "field_patterns.Region",
                                          "field_patterns.Tags",
                                          "field_patterns.WechatId",
                                          "field_patterns.QrImage",
                                          "removed_marker"};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--check", "--site", c.site};
    if (c.restyledProfile) args.insert(args.end(), {"--profile", RestyledProfile()});
    const ProgramRun run = Harvest(args);
    EXPECT_EQ(run.status, c.status) << c.label << "\n" << run.out << run.err;
    EXPECT_EQ(RuleKeys(run.out), ruleKeys) << c.label << "\n" << run.out;
    EXPECT_EQ(MissingLines(run.out), c.missing) << c.label << "\n" << run.out;
    // The first line describes the search page: it ends with the search URL when the page was
    // read, or with why it failed.
    const std::string searchLine = SplitAt(run.out, '\n').front();
    EXPECT_TRUE(searchLine.ends_with(c.searchLineEnd)) << c.label << ": " << searchLine;
    // --check prints no result table.
    EXPECT_EQ(run.out.find("ID\t"), std::string::npos) << c.label;  // no table
  }
}

// The first keyword as given, 美食 without one; five detail pages at most,
// the removed entries among them counted and never searched.
TEST_F(SiteCheckTest, CheckReadsPageOneOfTheFirstKeyword) {
  // Each case reads page 1 of one keyword: with none given 美食 is used, and with two only the
  // first.
  demo::DemoSite site({.layout = DemoLayout::Restyled});
  ASSERT_TRUE(site.Start());
  const struct {
    std::vector<std::string> keywords;
    std::string keyword;
    std::string encoded;
  } cases[] = {
      {{}, "美食", "q=%E7%BE%8E%E9%A3%9F&page=1&"},
      {{"--keyword", "旅游", "--keyword", "a"}, "旅游", "q=%E6%97%85%E6%B8%B8&page=1&"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--check",         "--site",   site.BaseUrl(), "--profile",
                                     RestyledProfile(), "--filter", "all"};
    args.insert(args.end(), c.keywords.begin(), c.keywords.end());
    // Stats are reset for each case so that each run's requests are counted alone.
    site.ResetStats();
    const ProgramRun run = Harvest(args);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(c.encoded), std::string::npos) << run.out;
    EXPECT_EQ(site.SearchRequests(), 1);
    // One search request and five detail pages, removed entries included.
    EXPECT_EQ(site.DetailRequests(), 5);
    int removed = 0;
    // The test takes the first five entries of page 0, as listed with shape {20, 50}, to be the
    // pages the check reads. Removed ones count for removed_marker and are left out of the field
    // rules: with 1 removed, the output reads 1 of 5 pages and Industry 4 of 4 pages.
    const auto listed = demo::ListEntries({c.keyword, 0, ""}, {20, 50});
    for (size_t i = 0; i < 5; ++i) removed += demo::IsRemovedEntry(listed[i].id) ? 1 : 0;
    const std::string searched = std::to_string(5 - removed);
    EXPECT_NE(
        run.out.find("\nremoved_marker              " + std::to_string(removed) + " of 5 pages\n"),
        std::string::npos)
        << run.out;
    EXPECT_NE(
        run.out.find("\nfield_patterns.Industry     " + searched + " of " + searched + " pages"),
        std::string::npos)
        << run.out;
  }
}

// An example is one line of at most 60 characters; a detail page that failed
// says why and counts for no rule.
TEST_F(SiteCheckTest, CheckShowsShortExamplesAndWhyAPageFailed) {
  testing::TestServer server;
  // The search page lists two detail pages on the same server.
  server.Answer("/cse/search",
                {200, {}, testing::SearchPageListing({server.Url("/d/1"), server.Url("/d/2")})});
  // A description with a tab, 70 x characters and a second line, longer than an example may show.
  const std::string longText = "第一行\t" + std::string(70, 'x') + "\n第二行";
  server.Answer("/d/1", {200, {}, "<d>" + longText + "</d><i>行业</i>"});
  // Page 2 fails with HTTP 500, so only page 1 counts for the rules: 1 of 1 page.
  server.Answer("/d/2", {500, {}, "<d>error page</d>"});
  const std::string profile = testing::MakeTempFolder() + "/p.json";
  // The regexes are JSON strings, so each backslash is doubled; the Description pattern can span
  // line breaks.
  std::ofstream(profile) << R"({"field_patterns": {"Description": "<d>([\\s\\S]*?)</d>",
                                                   "Industry": "<i>(.*?)</i>"}})";
  const ProgramRun run =
      Harvest({"--check", "--site", server.Url(""), "--profile", profile, "--keyword", "a"});
  // Status 4 because this profile has only two field rules, so the others, Time among them, match
  // nothing.
  EXPECT_EQ(run.status, 4) << run.out << run.err;
  // The tab is shown as backslash-t and the text is cut to 60 characters: 3 + 2 + 54 + the
  // ellipsis, so the second line never shows.
  const std::string example = "第一行\\t" + std::string(54, 'x') + "…";  // 60 characters
  EXPECT_NE(
      run.out.find("\nfield_patterns.Description  1 of 1 page         e.g. " + example + "\n"),
      std::string::npos)
      << run.out;
  // The Industry example is short and shown whole.
  EXPECT_NE(run.out.find("\nfield_patterns.Industry     1 of 1 page         e.g. 行业\n"),
            std::string::npos)
      << run.out;
  // The failed page is named by its number and URL, with its HTTP status as the reason.
  EXPECT_NE(
      run.out.find("\ndetail page 2               " + server.Url("/d/2") + "  failed: HTTP 500\n"),
      std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\nMISSING field_patterns.Time: matched on none of the detail pages "
                         "read\n"),
            std::string::npos)
      << run.out;
}

}  // namespace
}  // namespace zv::app
