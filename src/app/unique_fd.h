// UniqueFd: owns one POSIX file descriptor and closes it when it goes, unless
// Release() hands it over. Used by one thread at a time.
#pragma once

#include <unistd.h>

namespace zv::app {

class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  // The descriptor stays open and is no longer owned.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace zv::app
