// The pass state the material pass tests start from and leave behind: the
// device given to the render layer, an empty pass cache and counts, the main
// view, no model draw states, and after the test no open pass, no effects
// and no test model.
#pragma once

#include "persons/models/ModelTable.h"
#include "effects/EffectPasses.h"
#include "device/EffectSets.h"
#include "device/RenderDevice.h"
#include "scene/MaterialPasses.h"
#include "world/WorldLights.h"
#include "scene/WorldDraw.h"
#include "effects/VisualEffects.h"
#include "device/TextureTables.h"
#include "scene/FixedFrame.h"
#include "scene/FixedCamera.h"
#include "effects/DynamicLights.h"
#include "device/DeviceObjects.h"

inline void StartPassTest(IDirect3D9* d3d, IDirect3DDevice9* device) {
  RenderDevice.d3d = d3d;
  RenderDevice.device = device;
  PassCache = EffectPassCache();
  PassCounts = EffectPassCounts();
  PassState = ScenePassState();
  MainPassFlag = 1;
  ResetModelPassStates();
}

inline void EndPassTest(int model) {
  if (PassCache.slot != -1) EndEffectPass(PassCache.slot);
  MainPassFlag = 0;
  ClearEffectSet(SceneEffectSet);
  ClearEffectSet(MiscEffectSet);
  ClearEffectSet(WaterEffectSet);
  delete ModelTable[model];
  ModelTable[model] = nullptr;
  RenderDevice.device = nullptr;
  RenderDevice.d3d = nullptr;
}
