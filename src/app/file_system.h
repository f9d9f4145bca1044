// The file system as the application layer uses it. Paths are UTF-8 texts
// on every system; each implementation turns them into the system's own
// form here and nowhere else (file_system_linux.cc: the bytes as they are;
// file_system_windows.cc: UTF-16, so names outside the ANSI code page work).
// Descriptors are the C runtime's (read, write, close work on them), always
// in binary mode. Failures return -1 and leave the cause in errno.
// Thread-safe.
#pragma once

#include <filesystem>
#include <string>

namespace zv::app {

// `path` as the standard library's path type.
std::filesystem::path NativePath(const std::string& path);

// Opens an existing file for reading; a FIFO does not hold the open.
int OpenForReading(const std::string& path);
// Opens an existing file for writing from its start.
int OpenForWriting(const std::string& path);
// Creates `path`, empty, for writing; fails when it exists.
int CreateFreshFile(const std::string& path);
// Flushes what was written through `fd` to the disk: 0 or -1.
int SyncToDisk(int fd);
// Renames `from` to `to`, replacing a file `to` at once: 0 or -1.
int RenameReplacing(const std::string& from, const std::string& to);
// Removes the file `path`: 0 or -1.
int RemoveFile(const std::string& path);
// The reason of errno value `code` in English, never translated.
std::string ErrorDescription(int code);

}  // namespace zv::app
