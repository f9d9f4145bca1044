// The site profile as a file: JSON in UTF-8, an object whose keys are all
// optional (a key left out keeps the built-in value), its texts converted to
// GBK when read; and any profile written back in that form. A profile that
// cannot work is refused with every problem found, before anything uses it.
//
// Pure functions, apart from reading the file; any thread may call them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/site_profile.h"

namespace zv::app {

// The environment variable both front ends read a profile file from.
inline constexpr const char* kProfileVariable = "ZORVANE_PROFILE";

// The file's names of the profile's rules: "title_pattern", "source_pattern",
// "field_patterns.Description" to "field_patterns.QrImage", "removed_marker".
inline constexpr std::string_view kTitlePatternKey = "title_pattern";
inline constexpr std::string_view kSourcePatternKey = "source_pattern";
inline constexpr std::string_view kRemovedMarkerKey = "removed_marker";
std::string FieldPatternKey(int field);

struct SiteProfileRead {
  std::optional<harvest::SiteProfile> profile;  // nothing when refused
  std::vector<std::string> problems;            // why it was refused, one line each
};

// The profile a JSON text describes, over the built-in one. Refused when the
// text is not JSON (line and column given), is not an object, has a key it
// does not know or a value of the wrong type, a text without a GBK form, a
// pattern that does not compile or lacks its groups, or a search path with
// an unknown placeholder or without {keyword}.
SiteProfileRead ParseSiteProfile(std::string_view json);
// The same for a file; one that cannot be read is refused too.
SiteProfileRead ReadSiteProfile(const std::string& path);

// Every key of `profile` as UTF-8 JSON, in a fixed order, ending in a line
// break. ParseSiteProfile of it gives `profile` back.
std::string SiteProfileJson(const harvest::SiteProfile& profile);

// The profile a front end harvests with: the file named by --profile when
// given, else by ZORVANE_PROFILE when set and not empty, else the built-in.
struct ChosenSiteProfile {
  harvest::SiteProfile profile = harvest::DefaultSiteProfile();
  std::string path;  // the file it came from; empty for the built-in profile
  // Not empty when the file was refused: one line each, naming the file.
  std::vector<std::string> problems;
};
ChosenSiteProfile ChooseSiteProfile(const std::string& optionPath, const char* environmentPath);

}  // namespace zv::app
