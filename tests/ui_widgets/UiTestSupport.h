// Helpers of the interface tests: a temporary game folder made the current
// directory (with the free font as "font.ttf"), UTF-16 text files, and a
// per-process user data folder.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "TestFiles.h"

namespace uitest {

constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// UTF-16LE bytes, with a byte-order mark unless asked not to.
inline std::string Utf16(const std::u16string& text, bool bom = true) {
  std::string out = bom ? std::string("\xFF\xFE", 2) : std::string();
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

class GameFolder {
 public:
  GameFolder() {
    char cwd[4096];
    m_saved = getcwd(cwd, sizeof cwd) ? cwd : ".";
    (void)std::system(("mkdir -p '" + m_dir.path() + "/txt' '" + m_dir.path() + "/scripts/interface'").c_str());
    testfiles::WriteFile(m_dir / "font.ttf", testfiles::ReadFile(kSystemFont));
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

}  // namespace uitest
