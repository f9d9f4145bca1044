// The conversions against the table the Linux build wrote (codepage_table),
// given in ZV_CODEPAGE_TABLE: run by the Windows build, whose converter is
// another system's and must agree with Linux on every character.
#include "support/codepage_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace zv::testing {
namespace {

TEST(CodepageTable, EveryCharacterConvertsAsOnLinux) {
  const char* path = std::getenv("ZV_CODEPAGE_TABLE");
  if (!path) GTEST_SKIP() << "no table from the Linux build given (ZV_CODEPAGE_TABLE)";
  std::ifstream file(path);
  ASSERT_TRUE(file.good()) << path;
  const std::vector<std::string> lines = CodepageTableLines();
  std::size_t differing = 0;
  std::size_t index = 0;
  for (std::string expected; std::getline(file, expected); ++index) {
    ASSERT_LT(index, lines.size()) << "the Linux table is longer";
    if (lines[index] == expected) continue;
    if (++differing <= 20) ADD_FAILURE() << "Linux: " << expected << "\nhere:  " << lines[index];
  }
  EXPECT_EQ(index, lines.size()) << "the Linux table is shorter";
  EXPECT_EQ(differing, 0u);
}

}  // namespace
}  // namespace zv::testing
