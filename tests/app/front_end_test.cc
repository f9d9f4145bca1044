// The pieces both front ends share: site addresses and the choice of site,
// keyword files, the single-instance guard, and the command line of
// zorvane-harvest.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/harvest_site.h"
#include "app/keyword_file.h"
#include "app/single_instance.h"
#include "app/site_address.h"
#include "app/site_profile_file.h"
#include "demo-site/demo_site.h"
#include "support/fixtures.h"
#include "support/table_reader.h"
#include "support/test_server.h"
#include "text/codepage.h"
#include "zorvane_version.h"

namespace zv::app {
namespace {

TEST(IsSiteUrl, Forms) {
  // Accepted: http or https, a host (hyphens and underscores allowed), and an optional port from 1
  // to 65535. Refused: other schemes, an empty host, port 0 or 65536, any path, user info, a
  // space, a missing scheme, and a colon with no port after it.
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:8731", true},
      {"https://example.test", true},
      {"http://a-b.c_d:1", true},
      {"http://h:65535", true},
      {"ftp://h", false},
      {"http://", false},
      {"http://h:0", false},
      {"http://h:65536", false},
      {"http://h:80/path", false},
      {"http://u@h", false},
      {"http://h :80", false},
      {"h:80", false},
      {"http://h:", false},
  };
  for (const auto& [url, valid] : cases) EXPECT_EQ(IsSiteUrl(url), valid) << url;
}

// --site wins over ZORVANE_SITE, which wins over the built-in demo; only the
// winning address is checked.
TEST(ChooseSite, CommandLineThenEnvironmentThenTheDemo) {
  // `source` empty means the address was refused. `urlOrError` is then the expected error;
  // otherwise it is the expected URL.
  struct Case {
    std::string commandLine;
    const char* environment;
    std::optional<SiteSource> source;  // nothing: refused
    std::string urlOrError;
  };
  // Row 2 shows that a malformed environment value is not checked when --site is given. An empty
  // or unset variable falls back to the demo with an empty URL. A refusal names the source that
  // was malformed, followed by the value.
  const Case cases[] = {
      {"http://a:1", "http://b:2", SiteSource::CommandLine, "http://a:1"},
      {"http://a:1", "not a url", SiteSource::CommandLine, "http://a:1"},
      {"", "https://b:2", SiteSource::Environment, "https://b:2"},
      {"", "", SiteSource::EmbeddedDemo, ""},
      {"", nullptr, SiteSource::EmbeddedDemo, ""},
      {"ftp://a", "http://b:2", std::nullopt, "--site must be http(s)://host[:port]: ftp://a"},
      {"", "b:2", std::nullopt, "ZORVANE_SITE must be http(s)://host[:port]: b:2"},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<SiteChoice> choice = ChooseSite(c.commandLine, c.environment, &error);
    // The label prints a null environment as "(unset)", since unset and empty are separate inputs
    // here.
    const std::string label = c.commandLine + " | " + (c.environment ? c.environment : "(unset)");
    ASSERT_EQ(choice.has_value(), c.source.has_value()) << label << ": " << error;
    if (choice) {
      EXPECT_EQ(choice->source, *c.source) << label;
      EXPECT_EQ(choice->url, c.urlOrError) << label;
    } else {
      EXPECT_EQ(error, c.urlOrError) << label;
    }
  }
}

std::string WriteTemp(const std::string& bytes) {
  // A fresh temporary folder for every call, so files written by different cases never collide.
  const std::string path = testing::MakeTempFolder() + "/keywords.txt";
  // The unnamed stream is flushed and closed at the end of this statement, so the file is complete
  // when its path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// A UTF-16 file of `units`, with its byte-order mark.
std::string Utf16(std::u16string_view units, bool bigEndian) {
  // The byte-order mark comes first: FE FF for big-endian, FF FE for little-endian.
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : units) {
    // Each code unit is split into its high and low bytes. A character outside the basic plane is
    // already two units in the u16string, so it comes out as four bytes.
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

// Twelve combinations of encoding and line end must all give the same GBK text with CR LF line
// ends, so the reader converts to GBK and rewrites LF and lone CR as CR LF.
TEST(ReadKeywordFile, EveryEncodingAndLineEndGivesTheSameKeywords) {
  const text::Text keywords = "\xC3\xC0\xCA\xB3\r\n\xC2\xC3\xD3\xCE\r\n";  // GBK 美食, 旅游
  const std::pair<const char*, std::string> cases[] = {
      {"GBK, CR LF", keywords},
      {"GBK, LF", "\xC3\xC0\xCA\xB3\n\xC2\xC3\xD3\xCE\n"},
      {"GBK, CR", "\xC3\xC0\xCA\xB3\r\xC2\xC3\xD3\xCE\r"},
      {"UTF-8, LF", "美食\n旅游\n"},
      {"UTF-8, CR LF", "美食\r\n旅游\r\n"},
      {"UTF-8, CR", "美食\r旅游\r"},
      {"UTF-8 with its mark, CR LF", "\xEF\xBB\xBF美食\r\n旅游\r\n"},
      {"UTF-8 with its mark, LF", "\xEF\xBB\xBF美食\n旅游\n"},
      {"UTF-16LE, CR LF", Utf16(u"美食\r\n旅游\r\n", false)},
      {"UTF-16LE, LF", Utf16(u"美食\n旅游\n", false)},
      {"UTF-16BE, CR LF", Utf16(u"美食\r\n旅游\r\n", true)},
      {"UTF-16BE, CR", Utf16(u"美食\r旅游\r", true)},
  };
  for (const auto& [label, bytes] : cases)
    EXPECT_EQ(ReadKeywordFile(WriteTemp(bytes)).text, keywords) << label;
}

TEST(ReadKeywordFile, EdgesOfEachEncoding) {
  using namespace std::string_literals;
  // GBK input is kept byte for byte and cut at its first zero byte. Characters with no GBK form
  // become "?", as do bad bytes after a UTF-8 mark. A mark alone gives empty text. A UTF-16 file
  // stops at its first zero unit and drops an odd trailing byte. An unmarked file containing zero
  // bytes is read as GBK up to the first zero.
  const std::tuple<const char*, std::string, text::Text> cases[] = {
      {"empty", "", ""},
      {"zero first", "\0abc"s, ""},
      {"GBK up to its first zero", "a\r\nb\0c"s, "a\r\nb"},
      {"GBK of the original, unchanged", "\xC3\xC0\xCA\xB3\r\n\xB1\xB1\xBE\xA9 \xA1\xA1x\r\n",
       "\xC3\xC0\xCA\xB3\r\n\xB1\xB1\xBE\xA9 \xA1\xA1x\r\n"},
      {"GBK 联通, not UTF-8", "\xC1\xAA\xCD\xA8", "\xC1\xAA\xCD\xA8"},
      {"ASCII stays", "abc\r\n\r\ndef", "abc\r\n\r\ndef"},
      {"UTF-8 up to its first zero", "美食\n\0旅游"s, "\xC3\xC0\xCA\xB3\r\n"},
      {"UTF-8 without a GBK form", "a😀b", "a?b"},
      {"UTF-8 é in GBK", "caf\xC3\xA9", "caf\xA8\xA6"},
      {"UTF-8 mark, bad bytes", "\xEF\xBB\xBF\xFFx", "?x"},
      {"UTF-8 mark only", "\xEF\xBB\xBF", ""},
      {"UTF-16 up to its first zero unit", Utf16(u"a\nb"s + u'\0' + u"c", false), "a\r\nb"},
      {"UTF-16 without a GBK form", Utf16(u"x😀y", true), "x?y"},
      {"UTF-16, odd last byte", Utf16(u"ab", false) + "\x63", "ab"},
      {"UTF-16 without a mark is GBK up to the zero", "a\0b\0"s, "a"},
  };
  for (const auto& [label, bytes, text] : cases)
    EXPECT_EQ(ReadKeywordFile(WriteTemp(bytes)).text, text) << label;
  // A file that cannot be opened gives no text, and a problem made of "cannot open: " plus the
  // system's error text.
  const KeywordFileRead missing = ReadKeywordFile("/nonexistent/file.txt");
  EXPECT_EQ(missing.text, std::nullopt);
  EXPECT_EQ(missing.problem, "cannot open: No such file or directory");
  // A folder is refused as "not a file", and tooLarge stays false because that flag is set only by
  // the size refusal.
  const KeywordFileRead folder = ReadKeywordFile(testing::MakeTempFolder());
  EXPECT_EQ(folder.text, std::nullopt);
  EXPECT_EQ(folder.problem, "not a file");
  EXPECT_FALSE(folder.tooLarge);
}

// Bytes this process has read from files so far.
long long BytesReadSoFar() {
  // Linux's /proc/self/io reports, as "rchar:", the bytes this process has passed through read
  // calls, whether or not they came from disk. The function returns -1 when the counter is not
  // found.
  std::ifstream io("/proc/self/io");
  std::string name;
  long long value = 0;
  // Reads name and value pairs in turn until the rchar line comes up.
  while (io >> name >> value)
    if (name == "rchar:") return value;
  return -1;
}

// A file of `head` followed by `tail` bytes of `filler` (a hole in the file
// when the filler is zero).
std::string WriteLarge(const std::string& head, std::size_t tail, char filler) {
  const std::string path = WriteTemp(head);
  // A zero filler needs no writing: resize_file extends the file with a hole, so a 100 MB tail
  // costs no disk space and reads back as zeros.
  if (filler == '\0') {
    std::filesystem::resize_file(path, head.size() + tail);
    return path;
  }
  std::ofstream out(path, std::ios::binary | std::ios::app);
  const std::string block(1 << 20, filler);
  // Writes whole 1 MiB blocks and then whatever is left. With a tail of 16 MiB + 1, for example,
  // that is 16 full blocks and then one byte; the loop ends when `left` reaches 0.
  for (std::size_t left = tail; left > 0; left -= std::min(left, block.size()))
    out.write(block.data(), static_cast<std::streamsize>(std::min(left, block.size())));
  return path;
}

// Only what precedes the text's end (the first zero byte, the first zero
// unit in UTF-16) is read, and never more than 16 MiB of it: the bytes the
// process reads show it.
TEST(ReadKeywordFile, ReadsNoFurtherThanItsLimit) {
  constexpr std::size_t kMiB = 1 << 20;
  struct Case {
    const char* what;
    std::string head;
    std::size_t tail;
    char filler;
    std::optional<std::size_t> textBytes;  // nothing: refused as too large
    std::size_t mostBytesRead;
  };
  // Exactly 16 MiB is accepted, while one byte more is refused as too large. Both, and the 32 MiB
  // file, may read at most 17 MiB, so the reader stops near its limit instead of reading the whole
  // file. A zero near the start caps reading at 1 MiB despite the 100 MB behind it. The four
  // UTF-16 units come out as 4 GBK bytes.
  const Case cases[] = {
      {"zero after 10 bytes, then a 100 MB hole", "0123456789", 100 * kMiB, '\0', 10, kMiB},
      {"16 MiB exactly", "", 16 * kMiB, 'k', 16 * kMiB, 17 * kMiB},
      {"one byte over 16 MiB", "", 16 * kMiB + 1, 'k', std::nullopt, 17 * kMiB},
      {"32 MiB without a zero", "", 32 * kMiB, 'k', std::nullopt, 17 * kMiB},
      {"UTF-16, zero unit after 4 units, then 100 MB", Utf16(u"abcd", false) + std::string(2, '\0'),
       100 * kMiB, 'x', 4, kMiB},
  };
  for (const Case& c : cases) {
    const std::string path = WriteLarge(c.head, c.tail, c.filler);
    const long long before = BytesReadSoFar();
    const KeywordFileRead read = ReadKeywordFile(path);
    // The difference isolates the bytes read by this one call (plus the small read of /proc
    // itself).
    const long long readBytes = BytesReadSoFar() - before;
    EXPECT_LE(readBytes, static_cast<long long>(c.mostBytesRead)) << c.what;
    if (c.textBytes) {
      ASSERT_TRUE(read.text) << c.what << ": " << read.problem;
      EXPECT_EQ(read.text->size(), *c.textBytes) << c.what;
    } else {
      EXPECT_EQ(read.text, std::nullopt) << c.what;
      EXPECT_TRUE(read.tooLarge) << c.what;
      EXPECT_EQ(read.problem, "larger than 16 MiB before its first zero byte") << c.what;
    }
    // Each large file is removed before the next case, so they never pile up in the temporary
    // area.
    std::filesystem::remove(path);
  }
}

TEST(GuardSingleInstance, SecondHolderIsTurnedAway) {
  // The runtime folder points at a fresh private folder, so the mark is taken there and no lock
  // from another test run gets in the way.
  setenv("XDG_RUNTIME_DIR", testing::MakeTempFolder().c_str(), 1);
  EXPECT_TRUE(AcquireInstanceMark("guard-test"));
  // The parent holds "guard-test"; the child, a second process, now asks for the same name.
  const pid_t child = fork();
  if (child == 0) {
    GuardSingleInstance("guard-test");  // ends the child with status 0
    // Reaching this line means GuardSingleInstance returned instead of ending the process, and the
    // status check below catches the 7.
    std::_Exit(7);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // A different name is a separate mark, still free while "guard-test" is held.
  EXPECT_TRUE(AcquireInstanceMark("another-name"));
}

// A uid no file of this test belongs to.
constexpr uid_t kOtherUser = 65534;

// Where the mark goes when the places are as each case leaves them. Cases that
// need another user's folder run only as root (who can give a folder away).
TEST(GuardSingleInstance, TakesOnlyAPrivateFolderOfItsOwn) {
  const std::string uid = std::to_string(getuid());
  // The order matches `folders` below; kNone pairs with the empty folder name of a failed attempt.
  enum Place { kRuntime, kTemp, kHome, kNone };
  struct Case {
    const char* what;
    std::function<void(const std::string& root)> arrange;
    Place expected;
    bool needsRoot = false;
  };
  // The folder expected under the temp root, named with this user's uid.
  const auto tempPlace = [uid](const std::string& root) { return root + "/tmp/zorvane-" + uid; };
  // The cases walk down the fallbacks. A private runtime folder is used as it is. A runtime folder
  // that is missing, writable by others or a plain file sends the mark to the temp place, which
  // gets created. A temp place writable by others, a symlink, or owned by another user sends it to
  // the home state folder. When that fails too, there is no place.
  const Case cases[] = {
      {"a private runtime folder", [](const std::string&) {}, kRuntime},
      {"no runtime folder: the temp place is made",
       [](const std::string& root) { rmdir((root + "/runtime").c_str()); }, kTemp},
      {"a runtime folder others may write",
       [](const std::string& root) { chmod((root + "/runtime").c_str(), 0777); }, kTemp},
      {"a runtime folder that is a file",
       [](const std::string& root) {
         rmdir((root + "/runtime").c_str());
         std::ofstream(root + "/runtime") << "x";
       },
       kTemp},
      {"a temp place others may write",
       [tempPlace](const std::string& root) {
         rmdir((root + "/runtime").c_str());
         // mkdir's mode is cut by the umask, so chmod afterwards is what makes the folder truly
         // 0777.
         mkdir(tempPlace(root).c_str(), 0777);
         chmod(tempPlace(root).c_str(), 0777);
       },
       kHome},
      {"a temp place that is a link to a private folder",
       [tempPlace](const std::string& root) {
         rmdir((root + "/runtime").c_str());
         mkdir((root + "/mine").c_str(), 0700);
         // The link points at a private folder of this user, yet the temp place is still passed
         // over, for being a link.
         EXPECT_EQ(symlink((root + "/mine").c_str(), tempPlace(root).c_str()), 0);
       },
       kHome},
      {"another user's temp place, lock held",
       [tempPlace](const std::string& root) {
         rmdir((root + "/runtime").c_str());
         mkdir(tempPlace(root).c_str(), 0777);
         chmod(tempPlace(root).c_str(), 0777);
         // Held by an open file description of its own, as another process would.
         const int held = open((tempPlace(root) + "/guard-place.lock").c_str(),
                               O_RDWR | O_CREAT | O_CLOEXEC, 0666);
         EXPECT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
         EXPECT_EQ(chown(tempPlace(root).c_str(), kOtherUser, kOtherUser), 0);
       },
       kHome, true},
      {"nowhere private at all",
       [tempPlace](const std::string& root) {
         rmdir((root + "/runtime").c_str());
         mkdir(tempPlace(root).c_str(), 0777);
         chmod(tempPlace(root).c_str(), 0777);
         // A plain file at .local means the home state folder beneath it cannot be made.
         std::ofstream(root + "/home/.local") << "x";
       },
       kNone},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && geteuid() != 0) {
      std::cout << "skipped without root: " << c.what << '\n';
      continue;
    }
    const std::string root = testing::MakeTempFolder();
    // Every case starts from three private (0700) folders, which `arrange` then spoils as the case
    // requires.
    for (const char* folder : {"/runtime", "/tmp", "/home"}) mkdir((root + folder).c_str(), 0700);
    c.arrange(root);
    // The three roots are tried in this order: runtime, temp, home.
    const MarkPlaces places{root + "/runtime", root + "/tmp", root + "/home"};
    const std::string folders[] = {root + "/runtime", tempPlace(root),
                                   root + "/home/.local/state/zorvane", ""};
    // Every case has folders of its own, so the locks it leaves held meet no other case.
    const MarkAttempt attempt = TryInstanceMark("guard-place", places);
    EXPECT_EQ(attempt.folder, folders[c.expected]) << c.what;
    EXPECT_EQ(attempt.outcome,
              c.expected == kNone ? MarkAttempt::Outcome::NoPlace : MarkAttempt::Outcome::Acquired)
        << c.what;
    struct stat info {};
    // lstat, not stat, so a symlink counts as a link, not as its target. The folder used must be a
    // real directory with no group or other permission bits.
    if (c.expected != kNone && lstat(attempt.folder.c_str(), &info) == 0) {
      EXPECT_TRUE(S_ISDIR(info.st_mode)) << c.what;
      // Masking with 077 keeps the group and other bits: 0700 passes, 0755 would not.
      EXPECT_EQ(info.st_mode & 077, 0u) << c.what;
    }
  }
}

// Another user can neither open the lock file (to hold its lock) nor remove it.
TEST(GuardSingleInstance, AnotherUserCanNeitherHoldNorRemoveTheLock) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::string root = testing::MakeTempFolder();
  // 0755 lets the other user reach inside the root, as anyone can in /tmp, so only the mark's own
  // folder stands in their way.
  chmod(root.c_str(), 0755);  // others may look inside, as they may in /tmp
  // Only the temp root is given; the empty runtime and home roots leave no other place to use.
  const MarkAttempt attempt = TryInstanceMark("guard-foreign", {"", root, ""});
  ASSERT_EQ(attempt.outcome, MarkAttempt::Outcome::Acquired);
  const std::string lockFile = attempt.folder + "/guard-foreign.lock";
  const pid_t child = fork();
  if (child == 0) {
    // The group is dropped first, because once setuid gives up root the process can no longer
    // change its group. Exit 3 marks a failed switch.
    if (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) std::_Exit(3);
    const bool opened = open(lockFile.c_str(), O_RDONLY) >= 0;
    // Removing either the lock file or its folder counts as a removal.
    const bool removed = unlink(lockFile.c_str()) == 0 || rmdir(attempt.folder.c_str()) == 0;
    // Exit 0 only when the other user could neither open nor remove anything.
    std::_Exit(opened || removed ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // After the child's attempts, the lock file is still in place.
  EXPECT_TRUE(std::filesystem::exists(lockFile));
}

struct CliRun {
  int status;
  std::string out;  // stdout
  std::string err;  // stderr
};

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `command` in the shell; `out` is its stdout.
CliRun RunShell(const std::string& command) {
  // popen with "r" captures stdout only; RunCli sends stderr to a file through the command line.
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  // pclose returns the child's wait status, and WEXITSTATUS takes the exit code from it.
  const int status = pclose(pipe);
  return {WEXITSTATUS(status), out, {}};
}

// `args` as the shell passes them on: words split at blanks, no quoting. The
// environment has no ZORVANE_SITE or ZORVANE_PROFILE unless `environment`
// ("NAME=value ...") sets it.
CliRun RunCli(const std::string& args, const std::string& environment = "") {
  // Each run gets a fresh stderr file in a folder of its own.
  const std::string errPath = testing::MakeTempFolder() + "/stderr";
  // `env -u` removes both variables from the inherited environment before `environment`'s
  // assignments apply, so settings on the machine running the tests cannot change the outcome.
  // `args` is spliced in unquoted, so the shell splits it at blanks; names that must stay one word
  // go through Quoted.
  CliRun run = RunShell("env -u ZORVANE_SITE -u ZORVANE_PROFILE " + environment + " " +
                        std::string(ZV_BINARY_DIR) + "/src/app/cli/zorvane-harvest " + args +
                        " 2>" + errPath);
  run.err = ReadWhole(errPath);
  return run;
}

// A word the shell takes as it is.
std::string Quoted(const std::string& word) { return "'" + word + "'"; }

TEST(HarvestCli, BadArgumentsExitWithTwoAndOneLine) {
  // Each refusal exits with 2, writes one line to stderr prefixed "zorvane-harvest: ", and prints
  // nothing on stdout. Numbers must be plain digits in range; a sign, a fraction, a space,
  // letters, an empty value and a value too large to hold are all refused. The shell strips the
  // quotes, so the program sees " 2" and "".
  const std::pair<const char*, const char*> cases[] = {
      {"--bogus", "unknown option --bogus (--help lists the options)"},
      {"--keyword a --site ftp://h", "--site must be http(s)://host[:port]: ftp://h"},
      {"--keyword a --site http://h/path", "--site must be http(s)://host[:port]: http://h/path"},
      {"--keywords-file /nonexistent.txt",
       "--keywords-file /nonexistent.txt: cannot open: No such file or directory"},
      {"--keywords-file /tmp", "--keywords-file /tmp: not a file"},
      {"--keyword a --filter year", "--filter must be month, week, day or all: year"},
      {"--keyword", "--keyword needs a value"},
      {"--keyword a --pages", "--pages needs a value"},
      {"", "no keywords: give --keyword or --keywords-file"},
      {"--keyword a --pages abc", "--pages takes a whole number of at least 1, not \"abc\""},
      {"--keyword a --pages 0", "--pages takes a whole number of at least 1, not \"0\""},
      {"--keyword a --pages -3", "--pages takes a whole number of at least 1, not \"-3\""},
      {"--keyword a --pages +2", "--pages takes a whole number of at least 1, not \"+2\""},
      {"--keyword a --pages 1.5", "--pages takes a whole number of at least 1, not \"1.5\""},
      {"--keyword a --pages ' 2'", "--pages takes a whole number of at least 1, not \" 2\""},
      {"--keyword a --pages ''", "--pages takes a whole number of at least 1, not \"\""},
      {"--keyword a --pages 99999999999",
       "--pages takes a whole number of at least 1, not \"99999999999\""},
      {"--keyword a --threads abc", "--threads takes a whole number from 1 to 64, not \"abc\""},
      {"--keyword a --threads 0", "--threads takes a whole number from 1 to 64, not \"0\""},
      {"--keyword a --threads 65", "--threads takes a whole number from 1 to 64, not \"65\""},
      {"--keyword a --threads 5x", "--threads takes a whole number from 1 to 64, not \"5x\""},
      {"--check --tsv", "--check prints no table and writes no file: leave out --tsv"},
      {"--check --keyword a --out /tmp",
       "--check prints no table and writes no file: leave out --out"},
      {"--check --print-profile", "--check and --print-profile exclude each other"},
      {"--keyword a --format xml", "--format must be tsv, csv or jsonl: xml"},
      {"--keyword a --out /tmp --out-format xml", "--out-format must be xls or xlsx: xml"},
      {"--keyword a --out-format xlsx", "--out-format needs --out"},
      {"--keyword a --delay -1", "--delay takes a whole number from 0 to 600000, not \"-1\""},
      {"--keyword a --delay 600001",
       "--delay takes a whole number from 0 to 600000, not \"600001\""},
      {"--keyword a --retries 11", "--retries takes a whole number from 0 to 10, not \"11\""},
      {"--keyword a --retries 1x", "--retries takes a whole number from 0 to 10, not \"1x\""},
      {"--keyword a --format", "--format needs a value"},
  };
  for (const auto& [args, message] : cases) {
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_EQ(run.err, std::string("zorvane-harvest: ") + message + "\n") << args;
    EXPECT_EQ(run.out, "") << args;
  }
}

// Numbers at the ends of their ranges start a run (here against a closed
// port, so it ends with the status of an unreachable site).
TEST(HarvestCli, NumbersInRangeAreTaken) {
  // "007" is taken as 7 despite its leading zeros, and 64 is the top of the --threads range. Port
  // 1 is closed, so both runs end with the unreachable-site status 3.
  for (const char* numbers : {"--pages 1 --threads 1", "--pages 007 --threads 64"}) {
    const CliRun run =
        RunCli(std::string("--site http://127.0.0.1:1 --keyword a ") + numbers + " --tsv");
    EXPECT_EQ(run.status, 3) << numbers << ": " << run.err;
    // Even with nothing harvested, the completion line is printed with a count of 0.
    EXPECT_NE(run.err.find("采集完成！共计采集结果：0条"), std::string::npos) << run.err;
  }
}

TEST(HarvestCli, HelpGoesToStdoutAndEndsWell) {
  // --help is honoured wherever it stands, even after another option or before an unknown one.
  for (const char* args : {"--help", "-h", "--keyword a --help", "--help --bogus"}) {
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.status, 0) << args;
    EXPECT_TRUE(run.out.starts_with("Usage: zorvane-harvest")) << args << ": " << run.out;
    EXPECT_NE(run.out.find("--threads N"), std::string::npos) << args;
    EXPECT_NE(run.out.find("ZORVANE_SITE"), std::string::npos) << args;  // how to name a site
    EXPECT_EQ(run.err, "") << args;
  }
}

TEST(HarvestCli, VersionGoesToStdout) {
  for (const char* args : {"--version", "--keyword a --version"}) {
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.status, 0) << args;
    EXPECT_EQ(run.out, std::string("zorvane-harvest ") + kVersion + "\n") << args;
    EXPECT_EQ(run.err, "") << args;
  }
}

// The file's keyword comes before the one given with --keyword, so the status lines number them
// 1/2 and 2/2. 2 keywords × 2 pages × 3 entries give 12 rows from 4 search requests.
TEST(HarvestCli, WholeRunPrintsStatusAndTable) {
  demo::DemoSiteOptions options;
  options.entriesPerPage = 3;
  demo::DemoSite site(options);
  ASSERT_TRUE(site.Start());
  const std::string file = WriteTemp("\xC3\xC0\xCA\xB3\r\n");  // 美食 in GBK
  const std::string out = testing::MakeTempFolder();
  const CliRun run = RunCli("--site " + site.BaseUrl() + " --keywords-file " + file +
                            " --keyword 旅游 --pages 2 --filter all --threads 2 --tsv --out " +
                            out + " --qr " + out + "/qr");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("正在采集关键词：美食1/2   第1页"), std::string::npos);
  EXPECT_NE(run.err.find("正在采集关键词：旅游2/2   第2页"), std::string::npos);
  EXPECT_NE(run.err.find("采集完成！共计采集结果：12条"), std::string::npos);
  EXPECT_NE(run.out.find("ID\t群/公众号名称\tURL\t来自\t简介"), std::string::npos);
  EXPECT_NE(run.out.find("\n12\t"), std::string::npos);
  EXPECT_EQ(site.SearchRequests(), 4);
  std::ifstream workbook(out + "/data.xls", std::ios::binary);
  std::string signature(8, '\0');
  workbook.read(signature.data(), 8);
  EXPECT_EQ(signature, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");  // a compound file
  // With --qr, the QR images summary is printed and counts no failures.
  EXPECT_NE(run.err.find(" saved, 0 failed"), std::string::npos) << run.err;
}

TEST(HarvestCli, KeywordsFileOfThisPlatformSplitsIntoKeywords) {
  demo::DemoSiteOptions options;
  options.entriesPerPage = 1;
  demo::DemoSite site(options);
  ASSERT_TRUE(site.Start());
  // A UTF-8 file with LF line ends splits into two keywords, each harvested in turn.
  const CliRun run =
      RunCli("--site " + site.BaseUrl() + " --keywords-file " + WriteTemp("美食\n旅游\n"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("正在采集关键词：美食1/2   第1页"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("正在采集关键词：旅游2/2   第1页"), std::string::npos) << run.err;
}

TEST(HarvestCli, WithoutASiteHarvestsTheBuiltInDemo) {
  // With neither --site nor ZORVANE_SITE, the built-in demo is started on a local port; one
  // keyword at default settings gives 20 rows.
  const CliRun run = RunCli("--keyword 美食 --tsv");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("harvesting the built-in demo directory at http://127.0.0.1:"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("采集完成！共计采集结果：20条"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("\n20\t"), std::string::npos) << run.out;  // the table's last row
}

// --site wins over ZORVANE_SITE, which wins over the built-in demo.
TEST(HarvestCli, SiteComesFromTheCommandLineThenTheEnvironmentThenTheDemo) {
  demo::DemoSite given;
  demo::DemoSite environment;
  ASSERT_TRUE(given.Start());
  ASSERT_TRUE(environment.Start());
  const std::string variable = "ZORVANE_SITE=" + environment.BaseUrl();
  struct Case {
    const char* label;
    std::string args;
    std::string environment;
    int givenSearches;
    int environmentSearches;
    bool demo;
  };
  // An empty ZORVANE_SITE counts as unset, so the built-in demo is used, recognised by "built-in
  // demo" in stderr.
  const Case cases[] = {
      {"both", "--site " + given.BaseUrl(), variable, 1, 0, false},
      {"--site alone", "--site " + given.BaseUrl(), "", 1, 0, false},
      {"ZORVANE_SITE alone", "", variable, 0, 1, false},
      {"ZORVANE_SITE empty", "", "ZORVANE_SITE=", 0, 0, true},
      {"neither", "", "", 0, 0, true},
  };
  for (const Case& c : cases) {
    // Both sites serve every case, so their counters are reset before each run.
    given.ResetStats();
    environment.ResetStats();
    const CliRun run = RunCli(c.args + " --keyword a", c.environment);
    EXPECT_EQ(run.status, 0) << c.label << ": " << run.err;
    EXPECT_EQ(given.SearchRequests(), c.givenSearches) << c.label;
    EXPECT_EQ(environment.SearchRequests(), c.environmentSearches) << c.label;
    EXPECT_EQ(run.err.find("built-in demo") != std::string::npos, c.demo) << c.label;
  }
}

TEST(HarvestCli, MalformedSiteFromEitherSourceExitsWithTwo) {
  // Since --site wins, a malformed --site is refused even when ZORVANE_SITE would have worked; an
  // environment value missing its scheme is refused under its own name.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"--site ftp://h", "ZORVANE_SITE=http://127.0.0.1:1",
       "--site must be http(s)://host[:port]: ftp://h"},
      {"", "ZORVANE_SITE=127.0.0.1:1", "ZORVANE_SITE must be http(s)://host[:port]: 127.0.0.1:1"},
  };
  for (const auto& [args, environment, message] : cases) {
    const CliRun run = RunCli(args + " --keyword a", environment);
    EXPECT_EQ(run.status, 2) << args << environment;
    EXPECT_EQ(run.err, "zorvane-harvest: " + message + "\n");
  }
}

// What a reader outside this system makes of the saved pictures: zbarimg's
// text of each must be the text the index gives for it, a demo link, and the
// index marks the relisted groups.
TEST(HarvestCli, QrImagesScanAsTheIndexSays) {
  // The check needs zbarimg on PATH; without it the test is skipped.
  if (RunShell("command -v zbarimg").status != 0) GTEST_SKIP() << "zbarimg (zbar-tools) is missing";
  demo::DemoSite site;
  ASSERT_TRUE(site.Start());
  const std::string qr = testing::MakeTempFolder() + "/qr";
  const CliRun run = RunCli("--site " + site.BaseUrl() + " --keyword 美食 --pages 2 --qr " + qr);
  ASSERT_EQ(run.status, 0) << run.err;
  // Row 0 of the index is its title line. The checks use these fields: 0 an ID, 3 the image file
  // name, 4 the text the image holds, 5 empty or the ID of the earlier row it repeats.
  const std::vector<std::vector<std::string>> index =
      testing::SplitTsv(ReadWhole(qr + "/index.tsv"));
  // Two pages of the default demo give more than 30 indexed images.
  ASSERT_GT(index.size(), 30u);
  int repeats = 0;
  for (std::size_t row = 1; row < index.size(); ++row) {
    const std::vector<std::string>& fields = index[row];
    SCOPED_TRACE(fields[3]);
    ASSERT_EQ(fields.size(), 6u);
    EXPECT_TRUE(fields[4].starts_with("https://join.example.invalid/g/"));
    const CliRun scan =
        RunShell("zbarimg -q --raw " + testing::ShellQuoted(qr + "/" + fields[3]) + " 2>/dev/null");
    EXPECT_EQ(scan.status, 0);
    // zbarimg --raw prints only the decoded text and a newline, so that output must equal field 4
    // exactly.
    EXPECT_EQ(scan.out, fields[4] + "\n");
    if (fields[5].empty()) continue;
    ++repeats;
    // The row named in field 5 must come earlier in the index and hold the same link.
    const auto first = std::find_if(index.begin() + 1, index.end(),
                                    [&](const auto& other) { return other[0] == fields[5]; });
    ASSERT_NE(first, index.end());
    EXPECT_LT(first - index.begin(), static_cast<std::ptrdiff_t>(row));
    EXPECT_EQ((*first)[4], fields[4]);
  }
  EXPECT_GT(repeats, 0);
  // The counts are the index rows without the title line; all of them must be saved and decoded.
  const std::string summary = "QR images: " + std::to_string(index.size() - 1) +
                              " saved, 0 failed, " + std::to_string(index.size() - 1) +
                              " decoded; index " + qr + "/index.tsv\n";
  EXPECT_NE(run.err.find(summary), std::string::npos) << run.err;
}

TEST(HarvestCli, OutputFoldersAreCreatedWithTheirParents) {
  demo::DemoSite site;
  ASSERT_TRUE(site.Start());
  // Neither "new" nor "nested" exists yet, so both levels must be created.
  const std::string out = testing::MakeTempFolder() + "/new/nested";
  const CliRun run =
      RunCli("--site " + site.BaseUrl() + " --keyword a --out " + out + " --qr " + out + "/qr");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(out + "/data.xls")) << run.err;
  EXPECT_TRUE(std::filesystem::is_directory(out + "/qr")) << run.err;
  EXPECT_NE(run.err.find(" saved, 0 failed"), std::string::npos) << run.err;
}

// A folder below a file cannot be made: a clear error and exit 1, and the
// table is printed all the same.
TEST(HarvestCli, AFolderThatCannotBeCreatedFailsButTheTableIsPrinted) {
  demo::DemoSite site;
  ASSERT_TRUE(site.Start());
  const std::string file = WriteTemp("not a folder");
  const CliRun run =
      RunCli("--site " + site.BaseUrl() + " --keyword a --tsv --out " + file + "/data");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("zorvane-harvest: cannot create folder " + file + "/data: "),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("\n20\t"), std::string::npos) << run.out;
}

// The summary counts the rows, the detail pages that came and those that
// failed; --verbose names each failure. Half the site's detail pages fail.
TEST(HarvestCli, SummaryAndVerboseFailures) {
  // IsFailingEntry is the same function the demo uses to decide which detail IDs fail, so the test
  // can recompute which rows should fail.
  constexpr double kFailRate = 0.5;
  demo::DemoSiteOptions options;
  options.entriesPerPage = 10;
  options.failRate = kFailRate;
  demo::DemoSite site(options);
  ASSERT_TRUE(site.Start());
  const CliRun run = RunCli("--site " + site.BaseUrl() + " --keyword a --tsv --verbose");
  EXPECT_EQ(run.status, 0) << run.err;
  int failing = 0;
  for (int id = 1; id <= 10; ++id) {
    const std::string marker = "\n" + std::to_string(id) + "\t";
    const size_t row = run.out.find(marker);
    ASSERT_NE(row, std::string::npos) << run.out;
    // The marker ends after the ID's tab; skipping the next field, the name, reaches the start of
    // the URL.
    const size_t urlStart = run.out.find('\t', row + marker.size()) + 1;
    const std::string url = run.out.substr(urlStart, run.out.find('\t', urlStart) - urlStart);
    const size_t slash = url.rfind('/');
    // The detail ID lies between the last '/' and the last '.', so "…/group/1001.html" gives
    // "1001".
    const std::string detailId = url.substr(slash + 1, url.rfind('.') - slash - 1);
    const bool fails = demo::IsFailingEntry(std::stoull(detailId), kFailRate);
    failing += fails;
    const std::string line = "failed row " + std::to_string(id) + ": " + url + ": HTTP 500\n";
    EXPECT_EQ(run.err.find(line) != std::string::npos, fails) << line << run.err;
  }
  EXPECT_GT(failing, 0);
  // The summary ends stderr and splits the 10 rows into fetched and failed detail pages.
  EXPECT_TRUE(run.err.ends_with("summary: 10 rows, " + std::to_string(10 - failing) +
                                " detail pages fetched, " + std::to_string(failing) + " failed\n"))
      << run.err;
}

// Not one search page arrives: exit 3, and the summary counts the failed pages.
TEST(HarvestCli, AnUnreachableSiteExitsWithThree) {
  int closedPort = 0;
  {
    testing::TestServer gone;
    // The server is destroyed at the end of this block and only its port number is kept, so
    // connections to that port are refused.
    closedPort = gone.port();
  }
  const std::string site = "http://127.0.0.1:" + std::to_string(closedPort);
  const CliRun run = RunCli("--site " + site + " --keyword a --pages 2 --verbose --tsv");
  EXPECT_EQ(run.status, 3) << run.err;
  // The failed search URL for each page ends in "p=" followed by the page number.
  EXPECT_NE(run.err.find("failed search page: " + site + "/cse/search?q=a&p="), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(": connection refused\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("zorvane-harvest: not one search page could be fetched from " + site),
            std::string::npos)
      << run.err;
  // Both of the 2 requested search pages failed; with no rows, there are no detail pages to fetch.
  EXPECT_TRUE(run.err.ends_with(
      "summary: 0 rows, 0 detail pages fetched, 0 failed, 2 search pages failed\n"))
      << run.err;
}

// The workbook and the images land in the folders as named, though GBK has no
// form for their characters; look-alike folders, named as those characters
// come back from GBK, stay empty.
TEST(HarvestCli, FoldersNamedOutsideGbkAreWrittenAsNamed) {
  demo::DemoSiteOptions options;
  options.entriesPerPage = 2;
  demo::DemoSite site(options);
  ASSERT_TRUE(site.Start());
  const std::string base = testing::MakeTempFolder();
  const std::string out = base + "/out_søren_✓";
  const std::string qr = base + "/qr_Straße_한글";
  for (const std::string& folder : {out, qr}) {
    std::filesystem::create_directory(folder);
    // The look-alike of each folder is created too, so output that wrongly went through a GBK form
    // of the path would show up there.
    std::filesystem::create_directory(text::GbkToUtf8(text::Utf8ToGbk(folder)));
  }
  // The quotes make the shell pass each name as one word, unchanged.
  const CliRun run = RunCli("--site " + site.BaseUrl() + " --keyword a --out " + Quoted(out) +
                            " --qr " + Quoted(qr));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(out + "/data.xls")) << run.err;
  // Two entries on one page give two images, plus the index.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(qr), {}), 3)
      << run.err;  // and the index
  for (const std::string& folder : {out, qr})
    EXPECT_TRUE(std::filesystem::is_empty(text::GbkToUtf8(text::Utf8ToGbk(folder)))) << folder;
}

// Every keyword lists the same two entries, the first of them twice: with
// --dedup each detail page is fetched once, the summary counts the rest, and
// the rows kept are numbered without gaps.
TEST(HarvestCli, DedupKeepsEachEntryOnceAcrossKeywords) {
  struct Case {
    const char* option;
    int firstRequests, secondRequests;
    const char* summary;
  };
  // Three keywords, each listing first, second, first. Without --dedup that makes 9 rows: the
  // first page fetched 6 times, the second 3 times. With --dedup, 2 rows remain, each page is
  // fetched once, and 9 − 2 = 7 rows are reported dropped.
  const Case cases[] = {
      {"", 6, 3, "summary: 9 rows, 9 detail pages fetched, 0 failed\n"},
      {"--dedup", 1, 1,
       "summary: 2 rows, 2 detail pages fetched, 0 failed, 7 repeated rows dropped\n"},
  };
  for (const Case& c : cases) {
    testing::TestServer server;
    const std::string first = server.Url("/d/1.html");
    const std::string second = server.Url("/d/2.html");
    server.Answer("/cse/search", {200, {}, testing::SearchPageListing({first, second, first})});
    server.Answer("/d/1.html", {200, {}, "<html></html>"});
    server.Answer("/d/2.html", {200, {}, "<html></html>"});
    const CliRun run = RunCli("--site " + server.Url("") + " --keyword a --keyword b --keyword c " +
                              c.option + " --tsv");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.ends_with(c.summary)) << run.err;
    std::vector<std::string> lines;
    std::istringstream table(run.out);
    for (std::string line; std::getline(table, line);) lines.push_back(line);
    // One title line plus a row for each detail fetch, since every row kept is fetched once.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.firstRequests + c.secondRequests + 1))
        << run.out;
    // The IDs of the rows kept run 1, 2, … without gaps, even after rows are dropped.
    for (std::size_t id = 1; id < lines.size(); ++id)
      EXPECT_TRUE(lines[id].starts_with(std::to_string(id) + "\t"))
          << c.option << ": " << lines[id];
    int firstRequests = 0, secondRequests = 0;
    for (const testing::RecordedRequest& request : server.Requests()) {
      firstRequests += request.target == "/d/1.html";
      secondRequests += request.target == "/d/2.html";
    }
    EXPECT_EQ(firstRequests, c.firstRequests) << c.option;
    EXPECT_EQ(secondRequests, c.secondRequests) << c.option;
  }
}

