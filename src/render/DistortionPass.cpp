/*
 * Draws a full-screen quad with the "EBM1" technique, or calls the registered switch-off function
 * while the pass is disabled. LoadDistortionTexture sets the texture that the pass binds.
 */
#include "render/DistortionPass.h"

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_effect.h"
#include "render/EffectSets.h"
#include "render/FullScreenQuad.h"
#include "render/RenderDevice.h"
#include "render/TextureTables.h"

int32_t DistortionTexture = -1;
uint8_t DistortionEnabled = 0;

namespace {
void (*DistortionOffSwitches)() = nullptr;
}  // namespace

void SetDistortionOffSwitches(void (*switchOff)()) { DistortionOffSwitches = switchOff; }

void LoadDistortionTexture() {
  DistortionTexture = CreateMdlTexture("textures/distort.bmp", 0, 0.0f, 0, D3DFMT_A8R8G8B8);
}

// Answers true only when the quad was drawn; a missing effect, device or technique gives false
// without calling the switch-off function.
bool DrawDistortionPass() {
  // Switched off, the pass turns off the post effects' radial blur and
  // colour filter instead.
  if (!DistortionEnabled) {
    if (DistortionOffSwitches) DistortionOffSwitches();
    return false;
  }
  ID3DXEffect* fx = MiscEffectSet.effects[0];
  if (!fx || !RenderDevice.device || FAILED(fx->SetTechnique("EBM1"))) return false;
  UINT passes = 0;
  // With this flag the effect does not restore device state at End.
  if (FAILED(fx->Begin(&passes, D3DXFX_DONOTSAVESTATE))) return false;
  fx->BeginPass(0);
  LoadModelTexture(0, DistortionTexture);
  DrawFullScreenQuad(0.0f, 0.0f, 1.0f, 1.0f);
  fx->EndPass();
  fx->End();
  return true;
}
