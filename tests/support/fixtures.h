// Fixture files under tests/data, and helpers shared by every test binary.
#pragma once

#include <string>
#include <vector>

namespace zv::testing {

// The full path of tests/data/<name>.
std::string FixturePath(const std::string& name);
// The whole file tests/data/<name>, byte for byte; fails the test when missing.
std::string ReadFixture(const std::string& name);
// A fresh, empty folder for one test; removed by the caller when it likes.
std::string MakeTempFolder();
// A search page (UTF-8) listing one entry per detail URL, in the layout the
// harvest reads.
std::string SearchPageListing(const std::vector<std::string>& detailUrls);
// `text` as one word for the shell, quoted.
std::string ShellQuoted(const std::string& text);
// The lines of a tab-separated text, each split at its tabs (no unescaping).
std::vector<std::vector<std::string>> SplitTsv(const std::string& text);

}  // namespace zv::testing
