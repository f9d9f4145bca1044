/*
 * Reads, checks and writes site profiles as UTF-8 JSON. VisitProfile names every key once, and
 * three visitors walk it: KnownKeys collects the accepted names, JsonReader fills a profile that
 * starts as the built-in one, and JsonWriter writes the keys in that same order. Parsing collects
 * every problem, such as unknown keys, wrong kinds, texts without a GBK form, patterns that do not
 * compile or lack groups, and a bad search path, and refuses the whole profile when there is any.
 * ReadSiteProfile adds file checks, and ChooseSiteProfile picks the path and prefixes each problem
 * with it.
 */
#include "app/site_profile_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "app/file_system.h"
#include "harvest/search_page.h"
#include "text/codepage.h"
#include "text/regex_matcher.h"

namespace zv::app {

namespace {

using harvest::SiteProfile;
using nlohmann::json;
using nlohmann::ordered_json;

// A profile is a few KiB; anything far larger is not one.
constexpr std::uintmax_t kMaxProfileFileBytes = 1u << 20;

// Texts pairs names[i] with slot i, so this order must match the order of the profile's
// filterTails slots.
constexpr std::array<std::string_view, harvest::kTimeFilterCount> kFilterNames = {
    "WithinMonth", "WithinWeek", "WithinDay", "AllTime"};
// The same pairing for fieldPatterns; FieldPatternKey also builds key names from this list.
constexpr std::array<std::string_view, harvest::kDetailFieldCount> kFieldNames = {
    "Description", "Industry", "Time", "Region", "Tags", "WechatId", "QrImage"};

// Walks every key of a profile, in the file's order, handing `visitor` the
// key and the profile's value for it: Text for a text, Texts for an object
// of named texts, List for a list of texts.
template <class Profile, class Visitor>
void VisitProfile(Profile& profile, Visitor& visitor) {
  // This call order is the key order of a written file and the set of keys a read accepts.
  visitor.Text("search_path", profile.searchPath);
  visitor.Texts("filter_tails", kFilterNames, profile.filterTails);
  visitor.Text(kTitlePatternKey, profile.titlePattern);
  visitor.Text(kSourcePatternKey, profile.sourcePattern);
  visitor.List("name_removals", profile.nameRemovals);
  visitor.Texts("field_patterns", kFieldNames, profile.fieldPatterns);
  visitor.List("description_removals", profile.descriptionRemovals);
  visitor.Text(kRemovedMarkerKey, profile.removedMarker);
}

std::string Quoted(std::string_view key) { return std::string("\"").append(key).append("\""); }

// The first character of `utf8` that does not survive the way to GBK and
// back, or nothing when all do.
std::optional<std::string_view> FirstCharacterWithoutGbkForm(std::string_view utf8) {
  // Fast path: when the whole text survives, no character needs checking.
  if (text::GbkToUtf8(text::Utf8ToGbk(utf8)) == utf8) return std::nullopt;
  for (size_t at = 0; at < utf8.size();) {
    // A character is its lead byte plus the bytes that follow it in 0x80–0xBF; for example, E4
    // followed by two such bytes gives length 3.
    size_t length = 1;
    while (at + length < utf8.size() &&
           (static_cast<unsigned char>(utf8[at + length]) & 0xC0) == 0x80)
      ++length;
    const std::string_view character = utf8.substr(at, length);
    if (text::GbkToUtf8(text::Utf8ToGbk(character)) != character) return character;
    at += length;
  }
  return std::nullopt;
}

std::string CodePointText(std::string_view utf8Character) {
  const std::u16string wide = text::ToWide(utf8Character, text::CodePage::Utf8);
  char32_t point = wide.empty() ? 0 : wide[0];
  // A surrogate pair is joined: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  if (wide.size() == 2) point = 0x10000 + ((wide[0] - 0xD800) << 10) + (wide[1] - 0xDC00);
  char buffer[16];
  // At least four hex digits, so 0xE9 prints as U+00E9 and 0x1F600 as U+1F600.
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(point));
  return buffer;
}

std::string KindOf(const json& value) {
  switch (value.type()) {
    case json::value_t::string:
      return "a text";
    case json::value_t::array:
      return "a list";
    case json::value_t::object:
      return "an object";
    case json::value_t::boolean:
      return std::string(value.get<bool>() ? "true" : "false");
    case json::value_t::null:
      return "null";
    // Every other kind of value is called a number.
    default:
      return "a number";
  }
}

// Reads the keys of a parsed file into a profile that starts as the built-in
// one, noting every problem.
class JsonReader {
 public:
  JsonReader(const json& root, SiteProfile& profile, std::vector<std::string>& problems)
      : root_(root), problems_(problems) {
    KnownKeys known;
    VisitProfile(profile, known);
    RefuseUnknownKeys(root_, known.names, "");
  }

