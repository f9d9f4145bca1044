/*
 * Renders the demo directory's HTML as strings: search result pages, detail pages, removed-entry
 * pages and error pages, in the classic layout or the Restyled one. Each public function feeds a
 * PageBuilder through a fixed sequence of Put helpers and then takes the page, so sections appear
 * in call order. Entry text goes through EscapeHtml and link values through QueryValue, with
 * "&amp;" already written into hrefs. Search pages end lines with CRLF and the rest with LF, and a
 * classic detail page can be padded toward a requested size with furniture lines that depend only
 * on the entry id and the line number.
 */
#include "demo-site/demo_pages.h"

#include <httplib.h>

namespace zv::demo {

namespace {

// About the size of a detail page without furniture.
constexpr std::size_t kPlainDetailBytes = 3'000;

// Fixed query tails for search links, written with "&amp;" because they only go into href
// attributes.
constexpr std::string_view kSearchTail = "&amp;s=1626844590849882386";
constexpr std::string_view kFixedTail = "&amp;nsid=0&amp;entry=1";

// Collects a page line by line with one kind of line end.
class PageBuilder {
 public:
  // The line end is kept as a view, so it must outlive the builder; every caller here passes a
  // string literal.
  explicit PageBuilder(std::string_view lineEnd) : lineEnd_(lineEnd) {}

  PageBuilder& Line(std::string_view text) { return Line(0, text); }
  // Appends indent spaces, the text and the line end, and returns the builder so calls chain.
  PageBuilder& Line(int indent, std::string_view text) {
    page_.append(indent, ' ');
    page_ += text;
    page_ += lineEnd_;
    return *this;
  }
  // Moves the page out, leaving nothing usable behind; call it once, after the last line.
  std::string Take() { return std::move(page_); }

