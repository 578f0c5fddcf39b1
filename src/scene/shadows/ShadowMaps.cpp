/*
 * Draws the frame's shadow maps for the nearest visible lights and hands them to the lighting.
 * RenderShadowMaps sorts the lights, skins the persons once, then for each light takes a cube or
 * flat map from ShadowMapPool while any are left and draws persons, placed map models and the
 * objects of the light's caster list into it. The results collect in FrameShadows, which
 * LightShadowOf searches when asked for a light's map. CreateShadowMaps must have filled the pool
 * first, and ReleaseShadowMaps empties pool, effect and results together.
 */
#include "scene/shadows/ShadowMaps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "persons/models/MapModelData.h"
#include "persons/models/ModelSkinning.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonTable.h"
#include "scene/persons/PersonsUpdate.h"
#include "scene/DeferredPasses.h"
#include "device/EffectSets.h"
#include "device/RenderDevice.h"
#include "scene/shadows/ShadowLights.h"
#include "device/ViewFrustum.h"
#include "world/WorldLights.h"
#include "base/math/MathUtil.h"
#include "world/LevelMapFile.h"
#include "world/MapModels.h"
#include "world/NakModel.h"

ShadowMapTargets ShadowMapPool;

namespace {

// A person in the pose it shows this frame, skinned once for every map it
// goes into (the skin matrices carry its place in the world).
struct PersonCaster {
  // Borrowed from the model table, not owned; the entry is rebuilt on the next gather.
  const ModelRecord* model = nullptr;
  std::vector<float> vertices;  // 8 floats a vertex: position, normal, uv
  D3DXVECTOR3 centre{0, 0, 0};
  float radius = 0;
};

ID3DXEffect* CasterEffect = nullptr;
// Refilled by GatherPersonCasters and read for every light of the same frame. InstancesInReach, in
// contrast, is refilled per light.
std::vector<PersonCaster> PersonCasters;
std::vector<uint32_t> InstancesInReach;
// Holds two blocks of 16 floats a bone from CopyPose; the second one, the skin matrices, feeds the
// skinning. For 40 bones that is 1280 floats, with the second block starting at 640.
std::vector<float> PoseScratch;
// Set before the load, so a failed load is not repeated every frame; ReleaseShadowMaps clears it
// and allows another try.
bool CasterEffectTried = false;
std::vector<LightShadow> FrameShadows;
std::vector<float> SkinScratch;

// Casters closer than this share of the radius to the light are clipped.
constexpr float kNearShare = 0.005f;
// At a radius of 1000 the near plane lies 20 units from a spot light and 5 from an omni light.
constexpr float kSpotNearShare = 0.02f;

D3DXMATRIX Identity() {
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  return m;
}

ID3DXEffect* Effect() {
  if (!CasterEffectTried && RenderDevice.device) {
    CasterEffectTried = true;
    const char* none[] = {nullptr};
    LoadEffectCached(RenderDevice.device, kShadowMapEffectFile, none, &CasterEffect, 0, 0);
  }
  return CasterEffect;
}

// The shadow lights that may get a map this frame: visible, shadow-casting,
// not directional, with a shadow record that has faces; nearest first.
std::vector<int32_t> ShadowedLightsNearestFirst() {
  std::vector<int32_t> out;
  const WorldLightRows& lights = WorldLightList();
  const size_t count = std::min(lights.size(), ShadowLights.size());
  for (size_t i = 0; i < count; ++i) {
    const WorldLight* l = lights[i].get();
    if (!l || !l->ShadowMode || l->LightKind == 1 || l->Removed || !l->VisibleThisFrame) continue;
    // A zero AttenEnd must not pass: the radius is divided by later, and it would put the near and
    // far planes in the same place.
    if (ShadowLights[i].FaceCount() == 0 || l->AttenEnd <= 0.0f) continue;
    out.push_back(int32_t(i));
  }
  // The maps run out after a fixed number of lights, so this order decides who gets one. The
  // stable sort keeps lights at equal distance in index order, so ties do not swap maps between
  // frames.
  std::stable_sort(out.begin(), out.end(), [&lights](int32_t a, int32_t b) {
    return lights[size_t(a)]->ViewDistance < lights[size_t(b)]->ViewDistance;
  });
  return out;
}

D3DXMATRIX SpotViewProjection(const WorldLight& l) {
  const D3DXMATRIX view = SpotLightView(l);
  D3DXMATRIX projection;
  // The whole cone, a little wider so that its rim stays inside the map.
  const float cosOuter = std::max(-1.0f, std::min(1.0f, l.CosOuter));
  // For a half angle of 30 degrees this gives 2 * 0.5236 * 1.05, about 1.10 radians or 63 degrees.
  // The cap of 3 keeps the angle below pi, where a perspective projection breaks down, and the
  // floor of 0.01 below keeps it above zero.
  const float fov = std::min(2.0f * std::acos(cosOuter) * 1.05f, 3.0f);
  // A nearer near plane would crowd the stored depths at the far end.
  D3DXMatrixPerspectiveFovLH(&projection, std::max(fov, 0.01f), 1.0f, l.AttenEnd * kSpotNearShare, l.AttenEnd);
  return view * projection;
}

// The persons that can cast this frame: shown, alive, not the player, with a
// published pose; skinned and bounded.
void GatherPersonCasters() {
  // Entries are reused from the front, so their vertex arrays keep their memory from frame to
  // frame; the resize at the end drops those left over.
  size_t used = 0;
  for (PersonModelInstance* instance : PersonModelInstanceList) {
    if (!instance || !instance->Person || !PersonIsActive(*instance->Person) || instance->Person->IsPlayer ||
        !instance->PoseReady || !instance->HasBuffers())
      continue;
    const ModelRecord* m = GetModel(instance->CurrentModelIndex);
    if (!m || m->BoneCount < 1 || m->VertexCount == 0 || m->FaceCount == 0 ||
        m->Triangles.size() < size_t(m->FaceCount) * 3)
      continue;
    // The larger of the two counts sizes the buffers, and the position and normal arrays must
    // cover it at 4 floats a vertex before they are skinned.
    const size_t n = std::max<size_t>(m->VertexCount, m->VertexSlots);
    if (m->Positions.size() < n * 4 || m->Normals.size() < n * 4) continue;
    PoseScratch.resize(size_t(m->BoneCount) * 32);
    // Copying the pose comes before an entry is claimed, so a person whose copy fails leaves no
    // half-filled caster behind.
    if (!instance->CopyPose(PoseScratch.data(), PoseScratch.data() + size_t(m->BoneCount) * 16, int(m->BoneCount)))
      continue;
    if (used == PersonCasters.size()) PersonCasters.emplace_back();
    PersonCaster& c = PersonCasters[used++];
    c.model = m;
    c.vertices.resize(n * 8);
    SkinModelVertices(m, c.vertices.data(), PoseScratch.data() + size_t(m->BoneCount) * 16);
    // Starts inverted so that the first vertex sets both corners. The check for a zero VertexCount
    // above guarantees there is one.
    D3DXVECTOR3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    for (size_t v = 0; v < size_t(m->VertexCount); ++v) {
      const D3DXVECTOR3 p(c.vertices[v * 8], c.vertices[v * 8 + 1], c.vertices[v * 8 + 2]);
      D3DXVec3Minimize(&lo, &lo, &p);
      D3DXVec3Maximize(&hi, &hi, &p);
    }
    c.centre = (lo + hi) * 0.5f;
    const D3DXVECTOR3 half = (hi - lo) * 0.5f;
    // Half the box diagonal, so the sphere encloses the whole box: a box of 60 by 60 by 180 gives
    // sqrt(900 + 900 + 8100), about 99.5.
    c.radius = D3DXVec3Length(&half);
  }
  PersonCasters.resize(used);
}

// The persons whose bounds reach into the view of `frustum` and into the
// light's sphere.
uint32_t DrawPersonCasters(IDirect3DDevice9* d, ID3DXEffect* fx, const ViewFrustum& frustum,
                           const D3DXVECTOR3& light, float lightRadius) {
  uint32_t drawn = 0;
  bool worldSet = false;
  for (const PersonCaster& c : PersonCasters) {
    const D3DXVECTOR3 offset = c.centre - light;
    // A person 560 units away with a radius of 100 still touches a light of radius 500, since 460
    // is not beyond it. The cheaper distance test goes first.
    if (D3DXVec3Length(&offset) - c.radius > lightRadius || !frustum.ContainsSphere(c.centre, c.radius)) continue;
    // The vertices are already in world space, so one identity matrix serves all persons and is
    // set only if one is drawn. Inside a begun pass a changed parameter reaches the device only
    // through CommitChanges.
    if (!worldSet) {
      const D3DXMATRIX identity = Identity();
      fx->SetMatrix("World", &identity);
      fx->CommitChanges();
      worldSet = true;
    }
    const ModelRecord& m = *c.model;
    d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(c.vertices.size() / 8), m.FaceCount, m.Triangles.data(),
                              D3DFMT_INDEX16, c.vertices.data(), 32);
    ++drawn;
  }
  return drawn;
}