  void Text(std::string_view key, harvest::Text& slot) {
    // An absent key leaves the slot at its built-in value.
    if (const json* value = Find(root_, key)) ReadText(std::string(key), *value, slot);
  }

  template <size_t N>
  void Texts(std::string_view key, const std::array<std::string_view, N>& names,
             std::array<harvest::Text, N>& slots) {
    const json* object = Find(root_, key);
    if (!object) return;
    if (!object->is_object()) return WrongKind(std::string(key), "an object", *object);
    // Unknown inner keys are reported with their parent, as in "filter_tails.X".
    RefuseUnknownKeys(*object, std::vector<std::string_view>(names.begin(), names.end()),
                      std::string(key) + ".");
    for (size_t i = 0; i < N; ++i)
      if (const json* value = Find(*object, names[i]))
        ReadText(std::string(key) + "." + std::string(names[i]), *value, slots[i]);
  }

  void List(std::string_view key, std::vector<harvest::Text>& slot) {
    const json* list = Find(root_, key);
    if (!list) return;
    if (!list->is_array()) return WrongKind(std::string(key), "a list of texts", *list);
    // The list replaces the built-in one whole, so [] gives an empty list; each entry's problem
    // names its index, as in "name_removals[2]".
    std::vector<harvest::Text> texts(list->size());
    for (size_t i = 0; i < list->size(); ++i)
      ReadText(std::string(key) + "[" + std::to_string(i) + "]", (*list)[i], texts[i]);
    slot = std::move(texts);
  }

 private:
  // Records only the key names, so the keys accepted match those read and written.
  struct KnownKeys {
    std::vector<std::string_view> names;
    void Text(std::string_view key, const harvest::Text&) { names.push_back(key); }
    template <class Values>
    void Texts(std::string_view key, const auto&, const Values&) {
      names.push_back(key);
    }
    void List(std::string_view key, const std::vector<harvest::Text>&) { names.push_back(key); }
  };

  // Returns null for an absent key, which is told apart from a key whose value is JSON null.
  static const json* Find(const json& object, std::string_view key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
  }

  void RefuseUnknownKeys(const json& object, const std::vector<std::string_view>& known,
                         const std::string& prefix) {
    // Each unknown key gives its own problem, and reading goes on.
    for (const auto& [key, value] : object.items())
      if (std::find(known.begin(), known.end(), key) == known.end())
        problems_.push_back("unknown key " + Quoted(prefix + key));
  }

  void WrongKind(const std::string& key, std::string_view wanted, const json& value) {
    problems_.push_back(Quoted(key) + " must be " + std::string(wanted) + ", not " + KindOf(value));
  }

  void ReadText(const std::string& key, const json& value, harvest::Text& slot) {
    // The checks run in order (kind, zero character, GBK form), and the slot is set only when all
    // pass, so a refused value leaves the built-in one.
    if (!value.is_string()) return WrongKind(key, "a text", value);
    const std::string& utf8 = value.get_ref<const std::string&>();
    if (utf8.find('\0') != std::string::npos)
      return problems_.push_back(Quoted(key) + " holds a zero character (\\u0000)");
    if (const auto character = FirstCharacterWithoutGbkForm(utf8))
      return problems_.push_back(Quoted(key) + ": \"" + std::string(*character) + "\" (" +
                                 CodePointText(*character) + ") has no GBK form");
    slot = text::Utf8ToGbk(utf8);
  }

