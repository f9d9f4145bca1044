#include "text/regex_matcher.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "text/codepage.h"
#include "text/mutex.h"
#include "text/per_thread.h"
#include "text/required_literal.h"

namespace zv::text {

namespace {

// Work bounds. A pcre2_match call first runs under kFreeMatchLimit; one that
// runs out of it is tried again under tenfold limits up to kMatchLimit, and
// every try but a first one that succeeds is charged its limit against the
// Search's kSearchBudget. So one Search does at most kSearchBudget steps plus
// kFreeMatchLimit per match, however many expensive matches a page holds; a
// call that hits a bound ends the Search as failed. A near-miss page costs a
// bounded, small fraction of a second.
constexpr uint32_t kFreeMatchLimit = 10'000;
constexpr uint32_t kMatchLimit = 2'000'000;
constexpr uint64_t kSearchBudget = 20'000'000;
constexpr uint32_t kDepthLimit = 250'000;
constexpr uint32_t kHeapLimitKib = 64 * 1024;
constexpr size_t kJitStackStart = 32 * 1024;
constexpr size_t kJitStackMax = 4 * 1024 * 1024;
constexpr size_t kStoreCapacity = 256;
// Match data of the calling thread holds this many groups at first.
constexpr uint32_t kFirstMatchPairs = 16;
// Lines that hold a pattern's required literal and are searched on their own
// before the rest of the subject goes to PCRE2 in one piece; so the literal
// adds at most this many calls under kFreeMatchLimit to the work of a match.
constexpr int kMostLiteralLines = 256;

std::string ErrorMessage(int code) {
  PCRE2_UCHAR buffer[256];
  const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (length < 0) return "PCRE2 error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
}

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
using CodePtr = std::unique_ptr<pcre2_code, CodeDeleter>;

struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using MatchDataPtr = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

// A compiled pattern with its JIT code: built once, never changed after, and
// used by any number of threads at once.
struct CompiledPattern {
  CodePtr code;
  int groupCount = 0;
  bool jitCompiled = false;
  std::optional<RequiredLiteral> literal;  // what every match holds, sought first
};

// The pattern as compiled: "#引号" expanded when asked, up to its first zero byte.
Text ExpandedPattern(const Text& pattern, const SearchOptions& options) {
  return CutAtZero(options.quoteEscape ? ExpandQuoteMarkers(pattern) : pattern);
}

uint32_t CompileOptions(const SearchOptions& options) {
  uint32_t flags = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_DOLLAR_ENDONLY;
  if (!options.caseSensitive) flags |= PCRE2_CASELESS;
  if (options.multiLine) flags |= PCRE2_MULTILINE;
  return flags;
}

std::shared_ptr<const CompiledPattern> Compile(const std::string& pattern, uint32_t flags,
                                               std::string& error) {
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  pcre2_set_newline(context, PCRE2_NEWLINE_LF);
  std::optional<RequiredLiteral> literal =
      RarestRequiredLiteral(pattern, (flags & PCRE2_CASELESS) != 0);
  // Lines that hold the literal are searched with an offset limit.
  const uint32_t literalFlags = literal && literal->onStartLine ? PCRE2_USE_OFFSET_LIMIT : 0;
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  CodePtr code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                             flags | literalFlags, &errorCode, &errorOffset, context));
  pcre2_compile_context_free(context);
  if (!code) {
    error = ErrorMessage(errorCode) + " at offset " + std::to_string(errorOffset);
    return nullptr;
  }
  auto compiled = std::make_shared<CompiledPattern>();
  // Without JIT code the interpreter runs.
  compiled->jitCompiled = pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE) == 0;
  uint32_t groups = 0;
  pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &groups);
  compiled->code = std::move(code);
  compiled->groupCount = static_cast<int>(groups);
  compiled->literal = std::move(literal);
  return compiled;
}

