/*
 * Builds the built-in site profile once and hands out that one copy, maps field-pattern indexes to
 * result columns and back, and strips removal lists from text. The profile texts copy the site's
 * markup byte for byte, line breaks and runs of spaces included, so a change in the site's layout
 * stops a pattern matching.
 */
#include "harvest/site_profile.h"

#include <string>

#include "text/codepage.h"

namespace zv::harvest {

namespace {

std::string Spaces(int count) { return std::string(count, ' '); }

SiteProfile BuiltInProfile() {
  SiteProfile profile;
  // {page_index} counts from 0, so page 1 of a search fills in 0; {filter} takes one of the tails
  // below.
  profile.searchPath = "/cse/search?q={keyword}&p={page_index}{filter}";
  // Listed in TimeFilter order, since FilterTail indexes this array by the enum's value.
  profile.filterTails = {
      "&s=1626844590849882386&sti=43200&nsid=0&entry=1",  // WithinMonth
      "&s=1626844590849882386&sti=10080&nsid=0&entry=1",  // WithinWeek
      "&s=1626844590849882386&sti=1440&nsid=0&entry=1",   // WithinDay
      "&s=1626844590849882386&nsid=0&entry=1",            // AllTime
  };
  // Needs \r\n line ends around the name line, exactly as the search page sends them.
  profile.titlePattern =
      "<a rpos=\"\" cpos=\"title\" href=\"(.*?)\" target=\"_blank\">\r\n(.*?)\r\n.*?</a>\r";
  profile.sourcePattern = text::Gbk("<span>来自：(.*?)</span>");
  // The "?" stands for every character the page decoding could not carry over.
  profile.nameRemovals = {"\"", "<em>", "</em>", "?", "em>"};
  // Kept in the header's field order, Description first; each Spaces count must equal the page's
  // indentation.
  profile.fieldPatterns = {
      // Description
      "<span class=\"des_info_text2\" style=\"width:380px; margin-left:48px;\">.*?([\\s\\S]*?).*?"
      "<i class=\"wxqicon_1 weixinqunICON\">\n",
      // Industry
      "/.*?&amp;t=.*?\">\n" + Spaces(44) + "(.*?)\n" + Spaces(40) + "</a>",
      // Time
      text::Gbk("时间：\n") + Spaces(44) + "(.*?)\n" + Spaces(36) + "</li>\n",
      // Region
      text::Gbk("地区：\n") + Spaces(40) + "<a href=\".*?&amp;m=.*?\">\n" + Spaces(44) + "(.*?)\n" +
          Spaces(40) + "</a>\n",
      // Tags
      text::Gbk("标签：\n") + Spaces(40) + "\n" + Spaces(40) + "\n" + Spaces(40) +
          "<a href=\"\">\n" + Spaces(44) + "(.*?)\n" + Spaces(40) + "</a>",
      // WechatId: 43 spaces before the value, not 44.
      text::Gbk("微信号：\n") + Spaces(40) + "</span>\n" + Spaces(40) +
          "<span class=\"des_info_text2\" style=\"width:340px;color:#8ec31f;\">\n" + Spaces(43) +
          "(.*?)\n" + Spaces(40) + "</span>\n" + Spaces(36) + "\n" + Spaces(32) + "</li>",
      // QrImage
      "<img src=\"(http://img2.*?)\">",
  };
  profile.descriptionRemovals = {
      Spaces(40), "</span>", "</li>", "<ul class=\"other-info\">", "<li style=\"width:185px;\">",
  };
  profile.removedMarker = text::Gbk("获得更多金币秘籍");
  return profile;
}

}  // namespace

// A function-local static: built on the first call, once even when threads race, then shared by
// every caller.
const SiteProfile& DefaultSiteProfile() {
  static const SiteProfile profile = BuiltInProfile();
  return profile;
}

// Relies on the seven detail columns following Description in ResultColumn in field order: field 2
// gives Description plus 2.
ResultColumn DetailColumn(int field) {
  return static_cast<ResultColumn>(static_cast<int>(ResultColumn::Description) + field);
}

int DetailFieldIndex(ResultColumn column) {
  return static_cast<int>(column) - static_cast<int>(ResultColumn::Description);
}

Text ApplyRemovals(std::string_view text, const std::vector<Text>& removals) {
  std::vector<text::ReplacePair> pairs;
  pairs.reserve(removals.size());
  for (const Text& removal : removals) pairs.push_back({removal, ""});
  return text::ReplacePairs(text, pairs);
}

}  // namespace zv::harvest