// The placed map models of the map that can cast into a light at `light`
// with `radius`: shown, of a model that casts shadows, posed by at most one
// bone (the static ones), and with a box that reaches into the light's sphere.
void GatherInstancesInReach(const LevelMap& map, const D3DXVECTOR3& light, float radius) {
  // Runs once per light, ahead of its faces, so that a cube's six views share one sphere test and
  // only the frustum test is repeated.
  InstancesInReach.clear();
  for (size_t i = 0; i < map.mapModels.size(); ++i) {
    const MapModelInstance& inst = map.mapModels[i];
    const MapModelStored& st = inst.stored;
    if (st.noModel || !st.enabled || st.modelIndex < 0 || ShadowTraitsOf(st.modelIndex).CastsNoShadow) continue;
    const MapModelModelData* data = GetMapModelData(st.modelIndex);
    if (!data || data->boneCount >= 2 || !data->vertexBuffer || data->vertexCount == 0) continue;
    // The light position clamped into the box is the box's nearest point. With the light at x = 0
    // and a box from 100 to 300 the result is x = 100; a light inside the box gives itself, so the
    // offset is zero and the model is in reach.
    D3DXVECTOR3 nearest;
    D3DXVec3Maximize(&nearest, &light, &inst.worldMin);
    D3DXVec3Minimize(&nearest, &nearest, &inst.worldMax);
    const D3DXVECTOR3 offset = nearest - light;
    if (D3DXVec3LengthSq(&offset) <= radius * radius) InstancesInReach.push_back(uint32_t(i));
  }
}