// The compiled patterns of the whole process, keyed by options and GBK
// pattern text. Compiling runs outside the lock, so a thread that finds its
// pattern never waits for another's compilation. Bounded: the least recently
// used pattern goes first, and lives on in the matchers that still hold it.
// Thread-safe.
class PatternStore {
 public:
  std::shared_ptr<const CompiledPattern> Get(std::string_view patternGbk, uint32_t flags,
                                             std::string& error) {
    std::string key(reinterpret_cast<const char*>(&flags), sizeof flags);
    key += patternGbk;
    {
      MutexLock lock(mutex_);
      if (const auto found = entries_.find(key); found != entries_.end()) {
        found->second.lastUse = ++clock_;
        return found->second.compiled;
      }
    }
    auto compiled = Compile(GbkToUtf8(patternGbk), flags, error);
    if (!compiled) return nullptr;
    MutexLock lock(mutex_);
    if (entries_.size() >= kStoreCapacity) DropLeastRecentlyUsed();
    const auto [entry, inserted] = entries_.try_emplace(std::move(key), Entry{compiled, 0});
    entry->second.lastUse = ++clock_;
    return entry->second.compiled;  // the first of two racing compilations wins
  }

 private:
  struct Entry {
    std::shared_ptr<const CompiledPattern> compiled;
    uint64_t lastUse;
  };

  void DropLeastRecentlyUsed() REQUIRES(mutex_) {
    entries_.erase(std::min_element(
        entries_.begin(), entries_.end(),
        [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; }));
  }

  Mutex mutex_;
  std::unordered_map<std::string, Entry> entries_ GUARDED_BY(mutex_);
  uint64_t clock_ GUARDED_BY(mutex_) = 0;
};

// Lives until the process ends: threads may still search while static
// objects are destroyed.
PatternStore& Patterns() {
  static PatternStore* store = new PatternStore;
  return *store;
}

// The calling thread's matching scratch: work limits, a JIT stack, and match
// data grown to the most groups a pattern has needed on this thread.
class MatchScratch {
 public:
  MatchScratch()
      : context_(pcre2_match_context_create(nullptr)),
        jitStack_(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr)) {
    pcre2_set_depth_limit(context_, kDepthLimit);
    pcre2_set_heap_limit(context_, kHeapLimitKib);
    if (jitStack_) pcre2_jit_stack_assign(context_, nullptr, jitStack_);
  }
  ~MatchScratch() {
    pcre2_match_context_free(context_);
    pcre2_jit_stack_free(jitStack_);
  }
  MatchScratch(const MatchScratch&) = delete;
  MatchScratch& operator=(const MatchScratch&) = delete;

  pcre2_match_context* Context() const { return context_; }

  // Match data with room for `pairs` offset pairs.
  pcre2_match_data* DataFor(uint32_t pairs) {
    if (pairs > pairs_) {
      pairs_ = std::max(pairs, kFirstMatchPairs);
      data_.reset(pcre2_match_data_create(pairs_, nullptr));
    }
    return data_.get();
  }

 private:
  pcre2_match_context* context_;
  pcre2_jit_stack* jitStack_;
  MatchDataPtr data_;
  uint32_t pairs_ = 0;
};

MatchScratch& ThreadScratch() { return PerThread<MatchScratch>(); }

// Where one match call may start: from `start` on, at most at `startLimit`.
struct StartRange {
  size_t start;
  PCRE2_SIZE startLimit = PCRE2_UNSET;
};

// One match call under the work bounds; `budget` is what the Search has left.
// JIT code is called directly. The subject is the output of GbkToUtf8, valid
// UTF-8 by construction, so the interpreter does not check it either.
int MatchWithinBudget(const CompiledPattern& compiled, std::string_view subject, StartRange range,
                      pcre2_match_data* data, uint64_t& budget) {
  pcre2_match_context* context = ThreadScratch().Context();
  pcre2_set_offset_limit(context, range.startLimit);
  const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data());
  uint32_t limit = kFreeMatchLimit;
  for (bool firstTry = true;; firstTry = false) {
    pcre2_set_match_limit(context, limit);
    const int rc = compiled.jitCompiled
                       ? pcre2_jit_match(compiled.code.get(), text, subject.size(), range.start, 0,
                                         data, context)
                       : pcre2_match(compiled.code.get(), text, subject.size(), range.start,
                                     PCRE2_NO_UTF_CHECK, data, context);
    const bool outOfSteps = rc == PCRE2_ERROR_MATCHLIMIT;
    if (outOfSteps || !firstTry) budget -= std::min<uint64_t>(budget, limit);
    const uint32_t next = std::min(limit * 10, kMatchLimit);
    if (!outOfSteps || limit == kMatchLimit || next > budget) return rc;
    limit = next;
  }
}

