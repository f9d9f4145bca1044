// The file system on Linux: POSIX calls on the path's bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app/file_system.h"

namespace zv::app {

std::filesystem::path NativePath(const std::string& path) { return path; }

int OpenForReading(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO. O_CLOEXEC keeps
  // the descriptor out of child processes.
  return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

int OpenForWriting(const std::string& path) { return open(path.c_str(), O_WRONLY | O_CLOEXEC); }

int CreateFreshFile(const std::string& path) {
  // O_CREAT with O_EXCL fails when the path already exists. The mode 0666 is narrowed by the
  // process umask.
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

int SyncToDisk(int fd) { return fsync(fd); }

int RenameReplacing(const std::string& from, const std::string& to) {
  // On POSIX, rename replaces an existing `to` in one atomic step.
  return std::rename(from.c_str(), to.c_str());
}

int RemoveFile(const std::string& path) { return unlink(path.c_str()); }

std::string ErrorDescription(int code) {
  // A GNU extension that gives the untranslated English text regardless of locale. It returns null
  // for an unknown code, hence the fallback.
  const char* description = strerrordesc_np(code);
  return description ? description : "unknown error";
}

}  // namespace zv::app
