// The file system on Windows: the C runtime's wide-character calls in binary
// mode (text mode would turn every LF byte of a workbook into CR LF), and
// MoveFileExW to replace a file in one step.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "app/file_system.h"
#include "text/codepage.h"

namespace zv::app {

namespace {

std::wstring Wide(const std::string& utf8) {
  const std::u16string wide = text::ToWide(utf8, text::CodePage::Utf8);
  return {wide.begin(), wide.end()};
}

int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

}  // namespace

std::filesystem::path NativePath(const std::string& path) { return Wide(path); }

int OpenForReading(const std::string& path) {
  return _wopen(Wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int OpenForWriting(const std::string& path) {
  return _wopen(Wide(path).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}

int CreateFreshFile(const std::string& path) {
  return _wopen(Wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
}

int SyncToDisk(int fd) { return _commit(fd); }

int RenameReplacing(const std::string& from, const std::string& to) {
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  errno = ErrnoOf(GetLastError());
  return -1;
}

int RemoveFile(const std::string& path) { return _wunlink(Wide(path).c_str()); }

std::string ErrorDescription(int code) { return std::strerror(code); }

}  // namespace zv::app
