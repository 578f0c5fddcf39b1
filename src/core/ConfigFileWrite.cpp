/*
 * Writes a file through a ".tmp" neighbour that is renamed over the target, so a failed write
 * leaves the old file as it was.
 */
#include "core/ConfigFileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

bool WriteFileReplacing(const std::string& path, const void* data, size_t size,
                        const struct timespec* lastWrite) {
  const std::string temp = path + ".tmp";
  FILE* file = std::fopen(temp.c_str(), "wb");
  if (!file) return false;
  bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
  ok = std::fflush(file) == 0 && ok;
  ok = ok && ::fsync(fileno(file)) == 0;
  // The time is set after the flush, because a later write would change it again.
  if (ok && lastWrite) {
    const struct timespec times[2] = {*lastWrite, *lastWrite};
    ok = ::futimens(fileno(file), times) == 0;
  }
  ok = std::fclose(file) == 0 && ok;
  ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temp.c_str());
  return ok;
}
