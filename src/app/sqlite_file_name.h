// The name SQLite opens a file by: the path as the file system names it,
// converted to UTF-8 where the system's own names are not.
//
// What differs between systems stays behind this header: one implementation
// per system (sqlite_file_name_linux.cc, sqlite_file_name_windows.cc). Pure;
// any thread may call it.
#pragma once

#include <string>

namespace zv::app {

std::string SqliteFileName(const std::string& path);

}  // namespace zv::app
