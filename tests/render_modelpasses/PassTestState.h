// The pass state the material pass tests start from and leave behind: the
// device given to the render layer, an empty pass cache and counts, the main
// view, no model draw states, and after the test no open pass, no effects
// and no test model.
#pragma once

#include "persons/ModelTable.h"
#include "render/EffectPasses.h"
#include "render/EffectSets.h"
#include "render/RenderDevice.h"
#include "render/MaterialPasses.h"
#include "render/WorldLights.h"
#include "render/WorldDraw.h"
#include "render/VisualEffects.h"
#include "render/TextureTables.h"
#include "render/FixedFrame.h"
#include "render/FixedCamera.h"
#include "render/DynamicLights.h"
#include "render/DeviceObjects.h"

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