 private:
  std::string_view lineEnd_;
  std::string page_;
};

// Text as HTML character data or attribute value; line breaks become
// references too, so a value never breaks the page's line layout.
std::string EscapeHtml(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  // Works byte by byte, so UTF-8 sequences pass through unchanged, none of their bytes being one
  // of the six handled characters. Single quotes stay as they are, so escaped values belong in
  // double-quoted attributes.
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\r':
        escaped += "&#13;";
        break;
      case '\n':
        escaped += "&#10;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// A query value, percent-encoded.
std::string QueryValue(std::string_view value) {
  return httplib::detail::encode_query_param(std::string(value));
}

// The name with every occurrence of the keyword inside `open` ... `close`.
std::string HighlightKeyword(std::string_view name, std::string_view keyword, std::string_view open,
                             std::string_view close) {
  // The loop advances by the keyword's length, so an empty keyword would match at the same
  // position forever; the whole name is escaped instead.
  if (keyword.empty()) return EscapeHtml(name);
  std::string marked;
  std::size_t at = 0;
  // Finds matches left to right without overlap: name "篮球篮球群" with keyword "篮球" and the lower-case
  // markers gives "<em>篮球</em><em>篮球</em>群".
  for (std::size_t hit; (hit = name.find(keyword, at)) != std::string_view::npos;
       at = hit + keyword.size()) {
    // Matching runs on the raw text and each piece is escaped on its own, so a keyword holding "&"
    // or "<" still matches.
    marked += EscapeHtml(name.substr(at, hit - at));
    marked += open;
    marked += EscapeHtml(keyword);
    marked += close;
  }
  marked += EscapeHtml(name.substr(at));
  return marked;
}

// The name line varies by position as the real directory's does: markers in
// lower or upper case, ideographic spaces before the name, an emoji after it.
std::string NameLine(const ListedEntry& entry, std::string_view keyword, int index) {
  // Indices 0, 4, 8 get lower-case markers, 1, 5, 9 upper-case ones, 2, 6, 10 two U+3000 spaces
  // before the name, and 3, 7, 11 the emoji after it.
  switch (index % 4) {
    case 1:
      return HighlightKeyword(entry.name, keyword, "<EM>", "</EM>");
    case 2:
      return "\u3000\u3000" + HighlightKeyword(entry.name, keyword, "<em>", "</em>");
    case 3:
      return HighlightKeyword(entry.name, keyword, "<em>", "</em>") + "\U0001F525";
    default:
      return HighlightKeyword(entry.name, keyword, "<em>", "</em>");
  }
}

std::string SearchLink(const SearchQuery& query, int pageIndex) {
  // Parameters go out in a fixed order: q, p, the fixed s tail, sti only when the query has one,
  // then nsid and entry.
  std::string link = "/cse/search?q=" + QueryValue(query.keyword);
  link += "&amp;p=" + std::to_string(pageIndex);
  link += kSearchTail;
  if (!query.sti.empty()) link += "&amp;sti=" + QueryValue(query.sti);
  link += kFixedTail;
  return link;
}

void PutSearchHead(PageBuilder& page, const SearchQuery& query) {
  // Escaped once and used both in the title and in the text box's value attribute.
  const std::string keyword = EscapeHtml(query.keyword);
  page.Line("<!DOCTYPE html>")
      .Line("<html>")
      .Line("<head>")
      .Line("<meta charset=\"utf-8\">")
      .Line("<title>" + keyword + "_站内搜索_微信群导航</title>")
      .Line("<link rel=\"stylesheet\" href=\"/static/search.css\">")
      .Line("</head>")
      .Line("<body>")
      .Line("<div id=\"head\">")
      .Line(2, "<a class=\"logo\" href=\"/\">微信群导航</a>")
      .Line(2, "<form action=\"/cse/search\" method=\"get\">")
      .Line(4, "<input type=\"text\" name=\"q\" value=\"" + keyword + "\">")
      .Line(4, "<input type=\"hidden\" name=\"s\" value=\"1626844590849882386\">")
      .Line(4, "<input type=\"hidden\" name=\"nsid\" value=\"0\">")
      .Line(4, "<input type=\"hidden\" name=\"entry\" value=\"1\">")
      .Line(4, "<input type=\"submit\" value=\"搜索\">")
      .Line(2, "</form>")
      .Line("</div>");
}

std::string SourceLine(const ListedEntry& entry, DemoLayout layout) {
  // The layouts differ in markup and label; the source is not escaped, and ListEntries fills it
  // from the three fixed source names.
  if (layout == DemoLayout::Restyled)
    return "<p class=\"item-from\">来源：" + entry.source + "</p>";
  return "<div class=\"c-showurl\"><span>来自：" + entry.source + "</span></div>";
}

void PutSearchEntry(PageBuilder& page, const ListedEntry& entry, std::string_view keyword,
                    int index, std::string_view siteAuthority, DemoLayout layout) {
  // Detail links are absolute, built from the authority the caller passes and the layout's detail
  // path.
  const std::string url = "http://" + std::string(siteAuthority) + DetailPath(entry.id, layout);
  // The id attribute numbers entries from 1 within the page; the anchor line has no indent while
  // the name sits 20 spaces in.
  page.Line(2, "<div class=\"result c-container\" id=\"" + std::to_string(index + 1) + "\">")
      .Line(4, "<h3 class=\"c-title\">")
      .Line("<a rpos=\"\" cpos=\"title\" href=\"" + url + "\" target=\"_blank\">")
      .Line(20, NameLine(entry, keyword, index))
      .Line(20, "</a>")
      .Line(4, "</h3>")
      .Line(4, "<div class=\"c-abstract\">扫码即可加入，点击查看二维码与详细介绍</div>")
      .Line(4, SourceLine(entry, layout))
      .Line(2, "</div>");
}

void PutPager(PageBuilder& page, const SearchQuery& query, bool hasNext) {
  page.Line("<div id=\"page\">");
  // Page 0 has no previous link, and the page number shown is one-based.
  if (query.pageIndex > 0)
    page.Line(2, "<a href=\"" + SearchLink(query, query.pageIndex - 1) + "\">&lt;上一页</a>");
  page.Line(2, "<strong>" + std::to_string(query.pageIndex + 1) + "</strong>");
  // SearchResultPage passes whether this page listed any entries, so the last full page still
  // links to a next page, which comes back empty and offers no next link.
  if (hasNext)
    page.Line(2, "<a href=\"" + SearchLink(query, query.pageIndex + 1) + "\">下一页&gt;</a>");
  page.Line("</div>");
}

void PutFoot(PageBuilder& page) {
  page.Line("<div id=\"foot\">&copy; 微信群导航 演示站点</div>").Line("</body>").Line("</html>");
}

// Words for the site furniture around a padded detail page.
constexpr std::string_view kFurnitureWords[] = {
    "美食", "旅游", "读书", "摄影", "健身", "宠物", "育儿", "数码", "汽车", "理财",
    "北京", "上海", "广州", "深圳", "成都", "杭州", "同城", "交流", "分享", "二手",
};

std::string_view FurnitureWord(std::size_t n) {
  // Indexes wrap around the twenty words, so any n is valid.
  return kFurnitureWords[n % std::size(kFurnitureWords)];
}

// One line of site furniture: a navigation link pair (one in fifty a type
// link holding "&amp;t=" as the Industry link does, on one line), a related
// entry or a script.
std::string FurnitureLine(std::uint64_t id, std::size_t n) {
  const std::string k = std::to_string(n);
  // n % 3 cycles through navigation, related-entry and script lines, so each line is fixed by id
  // and n alone.
  switch (n % 3) {
    case 0:
      // For n 0 this gives <li class="nav"><a href="/list/?c=0&amp;t=1">美食</a> / <a
      // href="/tag/?k=0&amp;s=hot">摄影数码</a></li>; since 0 is a multiple of 50, the first furniture
      // line is always a type link.
      return "<li class=\"nav\"><a href=\"/list/?c=" + std::to_string(n % 40) +
             (n % 50 == 0 ? "&amp;t=" : "&amp;p=") + std::to_string(n % 7 + 1) + "\">" +
             std::string(FurnitureWord(n)) + "</a> / <a href=\"/tag/?k=" + k + "&amp;s=hot\">" +
             std::string(FurnitureWord(n + 3)) + std::string(FurnitureWord(n + 7)) + "</a></li>";
    case 1: {
      const std::string name =
          std::string(FurnitureWord(n + 1)) + std::string(FurnitureWord(n + 5)) + "群";
      // Related links point at id + n, so they repeat for one id and differ between ids.
      return "<li class=\"rel\"><a href=\"/detail/" + std::to_string(id + n) +
             ".html?from=rel&amp;i=" + std::to_string(n % 9) + "\" title=\"" + name + "\">" + name +
             "</a><i>" + std::string(FurnitureWord(n + 2)) + std::string(FurnitureWord(n + 4)) +
             "</i><em>" + std::to_string(n % 30 + 1) + "天前</em></li>";
    }
    default:
      return "<script>_stat.push({\"u\":\"/s/" + k + "/p.gif?r=" + std::to_string(n * 7) +
             "&amp;v=2\",\"c\":\"" + std::string(FurnitureWord(n + 2)) +
             std::string(FurnitureWord(n + 6)) + "\"});</script>";
  }
}

// Furniture lines from line `n` on until the page has grown by about
// `bytes`; returns the number of the next line.
std::size_t PutFurniture(PageBuilder& page, std::uint64_t id, std::size_t n, std::size_t bytes) {
  // Counts each line plus one byte for the LF that detail pages use and stops once the count
  // reaches bytes, so the page grows by at least bytes and at most one line more; zero bytes adds
  // nothing.
  for (std::size_t added = 0; added < bytes; ++n) {
    const std::string line = FurnitureLine(id, n);
    page.Line(line);
    added += line.size() + 1;
  }
  // Returning n lets a second call continue the numbering instead of repeating the lines already
  // written.
  return n;
}

std::string_view ReasonOf(int status) {
  switch (status) {
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      // Other codes fall into two groups: 403 gives "Bad Request" and 503 "Server Error".
      return status < 500 ? "Bad Request" : "Server Error";
  }
}

void PutDetailHead(PageBuilder& page, std::string_view title) {
  // The title goes in unescaped; callers pass fixed text and a number.
  page.Line("<!DOCTYPE html>")
      .Line("<html>")
      .Line("<head>")
      .Line("<meta charset=\"utf-8\">")
      .Line("<title>" + std::string(title) + "_微信群导航</title>")
      .Line("</head>")
      .Line("<body>")
      .Line(
          "<div class=\"header\"><a href=\"/\"><img src=\"/static/logo.png\" "
          "alt=\"微信群导航\"></a></div>");
}

void PutDetailFields(PageBuilder& page, const EntryDetail& detail) {
  // Industry and region hrefs take the percent-encoded value while their visible text is escaped;
  // the industry href carries "&amp;t=" on one line, the same substring that every fiftieth
  // navigation furniture line holds.
  page.Line("<ul class=\"des_info_list\">")
      .Line("<li><span class=\"des_info_text2\" style=\"width:380px; margin-left:48px;\">" +
            EscapeHtml(detail.description) +
            "</span></li><ul class=\"other-info\"><li style=\"width:185px;\">")
      .Line(40, "<i class=\"wxqicon_1 weixinqunICON\">")
      .Line(40, "</i>行业：<a href=\"/list/?c=hy&amp;t=" + QueryValue(detail.industry) + "\">")
      .Line(44, EscapeHtml(detail.industry))
      .Line(40, "</a>")
      .Line(36, "</li>")
      .Line(36, "<li style=\"width:185px;\"><i class=\"wxqicon_2\"></i>时间：")
      .Line(44, EscapeHtml(detail.time))
      .Line(36, "</li>")
      .Line(36, "<li style=\"width:185px;\"><i class=\"wxqicon_3\"></i>地区：")
      .Line(40, "<a href=\"/list/?c=dq&amp;m=" + QueryValue(detail.region) + "\">")
      .Line(44, EscapeHtml(detail.region))
      .Line(40, "</a>")
      .Line(36, "</li>")
      .Line(36, "<li style=\"width:380px;\"><i class=\"wxqicon_4\"></i>标签：")
      .Line(40, "")
      .Line(40, "");
  // Each tag takes three lines with an empty href; TagsOf gives at least one tag.
  for (const std::string& tag : detail.tags)
    page.Line(40, "<a href=\"\">").Line(44, EscapeHtml(tag)).Line(40, "</a>");
  page.Line(36, "</li>")
      .Line(36,
            "<li style=\"width:380px;\"><span class=\"des_info_text1\"><i "
            "class=\"wxqicon_5\"></i>微信号：")
      .Line(40, "</span>")
      .Line(40, "<span class=\"des_info_text2\" style=\"width:340px;color:#8ec31f;\">")
      .Line(43, EscapeHtml(detail.wechatId))
      .Line(40, "</span>")
      .Line(36, "")
      .Line(32, "</li>")
      .Line(32, "</ul>")
      .Line("</ul>");
}

// The restyled detail page's fields: one definition list, indented by tabs.
void PutRestyledDetail(PageBuilder& page, const EntryDetail& detail, std::string_view qrImageUrl) {
  // The restyled layout indents with tabs instead of spaces.
  const auto tabs = [](int count) { return std::string(static_cast<size_t>(count), '\t'); };
  page.Line("<div class=\"group-detail\">")
      .Line(tabs(1) + "<img class=\"qr\" src=\"" + std::string(qrImageUrl) + "\" alt=\"二维码\">")
      .Line(tabs(1) + "<p class=\"intro\">" + EscapeHtml(detail.description) + "</p>")
      .Line(tabs(1) + "<dl class=\"facts\">")
      .Line(tabs(2) + "<dt>行业</dt><dd><a href=\"/v2/list/hy/" + QueryValue(detail.industry) +
            "\">" + EscapeHtml(detail.industry) + "</a></dd>")
      .Line(tabs(2) + "<dt>更新时间</dt><dd>" + EscapeHtml(detail.time) + "</dd>")
      .Line(tabs(2) + "<dt>地区</dt><dd><a href=\"/v2/list/dq/" + QueryValue(detail.region) +
            "\">" + EscapeHtml(detail.region) + "</a></dd>");
  std::string tags;
  // All tags share one line, each followed by a space, the last included.
  for (const std::string& tag : detail.tags)
    tags += "<a href=\"/v2/tag/" + QueryValue(tag) + "\">" + EscapeHtml(tag) + "</a> ";
  page.Line(tabs(2) + "<dt>标签</dt><dd>" + tags + "</dd>")
      .Line(tabs(2) + "<dt>微信号</dt><dd class=\"wxid\">" + EscapeHtml(detail.wechatId) + "</dd>")
      .Line(tabs(1) + "</dl>")
      .Line("</div>");
}

}  // namespace

std::string DetailPath(std::uint64_t id, DemoLayout layout) {
  // For id 100000007 the classic path is "/detail/100000007.html" and the restyled one
  // "/v2/detail/100000007.html".
  const std::string folder = layout == DemoLayout::Restyled ? "/v2/detail/" : "/detail/";
  return folder + std::to_string(id) + ".html";
}

std::string QrImagePath(std::uint64_t id) {
  static constexpr const char* kExtensions[] = {".png", ".jpg", ".gif", ".gif"};
  // The extension follows id % 4, and two of the four remainders give ".gif": id 100000007 leaves
  // 3 and gets "/qr/100000007.gif".
  return "/qr/" + std::to_string(id) + kExtensions[id % 4];
}

std::string SearchResultPage(const SearchQuery& query, const std::vector<ListedEntry>& entries,
                             int totalEntries, std::string_view siteAuthority, DemoLayout layout) {
  // Search pages end lines with CRLF; every other page here uses LF.
  PageBuilder page("\r\n");
  PutSearchHead(page, query);
  page.Line("<div id=\"content_left\">");
  // An empty list, such as an out-of-range page, shows the no-results notice instead of the count,
  // and the pager still follows.
  if (entries.empty()) {
    page.Line(2, "<div class=\"nors\">抱歉，没有找到与“" + EscapeHtml(query.keyword) +
                     "”相关的结果。</div>");
  } else {
    // The count shown is totalEntries as given, not the number of entries on this page.
    page.Line(2,
              "<div class=\"nums\">为您找到相关结果约" + std::to_string(totalEntries) + "个</div>");
  }
  for (std::size_t i = 0; i < entries.size(); ++i)
    PutSearchEntry(page, entries[i], query.keyword, static_cast<int>(i), siteAuthority, layout);
  page.Line("</div>");
  PutPager(page, query, !entries.empty());
  PutFoot(page);
  return page.Take();
}

std::string DetailPage(std::uint64_t id, const EntryDetail& detail, std::string_view qrImageUrl,
                       DemoLayout layout, std::size_t paddedBytes) {
  PageBuilder page("\n");
  PutDetailHead(page, "二维码详情 " + std::to_string(id));
  // The restyled page ignores paddedBytes and has no furniture.
  if (layout == DemoLayout::Restyled) {
    PutRestyledDetail(page, detail, qrImageUrl);
    PutFoot(page);
    return page.Take();
  }
  // Furniture makes up the difference: paddedBytes 10000 leaves 7000 bytes, about 3500 above the
  // entry block and 3500 below; a request at or under kPlainDetailBytes adds none.
  const std::size_t furniture =
      paddedBytes > kPlainDetailBytes ? paddedBytes - kPlainDetailBytes : 0;
  const std::size_t nextLine = PutFurniture(page, id, 0, furniture / 2);
  page.Line("<div class=\"des_info\">")
      .Line(2, "<div class=\"des_info_qrcode\">")
      .Line(4, "<img src=\"" + std::string(qrImageUrl) + "\">")
      .Line(4, "<p>长按识别二维码加入</p>")
      .Line(2, "</div>");
  PutDetailFields(page, detail);
  page.Line("</div>");
  PutFurniture(page, id, nextLine, furniture / 2);
  PutFoot(page);
  return page.Take();
}

std::string RemovedEntryPage(std::uint64_t id, DemoLayout layout) {
  PageBuilder page("\n");
  PutDetailHead(page, "二维码已删除 " + std::to_string(id));
  // In both layouts a removed entry shows only a notice, with no fields and no QR image.
  if (layout == DemoLayout::Restyled) {
    page.Line("<div class=\"group-detail\">")
        .Line("\t<p class=\"gone\">该二维码已失效</p>")
        .Line("</div>");
  } else {
    page.Line("<div class=\"des_info\">")
        .Line(2, "<p>该二维码已被发布者删除或已过期。</p>")
        .Line(2, "<p><a href=\"/jinbi/\">获得更多金币秘籍</a></p>")
        .Line("</div>");
  }
  PutFoot(page);
  return page.Take();
}

std::string ErrorPage(int status) {
  // Status 404 gives "404 Not Found", used both as the title and as the heading.
  const std::string title = std::to_string(status) + " " + std::string(ReasonOf(status));
  PageBuilder page("\n");
  page.Line("<!DOCTYPE html>")
      .Line("<html><head><meta charset=\"utf-8\"><title>" + title + "</title></head>")
      .Line("<body><h1>" + title + "</h1><p>服务器繁忙，请稍后再试。</p></body>")
      .Line("</html>");
  return page.Take();
}

}  // namespace zv::demo
