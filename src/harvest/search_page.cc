#include "harvest/search_page.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "text/codepage.h"
#include "text/pump.h"

namespace zv::harvest {

namespace {

// The 0-based offset of the first `wanted` (an ASCII byte) at or after `from`
// that starts a GBK character (never the trail byte of a double-byte
// character), or npos.
size_t FindAsciiInGbk(std::string_view text, char wanted, size_t from) {
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] == wanted) return i;
    if (static_cast<unsigned char>(text[i]) >= 0x81) ++i;
  }
  return std::string_view::npos;
}

// A search path cut into literal text and placeholders ("{" to the next "}",
// braces included; a "{" without its "}" runs to the end).
struct PathPiece {
  std::string_view text;
  bool placeholder;
};

std::vector<PathPiece> PathPieces(std::string_view path) {
  std::vector<PathPiece> pieces;
  for (size_t at = 0; at < path.size();) {
    const size_t open = FindAsciiInGbk(path, '{', at);
    if (open != at) {
      const size_t end = std::min(open, path.size());
      pieces.push_back({path.substr(at, end - at), false});
      at = end;
      continue;
    }
    const size_t close = FindAsciiInGbk(path, '}', open);
    const size_t end = close == std::string_view::npos ? path.size() : close + 1;
    pieces.push_back({path.substr(at, end - at), true});
    at = end;
  }
  return pieces;
}

constexpr std::array<std::string_view, 4> kPlaceholders = {kKeywordPlaceholder, "{page}",
                                                           "{page_index}", "{filter}"};

bool IsKnownPlaceholder(std::string_view piece) {
  return std::find(kPlaceholders.begin(), kPlaceholders.end(), piece) != kPlaceholders.end();
}

bool IsUnreserved(unsigned char byte) {
  return byte == '-' || byte == '.' || (byte >= '0' && byte <= '9') ||
         (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

bool KeepNone(unsigned char) { return false; }

// The name line of a listing, cleaned of the profile's removals (quotes, EM
// markers and the "?" of undecodable characters, by default), then trimmed.
Text CleanName(const Text& nameLine, const SiteProfile& profile) {
  return text::TrimSpaces(ApplyRemovals(nameLine, profile.nameRemovals));
}

}  // namespace

Text BuildSearchUrl(std::string_view site, const Text& keyword, int pageNumber, TimeFilter filter,
                    const SiteProfile& profile) {
  Text url(site);
  for (const PathPiece& piece : PathPieces(profile.searchPath)) {
    if (piece.text == kKeywordPlaceholder) {
      url += UrlEncode(keyword, true, true);
    } else if (piece.text == "{page}") {
      url += std::to_string(pageNumber);
    } else if (piece.text == "{page_index}") {
      url += std::to_string(pageNumber - 1);
    } else if (piece.text == "{filter}") {
      url += profile.FilterTail(filter);
    } else {
      url += piece.text;
    }
  }
  return url;
}

Text UnknownPlaceholder(std::string_view searchPath) {
  for (const PathPiece& piece : PathPieces(searchPath))
    if (piece.placeholder && !IsKnownPlaceholder(piece.text)) return Text(piece.text);
  return {};
}

Text UrlEncode(const Text& text, bool keepUnreserved, bool toUtf8) {
  const std::string bytes = toUtf8 ? text::GbkToUtf8(text) : text;
  return text::PercentEncode(bytes, keepUnreserved ? &IsUnreserved : &KeepNone);
}

Text Utf8BytesToText(const Bytes& bytes) {
  const std::string_view utf8(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return text::Utf8ToGbk(utf8);
}

std::shared_ptr<const text::SearchSubject> PageSubject(const Bytes& bytes) {
  return std::make_shared<const text::SearchSubject>(text::SearchSubject::FromUtf8(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

void HarvestSearchPage(const Text& pageText, text::RegexMatcher& titleMatcher,
                       text::RegexMatcher& sourceMatcher, const RowAppender& appendRow,
                       const SiteProfile& profile) {
  HarvestSearchPage(std::make_shared<const text::SearchSubject>(pageText), titleMatcher,
                    sourceMatcher, appendRow, profile);
}

void HarvestSearchPage(const std::shared_ptr<const text::SearchSubject>& page,
                       text::RegexMatcher& titleMatcher, text::RegexMatcher& sourceMatcher,
                       const RowAppender& appendRow, const SiteProfile& profile) {
  // One subject for both matchers: the page is held and converted once.
  // Without the titles (the work limit hit) there is no entry to read; without
  // the sources every entry's source stays empty.
  if (!titleMatcher.Search(profile.titlePattern, page)) return;
  const bool sourcesRead = sourceMatcher.Search(profile.sourcePattern, page);
  const int entries = titleMatcher.MatchCount();
  for (int k = 1; k <= entries; ++k) {
    text::PumpPendingMessages();
    const bool appended = appendRow([&](int index, Row& cells) {
      cells[static_cast<int>(ResultColumn::Id)] = std::to_string(index + 1);
      cells[static_cast<int>(ResultColumn::Url)] = titleMatcher.SubmatchText(k, 1);
      cells[static_cast<int>(ResultColumn::Name)] =
          CleanName(titleMatcher.SubmatchText(k, 2), profile);
      cells[static_cast<int>(ResultColumn::Source)] =
          sourcesRead ? sourceMatcher.SubmatchText(k, 1) : Text();
    });
    if (!appended) return;
  }
}

void HarvestSearchPage(const Text& pageText, text::RegexMatcher& titleMatcher,
                       text::RegexMatcher& sourceMatcher, ResultTable& table,
                       const SiteProfile& profile) {
  HarvestSearchPage(
      pageText, titleMatcher, sourceMatcher,
      [&table](const auto& fill) {
        table.AppendRow(fill);
        return true;
      },
      profile);
}

}  // namespace zv::harvest
