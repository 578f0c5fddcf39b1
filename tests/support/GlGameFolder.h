// The offscreen gl device as the engine's, in a fresh game folder that is
// the current directory while it lives, for tests that draw the engine's
// passes on gl and read the pixels back: folders made, files of the demo
// content copied in, the engine log "scripts.html" opened there.
//
//   GlGameFolder game;  // a member of the fixture: the folder is entered
//   if (!game.Open(64, 48)) GTEST_SKIP() << GlTestDevice::kNoGL;
//   ASSERT_NE(game.gl.device, nullptr);
//   game.MakeFolders({"maps", "textures"});
//   ASSERT_TRUE(game.CopyDemoSceneEffect());
//   ... draw, game.gl.Pixel(x, y) ...
//   game.Close();
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FrameTestDevice.h"
#include "GameDir.h"
#include "base/log/LogMgr.h"
#include "TestFiles.h"
#include "device/DeviceObjects.h"
#include "device/RenderDevice.h"

class GlGameFolder {
 public:
  GlGameFolder() = default;
  GlGameFolder(const GlGameFolder&) = delete;
  GlGameFolder& operator=(const GlGameFolder&) = delete;
  ~GlGameFolder() { Close(); }

  // FrameTestDevice::Open (a width x height back buffer with a depth
  // buffer), its Direct3D the engine's too. False when there is no OpenGL
  // 3.3 core (skip the test then); a folder that was not entered is a test
  // failure.
  bool Open(UINT width, UINT height) {
    if (!dir_.entered()) ADD_FAILURE() << "the game folder is not the current directory";
    if (!gl.Open(width, height)) return false;
    if (gl.device) RenderDevice.d3d = gl.d3d;
    return true;
  }

  // Folders below the game folder, made in the order given.
  void MakeFolders(std::initializer_list<const char*> names) const {
    for (const char* name : names) mkdir((dir_ / name).c_str(), 0755);
  }

  // A file of the demo content (its path below demo/, such as
  // "pshaders/shdrs.psh") copied to the same path in the game folder, whose
  // folders must exist; false, with a test failure, when it cannot be.
  bool CopyDemoFile(const std::string& name) const {
    const std::string bytes = testfiles::ReadFile(std::string(ENGINE_SOURCE_DIR) + "/demo/" + name);
    if (bytes.empty() || !dir_.Write(name, bytes)) {
      ADD_FAILURE() << "demo file not copied: " << name;
      return false;
    }
    return true;
  }
  // Effect files of the demo content (names below "pshaders", such as
  // "deffered.psh") copied to "pshaders", made first.
  bool CopyDemoShaders(std::initializer_list<const char*> names) const {
    MakeFolders({"pshaders"});
    bool copied = true;
    for (const char* name : names) copied = CopyDemoFile(std::string("pshaders/") + name) && copied;
    return copied;
  }
  // The demo's scene effect file with the files it includes, in "pshaders".
  bool CopyDemoSceneEffect() const { return CopyDemoShaders({"shdrs.psh", "level.fxh", "grass.fxh"}); }

  // Files made by the tools' builders, as (path below the game folder,
  // bytes) pairs; their folders must exist. False, with a test failure,
  // when one is not written.
  bool WriteFiles(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) const {
    bool written = true;
    for (const auto& file : files)
      if (!dir_.Write(file.first, std::string(file.second.begin(), file.second.end()))) {
        ADD_FAILURE() << "not written: " << file.first;
        written = false;
      }
    return written;
  }

  // The engine log "scripts.html" in the game folder, until Close.
  void OpenLog() { log_ = std::make_unique<LogMgr>(dir_ / "scripts.html"); }

  // Releases the device (the engine's cleared), closes the log and goes back
  // to the directory before; a failure when that does not work.
  // The engine's default-pool objects are released first, as before a
  // device goes in the game; a device that outlives its release (something
  // still holds one of its objects) is a test failure: the next test's
  // device would be handed objects of this one.
  void Close() {
    IDirect3DDevice9* device = gl.device;
    if (device && RenderDevice.device == device) ReleaseDynamicLightBuffers();
    if (RenderDevice.d3d && RenderDevice.d3d == gl.d3d) RenderDevice.d3d = nullptr;
    if (device) device->AddRef();
    gl.Close();
    if (device) {
      EXPECT_EQ(device->Release(), 0u) << "objects of the test's device are still held";
    }
    log_.reset();
    if (dir_.entered()) {
      EXPECT_TRUE(dir_.Leave());
    }
  }

  const std::string& path() const { return dir_.path(); }
  std::string operator/(const std::string& name) const { return dir_ / name; }

  FrameTestDevice gl;

 private:
  testfiles::GameDir dir_;
  std::unique_ptr<LogMgr> log_;
};
