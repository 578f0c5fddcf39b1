/*
 * Turns the global camera, projection settings and pass flags into a drawing of one level map. The
 * caller sets the view, the far plane and the flags and begins the scene before RenderWorld runs.
 * RenderWorld draws the static map while the game step may still be running, waits for that step,
 * and then draws what it moves. A secondary pass skips the step, the light preparation and the
 * particle updates, so a second view does not repeat them. DrawRefractiveMapSurfaces is a separate
 * pass over the same material batches that samples the scene image as a texture.
 */
#include "scene/WorldDraw.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "physics/level/LevelVolumes.h"
#include "physics/items/WorldItems.h"
#include "core/ConsoleVars.h"
#include "persons/models/ModelDrawRequests.h"
#include "scene/persons/PersonsFrame.h"
#include "effects/EffectPasses.h"
#include "effects/particles/EmitterInstances.h"
#include "device/FrameClock.h"
#include "scene/FrameHooks.h"
#include "scene/MapBatches.h"
#include "scene/GrassDraw.h"
#include "scene/visibility/ZonePortals.h"
#include "device/RenderDevice.h"
#include "scene/LevelPass.h"
#include "scene/visibility/MapCells.h"
#include "device/DeviceObjects.h"
#include "effects/DynamicLights.h"
#include "scene/FixedCamera.h"
#include "scene/FixedFrame.h"
#include "device/TextureTables.h"
#include "effects/VisualEffects.h"
#include "scene/WorldDraw.h"
#include "world/WorldLights.h"
#include "effects/particles/FireTable.h"
#include "effects/particles/EmitterInstances.h"
#include "effects/particles/ParticleSimulation.h"
#include "device/surfaces/RenderSurfaces.h"
#include "device/ShaderSets.h"
#include "device/TextureTables.h"
#include "device/CameraState.h"
#include "world/LevelMapFile.h"
#include "world/MapModels.h"
#include "world/NakModel.h"
#include "effects/VisualEffects.h"
#include "device/ViewFrustum.h"
#include "scene/visibility/FrameVisibility.h"
#include "device/video/VideoTexture.h"
#include "scene/SceneRender.h"
#include "world/WorldLights.h"
#include "scene/FixedFrame.h"
#include "scene/FixedCamera.h"
#include "effects/DynamicLights.h"
#include "device/DeviceObjects.h"

uint8_t DepthPassMode = 0;
// DrawWorldPath sets this before each RenderWorld call; it is applied before polygon collection
// and again after the map draw.
uint32_t WorldCullMode = D3DCULL_CW;
D3DXVECTOR3 CameraSideVector{1.0f, 0.0f, 0.0f};
// Eye x, y, z followed by target x, y, z; secondary passes leave it untouched.
float LastMainCamera[6] = {};
float DoubleFarClip = 0.0f;
// In radians, since it goes straight into cos and sin.
float RefractionAngle = 0.0f;
// In degrees; 0 means no zoom and cv::fov applies. While it is non-zero, RenderFrame also stops
// recomputing cv::aspect.
float ZoomFov = 0.0f;
// Non-zero keeps the projection already on the device, so whoever sets it must supply one.
uint8_t CaptureCameraActive = 0;
// Non-zero leaves video textures, persons, items and nak models out of the view.
uint8_t CaptureViewFlag = 0;
uint8_t SecondMapModelPassEnabled = 0;
D3DXMATRIX FrameViewMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

// Direct3D multiplies row vectors from the left, so the offset belongs in the fourth row: with
// position (10, 0, 0) the point (1, 2, 3) becomes (11, 2, 3).
void MakeTranslationMatrix(D3DXMATRIX* out, const D3DXVECTOR3& position) {
  D3DXMatrixIdentity(out);
  out->_41 = position.x;
  out->_42 = position.y;
  out->_43 = position.z;
}

namespace {

void SetIdentityWorld(IDirect3DDevice9* d) {
  D3DXMATRIX id;
  D3DXMatrixIdentity(&id);
  d->SetTransform(D3DTS_WORLD, &id);
}

}  // namespace

