// A temporary game folder (the current directory while it lives) with
// generated videos, and a null Direct3D device for the video code.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../../tools/DemoVideo.h"
#include "NullTestDevice.h"
#include "TestFiles.h"
#include "base/log/StartupLog.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"
#include "device/RenderDevice.h"

namespace videotest {

class GameFolder {
 public:
  GameFolder() {
    char cwd[4096];
    saved_ = getcwd(cwd, sizeof cwd) ? cwd : ".";
    mkdir((dir_.path() + "/video").c_str(), 0755);
    if (chdir(dir_.path().c_str()) != 0) saved_.clear();
  }
  ~GameFolder() {
    if (!saved_.empty()) (void)chdir(saved_.c_str());
  }
  const std::string& path() const { return dir_.path(); }
  // Writes a generated video at the relative path.
  bool Video(const std::string& name, const demovideo::VideoLayout& layout) const {
    return demovideo::WriteVideo(dir_ / name, layout);
  }
  bool Text(const std::string& name, const std::string& text) const { return testfiles::WriteFile(dir_ / name, text); }

 private:
  testfiles::TempDir dir_;
  std::string saved_;
};

inline demovideo::VideoLayout ClipLayout(int width, int height, int fps, int frames, bool audio) {
  demovideo::VideoLayout s;
  s.width = width;
  s.height = height;
  s.fps = fps;
  s.frames = frames;
  s.audio = audio;
  return s;
}

// A null device set as the renderer's device.
class NullDevice {
 public:
  NullDevice() {
    null_.Open(NullTestDevice::Params(1024, 768, false));
    device = null_.device;
    RenderDevice.device = device;
  }
  ~NullDevice() { RenderDevice.device = nullptr; }
  IDirect3DDevice9* device = nullptr;

 private:
  NullTestDevice null_;
};

// The luma value `grey` as the decoder's RGB (limited-range BT.601).
inline int GreyToRgb(int grey) { return static_cast<int>((grey - 16) * 255.0 / 219.0 + 0.5); }

}  // namespace videotest
