#include "app/replace_file.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "app/file_system.h"

namespace zv::app {

namespace {

bool FailErrno(std::string* error, const char* what, int code) {
  if (error) *error = std::string(what) + ": " + ErrorDescription(code);
  return false;
}

// Returns 0, or the errno of the failure.
int WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t done = write(fd, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return errno;
    if (done == 0) return EIO;
    bytes = bytes.subspan(static_cast<std::size_t>(done));
  }
  return 0;
}

// Returns 0 once the file's content is on the disk, or the errno of the failure.
int SyncFileToDisk(const std::string& path) {
  const int fd = OpenForWriting(path);
  if (fd < 0) return errno;
  int code = SyncToDisk(fd) == 0 ? 0 : errno;
  if (close(fd) != 0 && code == 0) code = errno;
  return code;
}

// A name beside `path` that no other writer of this process or another uses.
std::string TemporaryPathBeside(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

bool ReplaceFile(const std::string& path, std::span<const std::span<const std::uint8_t>> pieces,
                 std::string* error) {
  return ReplaceFileBy(
      path,
      [pieces](const std::string& freshPath, std::string* reason) {
        const int fd = OpenForWriting(freshPath);
        if (fd < 0) return FailErrno(reason, "cannot write the file", errno);
        int code = 0;
        for (std::span<const std::uint8_t> piece : pieces) {
          if (code == 0) code = WriteAll(fd, piece);
        }
        if (close(fd) != 0 && code == 0) code = errno;
        return code == 0 || FailErrno(reason, "cannot write the file", code);
      },
      error);
}

bool ReplaceFileBy(const std::string& path, const FileWriter& write, std::string* error) {
  const std::string temporary = TemporaryPathBeside(path);
  // Made here, so the name is this call's alone and a folder that takes no
  // file says so before any writing.
  const int fd = CreateFreshFile(temporary);
  if (fd < 0) return FailErrno(error, "cannot create a file in the folder", errno);
  close(fd);
  std::string reason;
  if (!write(temporary, &reason)) {
    RemoveFile(temporary);
    if (error) *error = reason;
    return false;
  }
  if (const int code = SyncFileToDisk(temporary); code != 0) {
    RemoveFile(temporary);
    return FailErrno(error, "cannot write the file", code);
  }
  if (RenameReplacing(temporary, path) != 0) {
    const int code = errno;
    RemoveFile(temporary);
    return FailErrno(error, "cannot replace the earlier file", code);
  }
  return true;
}

bool ReplaceFile(const std::string& path, std::string_view content, std::string* error) {
  const std::span<const std::uint8_t> pieces[] = {
      {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()}};
  return ReplaceFile(path, pieces, error);
}

}  // namespace zv::app