// The gathered map models whose boxes lie in `frustum`, opaque and
// alpha-tested materials only.
uint32_t DrawInstanceCasters(IDirect3DDevice9* d, ID3DXEffect* fx, const LevelMap& map, const ViewFrustum& frustum) {
  uint32_t drawn = 0;
  for (uint32_t i : InstancesInReach) {
    const MapModelInstance& inst = map.mapModels[i];
    const D3DXVECTOR3 centre = (inst.worldMin + inst.worldMax) * 0.5f, half = (inst.worldMax - inst.worldMin) * 0.5f;
    if (!frustum.ContainsSphere(centre, D3DXVec3Length(&half))) continue;
    // Dereferenced without a check because GatherInstancesInReach lists only models whose data it
    // found. The list must therefore come from the same light's gather, with no model unloaded in
    // between.
    const MapModelModelData& data = *GetMapModelData(inst.stored.modelIndex);
    D3DXMATRIX world(inst.stored.world);
    // With row vectors the left matrix applies first: the bone moves the model in its own space,
    // then the world matrix places it.
    if (data.boneCount == 1) world = data.singleBoneSkin * world;
    fx->SetMatrix("World", &world);
    fx->CommitChanges();
    d->SetStreamSource(0, data.vertexBuffer, 0, data.vertexStride);
    // Counts the model once, however many of its materials are drawn.
    bool any = false;
    for (const MapModelMaterialData& mat : data.materials) {
      if (mat.alphaKind >= 2 || !mat.indexBuffer || mat.triangleCount == 0) continue;
      d->SetIndices(mat.indexBuffer);
      d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, data.vertexCount, 0, mat.triangleCount);
      any = true;
    }
    if (any) ++drawn;
  }
  // Unbinds the map models' buffers, so the device does not go on holding a reference to the last
  // one.
  if (!InstancesInReach.empty()) {
    d->SetStreamSource(0, nullptr, 0, 0);
    d->SetIndices(nullptr);
  }
  return drawn;
}

