// A temporary game folder for the font and 2D tests: the current directory
// while it lives, with the free font as "font.ttf" and UTF-16 text files.
#pragma once

#include <unistd.h>

#include <string>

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

class GameFolder {
 public:
  explicit GameFolder(bool withFont = true) {
    char cwd[4096];
    m_saved = getcwd(cwd, sizeof cwd) ? cwd : ".";
    std::string mk = "mkdir -p '" + m_dir.path() + "/txt/notes'";
    (void)std::system(mk.c_str());
    if (withFont) testfiles::WriteFile(m_dir / "font.ttf", testfiles::ReadFile(kSystemFont));
    if (chdir(m_dir.path().c_str()) != 0) m_saved.clear();
  }
  ~GameFolder() {
    if (!m_saved.empty()) (void)chdir(m_saved.c_str());
  }
  GameFolder(const GameFolder&) = delete;
  GameFolder& operator=(const GameFolder&) = delete;
  const std::string& path() const { return m_dir.path(); }
  bool Write(const std::string& name, const std::string& bytes) const { return testfiles::WriteFile(m_dir / name, bytes); }

 private:
  testfiles::TempDir m_dir;
  std::string m_saved;
};

}  // namespace text2dtest
