// Helpers of the interface tests: a temporary game folder made the current
// directory (with the free font as "font.ttf"), UTF-16 text files, and the
// screen size the interface is laid out for.
#pragma once

#include <cstdlib>
#include <string>

#include "GameDir.h"
#include "TestFiles.h"
#include "core/Config.h"

namespace uitest {

constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

using testfiles::Utf16;

// The screen size the interface is laid out for while it lives (1024 x 768
// unless given); the size before comes back at the end.
class ScreenSize {
 public:
  explicit ScreenSize(float width = 1024, float height = 768) : m_width(ScreenWidth), m_height(ScreenHeight) {
    ScreenWidth = width;
    ScreenHeight = height;
  }
  ~ScreenSize() {
    ScreenWidth = m_width;
    ScreenHeight = m_height;
  }
  ScreenSize(const ScreenSize&) = delete;
  ScreenSize& operator=(const ScreenSize&) = delete;

 private:
  float m_width, m_height;
};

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