// One caster into the bound target: false when its model has nothing to draw.
bool DrawCaster(IDirect3DDevice9* d, ID3DXEffect* fx, int32_t object) {
  const NakModel* o = GetNakModel(object);
  if (!o) return false;
  const int32_t model = (o->destroyed && o->destroyedModel != -1) ? o->destroyedModel : o->model;
  ModelRecord* m = GetModel(model);
  if (!m || m->VertexCount == 0 || m->FaceCount == 0 || m->Triangles.size() < size_t(m->FaceCount) * 3) return false;
  // Also the vertex count given to the draw call, so the arrays passed must hold this many
  // vertices.
  const size_t n = std::max<size_t>(m->VertexCount, m->VertexSlots);
  D3DXMATRIX world = LevelObjectWorld(*o);
  const void* vertices = nullptr;
  UINT stride = 0;
  if (m->BoneCount > 1) {
    // A jointed model in the pose of its last draw.
    if (m->Positions.size() < n * 4 || m->Normals.size() < n * 4 ||
        m->Pose.SkinMatrixArray.size() < size_t(m->BoneCount) * 16)
      return false;
    // Unlike the persons' vertices, these stay in the object's own space after skinning, and the
    // world matrix still places them.
    SkinScratch.resize(n * 8);
    SkinModelVertices(m, SkinScratch.data(), m->Pose.SkinMatrixArray.data());
    vertices = SkinScratch.data();
    stride = 32;
  } else {
    if (m->Positions.size() < n * 4) return false;
    if (m->BoneCount == 1 && m->Pose.SkinMatrixArray.size() >= 16)
      world = *reinterpret_cast<const D3DXMATRIX*>(m->Pose.SkinMatrixArray.data()) * world;
    // With at most one bone nothing is skinned: the stored positions are drawn directly, 4 floats
    // or 16 bytes apart, and a single bone goes into the world matrix instead.
    vertices = m->Positions.data();
    stride = 16;
  }
  fx->SetMatrix("World", &world);
  fx->CommitChanges();
  d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(n), m->FaceCount, m->Triangles.data(), D3DFMT_INDEX16,
                            vertices, stride);
  return true;
}

// The light's casters whose bounds reach into the view of `viewProjection`:
// the persons and placed map models in its reach, then the level objects of
// its caster list.
uint32_t DrawCasters(IDirect3DDevice9* d, ID3DXEffect* fx, const LevelMap& map, const ShadowLight& record,
                     const D3DXMATRIX& viewProjection, const D3DXVECTOR3& light, float lightRadius) {
  ViewFrustum frustum;
  frustum.SetFromMatrix(viewProjection);
  uint32_t drawn = DrawPersonCasters(d, fx, frustum, light, lightRadius);
  drawn += DrawInstanceCasters(d, fx, map, frustum);
  for (int32_t object : record.Casters) {
    const NakModel* o = GetNakModel(object);
    // Repeats the candidate test because the caster upkeep skips objects that stopped being
    // candidates and leaves them in the list; a hidden or destroyed one is dropped here.
    if (!o || !IsShadowCasterCandidate(object)) continue;
    const D3DXVECTOR3 centre(o->boundsCentre[0], o->boundsCentre[1], o->boundsCentre[2]);
    const D3DXVECTOR3 extent(o->boxMax[0], o->boxMax[1], o->boxMax[2]);
    const float radius = D3DXVec3Length(&extent);
    // An object with a zero extent has no usable bounds, so it is drawn without the frustum test.
    if (radius > 0.0f && !frustum.ContainsSphere(centre, radius)) continue;
    if (DrawCaster(d, fx, object)) ++drawn;
  }
  return drawn;
}

