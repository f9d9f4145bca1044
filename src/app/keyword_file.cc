#include "app/keyword_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zv::app {

namespace {

constexpr std::size_t kReadPieceBytes = 64u << 10;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

KeywordFileRead Refused(std::string problem, bool tooLarge = false) {
  return {std::nullopt, std::move(problem), tooLarge};
}

}  // namespace

KeywordFileRead ReadKeywordFile(const std::string& path) {
  // O_NONBLOCK keeps a FIFO from holding the open; it is refused below.
  const FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return Refused(std::string("cannot open: ") + std::strerror(errno));
  struct stat info {};
  if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return Refused("not a file");

  text::Text bytes;
  for (;;) {
    const std::size_t had = bytes.size();
    bytes.resize(had + kReadPieceBytes);
    const ssize_t got = read(file.get(), bytes.data() + had, kReadPieceBytes);
    if (got < 0 && errno == EINTR) {
      bytes.resize(had);
      continue;
    }
    if (got < 0) return Refused(std::string("cannot read: ") + std::strerror(errno));
    bytes.resize(had + static_cast<std::size_t>(got));
    const auto zero = bytes.find('\0', had);
    if (zero != text::Text::npos) bytes.resize(zero);
    if (bytes.size() > kMaxKeywordFileBytes)
      return Refused("larger than 16 MiB before its first zero byte", true);
    if (got == 0 || zero != text::Text::npos) return {std::move(bytes), {}, false};
  }
}

}  // namespace zv::app
