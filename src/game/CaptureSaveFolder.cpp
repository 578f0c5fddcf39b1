/*
 * Builds the profile folder path on the first call and keeps it, so the returned pointer stays
 * valid.
 */
#include "game/CaptureSaveFolder.h"

#include <string>

#include "game/UserDataFolder.h"

const char* MenuSaveFolderText() {
  static const std::string folder = GetUserDataFolder() + "Profile/";
  return folder.c_str();
}