  const json& root_;
  std::vector<std::string>& problems_;
};

class JsonWriter {
 public:
  void Text(std::string_view key, const harvest::Text& value) {
    // Profile texts are GBK and go back to UTF-8 on the way out.
    out_[std::string(key)] = text::GbkToUtf8(value);
  }
  template <size_t N>
  void Texts(std::string_view key, const std::array<std::string_view, N>& names,
             const std::array<harvest::Text, N>& values) {
    ordered_json object = ordered_json::object();
    for (size_t i = 0; i < N; ++i) object[std::string(names[i])] = text::GbkToUtf8(values[i]);
    out_[std::string(key)] = std::move(object);
  }
  void List(std::string_view key, const std::vector<harvest::Text>& values) {
    ordered_json list = ordered_json::array();
    for (const harvest::Text& value : values) list.push_back(text::GbkToUtf8(value));
    out_[std::string(key)] = std::move(list);
  }

  // Indented by two spaces, with non-ASCII characters kept as UTF-8 rather than escaped, and
  // ending in a newline.
  std::string Dump() const { return out_.dump(2, ' ', false) + "\n"; }

 private:
  // ordered_json keeps insertion order, so the file's keys follow VisitProfile.
  ordered_json out_ = ordered_json::object();
};

// A pattern that does not compile, or has fewer groups than its key needs.
void CheckPattern(std::string_view key, const harvest::Text& pattern, int groupsNeeded,
                  std::string_view groupRoles, std::vector<std::string>& problems) {
  std::string error;
  // A pattern that compiles but has one group where two are needed gives "... needs 2 groups
  // (...), it has 1"; with no groups, "it has none".
  const std::optional<int> groups = text::PatternGroupCount(pattern, &error);
  if (!groups) {
    problems.push_back(Quoted(key) + " does not compile: " + error);
  } else if (*groups < groupsNeeded) {
    problems.push_back(Quoted(key) + " needs " + std::to_string(groupsNeeded) +
                       (groupsNeeded == 1 ? " group (" : " groups (") + std::string(groupRoles) +
                       "), it has " + (*groups == 0 ? "none" : std::to_string(*groups)));
  }
}

void CheckSearchPath(const harvest::Text& path, std::vector<std::string>& problems) {
  const std::string key = Quoted("search_path");
  // Every check runs, so one path can give several problems.
  if (!path.starts_with('/')) problems.push_back(key + " must begin with \"/\"");
  const harvest::Text unknown = harvest::UnknownPlaceholder(path);
  // A result ending in "}" is reported as an unknown placeholder; any other non-empty result as a
  // "{" left open.
  if (unknown.ends_with('}')) {
    problems.push_back(key + " has an unknown placeholder " + text::GbkToUtf8(unknown) +
                       " (known: {keyword}, {page}, {page_index}, {filter})");
  } else if (!unknown.empty()) {
    problems.push_back(key + " has a \"{\" without its \"}\"");
  }
  if (path.find(harvest::kKeywordPlaceholder) == harvest::Text::npos)
    problems.push_back(key + " has no {keyword}");
}

// What a profile needs beyond the right kinds of values.
void CheckWorkable(const SiteProfile& profile, std::vector<std::string>& problems) {
  // Checks the profile as read, so built-in values that no key replaced are checked too.
  CheckSearchPath(profile.searchPath, problems);
  CheckPattern(kTitlePatternKey, profile.titlePattern, 2, "1: the detail-page URL, 2: the name",
               problems);
  CheckPattern(kSourcePatternKey, profile.sourcePattern, 1, "1: the source", problems);
  for (int field = 0; field < harvest::kDetailFieldCount; ++field)
    CheckPattern(FieldPatternKey(field), profile.fieldPatterns[field], 1, "1: the cell's value",
                 problems);
}

// nlohmann's message without its "[json.exception...] " tag.
std::string ParseErrorText(const json::exception& error) {
  const std::string_view what = error.what();
  const size_t tagEnd = what.find("] ");
  return std::string(tagEnd == std::string_view::npos ? what : what.substr(tagEnd + 2));
}

SiteProfileRead Refused(std::string problem) { return {std::nullopt, {std::move(problem)}}; }

}  // namespace

