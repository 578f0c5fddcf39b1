#include "base/files/UserDataFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/winapi/shell.h"

namespace {

std::string& FolderProblem() {
  static std::string problem;
  return problem;
}

// The first failure met while making the folders: its errno and the folder
// the new one was to be made in.
struct MakeFailure {
  int error = 0;
  std::string where;
};

// The folder holding `path` (which ends in '/').
std::string ParentOf(const std::string& path) {
  const size_t end = path.find_last_not_of('/');
  const size_t slash = end == std::string::npos ? std::string::npos : path.rfind('/', end);
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

void MakeFolder(const std::string& path, MakeFailure& first) {
  if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST || first.error != 0) return;
  first.error = errno;
  first.where = ParentOf(path);
}

std::string WriteProblem(const std::string& where, int error) {
  if (error == EROFS || error == EACCES || error == EPERM)
    return where + " is read-only (" + std::strerror(error) + ")";
  return where + ": " + std::strerror(error);
}

// Why the folder cannot hold the user's files ("" when it can).
std::string ProblemOf(const std::string& path, const MakeFailure& made) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    // Missing because it could not be made: the making's failure is the reason.
    if (made.error) return "it could not be created: " + WriteProblem(made.where, made.error);
    return "it could not be created: " + WriteProblem(ParentOf(path), errno);
  }
  if (!S_ISDIR(st.st_mode)) return "it is not a folder";
  if (::access(path.c_str(), W_OK | X_OK) != 0) return "it is not writable: " + WriteProblem(path, errno);
  return "";
}

}  // namespace

std::string MakeUserDataFolder(const char* base, std::string& problem) {
  if (!base) {
    problem = "there is no home folder (neither XDG_DATA_HOME nor HOME is set)";
    return "";
  }
  MakeFailure first;
  std::string path = std::string(base) + "/Kravo/";
  MakeFolder(path, first);
  path += "Fenwold/";
  MakeFolder(path, first);
  MakeFolder(path + "Profile/", first);
  problem = ProblemOf(path, first);
  return path;
}

const std::string& GetUserDataFolder() {
  // Built on first use, so it exists before the engine log that needs it.
  static const std::string folder = [] {
    char base[MAX_PATH] = {0};
    const bool hasBase = SHGetSpecialFolderPathA(nullptr, base, CSIDL_COMMON_APPDATA, TRUE) != FALSE;
    const std::string path = MakeUserDataFolder(hasBase ? base : nullptr, FolderProblem());
    // Said here, once: the logs that would say it live in this folder.
    if (path.empty()) {
      std::fprintf(stderr,
                   "engine: no user folder: %s: settings, logs and saved games are not kept and nothing "
                   "is written; set HOME or XDG_DATA_HOME to keep them\n",
                   FolderProblem().c_str());
    } else if (!FolderProblem().empty()) {
      std::fprintf(stderr,
                   "engine: the user folder %s cannot be used (%s): settings, logs and saved "
                   "games are not kept; make it writable or set XDG_DATA_HOME to a writable "
                   "folder\n",
                   path.c_str(), FolderProblem().c_str());
    }
    std::fflush(stderr);
    return path;
  }();
  return folder;
}

const std::string& UserDataFolderProblem() {
  GetUserDataFolder();
  return FolderProblem();
}

std::string UserDataPath(const char* name) {
  const std::string& folder = GetUserDataFolder();
  return folder.empty() ? folder : folder + name;
}
