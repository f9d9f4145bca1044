/*
 * Derives all demo content from numbers alone, with no state kept between calls. A search's
 * keyword, time filter, page index and position hash to a nine-digit id, and each property of an
 * id comes from a Draws stream seeded by that id mixed with a per-property salt. Ids pair up by
 * their lowest bit, so an entry and its relisting share whatever is drawn from the group id
 * (source and QR link), while name and detail come from the id itself. The QR picture encodes the
 * drawn link with libqrencode and scales it into a Bitmap with a white border.
 */
#include "demo-site/demo_content.h"

#include <qrencode.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <new>
#include <span>
#include <string_view>

namespace zv::demo {

namespace {

// SplitMix64's finaliser: every input bit reaches every output bit.
std::uint64_t Mix(std::uint64_t value) {
  value += 0x9E3779B97F4A7C15ULL;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
  return value ^ (value >> 31);
}

std::uint64_t HashText(std::string_view text) {
  std::uint64_t hash = 0xCBF29CE484222325ULL;  // FNV-1a
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001B3ULL;
  }
  return hash;
}

// A stream of well-spread numbers derived from one seed: the n-th draw of the
// same seed is always the same.
class Draws {
 public:
  explicit Draws(std::uint64_t seed) : state_(seed) {}
  // Each call replaces the state with its Mix and returns it, so a seed's n-th value depends only
  // on how many draws came before.
  std::uint64_t Next() { return state_ = Mix(state_); }
  // Reduces the next draw modulo bound, giving 0 to bound-1; bound must be positive.
  int Below(int bound) { return static_cast<int>(Next() % static_cast<std::uint64_t>(bound)); }
  template <typename T>
  const T& Pick(std::span<const T> choices) {
    return choices[Below(static_cast<int>(choices.size()))];
  }