// --out-format xlsx writes data.xlsx (and no data.xls): the titles, then the
// rows, every cell text.
TEST(HarvestCli, OutFormatXlsxWritesDataXlsx) {
  demo::DemoSiteOptions options;
  options.entriesPerPage = 3;
  demo::DemoSite site(options);
  ASSERT_TRUE(site.Start());
  const std::string out = testing::MakeTempFolder() + "/made";
  const CliRun run =
      RunCli("--site " + site.BaseUrl() + " --keyword a --out " + out + " --out-format xlsx");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(std::filesystem::exists(out + "/data.xls"));
  const testing::TableFile file = testing::ReadTableFile("xlsx", out + "/data.xlsx");
  ASSERT_EQ(file.failure, "");
  ASSERT_EQ(file.sheets.size(), 1u);
  // Row 0 holds the titles and rows 1 to 3 the three entries.
  const testing::TextGrid& rows = file.sheets[0].rows;
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0][1], "群/公众号名称");
  EXPECT_EQ(rows[3][0], "3");
  EXPECT_EQ(rows[3][11], "采集完成");
  // Every cell, titles included, carries the "@" text format.
  for (const auto& formats : file.sheets[0].formats)
    for (const std::string& format : formats) EXPECT_EQ(format, "@");
}

std::string SaveOutput(const std::string& out) {
  const std::string path = testing::MakeTempFolder() + "/stdout";
  // stdout is saved to a file because ReadTableFile reads from a path.
  std::ofstream(path, std::ios::binary) << out;
  return path;
}

