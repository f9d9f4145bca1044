// Reading a keyword file as users have them: the file's text, turned into GBK
// with CR LF line ends, the line end the engine splits keywords at.
//
// The encoding is told from the bytes:
//   - a UTF-16 byte-order mark (either byte order): UTF-16, up to its first
//     zero unit;
//   - a UTF-8 byte-order mark: the mark dropped, the rest UTF-8;
//   - no mark, well-formed UTF-8 with at least one multi-byte sequence: UTF-8;
//   - anything else: GBK, the bytes taken unchanged.
// A GBK or UTF-8 file ends at its first zero byte. UTF-8 and UTF-16 become
// GBK, characters without a GBK form "?". Lone LF and lone CR line ends
// become CR LF; nothing else changes (no trimming, no blank lines dropped).
//
// Only what comes before the text's end is read, and at most
// kMaxKeywordFileBytes of it, so a huge file costs neither time nor memory.
// It blocks on the file system: the window calls it off its own thread. Any
// thread may call it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "text/text.h"

namespace zv::app {

inline constexpr std::size_t kMaxKeywordFileBytes = 16u << 20;

struct KeywordFileRead {
  std::optional<text::Text> text;  // nothing when the file was not taken
  std::string problem;             // why not, one short English phrase
  bool tooLarge = false;           // the bytes before the text's end exceed the limit
};

// `path` is a file-system path, as the file system names it (UTF-8 bytes
// here). A missing file, a folder or any other non-regular file, a read error
// and a text over the limit give no text.
KeywordFileRead ReadKeywordFile(const std::string& path);

}  // namespace zv::app
