/*
 * Keeps, beside the world lights, the lists of level objects that may throw a shadow in their
 * light. CreateShadowLights makes the records at the same indices as the map's lights and then has
 * UpdateShadowCasters(true) fill the lists; later calls with false re-test only what changed.
 * AddShadowLight appends one record and fills it through BuildShadowCasters. The list builders
 * share the candidate test, which reads the per-object states and per-model traits held here, and
 * they hold the light table mutex while they walk lights and records.
 */
#include "scene/shadows/ShadowLights.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "persons/models/ModelTable.h"
#include "platform/d3d9/d3d9.h"
#include "effects/EffectPasses.h"
#include "world/WorldLights.h"
#include "world/LevelMapFile.h"
#include "world/NakModel.h"

std::vector<ShadowLight> ShadowLights;
uint32_t ShadowLightCount = 0;

namespace {

std::vector<ShadowObjectState> ObjectStates;
std::vector<ModelShadowTraits> Traits;

// A re-test is due past these squared changes of position and extent.
constexpr float kMovedSq = 2500.0f;
// Both limits are squares, compared with squared distances so that no root is needed: 50 units of
// movement, 10 of extent.
constexpr float kResizedSq = 100.0f;

float DistanceSq(const float a[3], const float b[3]) {
  const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
  return x * x + y * y + z * z;
}

float Length(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The object's extent vector: the half size of its box.
const float* Extent(const NakModel& o) { return o.boxMax; }

// The caster test of one object against one light: the light reaches the
// object's box when AttenEnd is at least the distance less the extent.
bool InReach(const WorldLight& l, const NakModel& o) {
  // With AttenEnd 500, an object 600 away and an extent length of 120, the test is 500 >= 480, so
  // the object counts as a caster. Inside its own extent the right side turns negative and a light
  // with a non-negative AttenEnd reaches it.
  return l.AttenEnd >= std::sqrt(DistanceSq(l.Position, o.position)) - Length(Extent(o));
}

// The mesh buffers are raw COM pointers that the vectors do not release, so this has to run before
// a record is destroyed. Swapping with an empty vector gives the memory back, which clear() would
// not do.
void FreeFaces(ShadowLight& s) {
  if (s.Disabled) return;
  for (int f = 0; f < s.FaceCount(); ++f) {
    ShadowFace& face = s.Faces[f];
    std::vector<uint8_t>().swap(face.ObjectState);
    face.Indices.clear();
    std::vector<int32_t>().swap(face.MeshListA);
    std::vector<int32_t>().swap(face.MeshListB);
    for (IDirect3DVertexBuffer9*& b : face.MeshBuffers) SafeRelease(b);
    std::vector<IDirect3DVertexBuffer9*>().swap(face.MeshBuffers);
  }
}

}  // namespace

int ShadowLight::FaceCount() const { return Disabled ? 0 : (FaceKind == 0 ? 6 : 1); }

void ShadowLight::Init(int32_t lightIndex, LevelMap& map) {
  const WorldLight* l = (lightIndex >= 0 && size_t(lightIndex) < map.lights.size()) ? map.lights[size_t(lightIndex)].get()
                                                                                     : nullptr;
  if (!l) {
    Disabled = 1;
    return;
  }
  // Disabled and FaceKind must both be set before the loop below, because FaceCount() reads them.
  Disabled = l->Removed;
  if (Disabled) return;
  FaceKind = l->LightKind;
  std::memset(State, 0, sizeof(State));
  const size_t meshes = map.mapModels.size();
  const size_t objects = NakModels.rows.size();
  for (int f = 0; f < FaceCount(); ++f) {
    ShadowFace& face = Faces[f];
    face.Count = 0;
    // Sized for the objects present now: 200 objects take 3200 bytes a face.
    face.ObjectState.assign(objects * kShadowFaceBytesPerObject, 0);
    face.MeshListA.assign(meshes, 0);
    face.MeshListB.assign(meshes, 0);
    face.MeshBuffers.assign(meshes, nullptr);
  }
}

std::vector<ShadowObjectState>& ShadowObjectStates() { return ObjectStates; }

ShadowObjectState& ShadowObjectStateOf(int32_t object) {
  // Growing may move the array, so a reference from an earlier call must not be kept across a call
  // with a higher index.
  if (size_t(object) >= ObjectStates.size()) ObjectStates.resize(size_t(object) + 1);
  return ObjectStates[size_t(object)];
}

ModelShadowTraits ShadowTraitsOf(int32_t model) {
  if (model < 0 || size_t(model) >= Traits.size()) return {};
  return Traits[size_t(model)];
}

ModelShadowTraits& SetShadowTraits(int32_t model) {
  // The index must not be negative. As with the object states, a returned reference can be
  // invalidated by the next growth.
  if (size_t(model) >= Traits.size()) Traits.resize(size_t(model) + 1);
  return Traits[size_t(model)];
}

void ClearShadowTraits() { Traits.clear(); }

bool IsShadowCasterCandidate(int32_t object) {
  const NakModel* o = GetNakModel(object);
  if (!o || !o->active || o->removed || !o->visible || o->destroyed) return false;
  // Looks without growing the array; an object with no state yet counts as not excluded.
  if (size_t(object) < ObjectStates.size() && ObjectStates[size_t(object)].ShadowExclusion) return false;
  const ModelRecord* m = GetModel(o->model);
  if (!m || ShadowTraitsOf(o->model).CastsNoShadow) return false;
  switch (m->ModelKind) {
    case 17: case 18: case 19: case 22: case 23: case 25: return false;
    default: return true;
  }
}

void AddCaster(ShadowLight& light, int32_t object) {
  // The search keeps the list unique, so repeated tests of the same object do not make it draw
  // twice.
  if (std::find(light.Casters.begin(), light.Casters.end(), object) == light.Casters.end())
    light.Casters.push_back(object);
}

void RemoveCaster(ShadowLight& light, int32_t object) {
  const auto it = std::find(light.Casters.begin(), light.Casters.end(), object);
  if (it != light.Casters.end()) light.Casters.erase(it);
}

void ResetShadowLights() {
  if (!PassState.shaderLighting) return;
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  for (ShadowLight& s : ShadowLights) {
    s.Casters.clear();
    s.Dirty = 0;
    FreeFaces(s);
  }
  // The faces are released above, while the records still exist; only then may the list go.
  std::vector<ShadowLight>().swap(ShadowLights);
  ShadowLightCount = 0;
}

void CreateShadowLights(LevelMap& map) {
  if (!PassState.shaderLighting) return;
  {
    std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
    ShadowLightCount = uint32_t(map.lights.size());
    ShadowLights.clear();
    ShadowLights.resize(ShadowLightCount);
    for (uint32_t i = 0; i < ShadowLightCount; ++i) ShadowLights[i].Init(int32_t(i), map);
  }
  UpdateShadowCasters(true);
}

void AddShadowLight(int32_t lightIndex, LevelMap& map) {
  // The new record must land exactly at lightIndex. With 12 records, index 12 is accepted, while
  // 11 or 13 is refused.
  if (!PassState.shaderLighting || lightIndex < 0 || ShadowLights.size() != size_t(lightIndex)) return;
  ShadowLights.emplace_back();
  ShadowLights.back().Init(lightIndex, map);
  ShadowLightCount = uint32_t(ShadowLights.size());
  BuildShadowCasters(lightIndex);
}

void BuildShadowCasters(int32_t lightIndex) {
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  const WorldLight* l = GetWorldLight(lightIndex);
  if (!l || size_t(lightIndex) >= ShadowLights.size()) return;
  ShadowLight& s = ShadowLights[size_t(lightIndex)];
  for (size_t i = 0; i < NakModels.rows.size(); ++i) {
    if (!IsShadowCasterCandidate(int32_t(i))) continue;
    // Leaves the objects' last tested positions alone, so the incremental update still makes its
    // own decision about them.
    if (InReach(*l, NakModels.rows[i]))
      AddCaster(s, int32_t(i));
    else
      RemoveCaster(s, int32_t(i));
  }
}

void UpdateShadowCasters(bool all) {
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  WorldLightRows& lights = WorldLightList();
  // The two lists can differ in length; only indices present in both are paired.
  const size_t count = std::min(lights.size(), ShadowLights.size());
  for (size_t i = 0; i < NakModels.rows.size(); ++i) {
    const int32_t object = int32_t(i);
    if (!IsShadowCasterCandidate(object)) continue;
    const NakModel& o = NakModels.rows[i];
    ShadowObjectState& st = ShadowObjectStateOf(object);
    // The comparison is with the last tested position, not that of the last frame, so slow
    // movement adds up: at 30 units a frame the first frame is skipped and the second, at 60, is
    // tested.
    if (!all && st.Examined && DistanceSq(st.LastPosition, o.position) <= kMovedSq &&
        DistanceSq(st.LastExtent, Extent(o)) <= kResizedSq)
      continue;
    st.Examined = 1;
    std::memcpy(st.LastPosition, o.position, sizeof(st.LastPosition));
    std::memcpy(st.LastExtent, Extent(o), sizeof(st.LastExtent));
    for (size_t k = 0; k < count; ++k) {
      const WorldLight& l = *lights[k];
      if (!l.ShadowMode) continue;
      ShadowLight& s = ShadowLights[k];
      if (!all && !l.VisibleThisFrame) continue;
      // Kind 1 lights take the removal branch, so an object that BuildShadowCasters put in such a
      // list leaves it here.
      if (l.LightKind != 1 && InReach(l, o))
        AddCaster(s, object);
      else
        RemoveCaster(s, object);
    }
  }
}
