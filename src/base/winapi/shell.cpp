/*
 * Resolves the common application data folder from the environment, preferring an absolute
 * XDG_DATA_HOME over HOME, and leaves the caller's buffer untouched unless the whole path fits.
 */
#include "base/winapi/shell.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// mkdir -p; failures are left to the caller's later open.
void MakeFolders(const std::string& path) {
  std::string partial;
  for (size_t i = 0; i < path.size(); ++i) {
    partial += path[i];
    // mkdir makes one level at a time, so each parent comes first: /a/b gives /a/ and then /a/b.
    if ((path[i] == '/' && i > 0) || i + 1 == path.size()) mkdir(partial.c_str(), 0755);
  }
}

}  // namespace

BOOL SHGetSpecialFolderPathA(HWND, char* path, int csidl, BOOL create) {
  if (!path || csidl != CSIDL_COMMON_APPDATA) return FALSE;
  std::string folder;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') {
    folder = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !home[0]) return FALSE;
    folder = std::string(home) + "/.local/share";
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.size() >= MAX_PATH) return FALSE;
  if (create) MakeFolders(folder);
  std::memcpy(path, folder.c_str(), folder.size() + 1);
  return TRUE;
}
