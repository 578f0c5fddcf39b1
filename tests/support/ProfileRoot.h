// The user data folder's profile folder emptied between test cases: suites
// share one user data folder, and a player left by one case would be the
// current player of the next.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "game/Menu.h"

namespace testfiles {

// Removes everything inside the profile folder (the folder itself stays).
inline void EmptyProfileRoot() {
  namespace fs = std::filesystem;
  const std::string root = ProfileRootFolder();
  ASSERT_FALSE(root.empty());
  std::error_code ec;
  fs::create_directories(root, ec);
  for (const auto& entry : fs::directory_iterator(root, ec)) {
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(entry.path(), ec);
  }
}

}  // namespace testfiles
