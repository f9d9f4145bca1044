#include "app/sqlite_db.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv::app::sql {
namespace {

// Every count of rows, in runs of every size the insert uses and across
// them, arrives whole and in order.
TEST(RowsInsert, InsertsEveryRowInOrder) {
  for (const std::size_t count : {0, 1, 2, 3, 15, 16, 17, 31, 40}) {
    Connection connection(":memory:", true);
    connection.Execute("CREATE TABLE t (n INTEGER, word TEXT, seq INTEGER PRIMARY KEY)");
    RowsInsert insert(connection, "INSERT INTO t (n, word)", 2);
    std::vector<std::string> words;
    for (std::size_t i = 0; i < count; ++i) words.push_back("w" + std::to_string(i));
    insert.Run(count, [&](Statement& statement, int first, std::size_t i) {
      statement.Bind(first, static_cast<long long>(i)).BindUncopied(first + 1, words[i]);
    });

    Statement rows(connection, "SELECT n, word FROM t ORDER BY seq");
    std::size_t seen = 0;
    for (; rows.Step(); ++seen) {
      EXPECT_EQ(rows.IntegerAt(0), static_cast<long long>(seen)) << count;
      EXPECT_EQ(rows.TextAt(1), "w" + std::to_string(seen)) << count;
    }
    EXPECT_EQ(seen, count);
  }
}

}  // namespace
}  // namespace zv::app::sql