// Binds `surface` with `depth`, clears it to "nothing nearer" and draws the
// casters through the technique.
uint32_t DrawMap(IDirect3DDevice9* d, ID3DXEffect* fx, IDirect3DSurface9* surface, IDirect3DSurface9* depth,
                 const LevelMap& map, const ShadowLight& record, const D3DXMATRIX& viewProjection,
                 const LightShadow& s) {
  // Binding target 0 also resets the viewport to the whole surface, so none is set for the map.
  d->SetRenderTarget(0, surface);
  d->SetDepthStencilSurface(depth);
  // Without its depth surface the map still takes the casters, untested.
  d->SetRenderState(D3DRS_ZENABLE, depth ? TRUE : FALSE);
  // All bits set clears the red channel to 1.0, the farthest value. The depth flag is given only
  // with a depth surface bound, since a clear that asks for a missing one fails.
  d->Clear(0, nullptr, D3DCLEAR_TARGET | (depth ? D3DCLEAR_ZBUFFER : 0), 0xFFFFFFFFu, 1.0f, 0);
  fx->SetMatrix("ShadowViewProj", &viewProjection);
  UINT passes = 0;
  // The effect is told not to save state because KeptStates restores it after all maps. If Begin
  // fails the map stays cleared and holds no caster.
  if (FAILED(fx->Begin(&passes, D3DXFX_DONOTSAVESTATE))) return 0;
  fx->BeginPass(0);
  const uint32_t drawn = DrawCasters(d, fx, map, record, viewProjection, s.position, s.radius);
  fx->EndPass();
  fx->End();
  return drawn;
}

// The render states the pass changes, kept and put back.
struct KeptStates {
  static constexpr D3DRENDERSTATETYPE kStates[] = {D3DRS_ZENABLE,          D3DRS_ZWRITEENABLE,
                                                  D3DRS_ZFUNC,            D3DRS_CULLMODE,
                                                  D3DRS_ALPHABLENDENABLE, D3DRS_ALPHATESTENABLE,
                                                  D3DRS_COLORWRITEENABLE, D3DRS_SCISSORTESTENABLE,
                                                  D3DRS_STENCILENABLE};
  DWORD values[sizeof kStates / sizeof kStates[0]] = {};
  IDirect3DSurface9* target = nullptr;
  IDirect3DSurface9* depth = nullptr;
  D3DVIEWPORT9 viewport{};
  IDirect3DDevice9* d;
  // Must be constructed before the first state change. The two surface getters add a reference
  // each, which the destructor gives back.
  explicit KeptStates(IDirect3DDevice9* device) : d(device) {
    for (size_t i = 0; i < sizeof kStates / sizeof kStates[0]; ++i) d->GetRenderState(kStates[i], &values[i]);
    d->GetRenderTarget(0, &target);
    d->GetDepthStencilSurface(&depth);
    d->GetViewport(&viewport);
  }
  ~KeptStates() {
    // The target goes back before the viewport, because setting a target overwrites the viewport.
    if (target) d->SetRenderTarget(0, target);
    d->SetDepthStencilSurface(depth);
    d->SetViewport(&viewport);
    for (size_t i = 0; i < sizeof kStates / sizeof kStates[0]; ++i) d->SetRenderState(kStates[i], values[i]);
    // Unbinds the shaders the effect leaves set, as it was told not to restore anything itself.
    d->SetVertexShader(nullptr);
    d->SetPixelShader(nullptr);
    SafeRelease(target);
    SafeRelease(depth);
  }
};
// Before C++17 a static constexpr array that is indexed at run time needs this definition outside
// the class.
constexpr D3DRENDERSTATETYPE KeptStates::kStates[];

}  // namespace

// Moves the light to the origin, turns to the face and projects 90 degrees at aspect 1, so the six
// faces meet edge to edge around the light. A radius of 800 puts the near plane at 4 and the far
// plane at 800.
D3DXMATRIX OmniFaceViewProjection(const D3DXVECTOR3& position, int face, float radius) {
  D3DXMATRIX translation, face0 = Identity(), projection;
  D3DXMatrixTranslation(&translation, -position.x, -position.y, -position.z);
  CubeFaceViewMatrix(&face0, face);
  const D3DXMATRIX view = translation * face0;
  D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI * 0.5f, 1.0f, radius * kNearShare, radius);
  return view * projection;
}

