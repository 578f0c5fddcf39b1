#include "platform/d3dx/d3dx_disk_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/files/FileSystem.h"

namespace d3dx_disk {
namespace {

// First block size; the buffer doubles while reads keep filling it.
constexpr size_t kFirstBlock = 64 * 1024;

template <typename Buffer>
bool ReadInto(const char* path, Buffer* out) {
  out->clear();
  if (!path || !*path) return false;
  bool listedRegular = false;
  const int fd = OpenDiskFileDescriptor(path, &listedRegular);
  if (fd < 0) return false;
  // The folder listing usually tells the type; a link or an unlisted type is
  // asked once, so a pipe or a device behind a link is never read.
  if (!listedRegular) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      return false;
    }
  }
  size_t got = 0;
  bool ok = true;
  out->resize(kFirstBlock);
  for (;;) {
    if (got == out->size()) out->resize(out->size() * 2);
    const ssize_t r = ::read(fd, reinterpret_cast<char*>(&(*out)[0]) + got, out->size() - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  close(fd);
  out->resize(ok ? got : 0);
  return ok;
}

}  // namespace

bool ReadWholeFile(const char* path, std::string* out) { return ReadInto(path, out); }
bool ReadWholeFile(const char* path, std::vector<uint8_t>* out) { return ReadInto(path, out); }

}  // namespace d3dx_disk
