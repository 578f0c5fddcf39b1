// The per-user data folder: settings, logs and player profiles.
#pragma once

#include <string>

// The user data folder path, ending in a separator: the common application
// data folder followed by "Kravo/" and "Fenwold/". The first call creates the
// "Kravo" folder, the product folder and its "Profile" subfolder (failures are
// ignored) and caches the path; later calls return the cache.
const std::string& GetUserDataFolder();