// Each format prints the whole table of a run: titles (tsv, csv) or keys
// (jsonl), then the rows numbered from 1.
TEST(HarvestCli, FormatsPrintTheWholeTable) {
  demo::DemoSiteOptions options;
  options.entriesPerPage = 3;
  demo::DemoSite site(options);
  ASSERT_TRUE(site.Start());
  const std::string run = "--site " + site.BaseUrl() + " --keyword 美食 --pages 2 ";
  // When --tsv and --format both appear, the later one wins: "--tsv --format csv" prints CSV,
  // while "--format jsonl --tsv" below prints TSV.
  for (const char* format : {"--format csv", "--format jsonl", "--tsv --format csv"}) {
    const CliRun csvOrJsonl = RunCli(run + format);
    ASSERT_EQ(csvOrJsonl.status, 0) << format << ": " << csvOrJsonl.err;
    const bool csv = std::string(format).ends_with("csv");
    const testing::TableFile file =
        testing::ReadTableFile(csv ? "csv" : "jsonl", SaveOutput(csvOrJsonl.out));
    ASSERT_EQ(file.failure, "") << format;
    const testing::TextGrid& rows = file.sheets.at(0).rows;
    // 2 pages × 3 entries give 6 rows. CSV adds a title line, making 7; JSONL has none, since each
    // object carries its keys.
    ASSERT_EQ(rows.size(), csv ? 7u : 6u) << format;
    if (csv) {
      EXPECT_EQ(rows[0][1], "群/公众号名称");
    } else {
      // keys[5] belongs to the last object, whose twelfth key is "Status".
      EXPECT_EQ(file.sheets[0].keys[5][11], "Status");
    }
    EXPECT_EQ(rows.back()[0], "6") << format;
    EXPECT_EQ(rows.back()[11], "采集完成") << format;
  }
  for (const char* format : {"--tsv", "--format tsv", "--format jsonl --tsv"}) {
    const CliRun tsv = RunCli(run + format);
    EXPECT_EQ(tsv.status, 0) << format;
    EXPECT_TRUE(tsv.out.starts_with("ID\t群/公众号名称\tURL\t")) << format;
    // Seven newlines: the title line and six rows, each ending with one.
    EXPECT_EQ(std::count(tsv.out.begin(), tsv.out.end(), '\n'), 7) << format;
  }
}

