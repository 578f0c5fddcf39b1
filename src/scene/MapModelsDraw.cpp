// Placed map models per frame: culling with the distance rules, the view-ray
// fade, the opaque, fur and fading passes and the single-instance draws.
#include <cmath>
#include <cstring>

#include "physics/Physics.h"
#include "physics/PhysXUtils.h"
#include "physics/Raycasts.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "persons/models/MapModelData.h"
#include "persons/models/ModelFile.h"
#include "persons/models/ModelTable.h"
#include "persons/animation/Skeleton.h"
#include "platform/d3d9/d3d9.h"
#include "device/FrameClock.h"
#include "effects/EffectPasses.h"
#include "device/RenderDevice.h"
#include "scene/visibility/MapCells.h"
#include "device/ViewFrustum.h"
#include "scene/MaterialPasses.h"
#include "scene/ModelMesh.h"
#include "device/CameraState.h"
#include "world/LevelMapFile.h"
#include "world/MapModels.h"
#include "scene/WorldDraw.h"
#include "scene/SceneRender.h"

// Raised by DrawMapModelInstance. A model sent through the skinned path counts as drawn but adds
// nothing to the vertex and polygon totals.
uint32_t MapModelsDrawnCount = 0;
uint32_t MapModelVertexCount = 0;
uint32_t MapModelPolygonCount = 0;

namespace {

// Opacity change per second of frame time while an instance fades.
constexpr float kFadeRate = 0.01f;
constexpr float kViewRayLength = 3000.0f;
constexpr float kParallaxDistance = 3000.0f;
constexpr uint8_t kFurMaterialKind = 11;
constexpr DWORD kColourWriteAll = 0xF;
constexpr DWORD kColourWriteRgb = D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE;

// Texture bindings of the stages as last set; kUnbound after a reset.
IDirect3DBaseTexture9* const kUnbound = reinterpret_cast<IDirect3DBaseTexture9*>(uintptr_t(-1));
// kUnbound differs from null, because null is a real binding that has to reach the device once.
IDirect3DBaseTexture9* g_boundTextures[8] = {kUnbound, kUnbound, kUnbound, kUnbound,
                                             kUnbound, kUnbound, kUnbound, kUnbound};
// The depth technique begun last (0 opaque, 1 alpha-tested), or -1 when the next depth draw has to
// begin one.
int g_depthTechnique = -1;

IDirect3DDevice9* Device() { return RenderDevice.device; }

// Ends the material pass still open, if any.
void EndOpenPass() {
  if (PassCache.slot != -1) EndEffectPass(PassCache.slot);
}

// Forgets what the stages hold, so the next Bind of each stage reaches the device. Needed wherever
// other code may have set textures without going through Bind.
void ResetBindings() {
  EndOpenPass();
  for (auto*& t : g_boundTextures) t = kUnbound;
  g_depthTechnique = -1;
}

// The stage must be below 8; it is not checked.
void Bind(IDirect3DDevice9* device, DWORD stage, IDirect3DBaseTexture9* texture) {
  if (g_boundTextures[stage] == texture) return;
  g_boundTextures[stage] = texture;
  device->SetTexture(stage, texture);
}

void PassStateSetUp(IDirect3DDevice9* device) {
  if (device) {
    device->SetRenderState(D3DRS_COLORWRITEENABLE, kColourWriteAll);
    if (cv::wire) device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  }
  ResetBindings();
}

// Alpha writes are off after the pass: the mask left behind covers red, green and blue only.
void PassStateEnd(IDirect3DDevice9* device) {
  EndOpenPass();
  if (device) device->SetRenderState(D3DRS_COLORWRITEENABLE, kColourWriteRgb);
}

// The material's effect pass for the instance: its draw matrix as the world
// matrix, the ink pass as the outline variant.
void MaterialPass(const MapModelInstance& m, int32_t model, int32_t material, bool perPixel) {
  // DrawMaterial raises inkPass just before this call and clears it after the draw, so the outline
  // flag follows the current pass. A model without data gets 0.
  const MapModelModelData* d = GetMapModelData(model);
  ModelPassStateOf(model).OutlineFlag = d ? d->inkPass : 0;
  PassState.world = m.drawMatrix;
  if (perPixel)
    BeginMapModelPerPixelPass(model, material);
  else
    BeginMapModelPass(model, material);
}

bool IsFurMaterial(const MapModelMaterialData& mat) { return mat.fur && mat.kind == kFurMaterialKind; }

// Lets the fur pass skip whole instances before any of their state is set.
bool HasFurMaterial(int32_t model) {
  const MapModelModelData* d = GetMapModelData(model);
  if (!d) return false;
  for (const MapModelMaterialData& mat : d->materials)
    if (IsFurMaterial(mat)) return true;
  return false;
}

void DrawTriangles(IDirect3DDevice9* device, const MapModelModelData& d, const MapModelMaterialData& mat) {
  device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, d.vertexCount, 0, mat.triangleCount);
}