D3DXMATRIX LevelObjectWorld(const NakModel& o) {
  D3DXMATRIX motion, scale;
  D3DXMatrixRotationYawPitchRoll(&motion, o.motionYaw, o.motionPitch, o.motionRoll);
  D3DXMatrixScaling(&scale, o.scale[0], o.scale[1], o.scale[2]);
  // Applied left to right: the motion rotation, then the scale along the unrotated axes, then the
  // placement in the level.
  return motion * scale * D3DXMATRIX(o.worldMatrix);
}

// Releases first, so a second call does not leak the earlier set. The textures live in the default
// pool and must be released before a device reset and made again after it. A failed creation
// leaves a null pointer instead of ending the setup.
void CreateShadowMaps(IDirect3DDevice9* d) {
  ReleaseShadowMaps();
  if (!d) return;
  ShadowMapTargets& p = ShadowMapPool;
  for (IDirect3DCubeTexture9*& cube : p.omni)
    if (FAILED(d->CreateCubeTexture(kOmniShadowMapSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R32F, D3DPOOL_DEFAULT,
                                    &cube, nullptr)))
      cube = nullptr;
  for (IDirect3DTexture9*& map : p.spot)
    if (FAILED(d->CreateTexture(kSpotShadowMapSize, kSpotShadowMapSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R32F,
                                D3DPOOL_DEFAULT, &map, nullptr)))
      map = nullptr;
  // One depth surface per map size is enough, since DrawMap clears it for every face or map it
  // draws.
  if (FAILED(d->CreateDepthStencilSurface(kOmniShadowMapSize, kOmniShadowMapSize, D3DFMT_D24X8,
                                          D3DMULTISAMPLE_NONE, 0, TRUE, &p.omniDepth, nullptr)))
    p.omniDepth = nullptr;
  if (FAILED(d->CreateDepthStencilSurface(kSpotShadowMapSize, kSpotShadowMapSize, D3DFMT_D24X8,
                                          D3DMULTISAMPLE_NONE, 0, TRUE, &p.spotDepth, nullptr)))
    p.spotDepth = nullptr;
  // Only a position of three floats at offset 0 is declared, so the same layout reads skinned
  // vertices of 32 bytes, stored positions of 16 and the map models' own stride.
  const D3DVERTEXELEMENT9 position[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                        D3DDECL_END()};
  if (FAILED(d->CreateVertexDeclaration(position, &p.casterLayout))) p.casterLayout = nullptr;
}

void ReleaseShadowMaps() {
  ShadowMapTargets& p = ShadowMapPool;
  for (IDirect3DCubeTexture9*& cube : p.omni) SafeRelease(cube);
  for (IDirect3DTexture9*& map : p.spot) SafeRelease(map);
  SafeRelease(p.omniDepth);
  SafeRelease(p.spotDepth);
  SafeRelease(p.casterLayout);
  SafeRelease(CasterEffect);
  CasterEffectTried = false;
  // The entries name textures of the pool just released, so none may outlive it.
  FrameShadows.clear();
}

const std::vector<LightShadow>& FrameLightShadows() { return FrameShadows; }

const LightShadow* ShadowOfLight(int32_t light) {
  for (const LightShadow& s : FrameShadows)
    if (s.light == light) return &s;
  return nullptr;
}

