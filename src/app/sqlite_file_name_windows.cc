#include "app/sqlite_file_name.h"

namespace zv::app {

// The program's paths are UTF-8 on Windows too (file_system.h), which is what
// SQLite's Windows layer takes and turns into the system's wide names.
std::string SqliteFileName(const std::string& path) { return path; }

}  // namespace zv::app
