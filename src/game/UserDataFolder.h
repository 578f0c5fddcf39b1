// The per-user data folder: settings, logs and player profiles.
#pragma once

#include <string>

// The user data folder path, ending in a separator: the common application
// data folder followed by "Kravo/" and "Fenwold/". The first call creates the
// "Kravo" folder, the product folder and its "Profile" subfolder and caches
// the path; later calls return the cache. When the folder cannot be made or
// written, the first call says so once on stderr.
const std::string& GetUserDataFolder();
// Why the user data folder cannot hold the user's files ("" when it can).
const std::string& UserDataFolderProblem();
