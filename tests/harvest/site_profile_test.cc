#include "harvest/site_profile.h"

#include <gtest/gtest.h>

#include "harvest/detail_worker.h"
#include "harvest/search_page.h"
#include "text/codepage.h"

namespace zv::harvest {
namespace {

using text::Gbk;
using text::GbkToUtf8;

// The built-in profile is the site this system was written for, byte for
// byte: the field patterns by their lengths, the rest as texts.
TEST(DefaultSiteProfile, IsTheBuiltInSite) {
  const SiteProfile& profile = DefaultSiteProfile();
  EXPECT_EQ(profile.searchPath, "/cse/search?q={keyword}&p={page_index}{filter}");
  EXPECT_EQ(profile.FilterTail(TimeFilter::WithinMonth),
            "&s=1626844590849882386&sti=43200&nsid=0&entry=1");
  EXPECT_EQ(profile.FilterTail(TimeFilter::AllTime), "&s=1626844590849882386&nsid=0&entry=1");
  EXPECT_EQ(profile.titlePattern,
            "<a rpos=\"\" cpos=\"title\" href=\"(.*?)\" target=\"_blank\">\r\n(.*?)\r\n.*?</a>\r");
  EXPECT_EQ(GbkToUtf8(profile.sourcePattern), "<span>来自：(.*?)</span>");
  EXPECT_EQ(profile.nameRemovals, (std::vector<Text>{"\"", "<em>", "</em>", "?", "em>"}));
  const size_t fieldLengths[kDetailFieldCount] = {120, 111, 99, 167, 235, 333, 28};
  for (int field = 0; field < kDetailFieldCount; ++field)
    EXPECT_EQ(profile.fieldPatterns[field].size(), fieldLengths[field]) << field;
  EXPECT_EQ(profile.fieldPatterns[6], "<img src=\"(http://img2.*?)\">");
  EXPECT_EQ(profile.descriptionRemovals,
            (std::vector<Text>{std::string(40, ' '), "</span>", "</li>",
                               "<ul class=\"other-info\">", "<li style=\"width:185px;\">"}));
  EXPECT_EQ(GbkToUtf8(profile.removedMarker), "获得更多金币秘籍");
}

TEST(BuildSearchUrl, ProfilePlaceholders) {
  struct Case {
    const char* searchPath;
    const char* url;
  };
  const Case cases[] = {
      {"/s/{keyword}/{page}", "http://h:1/s/a%20b/3"},
      {"/s?p={page_index}&q={keyword}{filter}", "http://h:1/s?p=2&q=a%20b&t=w"},
      {"/s?q={keyword}&q2={keyword}", "http://h:1/s?q=a%20b&q2=a%20b"},
      {"/{keyword}{", "http://h:1/a%20b{"},  // left as written; a loaded profile refuses it
      {"/{keyword}}", "http://h:1/a%20b}"},  // a lone closing brace is text
  };
  SiteProfile profile;
  profile.filterTails[static_cast<int>(TimeFilter::WithinWeek)] = "&t=w";
  for (const Case& c : cases) {
    profile.searchPath = c.searchPath;
    EXPECT_EQ(BuildSearchUrl("http://h:1", "a b", 3, TimeFilter::WithinWeek, profile), c.url)
        << c.searchPath;
  }
}

TEST(UnknownPlaceholder, FirstUnknownOrUnclosed) {
  const std::pair<std::string, std::string> cases[] = {
      {"/cse/search?q={keyword}&p={page_index}{filter}", ""},
      {"/s?q={keyword}&p={page}", ""},
      {"/s?q={keyword}&n={pages}", "{pages}"},
      {"/s?q={Keyword}", "{Keyword}"},
      {"/s?q={keyword}&x={", "{"},
      {"/s?q={keyword}&x={page", "{page"},
      {"/s?q={}", "{}"},
      // A trail byte that looks like a brace belongs to its character: 獅 is
      // 0xAA 0x7B in GBK.
      {Gbk("/獅?q={keyword}"), ""},
  };
  for (const auto& [path, unknown] : cases) EXPECT_EQ(UnknownPlaceholder(path), unknown) << path;
}

// The clean-up lists and the marker come from the profile; the system's own
// steps (trimming, "无", "文章已经删除") stay.
TEST(SiteProfile, CleanUpsAndMarkerComeFromTheProfile) {
  SiteProfile profile = DefaultSiteProfile();
  profile.titlePattern = "<t href=\"(.*?)\">(.*?)</t>";
  profile.sourcePattern = "<s>(.*?)</s>";
  profile.nameRemovals = {"[HOT]", "<B>", "</b>"};
  profile.fieldPatterns = {"<d>([\\s\\S]*?)</d>", "<i>(.*?)</i>", "<t>(.*?)</t>", "<r>(.*?)</r>",
                           "<g>(.*?)</g>",        "<w>(.*?)</w>", "<q>(.*?)</q>"};
  profile.descriptionRemovals = {"<br>"};
  profile.removedMarker = "GONE";

  ResultTable table;
  text::RegexMatcher title, source;
  HarvestSearchPage(Gbk("<t href=\"/d/1\"> [hot]<b>美食</B>群 </t><s>公众号</s>"), title, source,
                    table, profile);
  ASSERT_EQ(table.RowCount(), 1);
  EXPECT_EQ(GbkToUtf8(table.GetCell(0, ResultColumn::Name)), "美食群");
  EXPECT_EQ(table.GetCell(0, ResultColumn::Url), "/d/1");
  EXPECT_EQ(GbkToUtf8(table.GetCell(0, ResultColumn::Source)), "公众号");

  text::RegexMatcher matcher;
  const DetailCells cells =
      ExtractDetailCells("<d>  one<BR>two  </d><i>x</i><w></w><q>img</q>", matcher, profile);
  EXPECT_EQ(cells, (DetailCells{"onetwo", "x", "", "", "", Gbk("无"), "img"}));
  EXPECT_EQ(ExtractDetailCells("<i>x</i> GONE", matcher, profile)[1], Gbk("文章已经删除"));
  profile.removedMarker.clear();  // a site without removed-entry pages
  EXPECT_EQ(ExtractDetailCells("<i>x</i> GONE", matcher, profile)[1], "x");
}

}  // namespace
}  // namespace zv::harvest
