// A fresh temporary game folder made the current directory while it lives:
// the directory before comes back with Leave() or at the end of the scope.
//
//   testfiles::GameDir dir;
//   ASSERT_TRUE(dir.entered());
//   ... files written relative to the current directory land in dir ...
//   EXPECT_TRUE(dir.Leave());
#pragma once

#include <unistd.h>

#include <string>

#include "TestFiles.h"

namespace testfiles {

class GameDir {
 public:
  GameDir() {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) && chdir(m_dir.path().c_str()) == 0) m_saved = cwd;
  }
  ~GameDir() { (void)Leave(); }
  GameDir(const GameDir&) = delete;
  GameDir& operator=(const GameDir&) = delete;

  // True while the folder is the current directory.
  bool entered() const { return !m_saved.empty(); }
  // Goes back to the directory that was current before; true when that
  // worked or the folder was never entered.
  bool Leave() {
    if (m_saved.empty()) return true;
    const bool back = chdir(m_saved.c_str()) == 0;
    m_saved.clear();
    return back;
  }

  const std::string& path() const { return m_dir.path(); }
  std::string operator/(const std::string& name) const { return m_dir / name; }
  bool Write(const std::string& name, const std::string& bytes) const { return WriteFile(m_dir / name, bytes); }

 private:
  TempDir m_dir;
  std::string m_saved;
};

}  // namespace testfiles