size_t Utf8CharLength(const std::string& text, size_t offset) {
  const auto lead = static_cast<unsigned char>(text[offset]);
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  return lead < 0xF0 ? 3 : 4;
}

// The number of UTF-16 units that the UTF-8 text before `offset` takes.
int Utf16Index(const std::string& utf8, size_t offset) {
  int units = 0;
  for (size_t i = 0; i < offset; ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if ((byte & 0xC0) != 0x80) ++units;
    if (byte >= 0xF0) ++units;
  }
  return units;
}

}  // namespace

struct RegexMatcher::State {
  bool hasEngine = false;  // a Search has run
  bool executed = false;   // the last Search produced a match collection
  bool ignoreCase = false;
  Text pattern;  // the GBK pattern of the last Search, quote markers expanded
  std::shared_ptr<const CompiledPattern> compiled;
  std::shared_ptr<const SearchSubject> subject;  // of the last Search

  const std::string& Utf8() const { return subject->Utf8(); }
  // Per match, start and end offsets (in the UTF-8 subject) of the match and each group.
  std::vector<PCRE2_SIZE> offsets;
  int matchCount = 0;
  std::string lastError;

  size_t PairsPerMatch() const { return static_cast<size_t>(compiled->groupCount) + 1; }

  // Offsets of group g (0 = the whole match) of match k (from 1), or nullptr.
  const PCRE2_SIZE* Span(int k, int g) const {
    if (k < 1 || k > matchCount || g < 0 || !compiled || g > compiled->groupCount) return nullptr;
    const PCRE2_SIZE* span =
        &offsets[((static_cast<size_t>(k) - 1) * PairsPerMatch() + static_cast<size_t>(g)) * 2];
    return span[0] == PCRE2_UNSET ? nullptr : span;
  }

  // The UTF-8 text of group g of match k; empty when either is missing.
  std::string_view SpanUtf8(int k, int g) const {
    const PCRE2_SIZE* span = Span(k, g);
    if (!span || span[1] <= span[0]) return {};
    return std::string_view(Utf8()).substr(span[0], span[1] - span[0]);
  }

  Text SpanText(int k, int g, int* position) const {
    Text text = Utf8ToGbk(SpanUtf8(k, g));
    if (position) *position = PositionOf(text, k);
    return text;
  }

  // The text's 0-based byte offset in the GBK subject: sought byte-wise from
  // the 1-based position equal to match k's UTF-16 index, which is never past
  // its GBK offset. -2 when not found.
  int PositionOf(const Text& text, int k) const {
    const PCRE2_SIZE* match = Span(k, 0);
    if (!match) return -2;
    const int found = Find(subject->Gbk(), text, Utf16Index(Utf8(), match[0]), ignoreCase);
    return found < 0 ? -2 : found - 1;
  }

  void Reset() {
    executed = false;
    compiled.reset();
    offsets.clear();
    matchCount = 0;
    lastError.clear();
  }

  int MatchNext(size_t start, pcre2_match_data* data, uint64_t& budget);

  bool CollectMatches(bool global);
  std::string Expand(std::string_view replacement, int k) const;
};

