// Reading a keyword file: its bytes up to the first zero byte, taken unchanged
// as GBK text (no code-page conversion, line ends kept).
//
// Only what comes before the first zero byte is read, and at most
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
  bool tooLarge = false;           // the text before the first zero byte exceeds the limit
};

// `path` is a file-system path, as the file system names it (UTF-8 bytes
// here). A missing file, a folder or any other non-regular file, a read error
// and a text over the limit give no text.
KeywordFileRead ReadKeywordFile(const std::string& path);

}  // namespace zv::app
