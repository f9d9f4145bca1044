#include "app/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace zv::app {

namespace {

bool FailErrno(std::string* error, const char* what, int code) {
  const char* description = strerrordesc_np(code);  // never translated
  if (error) *error = std::string(what) + ": " + (description ? description : "unknown error");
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
int SyncToDisk(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int code = fsync(fd) == 0 ? 0 : errno;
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
        const int fd = open(freshPath.c_str(), O_WRONLY | O_CLOEXEC);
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
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return FailErrno(error, "cannot create a file in the folder", errno);
  close(fd);
  std::string reason;
  if (!write(temporary, &reason)) {
    unlink(temporary.c_str());
    if (error) *error = reason;
    return false;
  }
  if (const int code = SyncToDisk(temporary); code != 0) {
    unlink(temporary.c_str());
    return FailErrno(error, "cannot write the file", code);
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    const int code = errno;
    unlink(temporary.c_str());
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
