#include "app/sqlite_file_name.h"

namespace zv::app {

// Linux names files by bytes, and SQLite takes them as they are.
std::string SqliteFileName(const std::string& path) { return path; }

}  // namespace zv::app
