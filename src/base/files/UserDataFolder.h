// The per-user data folder: settings, logs and player profiles.
#pragma once

#include <string>

// The user data folder path, ending in a separator: the common application
// data folder followed by "Kravo/" and "Fenwold/". The first call creates the
// "Kravo" folder, the product folder and its "Profile" subfolder and caches
// the path; later calls return the cache. When the folder cannot be made or
// written, the first call says so once on stderr.
// Empty when there is no home folder (neither XDG_DATA_HOME nor HOME is set):
// the program then keeps no settings, logs or saved games and writes nothing.
const std::string& GetUserDataFolder();
// Why the user data folder cannot hold the user's files ("" when it can).
const std::string& UserDataFolderProblem();
// The path of a file directly in the user data folder; empty when there is
// no user data folder, so that nothing is written anywhere else.
std::string UserDataPath(const char* name);

// Makes the user data folder below `base` (the common application data
// folder; null when there is none) and returns its path, empty without a
// base. `problem` receives why the folder cannot hold the user's files, ""
// when it can. Says nothing itself.
std::string MakeUserDataFolder(const char* base, std::string& problem);
