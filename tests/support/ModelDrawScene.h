// The engine's model drawing state for tests that draw models of the model
// table on a gl device: Start gives a plain main pass (no bump or parallax
// mapping, empty model and texture tables, fresh pass caches); End releases
// what the draws made on the device and restores the renderer and "hwskin"
// switches. Call End before the device is released; without Start it does
// nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../../tools/MeshWriter.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "persons/models/ModelDraw.h"
#include "persons/models/ModelFile.h"
#include "persons/models/ModelTable.h"
#include "platform/d3d9/d3d9.h"
#include "base/winapi/d3dx_math.h"
#include "effects/EffectPasses.h"
#include "device/EffectSets.h"
#include "scene/ModelMesh.h"
#include "device/TextureTables.h"
#include "world/WorldLights.h"
#include "scene/WorldDraw.h"
#include "effects/VisualEffects.h"
#include "scene/FixedFrame.h"
#include "scene/FixedCamera.h"
#include "effects/DynamicLights.h"
#include "device/DeviceObjects.h"

class ModelDrawScene {
 public:
  void Start() {
    started_ = true;
    savedRenderer_ = NewRendererSwitch;
    savedHwSkin_ = cv::hwskin;
    BumpMapping = 0;
    ParallaxMapping = 0;
    MainPassFlag = 1;
    PassCache = EffectPassCache();
    PassState = ScenePassState();
    ClearSceneModels();
    ResetModelPassStates();
    ClearTextureTables();
  }

  void End() {
    if (!started_) return;
    started_ = false;
    if (PassCache.slot != -1) EndEffectPass(PassCache.slot);
    ClearSceneModels();
    ResetModelPassStates();
    ReleaseLevelTextures();  // the model textures belong to the test's device
    ReleaseSoftwareSkinBuffer();
    ClearEffectSet(SceneEffectSet);
    ForgetModelVertexDeclarations();
    NewRendererSwitch = savedRenderer_;
    cv::hwskin = savedHwSkin_;
    MainPassFlag = 0;
  }

  // An orthographic camera on the device looking along +z at the origin
  // from z = -500, `size` units filling the screen's width and height; the
  // view times the projection.
  static D3DXMATRIX LookAlongZ(IDirect3DDevice9* device, float size) {
    D3DXMATRIX view, projection, viewProjection;
    const D3DXVECTOR3 eye(0, 0, -500), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixOrthoLH(&projection, size, size, 1.0f, 1000.0f);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    D3DXMatrixMultiply(&viewProjection, &view, &projection);
    return viewProjection;
  }

  // The bytes of a model file.
  static std::string Bytes(const meshwriter::Mesh& mesh) {
    const std::vector<uint8_t> b = meshwriter::Write(mesh);
    return std::string(b.begin(), b.end());
  }

 private:
  bool started_ = false;
  uint8_t savedRenderer_ = 0;
  uint8_t savedHwSkin_ = 1;
};
