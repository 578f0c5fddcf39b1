// Until the resource manager is linked in, files come straight from disk and
// there is no package to report on.
#include "core/ConsoleResourceLink.h"

#include <sys/stat.h>

#include <cstdio>

bool ConsoleReadDiskFile(const char* name, std::string& bytes) {
  FILE* file = std::fopen(name, "rb");
  if (!file) return false;
  bytes.clear();
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, n);
  std::fclose(file);
  return true;
}

bool ConsoleResourceExists(const std::string& name) {
  struct stat st;
  return !name.empty() && ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void ConsoleWriteResourceReports() {}
