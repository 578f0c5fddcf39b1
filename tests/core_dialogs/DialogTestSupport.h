// Helpers of the dialog tests: a hook that runs a lambda each dialog frame,
// environment and working-folder scopes, and UTF-16 text table files.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "TestFiles.h"
#include "platform/win32/dialogs.h"

namespace dialogtest {

// Installs fn as the dialog test hook for the scope.
class Hook {
 public:
  explicit Hook(std::function<bool(HWND, int)> fn) : m_fn(std::move(fn)) { SetDialogTestHook(&Call, this); }
  ~Hook() { SetDialogTestHook(nullptr, nullptr); }
  Hook(const Hook&) = delete;
  Hook& operator=(const Hook&) = delete;

 private:
  static bool Call(HWND dialog, int frame, void* user) { return static_cast<Hook*>(user)->m_fn(dialog, frame); }
  std::function<bool(HWND, int)> m_fn;
};

// Sets (or, with null, unsets) an environment variable for the scope.
class Env {
 public:
  Env(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) {
      m_had = true;
      m_old = old;
    }
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~Env() {
    if (m_had)
      setenv(m_name.c_str(), m_old.c_str(), 1);
    else
      unsetenv(m_name.c_str());
  }

 private:
  std::string m_name, m_old;
  bool m_had = false;
};

// A temporary game folder made the current directory for the scope.
class GameFolder {
 public:
  GameFolder() {
    char* cwd = getcwd(nullptr, 0);
    m_previous = cwd ? cwd : ".";
    std::free(cwd);
    (void)chdir(m_dir.path().c_str());
    (void)std::system(("mkdir -p '" + m_dir.path() + "/txt' '" + m_dir.path() + "/saves'").c_str());
  }
  ~GameFolder() { (void)chdir(m_previous.c_str()); }
  std::string operator/(const std::string& name) const { return m_dir / name; }

 private:
  testfiles::TempDir m_dir;
  std::string m_previous;
};

using testfiles::Utf16;

inline std::string ItemText(HWND dialog, int id, int index) {
  char text[512] = {};
  if (SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)) < 0)
    return "<none>";
  return text;
}

inline std::string ControlText(HWND dialog, int id) {
  char text[512] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

}  // namespace dialogtest