bool RegexMatcher::State::CollectMatches(bool global) {
  // The interpreter keeps its backtracking frames in the match data: match
  // data of its own frees them after this Search.
  const MatchDataPtr ownData(
      compiled->jitCompiled ? nullptr
                            : pcre2_match_data_create_from_pattern(compiled->code.get(), nullptr));
  pcre2_match_data* data =
      ownData ? ownData.get() : ThreadScratch().DataFor(static_cast<uint32_t>(PairsPerMatch()));
  const std::string& utf8 = Utf8();
  const size_t length = utf8.size();
  uint64_t budget = kSearchBudget;
  for (size_t start = 0; start <= length;) {
    const int rc = MatchNext(start, data, budget);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) {
      lastError = ErrorMessage(rc);
      return false;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    const size_t pairs = PairsPerMatch();
    offsets.insert(offsets.end(), ovector, ovector + 2 * pairs);
    for (size_t i = 2 * static_cast<size_t>(rc); i < 2 * pairs; ++i) {
      offsets[offsets.size() - 2 * pairs + i] = PCRE2_UNSET;
    }
    ++matchCount;
    if (!global) break;
    // As in the script dialect, an empty match moves the next try on by one character.
    const size_t matchStart = ovector[0];
    const size_t matchEnd = ovector[1];
    if (matchEnd > matchStart) {
      start = matchEnd;
    } else if (matchStart < length) {
      start = matchStart + Utf8CharLength(utf8, matchStart);
    } else {
      break;
    }
  }
  return true;
}

// The next match from `start` on. A pattern with a required literal is tried
// only where the literal allows: nowhere when it is absent; and when no match
// holds a line feed before it, line by line, from the start of each line that
// holds it to its last occurrence there (kMostLiteralLines lines, then the
// rest of the subject in one call). Every start a match can have is tried, in
// order, so the match is the one a plain call finds.
int RegexMatcher::State::MatchNext(size_t start, pcre2_match_data* data, uint64_t& budget) {
  const std::optional<RequiredLiteral>& literal = compiled->literal;
  const std::string& subjectUtf8 = Utf8();
  if (!literal) return MatchWithinBudget(*compiled, subjectUtf8, {start}, data, budget);
  constexpr size_t kNone = std::string_view::npos;
  for (int lines = 0;; ++lines) {
    const size_t found = FindRequiredLiteral(*literal, subjectUtf8, start);
    if (found == kNone) return PCRE2_ERROR_NOMATCH;
    if (!literal->onStartLine || lines == kMostLiteralLines) {
      return MatchWithinBudget(*compiled, subjectUtf8, {start}, data, budget);
    }
    const size_t lineFeed = found == 0 ? kNone : subjectUtf8.rfind('\n', found - 1);
    const size_t lineStart = lineFeed == kNone ? 0 : lineFeed + 1;
    // The occurrences that start on that line, up to its line feed.
    const size_t lineEnd = std::min(subjectUtf8.find('\n', found), subjectUtf8.size() - 1);
    const std::string_view line =
        std::string_view(subjectUtf8).substr(0, lineEnd + literal->text.size());
    size_t last = found;
    for (size_t next; (next = FindRequiredLiteral(*literal, line, last + 1)) != kNone;) last = next;
    const int rc =
        MatchWithinBudget(*compiled, subjectUtf8, {std::max(start, lineStart), last}, data, budget);
    if (rc != PCRE2_ERROR_NOMATCH) return rc;
    start = last + 1;
  }
}

// The replacement for match k with its references expanded: $$, $&, $`, $'
// and $n or $nn for an existing group; anything else stays as written.
std::string RegexMatcher::State::Expand(std::string_view replacement, int k) const {
  const PCRE2_SIZE* match = Span(k, 0);
  auto groupText = [this, k](int g) { return SpanUtf8(k, g); };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::string out;
  for (size_t i = 0; i < replacement.size(); ++i) {
    const char next = i + 1 < replacement.size() ? replacement[i + 1] : '\0';
    if (replacement[i] != '$' || next == '\0') {
      out += replacement[i];
    } else if (next == '$') {
      out += '$', ++i;
    } else if (next == '&') {
      out += groupText(0), ++i;
    } else if (next == '`') {
      out += Utf8().substr(0, match[0]), ++i;
    } else if (next == '\'') {
      out += Utf8().substr(match[1]), ++i;
    } else if (isDigit(next)) {
      const int one = next - '0';
      const bool hasSecond = i + 2 < replacement.size() && isDigit(replacement[i + 2]);
      const int two = hasSecond ? one * 10 + (replacement[i + 2] - '0') : -1;
      if (two >= 1 && two <= compiled->groupCount) {
        out += groupText(two), i += 2;
      } else if (one >= 1 && one <= compiled->groupCount) {
        out += groupText(one), ++i;
      } else {
        out += '$';
      }
    } else {
      out += '$';
    }
  }
  return out;
}

