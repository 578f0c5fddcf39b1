/*
 * Draws light-volume models gathered from three sources: map instances, level objects and the lamp
 * models of world lights. Each source loop filters its candidates, starts the pass at the first
 * one accepted, builds a world matrix and hands it to one routine that poses the model and draws
 * its material rows. VolumetricPass ties the steps together: it records whether the pass has
 * begun, the targets to put back and the noise offset that carries over between frames. Begin must
 * be matched by End, since Begin takes surface references that End releases.
 */
#include "scene/lights/VolumetricLights.h"

#include <mutex>

#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/LoopState.h"
#include "persons/models/MapModelData.h"
#include "persons/models/ModelDraw.h"
#include "persons/models/ModelSkinning.h"
#include "persons/models/ModelTable.h"
#include "platform/d3d9/d3d9.h"
#include "scene/DeferredPasses.h"
#include "device/EffectSets.h"
#include "device/RenderDevice.h"
#include "scene/ModelMesh.h"
#include "device/surfaces/RenderSurfaces.h"
#include "scene/SceneSetup.h"
#include "device/TextureTables.h"
#include "device/ViewFrustum.h"
#include "scene/visibility/FrameVisibility.h"
#include "device/CameraState.h"
#include "scene/WorldDraw.h"
#include "world/WorldLights.h"
#include "world/LevelMapFile.h"
#include "world/MapModels.h"
#include "world/NakModel.h"

VolumetricPassState VolumetricPass;

namespace {

// Variants of "pshaders/effects.psh": without and with fog.
constexpr int kPlainSlot = 0;
constexpr int kFogSlot = 1;
constexpr int kNoiseTexture = 15;  // "textures/eff/bwnoise.bmp"
constexpr int8_t kEffectRemoved = 8;

IDirect3DDevice9* Device() { return RenderDevice.device; }

bool FogOn() { return cv::fog_def || cv::fog; }

// Begin sets the fog, depth and scroll constants on this effect and each model draw fetches it
// again, so both reach the same variant only while the fog switches keep their values during the
// pass.
ID3DXEffect* PassEffect() { return MiscEffectSet.effects[FogOn() ? kFogSlot : kPlainSlot]; }

void BeginWhenNeeded() {
  if (!VolumetricPass.begun) BeginVolumetricPass();
}

// A model with bones: every bone blended between the two key frames around
// the frame (its rest matrix without keys), then skinned on the processor
// into the shared skinning buffer. Models without bones need nothing.
bool PoseAt(int32_t model, ModelRecord& m, float frame) {
  if (m.BoneCount < 2) return true;
  ModelAnimState state;
  state.Frame = frame;
  // Current and target are the same state, so there is no second animation to blend towards.
  ModelPoseInput in;
  in.current = in.target = &state;
  return ComputeModelBonePose(&m, in) && SkinModelVertices(model);
}

// One model's meshes through the volumetric technique, placed by world and
// posed at the frame of its animation.
void DrawVolumetricModel(int32_t model, const D3DXMATRIX& world, float frame) {
  IDirect3DDevice9* d = Device();
  ModelRecord* m = GetModel(model);
  if (!d || !m) return;
  ID3DXEffect* fx = PassEffect();
  D3DXMATRIX projection, worldView, wvp;
  FrameProjection(&projection);
  // Row-vector order: the leftmost matrix applies first, so vertices go from model to world, then
  // view, then projection.
  worldView = world * FrameViewMatrix;
  wvp = worldView * projection;
  if (fx) {
    fx->SetMatrix("WorldViewProj", &wvp);
    fx->SetMatrix("WorldView", &worldView);
    const D3DXVECTOR4 eye(CameraState.eye[0], CameraState.eye[1], CameraState.eye[2], 1.0f);
    fx->SetVector("EyeVector", &eye);
    const D3DXVECTOR4 colour(m->VolumetricColour[0] / 255.0f, m->VolumetricColour[1] / 255.0f,
                             m->VolumetricColour[2] / 255.0f, 1.0f);
    fx->SetVector("VFogColor", &colour);
    // The stored density is a divisor: 50 reaches the shader as 0.02, and 0 is sent as 0 instead
    // of dividing by zero. The length is sent in hundredths, so 250 becomes 2.5.
    const float density = m->VolumetricDensity != 0.0f ? 1.0f / m->VolumetricDensity : 0.0f;
    const D3DXVECTOR4 values(density, m->VolumetricLength * 0.01f, 10.0f, 0.01f);
    fx->SetVector("VFogValues", &values);
  }
  // Posing comes before the streams are bound and is followed at once by the draw, because the
  // skinning buffer is shared and another model's pose would replace its contents.
  if (!PoseAt(model, *m, frame)) return;
  // The skinned vertices come from the processor here, whatever the model's
  // own draws use.
  uint8_t& shaderSkinning = ModelPassStateOf(model).VsSkinning;
  // The flag belongs to the model's own pass state, so it is cleared only while the streams are
  // chosen and put back before the failure return; otherwise the model's other draws would lose
  // their setting.
  const uint8_t keptSkinning = shaderSkinning;
  shaderSkinning = 0;
  const bool streams = SetModelStreams(model);
  shaderSkinning = keptSkinning;
  if (!streams) return;
  const bool normalMapped = cv::bump && m->NormalMapped;
  for (size_t i = 0; i < m->MaterialRows.size(); ++i) {
    const MaterialRow& row = m->MaterialRows[i];
    BindMaterialTexture(*m, int32_t(i));
    const char* technique;
    if (normalMapped) {
      const ModelMaterial* mat = i < m->materials.size() ? &m->materials[i] : nullptr;
      if (mat) LoadModelTexture(2, mat->textures.normalSlot);
      technique = "VolLightNMap";
    } else {
      d->SetTexture(2, FixedTextures[kNoiseTexture]);
      // Kind 1 takes the technique without noise; other kinds that get here use the noise. Stage 2
      // serves both branches, holding the normal map in one and the noise in the other.
      technique = m->VolumetricKind == 1 ? "VolLightBackFacesNoNoiseOnePass" : "VolLightBackFacesOnePass";
    }
    // One plus one adds the beam to what is there: 0.25 behind a beam of 0.5 gives 0.75. Sums do
    // not depend on order, so the volumes need no sorting by distance.
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    d->SetIndices(row.indexBuffer);
    UINT passes = 0;
    // With D3DXFX_DONOTSAVESTATE the effect does not restore device state at End, so what the
    // technique sets stays on the device. Only pass 0 is drawn, whatever count Begin returns.
    if (fx && SUCCEEDED(fx->SetTechnique(technique)) && SUCCEEDED(fx->Begin(&passes, D3DXFX_DONOTSAVESTATE))) {
      fx->BeginPass(0);
      d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, m->VertexCount, 0, row.faceCount);
      fx->EndPass();
      fx->End();
    }
  }
}