void RenderWorld(LevelMap& map) {
  IDirect3DDevice9* d = RenderDevice.device;
  // 1. The side vector: the view direction turned 90 degrees about y.
  D3DXVECTOR3 dir(CameraState.target[0] - CameraState.eye[0], CameraState.target[1] - CameraState.eye[1],
                  CameraState.target[2] - CameraState.eye[2]);
  D3DXVec3Normalize(&dir, &dir);
  const float a = 1.5707964f, c = std::cos(a), s = std::sin(a);
  // With cos near 0 and sin near 1 this is (-z, y, x): looking along (0, 0, 1) gives (-1, 0, 0).
  // The y part is kept, so the vector is level only when the view is.
  CameraSideVector = D3DXVECTOR3(dir.x * c - dir.z * s, dir.y, dir.x * s + dir.z * c);
  // The side vector is already refreshed at this point, even for an unloaded map or a missing
  // device.
  if (!map.loaded || !d) return;

  // 2. Colour writes; the last main camera.
  d->SetRenderState(D3DRS_COLORWRITEENABLE,
                    D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE);
  if (!SecondaryPassFlag) {
    const float now[6] = {CameraState.eye[0],    CameraState.eye[1],    CameraState.eye[2],
                          CameraState.target[0], CameraState.target[1], CameraState.target[2]};
    if (std::memcmp(now, LastMainCamera, sizeof now) != 0) std::memcpy(LastMainCamera, now, sizeof now);
  }

  // 3. Projection.
  if (!CaptureCameraActive) {
    D3DXMATRIX proj;
    // The factor is pi / 180, so 60 degrees becomes about 1.047 radians.
    const float fov = (ZoomFov != 0.0f ? ZoomFov : cv::fov) * 0.017453292f;
    D3DXMatrixPerspectiveFovLH(&proj, fov, cv::aspect, cv::znear, cv::zfar);
    d->SetTransform(D3DTS_PROJECTION, &proj);
  }
  SetIdentityWorld(d);

  // 4. Visibility.
  SetupFrameVisibility();
  BuildPortalFrustums();
  if (!SecondaryPassFlag) {
    PrepareDynamicLights();
    UpdateZonePortals();
  }

  // 5. The game step: posted to the worker on the main pass ("multicore" is
  // read once by the scope, so the post and the waits agree); without the
  // worker the scope runs the step here.
  std::optional<FrameGameStep> step;
  const bool mainPass = MainPassFlag && !SecondaryPassFlag;
  // Left empty on other passes, which therefore skip the waits below. The object lives until
  // RenderWorld returns.
  if (mainPass) step.emplace();
  if (mainPass) DrawVolumesDebug();

  // 6. Culling and the per-frame batch counts.
  d->SetRenderState(D3DRS_CULLMODE, WorldCullMode);
  // Must precede collection, or counts from the previous pass would carry over into this one.
  for (UsedMaterialBuffers& b : map.buffers) b.rendererCounters[0] = 0;
  // Taken from the far plane chosen for this frame: 10000 gives 20000.
  DoubleFarClip = 2.0f * cv::zfar;

  // 7. Polygon collection.
  CollectVisibleMapPolygons(map);
  UnlockVisibleMapPolygons(map);

  // 8. The map.
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  SetEffectMatrices();
  // The shader path draws the level light-mapped once its effect is loaded.
  if (NewRendererSwitch && LevelPassAvailable())
    DrawLevelLightmapped(map);
  else
    DrawMapBatches(map);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  // Set again so that later drawing does not depend on the cull mode the chosen map path left
  // behind.
  d->SetRenderState(D3DRS_CULLMODE, WorldCullMode);

  // 9. Everything below is moved by the step: wait for its culling and its end.
  if (step) {
    step->WaitCull();
    step->WaitDone();
  }

  // 10. Entities.
  if (auto draw = GetFrameHooks().drawEntities) draw(GetClampedFrameTime());
  DrawFadedModelRequests(GetClampedFrameTime());
  SetIdentityWorld(d);

  // 11-12. Decals, grass, persons, items and level objects.
  if (!SecondaryPassFlag) {
    if (!NewRendererSwitch) DrawDecals();
    DrawGrass();
  }
  if (CaptureViewFlag) {
    SetIdentityWorld(d);
  } else {
    UpdateVideoTextures();
    // Read once, so the restore below matches the scaling even if slow motion changes during the
    // updates.
    const bool slow = SlowMotionActive();
    const float savedFactor = FrameFactor, savedAveraged = AveragedFrameFactor;
    if (slow) {
      // A factor of 1.0 with slowmomult 0.5 becomes 0.5 for persons and items. The saved values
      // return before DrawNakModels, which therefore sees the unscaled ones.
      FrameFactor = savedFactor * cv::slowmomult;
      AveragedFrameFactor = savedAveraged * cv::slowmomult;
    }
    UpdatePersonsIfEnabled(0);
    DrawItemModels();
    if (slow) {
      FrameFactor = savedFactor;
      AveragedFrameFactor = savedAveraged;
    }
    DrawNakModels(0);
    SetIdentityWorld(d);
  }

  // 14. Placed map models.
  RenderMapModels(map);
  if (SecondMapModelPassEnabled) {
    // Marks the second run over the same models; it must be cleared again, or later ordinary
    // passes would run with it set.
    FurPassFlag = 1;
    RenderMapModels(map);
    FurPassFlag = 0;
  }
  DrawMapModelsAll(map);

  // The impact models, in the ordinary render mode only (a depth pass
  // neither draws nor ages them).
  if (DepthPassMode == 0)
    if (auto draw = GetFrameHooks().drawImpactModels) draw();

  // 16. Particles and dynamic lights.
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
  d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  if (!SecondaryPassFlag) {
    if (auto draw = GetFrameHooks().drawProjectileModels) draw();
    if (MainPassFlag) {
      // Kept to the main pass, so another view drawn in the same frame does not run these updates
      // again.
      UpdateEmitterInstances();
      UpdateParticles();
      StartDynamicLightFrame();
    }
  }
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);

  // 17.
  d->SetRenderState(D3DRS_COLORWRITEENABLE,
                    D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

// Draws each batch whose material has a usable second texture, with the scene image on stage 1.
// SceneTarget must therefore already hold the scene.
void DrawRefractiveMapSurfaces(LevelMap& map) {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d || !map.loaded) return;
  SetIdentityWorld(d);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  const float c = std::cos(RefractionAngle), s = std::sin(RefractionAngle);
  // A rotation by RefractionAngle scaled to 0.05, row by row: angle 0 gives 0.05 on the diagonal
  // and zero elsewhere, so turning the angle swings the offset direction without changing its
  // strength.
  const float bump[4] = {0.05f * c, -0.05f * s, 0.05f * s, 0.05f * c};
  const D3DTEXTURESTAGESTATETYPE bumpStates[4] = {D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT01, D3DTSS_BUMPENVMAT10,
                                                  D3DTSS_BUMPENVMAT11};
  for (int i = 0; i < 4; ++i) {
    DWORD bits;
    // Texture stage states take a DWORD, so the float's bit pattern is passed; a numeric cast
    // would turn 0.05 into 0.
    std::memcpy(&bits, &bump[i], 4);
    d->SetTextureStageState(0, bumpStates[i], bits);
  }
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  D3DXMATRIX scale;
  D3DXMatrixScaling(&scale, 0.3f, 0.3f, 1.0f);
  d->SetTransform(D3DTS_TEXTURE0, &scale);
  d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  d->SetTexture(1, SceneTarget);
  d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
  d->SetVertexShader(nullptr);
  // With hardware vertex processing the default lock flags discard.
  const bool hardware = DefaultLockFlags == D3DLOCK_DISCARD;
  d->SetFVF(hardware ? (D3DFVF_XYZ | D3DFVF_TEX1) : (D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1));
  d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  // Only drawn with the height-refraction pixel shader (hardware vertex
  // processing); without it the pass only restores its states.
  if (hardware) {
    const float constant[4] = {0.0f, 0.0f, 0.0f, 0.1f};
    d->SetPixelShaderConstantF(0, constant, 1);
    d->SetPixelShader(PixelShaderTable[kRefractionPixelShader]);
    d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    // Bounded by both counts, because the body indexes the buffers and the used materials with the
    // same u.
    for (uint32_t u = 0; u < map.buffers.size() && u < map.usedMaterialCount; ++u) {
      UsedMaterialBuffers& b = map.buffers[u];
      const uint32_t prims = MapBatchPrimitives(map, u);
      if (!prims || !b.geometryBuffer || !b.indexBuffer) continue;
      const uint16_t mi = map.usedMaterials[u].material;
      if (mi >= map.materials.size()) continue;
      const MapMaterial& m = map.materials[mi];
      // A negative secondTexture means there is no slot to load, so the batch is skipped.
      if (!m.secondUncompressed || m.secondTexture < 0) continue;
      LoadModelTexture(0, m.secondTexture);
      const bool scrolls = m.scrollU != 0.0f || m.scrollV != 0.0f;
      if (scrolls) {
        // The material's current scroll offsets.
        D3DXMATRIX offset;
        D3DXMatrixIdentity(&offset);
        // Two-component coordinates enter the texture transform as (u, v, 1), so the third row
        // acts as the translation: u 0.25 with an offset of 0.1 becomes 0.35.
        offset._31 = m.runtime284;
        offset._32 = m.runtime288;
        d->SetTransform(D3DTS_TEXTURE0, &offset);
        d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
      }
      // Vertices are 28 bytes apart, while the format set above reads the first 20: 12 of position
      // and 8 of texture coordinates.
      d->SetStreamSource(0, b.geometryBuffer, 0, 28);
      d->SetIndices(b.indexBuffer);
      d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, b.vertexCount, 0, prims);
      if (scrolls) d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    }
  }
  d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  // Unbinds the scene image, so SceneTarget can become a render target again without also being
  // bound for reading.
  d->SetTexture(1, nullptr);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  ApplyTextureFiltering();
  // Comes after ApplyTextureFiltering so that stage 1 ends up linear whatever that call chose.
  d->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  // Returns to fixed-function pixel processing, where the stage states restored above take effect
  // again.
  d->SetPixelShader(nullptr);
}