 private:
  std::uint64_t state_;
};

constexpr std::uint64_t kFirstId = 100000000;  // ids have nine digits
constexpr std::uint64_t kIdCount = 900000000;

// Salts keep the draws of different properties of one id apart.
enum class Salt : std::uint64_t { Source = 1, Name, Detail, Failure, Qr };

Draws DrawsFor(std::uint64_t id, Salt salt) {
  // The seed is Mix(id) xor Mix(salt), with salts 1 to 5, so each property of an id reads its own
  // stream.
  return Draws(Mix(id) ^ Mix(static_cast<std::uint64_t>(salt)));
}

// The two ids 2k and 2k+1 name one group: an entry and its relisting.
std::uint64_t GroupOf(std::uint64_t id) { return id & ~std::uint64_t{1}; }
// Flips the low bit: 100000006 and 100000007 are each other's relisting, and GroupOf gives
// 100000006 for both.
std::uint64_t RelistingOf(std::uint64_t id) { return id ^ 1; }

std::uint64_t EntryId(const SearchQuery& query, int index) {
  // The unit separator 0x1F between fields keeps keys apart that plain concatenation would merge,
  // such as keyword "a1" with no sti and keyword "a" with sti "1".
  const std::string key = query.keyword + '\x1F' + query.sti + '\x1F' +
                          std::to_string(query.pageIndex) + '\x1F' + std::to_string(index);
  // The mixed hash is reduced into kIdCount values from kFirstId, so every id lies in 100000000 to
  // 999999999.
  return kFirstId + Mix(HashText(key)) % kIdCount;
}

// Name patterns per source; "#" stands for the keyword.
constexpr std::array<std::string_view, 8> kGroupNames = {
    "#交流群",     "#爱好者1群",  "#爱好者2群", "同城#互助群",
    "#学习打卡群", "#资源分享群", "#福利群",    "本地#交流3群",
};
constexpr std::array<std::string_view, 6> kOfficialAccountNames = {
    "#资讯", "#每日精选", "#研究所", "爱#", "#生活指南", "#官方",
};
constexpr std::array<std::string_view, 5> kPersonalAccountNames = {
    "#达人", "#顾问小王", "#小助手", "#客服", "#老师",
};

std::span<const std::string_view> NamePatternsOf(std::string_view source) {
  if (source == kGroupSource) return kGroupNames;
  if (source == kOfficialAccountSource) return kOfficialAccountNames;
  return kPersonalAccountNames;
}

std::string NameOf(std::uint64_t id, const std::string& keyword) {
  const std::string_view pattern =
      DrawsFor(id, Salt::Name).Pick<std::string_view>(NamePatternsOf(SourceOf(id)));
  // Every pattern holds exactly one "#", and the text around it frames the keyword: "同城#互助群" with
  // keyword "篮球" gives "同城篮球互助群".
  const std::size_t mark = pattern.find('#');
  std::string name(pattern.substr(0, mark));
  name += keyword;
  name += pattern.substr(mark + 1);
  return name;
}

constexpr std::array<std::string_view, 12> kIndustries = {
    "餐饮美食", "教育培训", "旅游出行", "数码科技", "健康养生", "母婴亲子",
    "汽车交通", "房产家居", "游戏娱乐", "金融理财", "电商购物", "文化艺术",
};
constexpr std::array<std::string_view, 12> kRegions = {
    "北京 北京", "上海 上海", "广东 深圳", "广东 广州", "浙江 杭州", "江苏 南京",
    "四川 成都", "湖北 武汉", "陕西 西安", "福建 厦门", "山东 青岛", "重庆 重庆",
};
constexpr std::array<std::string_view, 12> kTags = {
    "交友", "同城", "资源", "学习", "打卡", "福利", "兼职", "干货", "分享", "互助", "本地", "行业",
};
constexpr std::array<std::string_view, 8> kPhrases = {
    "每天分享最新资讯", "群内禁止广告刷屏", "定期组织线下活动", "有问题大家一起讨论",
    "精选干货持续更新", "新人请先看群公告", "欢迎同行交流经验", "真诚交友拒绝推销",
};

std::string DateOf(Draws& draws) {
  using namespace std::chrono;
  // Adds 0 to 729 days to the fixed start day; year_month_day handles month and leap-year
  // rollover.
  const year_month_day date{sys_days{2023y / January / 1} + days{draws.Below(730)}};
  // Sixteen bytes hold the ten characters of "YYYY-MM-DD" and the terminating null.
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

// Ten lower-case letters and digits.
std::string TokenOf(Draws& draws) {
  static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string token;
  for (int i = 0; i < 10; ++i) token += kAlphabet[draws.Below(static_cast<int>(kAlphabet.size()))];
  return token;
}

// One to three different tags.
std::vector<std::string> TagsOf(Draws& draws) {
  constexpr int kStride = 5;  // coprime to the number of tags: no tag comes twice
  const int count = 1 + draws.Below(3);
  const int first = draws.Below(static_cast<int>(kTags.size()));
  std::vector<std::string> tags;
  // Count is drawn before the start: count 3 from index 10 takes tags 10, 3 and 8, that is "本地",
  // "学习", "分享".
  for (int i = 0; i < count; ++i) tags.emplace_back(kTags[(first + i * kStride) % kTags.size()]);
  return tags;
}

}  // namespace

std::vector<ListedEntry> ListEntries(const SearchQuery& query, const ListingShape& shape) {
  std::vector<ListedEntry> entries;
  // An out-of-range page gives an empty list, which SearchResultPage shows as no results.
  if (query.pageIndex < 0 || query.pageIndex >= shape.pagesPerKeyword) return entries;
  for (int index = 0; index < shape.entriesPerPage; ++index) {
    // With kRelistEvery 10, indices 9 and 19 relist; entries.back() then exists because index 0
    // never relists.
    const bool relists = (index + 1) % kRelistEvery == 0;
    const std::uint64_t id = relists ? RelistingOf(entries.back().id) : EntryId(query, index);
    entries.push_back({id, NameOf(id, query.keyword), SourceOf(id)});
  }
  return entries;
}

int TotalEntries(const ListingShape& shape) { return shape.entriesPerPage * shape.pagesPerKeyword; }

EntryDetail DetailOf(std::uint64_t id) {
  // All fields come from one stream in a fixed order, so moving or adding a draw changes every
  // field drawn after it.
  Draws draws = DrawsFor(id, Salt::Detail);
  EntryDetail detail;
  detail.industry = draws.Pick<std::string_view>(kIndustries);
  detail.region = draws.Pick<std::string_view>(kRegions);
  detail.time = DateOf(draws);
  detail.tags = TagsOf(draws);
  detail.wechatId = "wxid_" + TokenOf(draws);
  detail.description = detail.industry + "爱好者的交流天地，";
  // The two phrases are drawn independently and may be the same.
  detail.description += draws.Pick<std::string_view>(kPhrases);
  detail.description += "，";
  detail.description += draws.Pick<std::string_view>(kPhrases);
  detail.description += "。编号" + std::to_string(id) + "。";
  return detail;
}

std::string SourceOf(std::uint64_t id) {
  static constexpr std::array<const char*, 3> kSources = {kGroupSource, kOfficialAccountSource,
                                                          kPersonalAccountSource};
  // Drawn from the group id, so an entry and its relisting always show the same source.
  return DrawsFor(GroupOf(id), Salt::Source).Pick<const char*>(kSources);
}

// Uses the id, not its group, so a pair can differ: 100000005 is removed while its relisting
// 100000004 is not.
bool IsRemovedEntry(std::uint64_t id) { return id % 7 == 0; }

bool IsFailingEntry(std::uint64_t id, double failRate) {
  // Below(1000) gives 0 to 999, so failRate 0 fails no id, 1 fails every id, and 0.25 fails the
  // ids whose value is below 250.
  const auto perMille = static_cast<double>(DrawsFor(id, Salt::Failure).Below(1000));
  return perMille < failRate * 1000;
}

std::string QrLinkOf(std::uint64_t id) {
  // Seeded from the group id, so a relisting's QR code carries the same link.
  Draws draws = DrawsFor(GroupOf(id), Salt::Qr);
  return "https://join.example.invalid/g/" + TokenOf(draws);
}

Bitmap QrBitmap(std::uint64_t id) {
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString(QrLinkOf(id).c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
  if (!code) throw std::bad_alloc();  // the only way a short link fails to encode
  const int modules = code->width;
  // A 29-module code gives (29 + 8) * 6 = 222 pixels a side; the quiet zone stays 0, white.
  const int side = (modules + 2 * kQrQuietModules) * kQrModulePixels;
  Bitmap bitmap{side, side, std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side, 0)};
  for (int my = 0; my < modules; ++my) {
    for (int mx = 0; mx < modules; ++mx) {
      // Only the lowest bit of each module byte marks it dark; the other bits are ignored here.
      if ((code->data[my * modules + mx] & 1) == 0) continue;
      const int left = (mx + kQrQuietModules) * kQrModulePixels;
      const int top = (my + kQrQuietModules) * kQrModulePixels;
      // Each dark module becomes a kQrModulePixels-square block, filled one pixel row at a time.
      for (int y = top; y < top + kQrModulePixels; ++y)
        std::fill_n(bitmap.pixels.begin() + y * side + left, kQrModulePixels, 1);
    }
  }
  return bitmap;
}

}  // namespace zv::demo