std::string WriteProfile(const std::string& json) {
  const std::string path = testing::MakeTempFolder() + "/profile.json";
  std::ofstream(path, std::ios::binary) << json;
  return path;
}

// What --print-profile writes, fed back as the profile, changes nothing.
TEST(HarvestCli, PrintedProfileReadsBackByteForByte) {
  const CliRun builtIn = RunCli("--print-profile");
  EXPECT_EQ(builtIn.status, 0) << builtIn.err;
  EXPECT_EQ(builtIn.err, "");
  // Without a profile option or variable, the built-in profile is printed exactly as
  // SiteProfileJson renders it.
  EXPECT_EQ(builtIn.out, SiteProfileJson(harvest::DefaultSiteProfile()));
  const std::string file = WriteProfile(builtIn.out);
  // The printed file is read back once through --profile and once through ZORVANE_PROFILE.
  for (const auto& [args, environment] :
       {std::pair{"--print-profile --profile " + file, std::string()},
        std::pair{std::string("--print-profile"), "ZORVANE_PROFILE=" + file}}) {
    const CliRun again = RunCli(args, environment);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, builtIn.out) << args << environment;
  }
}

TEST(HarvestCli, ProfileComesFromTheOptionThenTheEnvironment) {
  const std::string option = WriteProfile("{\"removed_marker\": \"from the option\"}");
  const std::string environment = WriteProfile("{\"removed_marker\": \"from the variable\"}");
  // --profile wins over ZORVANE_PROFILE, and an empty variable means the built-in profile, whose
  // own marker text appears.
  const std::tuple<std::string, std::string, const char*> cases[] = {
      {"--profile " + option, "ZORVANE_PROFILE=" + environment, "from the option"},
      {"", "ZORVANE_PROFILE=" + environment, "from the variable"},
      {"", "ZORVANE_PROFILE=", "获得更多金币秘籍"},
  };
  for (const auto& [args, variable, marker] : cases) {
    const CliRun run = RunCli("--print-profile " + args, variable);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(std::string("\"removed_marker\": \"") + marker + "\""),
              std::string::npos)
        << args << variable << run.out;
  }
}

