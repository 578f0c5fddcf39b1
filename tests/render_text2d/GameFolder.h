// A temporary game folder for the font and 2D tests: the current directory
// while it lives, with the free font as "font.ttf" and UTF-16 text files.
#pragma once

#include <cstdlib>
#include <string>

#include "GameDir.h"
#include "TestFiles.h"

namespace text2dtest {

constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// UTF-16LE bytes with a byte-order mark.
inline std::string Utf16File(const std::u16string& text) {
  std::string out("\xFF\xFE", 2);
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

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
