/*
 * Helpers shared by the tests: fixture paths rooted at the build-defined ZV_TEST_DATA_DIR, a
 * made-up search-result page, unique temporary folders, shell quoting and a plain tab splitter.
 */
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <vector>

namespace zv::testing {

std::string FixturePath(const std::string& name) {
  return std::string(ZV_TEST_DATA_DIR) + "/" + name;
}

std::string ReadFixture(const std::string& name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing fixture " << name;
  // Reading still runs after a failed open, so the caller gets an empty string while the
  // expectation above records the failure.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string SearchPageListing(const std::vector<std::string>& detailUrls) {
  std::string page = "<html><body>\r\n";
  for (size_t i = 0; i < detailUrls.size(); ++i) {
    page += "<a rpos=\"\" cpos=\"title\" href=\"" + detailUrls[i] + "\" target=\"_blank\">\r\n";
    page += "<em>条目</em>" + std::to_string(i + 1) + "\r\n</a>\r\n<span>来自：微信群</span>\r\n";
  }
  return page + "</body></html>\r\n";
}

std::string MakeTempFolder() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  // Names are random below 1e9, and create_directory returns false for a folder that already
  // exists, so a clash just tries another name; after 100 misses the test fails and gets "".
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path folder =
        base / ("zv-test-" + std::to_string(random() % 1000000000));
    std::error_code error;
    if (std::filesystem::create_directory(folder, error)) return folder.generic_string();
  }
  ADD_FAILURE() << "cannot make a folder in " << base;
  return "";
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // Inside single quotes only the quote itself is special, so it becomes '\'' (close, escaped
  // quote, reopen); e.g. it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::vector<std::vector<std::string>> SplitTsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Starting with one empty field makes an empty line one empty field and "a\t" two fields.
    std::vector<std::string> fields(1);
    for (const char c : line) {
      if (c == '\t') {
        fields.emplace_back();
      } else {
        fields.back().push_back(c);
      }
    }
    rows.push_back(std::move(fields));
  }
  return rows;
}

}  // namespace zv::testing