// A profile that cannot work ends the program before it asks the site for
// anything, every problem on a line of its own.
TEST(HarvestCli, UnworkableProfileIsRefusedBeforeAnyRequest) {
  demo::DemoSite site;
  ASSERT_TRUE(site.Start());
  // Two problems in one file: a pattern that does not compile and a key the profile does not know.
  const std::string bad = WriteProfile("{\"title_pattern\": \"(\", \"extra\": 1}");
  // Both problems, the file named as the program came to it.
  const auto problems = [](const std::string& named) {
    return "zorvane-harvest: profile " + named + ": unknown key \"extra\"\n" +
           "zorvane-harvest: profile " + named +
           ": \"title_pattern\" does not compile: missing closing parenthesis at offset 1\n";
  };
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"--site " + site.BaseUrl() + " --keyword a --tsv --profile " + bad, "", bad},
      {"--site " + site.BaseUrl() + " --keyword a --tsv", "ZORVANE_PROFILE=" + bad,
       bad + " (ZORVANE_PROFILE)"},
      {"--print-profile --profile " + bad, "", bad},
  };
  for (const auto& [args, environment, named] : cases) {
    const CliRun run = RunCli(args, environment);
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_EQ(run.out, "") << args;
    EXPECT_EQ(run.err, problems(named)) << args;
  }
  // Across all three runs, the site never saw a search request, so the refusal came first.
  EXPECT_EQ(site.SearchRequests(), 0);
}

}  // namespace
}  // namespace zv::app