D3DXMATRIX MatrixOf(const float m[16]) { return D3DXMATRIX(m); }

}  // namespace

bool ModelIsVolumetric(int32_t model) {
  const ModelRecord* m = GetModel(model);
  return m && m->VolumetricKind != 0;
}

bool MapModelTakesVolumetricPass(const MapModelInstance& m) {
  return !m.stored.noModel && m.visible && m.stored.enabled;
}

bool NakModelTakesVolumetricPass(const NakModel& o) {
  return o.visibleNow && o.active && o.visible && o.modelReady && !o.removed;
}

bool LightTakesVolumetricPass(const WorldLight& l) {
  return l.VisibleThisFrame && !l.Removed && l.EffectKind != kEffectRemoved && l.Enabled && l.HasLightModel &&
         l.LightModel != -1;
}

// With zfar 300, a fog end of 500 or -1 gives 300, while 200 stays 200.
float VolumetricFogEnd(float fogEnd, float zfar) {
  if (fogEnd == -1.0f || fogEnd > zfar) return zfar;
  return fogEnd;
}

void BeginVolumetricPass() {
  IDirect3DDevice9* d = Device();
  // Set even without a device, so later models do not retry the setup and the closing End still
  // clears the flag.
  VolumetricPass.begun = 1;
  if (!d) return;
  const bool fog = FogOn();
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // 0xF writes red, green, blue and alpha; 0x7 leaves the target's alpha untouched.
  d->SetRenderState(D3DRS_COLORWRITEENABLE, cv::deffered ? 0xFu : 0x7u);
  // Both getters add a reference to the surface. A second Begin before End would overwrite these
  // pointers and leak the first pair.
  d->GetRenderTarget(0, &VolumetricPass.keptTarget);
  d->GetDepthStencilSurface(&VolumetricPass.keptDepth);
  if (cv::deffered && !(HdrEffects && cv::hdr) && ScreenCopySurface) d->SetRenderTarget(0, ScreenCopySurface);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  // Without depth writes, one volume cannot hide another drawn after it.
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  for (D3DSAMPLERSTATETYPE t : {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER})
    d->SetSamplerState(0, t, D3DTEXF_LINEAR);
  // Sampler 1 reads the deferred buffer bound at the end of this function; point filtering keeps
  // neighbouring texels from being mixed. End returns it to linear.
  d->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  d->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  d->SetSamplerState(1, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  d->SetSamplerState(2, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(2, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(2, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
  if (ID3DXEffect* fx = PassEffect()) {
    const D3DXVECTOR4 z(0, 0, cv::zfar, 0);
    fx->SetVector("cZExtract", &z);
    const D3DXVECTOR4 scroll(VolumetricPass.scrollOffset[0], VolumetricPass.scrollOffset[1], 0, 0);
    fx->SetVector("noiseUVscroll", &scroll);
    if (fog) {
      // A local fog end: the pass never rewrites the user's "fog_end".
      const float end = VolumetricFogEnd(cv::fog_end, cv::zfar);
      const float span = end - cv::fog_start;
      // The shader gets the reciprocal of the fog span: start 100 and end 300 give 0.005. An empty
      // span gives 0 instead of a division by zero.
      const D3DXVECTOR4 values(end, span != 0.0f ? 1.0f / span : 0.0f, cv::zfar, 0);
      fx->SetVector("FogValues", &values);
    }
  }
  // Advanced after the offset was sent, so this pass draws with the old value. The noise moves
  // once per Begin, and stands still in frames where no volume is drawn.
  for (int i = 0; i < 2; ++i) VolumetricPass.scrollOffset[i] += VolumetricPass.scrollSpeed[i] * float(FrameTicks);
  d->SetTexture(1, DeferredBuffers[1]);
}

// Puts back the targets, blending and sampler 1's filters. Cull mode, colour writes and depth
// writes stay as the pass set them, so later drawing has to choose its own.
void EndVolumetricPass() {
  VolumetricPass.begun = 0;
  IDirect3DDevice9* d = Device();
  if (!d) return;
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  if (VolumetricPass.keptTarget) d->SetRenderTarget(0, VolumetricPass.keptTarget);
  // Set even when null, which unbinds depth and so matches a Begin that found no depth surface.
  d->SetDepthStencilSurface(VolumetricPass.keptDepth);
  for (D3DSAMPLERSTATETYPE t : {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER})
    d->SetSamplerState(1, t, D3DTEXF_LINEAR);
  if (VolumetricPass.keptTarget) VolumetricPass.keptTarget->Release();
  if (VolumetricPass.keptDepth) VolumetricPass.keptDepth->Release();
  VolumetricPass.keptTarget = nullptr;
  VolumetricPass.keptDepth = nullptr;
}

void DrawVolumetricMapModels(LevelMap& map) {
  for (MapModelInstance& m : map.mapModels) {
    if (!MapModelTakesVolumetricPass(m) || !ModelIsVolumetric(m.stored.modelIndex)) continue;
    BeginWhenNeeded();
    m.owner = &map;
    // A single-bone model carries its bone's rest matrix, as in the map model pass.
    D3DXMATRIX world(m.stored.world);
    const MapModelModelData* d = GetMapModelData(m.stored.modelIndex);
    // The bone matrix stands on the left, so it applies in model space before the instance's
    // placement.
    if (d && d->boneCount == 1) world = d->singleBoneSkin * world;
    DrawVolumetricModel(m.stored.modelIndex, world, 0.0f);  // placed models keep their first frame
  }
}

void DrawVolumetricNakModels() {
  for (NakModel& o : NakModels.rows) {
    if (!NakModelTakesVolumetricPass(o) || !ModelIsVolumetric(o.model)) continue;
    BeginWhenNeeded();
    D3DXMATRIX scale, world;
    D3DXMatrixScaling(&scale, o.scale[0], o.scale[1], o.scale[2]);
    world = scale * MatrixOf(o.worldMatrix);
    DrawVolumetricModel(o.model, world, o.animFrame);
  }
}

void DrawVolumetricLightAttachments() {
  // Held through the draws as well, because the loop keeps using records owned by the list.
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  for (std::unique_ptr<WorldLight>& light : WorldLightList()) {
    if (!light || !LightTakesVolumetricPass(*light) || !ModelIsVolumetric(light->LightModel)) continue;
    // The owner supplies the lamp's offset, angles and animation frame, so a light without one
    // cannot be placed. The test precedes the pass start to avoid setting up for nothing.
    const NakModel* owner = GetNakModel(light->OwnerObject);
    if (!owner) continue;
    BeginWhenNeeded();
    const WorldLight& l = *light;
    D3DXMATRIX scale, lamp, angles, world;
    D3DXMatrixScaling(&scale, l.LightModelScale[0], l.LightModelScale[1], l.LightModelScale[2]);
    D3DXMatrixTranslation(&lamp, owner->lightOffset[0], owner->lightOffset[1], owner->lightOffset[2]);
    D3DXMatrixRotationYawPitchRoll(&angles, owner->lightYaw, owner->lightPitch, owner->lightRoll);
    // The rotation follows the offset, so it swings the lamp around the owner's origin as well as
    // turning it: offset (1, 0, 0) with a yaw of 90 degrees ends at (0, 0, -1) before the owner's
    // world matrix applies.
    world = scale * lamp * angles * MatrixOf(owner->worldMatrix);
    DrawVolumetricModel(l.LightModel, world, owner->animFrame);
  }
}

void DrawVolumetricLightModels(LevelMap& map) {
  // Cleared first so that the first volume of this call sets up a new pass, which all three loops
  // then share.
  VolumetricPass.begun = 0;
  DrawVolumetricMapModels(map);
  DrawVolumetricNakModels();
  DrawVolumetricLightAttachments();
  if (VolumetricPass.begun) EndVolumetricPass();
}

void DrawSunRays() {
  // The step behind this switch is never reached: the switch starts set and
  // nothing clears it, so the chain draws no sun rays.
  static bool skip = true;
  if (skip) return;
}
