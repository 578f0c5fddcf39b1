// Helpers of the interface tests: a temporary game folder made the current
// directory (with the free font as "font.ttf"), UTF-16 text files, and a
// per-process user data folder.
#pragma once

#include <cstdlib>
#include <string>

#include "GameDir.h"
#include "TestFiles.h"

namespace uitest {

constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

using testfiles::Utf16;

// The temporary game folder as the current directory, with "txt",
// "scripts/interface" and the free font as "font.ttf".
class GameFolder : public testfiles::GameDir {
 public:
  GameFolder() {
    (void)std::system(("mkdir -p '" + path() + "/txt' '" + path() + "/scripts/interface'").c_str());
    Write("font.ttf", testfiles::ReadFile(kSystemFont));
  }
};

}  // namespace uitest
