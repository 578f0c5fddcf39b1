#include "game/UserDataFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/win32/shell.h"

namespace {

std::string& FolderProblem() {
  static std::string problem;
  return problem;
}

// Why the folder cannot hold the user's files ("" when it can).
std::string ProblemOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::string("it could not be created: ") + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "it is not a folder";
  if (::access(path.c_str(), W_OK | X_OK) != 0) return std::string("it is not writable: ") + std::strerror(errno);
  return "";
}

}  // namespace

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
    FolderProblem() = ProblemOf(path);
    if (!FolderProblem().empty()) {
      // Said here, once: the logs that would say it live in this folder.
      std::fprintf(stderr,
                   "engine: the user folder %s cannot be used (%s): settings, logs and saved "
                   "games are not kept; make it writable or set XDG_DATA_HOME to a writable "
                   "folder\n",
                   path.c_str(), FolderProblem().c_str());
      std::fflush(stderr);
    }
    return path;
  }();
  return folder;
}

const std::string& UserDataFolderProblem() {
  GetUserDataFolder();
  return FolderProblem();
}