void DrawFurLayers(IDirect3DDevice9* device, const MapModelModelData& d, const MapModelMaterialData& mat) {
  EndOpenPass();
  BeginSceneEffectTechnique("MRTStaticMeshInterpolatedNormalFur");
  Bind(device, 0, mat.texture);
  Bind(device, 1, mat.secondTexture);
  // The layers lie over one another and are blended, so they test depth but do not write it;
  // otherwise a layer could hide those drawn after it.
  device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  const float count = float(mat.furLayers);
  // The layers share a tenth of the fur length evenly. With furLength 20 and 10 layers the step is
  // 20 / 10 * 0.1 = 0.2: the first layer gets offset 0.2 and fraction 0, the last gets 2.0 and
  // 0.9. With no layers the step is 0 and the loop does not run, so the division by count below is
  // never reached.
  const float step = count > 0 ? float(mat.furLength) / count * 0.1f : 0.0f;
  for (int k = 0; k < mat.furLayers; ++k) {
    // Set between draws of the same open pass; SetSceneEffectVector commits the change, which
    // gives each layer its own values.
    SetSceneEffectVector(D3DXVECTOR4(float(k + 1) * step, float(k) / count, 0.5f, 0.0f));
    DrawTriangles(device, d, mat);
  }
  EndOpenPass();
  device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

// One material in one or two passes (ink pass first).
void DrawMaterial(IDirect3DDevice9* device, MapModelInstance& m, int32_t model, MapModelModelData& d,
                  int32_t index) {
  // The index is not checked; the caller keeps it within the materials.
  const MapModelMaterialData& mat = d.materials[size_t(index)];
  const int passes = (MainPassFlag && Inking) ? 2 : 1;
  d.drawnThisFrame = 1;
  for (int pass = 0; pass < passes; ++pass) {
    const bool ink = passes == 2 && pass == 0;
    if (ink) {
      // Materials of alpha kinds 2 and 3 and fading instances get no outline. Leaving here is
      // possible without a reset because no state has been changed yet.
      if (mat.alphaKind == 2 || mat.alphaKind == 3 || m.opacity != 1.0f) continue;
      d.inkPass = 1;
    } else {
      SetMaterialBlend(device, mat.alphaKind, mat.alphaRef);
      // Must follow SetMaterialBlend: a fading instance needs alpha blending whatever blend its
      // material asks for.
      if (m.opacity != 1.0f) {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
      }
    }
    SetMaterialCull(device, mat.cull, ink || !MainPassFlag);
    MaterialPass(m, model, index, false);
    // The fur pass does not repeat the base triangles; it adds only the layers, and only for fur
    // materials outside the ink pass.
    if (!FurPassFlag)
      DrawTriangles(device, d, mat);
    else if (!ink && IsFurMaterial(mat))
      DrawFurLayers(device, d, mat);
    // Put back after each pass so that the blend of one material does not leak into the next.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d.inkPass = 0;
  }
}

// A skinned map model goes through the model drawing at its time-0 pose,
// with the instance's draw matrix as its world matrix; the model drawing
// skins it into the shared buffer (or leaves it to the vertex shader) and
// binds that buffer.
void DrawSkinnedMapModel(const MapModelInstance& m, int32_t model) {
  ModelRecord* record = GetModel(model);
  if (!record) return;
  // The draw state belongs to the model, not to the instance, so it is saved whole and restored
  // after the draw for other users of the same model.
  const ModelDrawState saved = record->draw;
  std::memcpy(record->draw.worldMatrix, static_cast<const float*>(m.drawMatrix), sizeof record->draw.worldMatrix);
  record->draw.animFrame = 0.0f;
  record->draw.colour = 0;
  // DrawModel works outside this file's texture cache. The reset before it closes the open pass;
  // the one after it keeps later Bind calls from trusting outdated entries.
  ResetBindings();
  DrawModel(model, 0, 0, 0);
  ResetBindings();
  record->draw = saved;
}

// Binds the shared software-skinning buffer after the model was skinned into
// it, with the model's texture coordinates as the second stream.
bool BindSkinnedStreams(IDirect3DDevice9* device, int32_t model) {
  const ModelRecord* record = GetModel(model);
  if (!record || !SoftwareSkinBuffer || !record->TexCoordBuffer) return false;
  // The stride tells which layout the skinning wrote: 64 bytes is the one with tangents.
  const bool tangent = record->SoftwareSkinStride == 64;
  device->SetVertexDeclaration(ModelVertexDeclaration(tangent ? kLayoutSoftwareSkinTangent : kLayoutSoftwareSkin));
  device->SetStreamSource(0, SoftwareSkinBuffer, 0, record->SoftwareSkinStride);
  device->SetStreamSource(1, record->TexCoordBuffer, 0, 8);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Culling
// ---------------------------------------------------------------------------

bool MapModelCulledByDistance(const MapModelInstance& m, float distance) {
  // An unknown model is not culled here.
  const ModelRecord* model = GetModel(m.stored.modelIndex);
  if (!model) return false;
  // A positive limit of the model replaces the radius table entirely, even when the distance mode
  // switches that limit off.
  if (model->drawDistance > 0) {
    // The model's own limit; distance modes other than 0 and 3 switch it off.
    return (m.distanceMode == 0 || m.distanceMode == 3) && distance > model->drawDistance;
  }
  if (model->noCull) return false;
  // Pairs of largest radius and distance beyond which such a model is hidden. Radius 40 at
  // distance 3500 fails the first pair, fits the second (50, 3000) and is culled; at 2500 it
  // stays, as the later pairs allow even more. A radius above 300 fits no pair and is never culled
  // by the table.
  static const float kRules[][2] = {{25, 2000}, {50, 3000}, {100, 4000}, {150, 5000}, {220, 7000}, {300, 9000}};
  const float r = m.stored.radius;
  for (const auto& rule : kRules)
    if (r <= rule[0] && distance > rule[1]) return true;
  return false;
}

// Level 0 is the model itself, so the highest level is lodCount - 1. With lodDistance 1000 and
// lodCount 3, distance 999 gives 0, 2500 gives 2 and 7000 is held at 2.
uint32_t MapModelLodLevel(const MapModelInstance& m) {
  if (!cv::lod || m.lodCount < 2 || m.distanceMode != 0) return 0;
  const ModelRecord* model = GetModel(m.stored.modelIndex);
  if (!model || !(model->lodDistance > 0)) return 0;
  const float level = std::trunc(m.distance / model->lodDistance);
  // Written as a negation so that a NaN also ends at level 0 instead of reaching the cast to
  // unsigned.
  if (!(level >= 0)) return 0;
  return level >= float(m.lodCount - 1) ? m.lodCount - 1 : uint32_t(level);
}

// State 1 fades out and stays at opacity 0 until the state changes; state 2 fades in and returns
// to 0 at full opacity. A frame time of 10 moves the opacity by 0.1.
void StepMapModelFade(MapModelInstance& m, float frameTime) {
  if (m.fadeState == 1) {
    m.opacity -= kFadeRate * frameTime;
    if (m.opacity < 0) m.opacity = 0;
  } else if (m.fadeState == 2) {
    m.opacity += kFadeRate * frameTime;
    if (m.opacity >= 1) {
      m.opacity = 1;
      m.fadeState = 0;
    }
  }
}

// Returns how many instances were looked at, not how many are visible. The results are left in
// each instance's visible flag and distance, which the draw functions and the level-of-detail
// choice read.
uint32_t CullMapModels(LevelMap& map) {
  if (!cv::drawstatic) return 0;
  const D3DXVECTOR3 eye(CameraState.eye[0], CameraState.eye[1], CameraState.eye[2]);
  const float frameTime = FrameTime.load();
  const bool multicore = cv::multicore.load() != 0;
  uint32_t looked = 0;
  for (MapModelInstance& m : map.mapModels) {
    ++looked;
    // Turns every fade-out into a fade-in. RenderMapModels sets state 1 again while the view ray
    // still hits the instance, so it comes back once the ray has left it.
    if (m.fadeState == 1) m.fadeState = 2;
    // Cleared before the tests, so each early continue below leaves the instance hidden.
    m.visible = 0;
    if (m.stored.noModel || !m.stored.enabled) continue;
    const ModelRecord* model = GetModel(m.stored.modelIndex);
    // Advanced before the distance and visibility tests, so textures keep scrolling on instances
    // out of sight; limited to the main pass so that additional views do not speed them up.
    if (MainPassFlag && model) {
      const size_t materials = std::min(model->materials.size(), size_t(kMapModelMaterialSlots));
      for (size_t i = 0; i < materials; ++i) {
        if (m.scrollSpeedU[i] == 0 && m.scrollSpeedV[i] == 0) continue;
        m.scrollOffsetU[i] += m.scrollSpeedU[i] * frameTime;
        m.scrollOffsetV[i] += m.scrollSpeedV[i] * frameTime;
      }
    }
    const D3DXVECTOR3 centre(m.stored.centre[0], m.stored.centre[1], m.stored.centre[2]);
    const D3DXVECTOR3 toCentre = eye - centre;
    m.distance = D3DXVec3Length(&toCentre);
    if (MapModelCulledByDistance(m, m.distance)) continue;
    // Only cells that hold nodes are walked (and marked visible) by the frame;
    // a model in an empty cell is tested against the frustum alone.
    if (!multicore && m.mapCell >= 0 && m.mapCell < kMapCellCount && !map.cells[m.mapCell].nodes.empty()) {
      // Relies on the cell walk having filled MapCellVisible for this view.
      if (!MapCellVisible[m.mapCell]) continue;
      // In a portal cell the portal test alone decides; the plain frustum test below is not run.
      if (map.cells[m.mapCell].portalTest) {
        m.visible = FrameViewFrustum.BoxVisibleThroughPortals(m.worldMax, m.worldMin, nullptr) ? 1 : 0;
        continue;
      }
    }
    m.visible = FrameViewFrustum.IsBoxVisible(m.worldMax, m.worldMin) ? 1 : 0;
  }
  return looked;
}

// ---------------------------------------------------------------------------
// Passes
// ---------------------------------------------------------------------------

void CullMapModels(const CameraStateRecord*) {
  // Declared first so that the scope covers the whole cull. The camera argument is unused: the eye
  // comes from CameraState.
  const VisibilityReadScope readScope;
  CullMapModels(LevelMaps[0]);
}

// Draws the instances at full opacity, or their fur in the fur pass; those still fading are left
// to DrawMapModelsAll.
void RenderMapModels(LevelMap& map) {
  if (!cv::drawstatic) return;
  // With multicore on, the visible flags of an earlier cull are used, except in the depth pass,
  // which culls for itself.
  if (!cv::multicore.load() || DepthPassMode) CullMapModels(map);
  if (!FurPassFlag && MainPassFlag && UseFrameCounter == 1) {
    D3DXVECTOR3 eye(CameraState.eye[0], CameraState.eye[1], CameraState.eye[2]);
    D3DXVECTOR3 target(CameraState.target[0], CameraState.target[1], CameraState.target[2]);
    D3DXVECTOR3 dir = target - eye;
    D3DXVec3Normalize(&dir, &dir);
    NxRaycastHit hit;
    NxShape* shape = RaycastClosest(eye, dir, kViewRayLength, hit, 0xFFFFFFFFu, kRayAllShapes);
    // userData is read as a map model record only after the actor's group has confirmed it; actors
    // of other groups give no owner.
    const MapModelActorRecord* owner =
        shape && shape->getActor().getGroup() == kActorGroupMapModel
            ? static_cast<const MapModelActorRecord*>(shape->getActor().userData)
            : nullptr;
    if (owner && owner->index >= 0 && size_t(owner->index) < map.mapModels.size()) {
      MapModelInstance& m = map.mapModels[size_t(owner->index)];
      // The hit distance is scaled by 100 to compare with fadeDistance: with fadeDistance 300 a
      // hit at 2.5 gives 250 and starts the fade, one at 3.2 gives 320 and does not. A
      // fadeDistance of 0 turns the fade off.
      if (m.fadeDistance != 0 && m.fadeDistance > hit.distance * 100.0f) m.fadeState = 1;
    }
  }
  IDirect3DDevice9* device = Device();
  PassStateSetUp(device);
  const float frameTime = FrameTime.load();
  for (uint32_t i : map.drawOrder) {
    // The draw order holds indices into mapModels; one beyond the list is skipped.
    if (i >= map.mapModels.size()) continue;
    MapModelInstance& m = map.mapModels[i];
    if (m.stored.noModel || !m.stored.enabled) continue;
    if (FurPassFlag) {
      if (!HasFurMaterial(m.stored.modelIndex)) continue;
    } else if (MainPassFlag) {
      // Stepped before the opacity test, so an instance that begins to fade leaves the opaque pass
      // in the same frame. Hidden instances are stepped as well.
      StepMapModelFade(m, frameTime);
    }
    if (m.visible && m.opacity >= 1.0f) {
      m.owner = &map;
      DrawMapModelInstance(m);
    }
  }
  PassStateEnd(device);
}

// Draws the visible instances RenderMapModels passed over because their opacity is below 1. It
// neither culls nor steps the fade, so it has to run after RenderMapModels for the same view.
void DrawMapModelsAll(LevelMap& map) {
  if (!cv::drawstatic) return;
  IDirect3DDevice9* device = Device();
  PassStateSetUp(device);
  for (uint32_t i : map.drawOrder) {
    if (i >= map.mapModels.size()) continue;
    MapModelInstance& m = map.mapModels[i];
    if (!m.visible || !m.stored.enabled || m.stored.noModel || m.stored.modelIndex < 0) continue;
    if (!(m.opacity < 1.0f)) continue;
    m.owner = &map;
    DrawMapModelInstance(m);
  }
  PassStateEnd(device);
}

// ---------------------------------------------------------------------------
// One instance
// ---------------------------------------------------------------------------

void DrawMapModelInstance(MapModelInstance& m) {
  const MapModelModelData* base = GetMapModelData(m.stored.modelIndex);
  // Such models are drawn by DrawMapModelsToTexture instead.
  if (base && base->renderToTexture) return;
  MapModelsDrawnCount++;
  m.lodCurrent = MapModelLodLevel(m);
  // Level 0 is the instance's own model; lodModels is read only from entry 1 on.
  const int32_t model = m.lodCurrent ? m.lodModels[m.lodCurrent] : m.stored.modelIndex;
  MapModelModelData* d = GetMapModelData(model);
  // Two or more bones need real skinning, left to the model drawing. In the depth pass these
  // models go on below and are drawn from their own vertex buffer under the instance's world
  // matrix.
  if (d && d->boneCount >= 2 && !DepthPassMode) {
    d->posedThisFrame = 1;
    m.drawMatrix = D3DXMATRIX(m.stored.world);
    DrawSkinnedMapModel(m, model);
    return;
  }
  if (!d || d->vertexCount == 0 || !d->vertexBuffer) return;
  MapModelVertexCount += d->vertexCount;
  MapModelPolygonCount += d->polygonCount;
  d->drawnThisFrame = 0;
  d->posedThisFrame = 1;  // map models keep their time-0 pose
  const D3DXMATRIX world(m.stored.world);
  // A single bone needs no skinning per vertex: its matrix is applied first and the instance's
  // world after it, in one product.
  if (d->boneCount == 1)
    D3DXMatrixMultiply(&m.drawMatrix, &d->singleBoneSkin, &world);
  else
    m.drawMatrix = world;
  IDirect3DDevice9* device = Device();
  if (!device) return;
  device->SetTransform(D3DTS_WORLD, &m.drawMatrix);
  if (DepthPassMode) {
    DrawMapModelDepth(m);
    return;
  }
  const bool bump = cv::bump && m.bumpMapped;
  device->SetStreamSource(0, d->vertexBuffer, 0, d->vertexStride);
  if (d->boneCount != 1) {
    if (IDirect3DVertexDeclaration9* decl = MapModelDeclaration(0)) device->SetVertexDeclaration(decl);
    // Unbinds the colour stream an earlier single-bone instance may have left on stream 1.
    device->SetStreamSource(1, nullptr, 0, 0);
  } else {
    if (IDirect3DVertexDeclaration9* decl = MapModelDeclaration(bump ? 1 : 2)) device->SetVertexDeclaration(decl);
    // The colour buffers of the lower levels start at entry 0 for level 1, so level 2 reads
    // lodColourBuffers[1], while the model itself uses baseColourBuffer.
    IDirect3DVertexBuffer9* colours = m.lodCurrent ? m.lodColourBuffers[m.lodCurrent - 1] : m.baseColourBuffer;
    device->SetStreamSource(1, colours, 0, 4);
  }
  // The model data is shared by all instances of the model, so opacity and scroll offsets are
  // written anew before each instance's materials are drawn.
  d->opacity = m.opacity;
  if (ModelRecord* record = GetModel(model)) {
    record->draw.scrollU = m.scrollOffsetU;
    record->draw.scrollV = m.scrollOffsetV;
  }
  SetParallaxSwitch(cv::parallax && m.distance < kParallaxDistance);
  for (size_t i = 0; i < d->materials.size() && i < size_t(kMapModelMaterialSlots); ++i) {
    const MapModelMaterialData& mat = d->materials[i];
    device->SetIndices(mat.indexBuffer);
    Bind(device, 0, mat.texture);
    // Bump-mapped instances take one per-pixel pass per material in place of DrawMaterial.
    if (bump) {
      Bind(device, 1, mat.normalMap);
      MaterialPass(m, model, int32_t(i), true);
      DrawTriangles(device, *d, mat);
      continue;
    }
    DrawMaterial(device, m, model, *d, int32_t(i));
  }
}

// Uses the level and draw matrix DrawMapModelInstance has just stored in the instance, so it must
// not run before them.
void DrawMapModelDepth(MapModelInstance& m) {
  const int32_t model = m.lodCurrent ? m.lodModels[m.lodCurrent] : m.stored.modelIndex;
  const MapModelModelData* d = GetMapModelData(model);
  IDirect3DDevice9* device = Device();
  if (!d || !device || !d->vertexBuffer) return;
  device->SetStreamSource(0, d->vertexBuffer, 0, d->vertexStride);
  device->SetTransform(D3DTS_WORLD, &m.drawMatrix);
  for (const MapModelMaterialData& mat : d->materials) {
    if (mat.skipDepth) continue;
    device->SetIndices(mat.indexBuffer);
    const int technique = mat.alphaKind == 1 ? 1 : 0;
    if (technique == 1) Bind(device, 0, mat.texture);
    // Opaque materials in a row share one open pass. An alpha-tested material begins its own each
    // time, because its reference may differ: alphaRef 128 is passed as 128 / 255, about 0.502.
    if (technique != g_depthTechnique || technique == 1) {
      g_depthTechnique = technique;
      BeginDepthTechnique(technique == 1, float(mat.alphaRef) / 255.0f);
    }
    DrawTriangles(device, *d, mat);
  }
}

// The counterpart of DrawMapModelInstance for models marked for render to texture; here skinned
// models are skinned in software and drawn by this function itself.
void DrawMapModelsToTexture(MapModelInstance& m) {
  const MapModelModelData* base = GetMapModelData(m.stored.modelIndex);
  if (!base || !base->renderToTexture) return;
  m.lodCurrent = MapModelLodLevel(m);
  const int32_t model = m.lodCurrent ? m.lodModels[m.lodCurrent] : m.stored.modelIndex;
  MapModelModelData* d = GetMapModelData(model);
  if (!d || d->vertexCount == 0) return;
  d->posedThisFrame = 1;
  const D3DXMATRIX world(m.stored.world);
  if (d->boneCount == 1)
    D3DXMatrixMultiply(&m.drawMatrix, &d->singleBoneSkin, &world);
  else
    m.drawMatrix = world;
  // Has to follow the choice of draw matrix above, which it inverts.
  D3DXMatrixInverse(&m.inverseDrawMatrix, nullptr, &m.drawMatrix);
  IDirect3DDevice9* device = Device();
  if (!device) return;
  // A skinned model whose skinning fails (buffer missing or not locked) is not drawn.
  if (d->boneCount >= 2 && (!SkinModelVertices(model) || !BindSkinnedStreams(device, model))) return;
  device->SetTransform(D3DTS_WORLD, &m.drawMatrix);
  // Only for models with fewer than two bones: BindSkinnedStreams has already set the streams of a
  // skinned one, and this would replace them.
  if (d->boneCount < 2 && d->vertexBuffer) device->SetStreamSource(0, d->vertexBuffer, 0, d->vertexStride);
  const float frameTime = FrameTime.load();
  for (size_t i = 0; i < d->materials.size() && i < size_t(kMapModelMaterialSlots); ++i) {
    const MapModelMaterialData& mat = d->materials[i];
    if (MainPassFlag) {
      m.scrollOffsetU[i] += m.scrollSpeedU[i] * frameTime;
      m.scrollOffsetV[i] += m.scrollSpeedV[i] * frameTime;
    }
    device->SetIndices(mat.indexBuffer);
    Bind(device, 0, mat.texture);
    // The normal map goes to stage 2 here, not to stage 1 as in DrawMapModelInstance.
    if (cv::bump && m.bumpMapped) Bind(device, 2, mat.normalMap);
    MaterialPass(m, model, int32_t(i), false);
    DrawTriangles(device, *d, mat);
  }
  // Closes the last material's pass here, since this function does not call PassStateEnd.
  EndOpenPass();
}