void RenderShadowMaps(LevelMap& map) {
  // Cleared before the early returns, so a frame that draws no maps does not offer those of the
  // last one.
  FrameShadows.clear();
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d || !map.loaded || ShadowLights.empty()) return;
  // Held to the end, because the loop reads world lights and shadow records by index and neither
  // list may change meanwhile.
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  const std::vector<int32_t> lights = ShadowedLightsNearestFirst();
  if (lights.empty()) return;
  ID3DXEffect* fx = Effect();
  if (!fx) return;
  const D3DXHANDLE omniTechnique = fx->GetTechniqueByName(kOmniShadowTechnique);
  const D3DXHANDLE spotTechnique = fx->GetTechniqueByName(kSpotShadowTechnique);
  if (!omniTechnique || !spotTechnique || !ShadowMapPool.casterLayout) return;
  LightShadowSource = &LightShadowOf;

  // Comes after the early exits, so the skinning is spent only when a light wants a map and the
  // effect is ready.
  GatherPersonCasters();
  // Its destructor puts the states back when this function returns, after the last map.
  KeptStates kept(d);
  d->SetRenderState(D3DRS_ZENABLE, TRUE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);  // casters of either winding
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  d->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
  d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  d->SetVertexDeclaration(ShadowMapPool.casterLayout);

  int omniUsed = 0, spotUsed = 0;
  for (int32_t index : lights) {
    const WorldLight& l = *WorldLightList()[size_t(index)];
    const ShadowLight& record = ShadowLights[size_t(index)];
    LightShadow s;
    s.light = index;
    // Kind 1 was filtered out with the light list, and kind 2 takes a flat map; what remains takes
    // a cube.
    s.omni = l.LightKind != 2;
    s.position = D3DXVECTOR3(l.Position[0], l.Position[1], l.Position[2]);
    s.radius = l.AttenEnd;
    const D3DXVECTOR4 params(s.position.x, s.position.y, s.position.z, 1.0f / s.radius);
    fx->SetVector("ShadowParams", &params);
    GatherInstancesInReach(map, s.position, s.radius);
    fx->SetTechnique(s.omni ? omniTechnique : spotTechnique);
    if (s.omni) {
      // Skips this light rather than ending the loop, since a farther spot light may still find a
      // free map in the other pool. A skipped light gets no entry and so casts no shadow this
      // frame.
      if (omniUsed >= kOmniShadowMapCount) continue;
      IDirect3DCubeTexture9* cube = ShadowMapPool.omni[omniUsed];
      if (!cube) continue;
      ++omniUsed;
      s.texture = cube;
      for (int face = 0; face < 6; ++face) {
        IDirect3DSurface9* surface = nullptr;
        if (FAILED(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, &surface)) || !surface) continue;
        if (l.FaceVisible[face]) {
          s.casterDraws += DrawMap(d, fx, surface, ShadowMapPool.omniDepth, map, record,
                                   OmniFaceViewProjection(s.position, face, s.radius), s);
          s.facesDrawn[face] = 1;
        } else {
          // Out of view: no receiver in view samples it, but a map taken over
          // from another light must not shadow anything.
          d->SetRenderTarget(0, surface);
          d->SetDepthStencilSurface(nullptr);
          d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
        }
        // GetCubeMapSurface added a reference, given back for drawn and cleared faces alike.
        surface->Release();
      }
    } else {
      if (spotUsed >= kSpotShadowMapCount) continue;
      IDirect3DTexture9* texture = ShadowMapPool.spot[spotUsed];
      if (!texture) continue;
      ++spotUsed;
      s.texture = texture;
      s.viewProjection = SpotViewProjection(l);
      IDirect3DSurface9* surface = nullptr;
      if (FAILED(texture->GetSurfaceLevel(0, &surface)) || !surface) continue;
      s.casterDraws = DrawMap(d, fx, surface, ShadowMapPool.spotDepth, map, record, s.viewProjection, s);
      s.facesDrawn[0] = 1;
      surface->Release();
    }
    FrameShadows.push_back(s);
  }
}

// Finds the light by address, not by index, and checks the stored index first because the light
// list may have become shorter since the maps were drawn. A null out only asks whether a map
// exists; false means the light is to be treated as unshadowed.
bool LightShadowOf(const WorldLight& light, LightShadowMap* out) {
  const WorldLightRows& lights = WorldLightList();
  for (const LightShadow& s : FrameShadows) {
    if (size_t(s.light) >= lights.size() || lights[size_t(s.light)].get() != &light || !s.texture) continue;
    if (!out) return true;
    out->map = s.texture;
    // A cube has six views and no single matrix that fits them, so identity fills the field.
    if (s.omni)
      D3DXMatrixIdentity(&out->matrix);
    else
      out->matrix = s.viewProjection;
    const float size = float(s.omni ? kOmniShadowMapSize : kSpotShadowMapSize);
    // Packs the bias, the inverse radius that scales distances to the range 0 to 1, and the width
    // of one texel; a map 512 wide would give 1/512.
    out->params = D3DXVECTOR4(s.omni ? kOmniShadowBias : kSpotShadowBias, 1.0f / s.radius, 1.0f / size, 0.0f);
    return true;
  }
  return false;
}
