// A temporary game folder for the font and 2D tests: the current directory
// while it lives, with the free font as "font.ttf" and UTF-16 text files.
#pragma once

#include <cstdlib>
#include <string>

#include "GameDir.h"
#include "TestFiles.h"

namespace text2dtest {

constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

using testfiles::Utf16;

// The temporary game folder as the current directory, with "txt/notes"
// and (unless asked not to) the free font as "font.ttf".
class GameFolder : public testfiles::GameDir {
 public:
  explicit GameFolder(bool withFont = true) {
    std::string mk = "mkdir -p '" + path() + "/txt/notes'";
    (void)std::system(mk.c_str());
    if (withFont) Write("font.ttf", testfiles::ReadFile(kSystemFont));
  }
};

}  // namespace text2dtest