RegexMatcher::RegexMatcher() : state_(std::make_unique<State>()) {}
RegexMatcher::~RegexMatcher() = default;

SearchSubject::SearchSubject(Text gbk) : gbk_(std::move(gbk)) {
  gbk_.resize(std::min(gbk_.size(), gbk_.find('\0')));
  utf8_ = GbkToUtf8(gbk_);
}

SearchSubject SearchSubject::FromUtf8(std::string_view utf8) {
  GbkAndUtf8 both = Utf8ToGbkAndBack(utf8);
  return SearchSubject(std::move(both.gbk), std::move(both.utf8));
}

bool RegexMatcher::Search(const Text& pattern, const Text& subject, SearchOptions options) {
  // The same text again keeps its UTF-8 form.
  if (state_->subject && subject == state_->subject->Gbk()) {
    return Search(pattern, state_->subject, options);
  }
  return Search(pattern, std::make_shared<const SearchSubject>(subject), options);
}

bool RegexMatcher::Search(const Text& pattern, std::shared_ptr<const SearchSubject> subject,
                          SearchOptions options) {
  State& s = *state_;
  s.Reset();
  s.hasEngine = true;
  s.ignoreCase = !options.caseSensitive;
  s.pattern = ExpandedPattern(pattern, options);
  s.subject = std::move(subject);
  s.compiled = Patterns().Get(s.pattern, CompileOptions(options), s.lastError);
  if (!s.compiled) return false;
  if (!s.CollectMatches(options.global)) {
    s.offsets.clear();
    s.matchCount = 0;
    return false;
  }
  s.executed = true;
  return true;
}

Text RegexMatcher::PatternText() const {
  return state_->hasEngine ? Utf8ToGbk(GbkToUtf8(state_->pattern)) : Text();
}

Text RegexMatcher::ReplaceMatches(const Text& replacement) const {
  const State& s = *state_;
  if (!s.executed) return {};
  const std::string replacementUtf8 = GbkToUtf8(replacement);
  std::string out;
  size_t copied = 0;
  for (int k = 1; k <= s.matchCount; ++k) {
    const PCRE2_SIZE* match = s.Span(k, 0);
    if (match[0] < copied) continue;  // a match that \K moved before the previous one
    out.append(s.Utf8(), copied, match[0] - copied);
    out += s.Expand(replacementUtf8, k);
    copied = std::max(match[0], match[1]);
  }
  out.append(s.Utf8(), copied);
  return Utf8ToGbk(out);
}

int RegexMatcher::MatchCount() const { return state_->matchCount; }

Text RegexMatcher::MatchText(int k, int* position) const {
  return state_->SpanText(k, 0, position);
}

Text RegexMatcher::SubmatchText(int k, int g, int* position) const {
  if (g >= 1) return state_->SpanText(k, g, position);
  if (position) *position = -2;
  return {};
}

int RegexMatcher::SubmatchCount() const {
  return state_->matchCount > 0 ? state_->compiled->groupCount : 0;
}

const std::string& RegexMatcher::LastError() const { return state_->lastError; }

std::optional<int> PatternGroupCount(const Text& pattern, std::string* error,
                                     SearchOptions options) {
  std::string problem;
  const auto compiled =
      Patterns().Get(ExpandedPattern(pattern, options), CompileOptions(options), problem);
  if (!compiled) {
    if (error) *error = problem;
    return std::nullopt;
  }
  return compiled->groupCount;
}

}  // namespace zv::text