// REQUIRES: 0 <= field < harvest::kDetailFieldCount; the index is not checked.
std::string FieldPatternKey(int field) {
  return "field_patterns." + std::string(kFieldNames[field]);
}

SiteProfileRead ParseSiteProfile(std::string_view jsonText) {
  json root;
  try {
    // json::parse throws on text that is not JSON, and the message is kept.
    root = json::parse(jsonText);
  } catch (const json::exception& error) {
    return Refused("not JSON: " + ParseErrorText(error));
  }
  // A top-level list, for example, gives "must be a JSON object, not a list".
  if (!root.is_object()) return Refused("must be a JSON object, not " + KindOf(root));
  // Starting from the built-in profile lets a file name only the keys it changes.
  SiteProfile profile = harvest::DefaultSiteProfile();
  std::vector<std::string> problems;
  JsonReader reader(root, profile, problems);
  VisitProfile(profile, reader);
  CheckWorkable(profile, problems);
  // All problems are returned together, and any one of them refuses the whole profile.
  if (!problems.empty()) return {std::nullopt, std::move(problems)};
  return {std::move(profile), {}};
}

SiteProfileRead ReadSiteProfile(const std::string& path) {
  std::error_code error;
  const std::filesystem::path native = NativePath(path);
  const auto status = std::filesystem::status(native, error);
  if (error) return Refused("cannot open: " + error.message());
  if (!std::filesystem::is_regular_file(status)) return Refused("not a file");
  const std::uintmax_t size = std::filesystem::file_size(native, error);
  if (error) return Refused("cannot read: " + error.message());
  // 1 << 20 = 1,048,576 bytes; a file of exactly that size is still read.
  if (size > kMaxProfileFileBytes) return Refused("larger than 1 MiB");
  std::ifstream file(native, std::ios::binary);
  std::string content(size, '\0');
  file.read(content.data(), static_cast<std::streamsize>(size));
  if (file.bad() || !file.is_open()) return Refused("cannot read");
  // Keeps only the bytes read, so a file that shrank after its size was taken is not padded with
  // zeros.
  content.resize(static_cast<size_t>(file.gcount()));
  return ParseSiteProfile(content);
}

std::string SiteProfileJson(const SiteProfile& profile) {
  JsonWriter writer;
  VisitProfile(profile, writer);
  return writer.Dump();
}

ChosenSiteProfile ChooseSiteProfile(const std::string& optionPath, const char* environmentPath) {
  ChosenSiteProfile chosen;
  // The option wins; the environment path is used only when the option is empty and the variable
  // is set and not empty.
  const bool fromEnvironment =
      optionPath.empty() && environmentPath != nullptr && *environmentPath != '\0';
  chosen.path = fromEnvironment ? environmentPath : optionPath;
  // With no path at all, the result has no profile and no problems.
  if (chosen.path.empty()) return chosen;
  // Each problem reads like "profile <path> (<variable>): not a file" when the path came from the
  // environment.
  const std::string named = "profile " + chosen.path +
                            (fromEnvironment ? std::string(" (") + kProfileVariable + ")" : "");
  SiteProfileRead read = ReadSiteProfile(chosen.path);
  for (const std::string& problem : read.problems)
    chosen.problems.push_back(named + ": " + problem);
  // A profile is present only when its read found no problems.
  if (read.profile) chosen.profile = std::move(*read.profile);
  return chosen;
}

}  // namespace zv::app
