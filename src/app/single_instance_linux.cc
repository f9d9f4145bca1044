#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "app/single_instance.h"
#include "app/unique_fd.h"

namespace zv::app {

namespace {

// Opens `path` when it is a real folder (not a link) owned by this user and
// writable by no one else; -1 otherwise. What is checked is what is opened.
int OpenPrivateFolder(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
      (info.st_mode & (S_IWGRP | S_IWOTH)) == 0)
    return fd;
  close(fd);
  return -1;
}

// Makes `path` with mode 0700 when missing (its parents as the umask says).
// An existing folder is left as it is: it is checked when opened.
void MakeFolder(const std::string& path) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  mkdir(path.c_str(), 0700);
}

// Locks `name`.lock in the open folder; nothing when the file cannot be had.
std::optional<MarkAttempt::Outcome> LockIn(int folder, const std::string& name) {
  UniqueFd file(
      openat(folder, (name + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.get() < 0) return std::nullopt;
  if (flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
    file.Release();  // the lock is held until the process ends
    return MarkAttempt::Outcome::Acquired;
  }
  if (errno == EWOULDBLOCK) return MarkAttempt::Outcome::HeldElsewhere;
  return std::nullopt;
}

std::string HomeFolder() {
  if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) return user->pw_dir;
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

}  // namespace

MarkPlaces DefaultMarkPlaces() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return {runtime ? runtime : "", "/tmp", HomeFolder()};
}

MarkAttempt TryInstanceMark(const std::string& name, const MarkPlaces& places) {
  struct Candidate {
    std::string folder;
    bool makeWhenMissing;
  };
  const auto below = [](const std::string& base, const std::string& rest) {
    return base.empty() ? base : base + rest;
  };
  const Candidate candidates[] = {
      {places.runtimeFolder, false},
      {below(places.tempFolder, "/zorvane-" + std::to_string(getuid())), true},
      {below(places.homeFolder, "/.local/state/zorvane"), true},
  };
  for (const Candidate& candidate : candidates) {
    if (candidate.folder.empty()) continue;
    if (candidate.makeWhenMissing) MakeFolder(candidate.folder);
    const UniqueFd folder(OpenPrivateFolder(candidate.folder));
    if (folder.get() < 0) continue;
    if (const auto outcome = LockIn(folder.get(), name)) return {*outcome, candidate.folder};
  }
  return {};
}

}  // namespace zv::app
