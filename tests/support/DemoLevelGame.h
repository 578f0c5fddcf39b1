// The demo level in a gl game folder, drawn whole by the shader path's frame
// in its deferred mode, for tests that check the pixels read back: the
// level and the demo's effect files written, the frame's states, its
// screen-sized targets and effect files, one solid texture for the level's
// materials, frames from a camera.
//
//   DemoLevelGame demo;  // a member of the fixture
//   if (!demo.Open(64, 48)) GTEST_SKIP() << GlTestDevice::kNoGL;
//   ASSERT_NE(demo.device, nullptr);
//   ASSERT_TRUE(demo.WriteLevel({"shdrs.psh", "level.fxh", "grass.fxh", "deffered.psh"}));
//   LoadLevel("levels/demo.txt", 1);
//   DemoLevelGame::FrameStates();
//   ASSERT_TRUE(demo.CreateFrameObjects());
//   ASSERT_TRUE(demo.SolidMaterials(0xFF808080u));
//   ... demo.FloorPixel(x, z), demo.Frame(eye, target) ...
//   demo.Close();
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "../../tools/DemoLevel.h"
#include "CompiledDemo.h"
#include "GlGameFolder.h"
#include "GreyLevelTexture.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "persons/models/ModelFile.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonTable.h"
#include "platform/d3d9/d3d9_testing.h"
#include "device/DeferredEffects.h"
#include "device/EffectSets.h"
#include "scene/LevelPass.h"
#include "scene/ModelMesh.h"
#include "device/surfaces/RenderSurfaces.h"
#include "scene/ShaderFrame.h"
#include "device/TextureTables.h"
#include "world/LevelMapFile.h"
#include "world/LevelTrigger.h"
#include "world/TriggerActions.h"

class DemoLevelGame {
 public:
  // The loaded level's persons, models, skinning buffer, textures and vertex
  // declarations: they belong to the device and go before it.
  static void ReleaseLevelDeviceObjects() {
    ReleaseAllPersons();
    ClearSceneModels();
    ReleaseSoftwareSkinBuffer();
    ReleaseLevelTextures();
    ReleaseLevelVertexDeclaration();
    ForgetModelVertexDeclarations();
  }

  DemoLevelGame() = default;
  DemoLevelGame(const DemoLevelGame&) = delete;
  DemoLevelGame& operator=(const DemoLevelGame&) = delete;
  ~DemoLevelGame() { Close(); }

  // GlGameFolder::Open, the log opened and the folders "maps", "levels" and
  // "pshaders" made. False when there is no OpenGL 3.3 core (skip the test).
  bool Open(UINT width, UINT height) {
    opened_ = true;
    if (!game.Open(width, height)) return false;
    device = game.gl.device;
    game.OpenLog();
    game.MakeFolders({"maps", "levels", "pshaders"});
    return true;
  }

  // The demo level ("levels/demo.txt" and its map) and the demo's effect
  // files named (below "pshaders"); false, with a test failure, when one is
  // not written.
  bool WriteLevel(std::initializer_list<const char*> shaders) const {
    const bool level = compileddemo::WriteDemoLevel(game.path());
    if (!level) ADD_FAILURE() << "the demo level was not written";
    return game.CopyDemoShaders(shaders) && level;
  }

  // A plain frame in play (PlainFixedFrameStates) on the deferred shader
  // path, with no screen fade and every game variable cleared.
  static void FrameStates() {
    PlainFixedFrameStates();
    ScreenFade.mode = 0;
    ClearGlobalFlags();
    cv::deffered = 1;
  }

  // The frame's objects as in the game: screen-sized targets of the back
  // buffer's size with post-processing (the scene goes to the scene target
  // and the final composite brings it over the back buffer), the scene and
  // deferred effect files loaded. False, with a test failure, without a
  // scene target.
  bool CreateFrameObjects() {
    ScreenWidth = float(game.gl.params.BackBufferWidth);
    ScreenHeight = float(game.gl.params.BackBufferHeight);
    ScreenSizedTargets = 1;
    ScenePostprocessing = 1;
    CreateMainObjects();
    if (!SceneTarget) {
      ADD_FAILURE() << "no scene target";
      return false;
    }
    LoadSceneEffects();
    LoadDeferredEffects();
    return true;
  }

  // Every material of the main map samples one texel of `colour` (the game
  // folder has no texture files), so that the pixels show the light alone;
  // until RestoreMaterials or Close. False, with a test failure, when the
  // texture cannot be made.
  bool SolidMaterials(D3DCOLOR colour) {
    RestoreMaterials();
    if (device && materials_.Install(device, colour)) return true;
    ADD_FAILURE() << "no material texture";
    RestoreMaterials();
    return false;
  }
  void RestoreMaterials() { materials_.Release(); }

  // One frame from `eye` looking at `target` (three floats each), read back
  // into `pixels` (top row first; a failure when it cannot be).
  const std::vector<uint32_t>& Frame(const float* eye, const float* target) {
    AimCamera(eye, target);
    EXPECT_EQ(RenderFrame(), 0);
    EXPECT_TRUE(d3d9::ReadBackBuffer(device, pixels, &width, &height));
    return pixels;
  }
  // The middle pixel of a frame looking straight down at (x, z) of the
  // floor from 300 above; 0 when the frame was not read.
  uint32_t FloorPixel(float x, float z) {
    const float eye[3] = {x, 300.0f, z}, target[3] = {x, 0.0f, z};
    Frame(eye, target);
    if (width == 0 || pixels.size() < size_t(width) * height) return 0;
    return pixels[size_t(height / 2) * width + width / 2];
  }

  // Releases what the level, the frame and the materials made, closes the
  // game folder and leaves the deferred path and play; the next test starts
  // afresh. Again: nothing.
  void Close() {
    if (!opened_) return;
    opened_ = false;
    RestoreMaterials();
    ClearEffectSet(SceneEffectSet);
    ClearEffectSet(DeferredEffectSet);
    ClearEffectSet(MiscEffectSet);
    ReleaseMainObjects();
    ScenePostprocessing = 0;
    for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
    ReleaseLevelDeviceObjects();
    game.Close();
    device = nullptr;
    cv::deffered = 0;
    MenuState = 1;
  }

  GlGameFolder game;
  IDirect3DDevice9* device = nullptr;
  std::vector<uint32_t> pixels;  // of the last frame
  UINT width = 0, height = 0;

 private:
  bool opened_ = false;
  GreyLevelTexture materials_;
};
