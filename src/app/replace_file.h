// ReplaceFile: writes a whole file so that its readers see either the earlier
// content or the complete new one, never a part of it.
//
// The bytes go to a fresh file beside `path` (the same folder, so the rename
// stays on one file system), reach the disk, and that file is renamed over
// `path`. The temporary file never outlives a failure.
//
// Safe to call from any thread; of two calls for the same path at once, one
// content wins whole.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace zv::app {

// Writes `pieces` one after the other as the new content of `path` (a file
// system path). On failure returns false, leaves `path` as it was and, when
// `error` is given, sets it to the reason in ASCII.
bool ReplaceFile(const std::string& path, std::span<const std::span<const std::uint8_t>> pieces,
                 std::string* error);

// The same for content held in one piece.
bool ReplaceFile(const std::string& path, std::string_view content, std::string* error);

// Writes the file `path` through a writer that must name the file it writes
// (a library that opens its output itself): `write` is given the path of a
// fresh empty file beside `path` and replaces its content with the whole new
// one, or returns false with the reason in its `reason`, which then becomes
// `error`. The rest is as above.
using FileWriter = std::function<bool(const std::string& freshPath, std::string* reason)>;
bool ReplaceFileBy(const std::string& path, const FileWriter& write, std::string* error);

}  // namespace zv::app
