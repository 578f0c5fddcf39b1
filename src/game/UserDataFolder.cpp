#include "game/UserDataFolder.h"

#include <sys/stat.h>

#include "platform/win32/shell.h"

const std::string& GetUserDataFolder() {
  // Built on first use, so it exists before the engine log that needs it.
  static const std::string folder = [] {
    char base[MAX_PATH] = {0};
    SHGetSpecialFolderPathA(nullptr, base, CSIDL_COMMON_APPDATA, TRUE);
    std::string path = std::string(base) + "/Kravo/";
    mkdir(path.c_str(), 0755);
    path += "Fenwold/";
    mkdir(path.c_str(), 0755);
    mkdir((path + "Profile/").c_str(), 0755);
    return path;
  }();
  return folder;
}
