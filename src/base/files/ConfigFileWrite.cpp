/*
 * Passes the result of each write step through one lambda that remembers the first failure, so the
 * rename is reached only when everything before it succeeded.
 */
#include "base/files/ConfigFileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

bool WriteFileReplacing(const std::string& path, const void* data, size_t size,
                        const struct timespec* lastWrite, int* error) {
  const std::string temp = path + ".tmp";
  int failure = 0;
  auto step = [&failure](bool ok) {
    if (!ok && failure == 0) failure = errno ? errno : EIO;
    return ok;
  };
  errno = 0;
  FILE* file = std::fopen(temp.c_str(), "wb");
  if (!step(file != nullptr)) {
    if (error) *error = failure;
    return false;
  }
  bool ok = step(size == 0 || std::fwrite(data, 1, size, file) == size);
  ok = step(std::fflush(file) == 0) && ok;
  ok = ok && step(::fsync(fileno(file)) == 0);
  // The time is set after the flush, since bytes written later would change it again.
  if (ok && lastWrite) {
    const struct timespec times[2] = {*lastWrite, *lastWrite};
    ok = step(::futimens(fileno(file), times) == 0);
  }
  // The close comes before "&& ok" so that it runs even after a failure.
  ok = step(std::fclose(file) == 0) && ok;
  ok = ok && step(std::rename(temp.c_str(), path.c_str()) == 0);
  if (!ok) std::remove(temp.c_str());
  if (!ok && error) *error = failure;
  return ok;
}
