// codepage_table: prints the code-page table of this build (support/
// codepage_table.h), one line per input. The Linux build's table is what the
// Windows build's conversions are compared with.
#include "support/codepage_table.h"

#include <cstdio>

int main() {
  for (const std::string& line : zv::testing::CodepageTableLines())
    std::printf("%s\n", line.c_str());
  return 0;
}
