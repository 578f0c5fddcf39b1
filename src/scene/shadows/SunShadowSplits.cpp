/*
 * Fits one orthographic light matrix to each depth range of the camera's view and decides which
 * placed map models and level objects cast into it. SetupShadowSplit drives this: it reads the
 * camera, receiver box and settings from Deferred_Dir_Light, has FitSplitLightMatrix build the
 * matrix, then tests casters against the frustum of that matrix. The results go into per-split
 * flags, which the two CastsInSplit queries read back and DrawMapModelCasters can draw from.
 * Camera and receiver box must therefore be stored before a split is set up, and the split must be
 * set up before its flags are drawn from.
 */
#include "scene/shadows/SunShadowSplits.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "core/ConsoleVars.h"
#include "persons/models/ModelTable.h"
#include "effects/EffectPasses.h"
#include "device/RenderDevice.h"
#include "scene/visibility/MapCells.h"
#include "scene/shadows/ShadowLights.h"
#include "device/ViewFrustum.h"
#include "world/WorldLights.h"
#include "world/LevelMapFile.h"
#include "world/MapModels.h"
#include "world/NakModel.h"

DeferredDirLight Deferred_Dir_Light;
int32_t LinkedObjectGroupCount = 0;

namespace {

// Size-by-distance culling rows: instance radius, object squared size, distance.
struct SizeRow {
  float radius, squaredSize, distance;
};
// Rows rise in size and distance together. InstanceCasterTooSmall compares the radius column and
// ObjectCasterTooSmall the squared size column, both against the same distances.
constexpr SizeRow kSizeRows[] = {{25, 225, 2000},    {50, 2500, 3000},   {100, 10000, 4000},
                                 {150, 22500, 5000}, {220, 48400, 7000}, {300, 90000, 9000}};

// Start values for growing boxes: the minimum starts at plus this and the maximum at minus this,
// so the first point replaces both.
constexpr float kHugeA = 3.3e33f;
constexpr float kHugeB = 1e33f;

bool DeviceHasOcclusionQueries() {
  // With a null result pointer CreateQuery only reports whether the query type is supported; no
  // query object is made that would need a release.
  IDirect3DDevice9* device = RenderDevice.device;
  return device && device->CreateQuery(D3DQUERYTYPE_OCCLUSION, nullptr) == D3D_OK;
}

// Widens the box in place to take in p. Callers start from an inverted box, so after the first
// point both ends equal that point.
void Grow(D3DXVECTOR3& mn, D3DXVECTOR3& mx, const D3DXVECTOR3& p) {
  mn.x = std::min(mn.x, p.x), mn.y = std::min(mn.y, p.y), mn.z = std::min(mn.z, p.z);
  mx.x = std::max(mx.x, p.x), mx.y = std::max(mx.y, p.y), mx.z = std::max(mx.z, p.z);
}

// Shrinks the box (mn, mx) to the box of the points: the larger minimum and
// the smaller maximum on each axis.
void ShrinkTo(D3DXVECTOR3& mn, D3DXVECTOR3& mx, const D3DXVECTOR3* points, int count, float start) {
  D3DXVECTOR3 pmn(start, start, start), pmx(-start, -start, -start);
  for (int i = 0; i < count; ++i) Grow(pmn, pmx, points[i]);
  mn.x = std::max(mn.x, pmn.x), mn.y = std::max(mn.y, pmn.y), mn.z = std::max(mn.z, pmn.z);
  mx.x = std::min(mx.x, pmx.x), mx.y = std::min(mx.y, pmx.y), mx.z = std::min(mx.z, pmx.z);
}

void BoxCorners(const D3DXVECTOR3& mn, const D3DXVECTOR3& mx, D3DXVECTOR3 out[8]) {
  // Bit 0 of k picks the x side, bit 1 the y side and bit 2 the z side: corner 5 is (mx.x, mn.y,
  // mx.z).
  for (int k = 0; k < 8; ++k)
    out[k] = D3DXVECTOR3((k & 1) ? mx.x : mn.x, (k & 2) ? mx.y : mn.y, (k & 4) ? mx.z : mn.z);
}

D3DXVECTOR3 Transform(const D3DXVECTOR3& p, const D3DXMATRIX& m) {
  D3DXVECTOR4 r;
  D3DXVec3Transform(&r, &p, &m);
  // A w of zero is replaced by 1, so the point stays undivided instead of becoming infinite.
  const float w = r.w != 0.0f ? r.w : 1.0f;
  return D3DXVECTOR3(r.x / w, r.y / w, r.z / w);
}

// Distance from the centre along dir to the box's boundary: the first of the
// six box planes whose hit point lies inside all of them.
float DistanceToBoxBoundary(const D3DXVECTOR3& c, const D3DXVECTOR3& dir, const D3DXVECTOR3& mn,
                            const D3DXVECTOR3& mx) {
  // Tolerance for the inside test: the hit point is recomputed in floats and may land a hair
  // outside the very plane it was solved for.
  constexpr float kEps = 0.00015f;
  const float cs[3] = {c.x, c.y, c.z}, ds[3] = {dir.x, dir.y, dir.z};
  const float lo[3] = {mn.x, mn.y, mn.z}, hi[3] = {mx.x, mx.y, mx.z};
  for (int plane = 0; plane < 6; ++plane) {
    const int axis = plane / 2;
    const float at = (plane & 1) ? hi[axis] : lo[axis];
    // A direction parallel to this pair of planes never meets them, and the division below would
    // be by zero.
    if (ds[axis] == 0.0f) continue;
    const float t = (at - cs[axis]) / ds[axis];
    // Planes behind the start point are passed over, so only the way out along dir counts.
    if (t < 0.0f) continue;
    bool inside = true;
    for (int a = 0; a < 3 && inside; ++a) {
      const float p = cs[a] + ds[a] * t;
      inside = p >= lo[a] - kEps && p <= hi[a] + kEps;
    }
    if (inside) return t;
  }
  return 0.0f;
}

// The model's distance rule and the size table; true when the caster stays.
bool KeepInstanceCaster(const MapModelInstance& m) {
  // AlwaysCasts lifts only the size table; the model's own cull distance is tested first and still
  // drops it. That distance applies in distance modes 0 and 3 only.
  const ModelShadowTraits t = ShadowTraitsOf(m.stored.modelIndex);
  if (t.CullByDistance && (m.distanceMode == 0 || m.distanceMode == 3) && m.distance > t.CullDistance) return false;
  return t.AlwaysCasts || !InstanceCasterTooSmall(m.stored.radius, m.distance);
}

bool InstanceShown(const MapModelInstance& m) {
  return !m.stored.noModel && m.stored.enabled && m.stored.modelIndex >= 0;
}

bool CachedHidden(size_t instance) {
  // An instance counts as hidden only when bytes 0 and 1 of its 16-byte record are both set. An
  // instance without a record counts as not hidden.
  const std::vector<uint8_t>& c = Deferred_Dir_Light.InstanceCache;
  const size_t at = instance * kCasterCacheRecordBytes;
  return at + 1 < c.size() && c[at] && c[at + 1];
}

void SetInstanceCaster(size_t instance, int split, uint8_t value) {
  std::vector<uint8_t>& f = Deferred_Dir_Light.InstanceSplitCasters;
  // Flags lie instance by instance with eight splits each, so instance 3 in split 2 is at 3 * 8 +
  // 2 = 26. The array grows on demand, with new flags at 0; split must already be in range.
  if (f.size() < (instance + 1) * kMaxShadowSplits) f.resize((instance + 1) * kMaxShadowSplits, 0);
  f[instance * kMaxShadowSplits + size_t(split)] = value;
}

}  // namespace

// A radius of 40 fits the 50 row and those after it, so it is dropped beyond 3000 and kept at
// 2500. A radius above 300 fits no row and is kept at any distance.
bool InstanceCasterTooSmall(float radius, float distance) {
  for (const SizeRow& r : kSizeRows)
    if (radius <= r.radius && distance > r.distance) return true;
  return false;
}

// Takes the squared diagonal of the whole box: half extents of 10 on each axis give 20 * 20 * 3 =
// 1200, which falls in the 2500 row and is dropped beyond 3000.
bool ObjectCasterTooSmall(float squaredSize, float distance) {
  for (const SizeRow& r : kSizeRows)
    if (squaredSize <= r.squaredSize && distance > r.distance) return true;
  return false;
}

bool InstanceCastsInSplit(uint32_t instance, int split) {
  const std::vector<uint8_t>& f = Deferred_Dir_Light.InstanceSplitCasters;
  const size_t at = size_t(instance) * kMaxShadowSplits + size_t(split);
  // The range tests on split come before f[at], because a negative split would have wrapped the
  // index. An instance past the end simply casts nothing.
  return split >= 0 && split < kMaxShadowSplits && at < f.size() && f[at];
}

bool ObjectCastsInSplit(int32_t object, int split) {
  if (object < 0 || split < 0 || split >= kMaxShadowSplits) return false;
  const std::vector<ShadowObjectState>& s = ShadowObjectStates();
  return size_t(object) < s.size() && s[size_t(object)].SplitCaster[split];
}

void SetShadowSettingsDefaults() {
  DeferredDirLight& d = Deferred_Dir_Light;
  d.SplitCount = 3;
  // The distances are borders between splits: split 0 runs from 10 to 1500, split 1 to 3500 and
  // split 2 to the far distance. The far distance is copied here, so a later change needs another
  // call.
  const float distances[4] = {10, 1500, 3500, PassState.farDistance};
  const float depth[4] = {0.00015f, 0.0002f, 0.0005f, 0.0005f};
  std::memcpy(d.SplitDistances, distances, sizeof(distances));
  std::memcpy(d.DepthBias, depth, sizeof(depth));
  for (float& s : d.SlopeBias) s = 2.5f;
}

void InitCasterCaches(LevelMap& map) {
  DeferredDirLight& d = Deferred_Dir_Light;
  d.StaticShadow = 1;
  d.StaticShadowParked = 0;
  d.InstanceCache.assign(map.mapModels.size() * kCasterCacheRecordBytes, 0);
  // Byte 0 stays 0, so CachedHidden is false for every instance at first, although byte 1 is
  // already set.
  for (size_t i = 0; i < map.mapModels.size(); ++i) d.InstanceCache[i * kCasterCacheRecordBytes + 1] = 1;
  d.ObjectCache.assign(NakModels.rows.size() * kCasterCacheRecordBytes, 0);
  d.NodePolygonFlags.resize(map.nodes.size());
  for (size_t n = 0; n < map.nodes.size(); ++n) d.NodePolygonFlags[n].assign(map.nodes[n].polygonCount, 1);
  d.InstanceSplitCasters.assign(map.mapModels.size() * kMaxShadowSplits, 0);
}

void FreeCasterCaches() {
  DeferredDirLight& d = Deferred_Dir_Light;
  // Swapping with an empty vector gives the memory back, which clear() would not do. An empty
  // InstanceCache also turns the cache off in SetupShadowSplit.
  std::vector<uint8_t>().swap(d.InstanceCache);
  std::vector<uint8_t>().swap(d.ObjectCache);
  std::vector<std::vector<uint8_t>>().swap(d.NodePolygonFlags);
  std::vector<uint8_t>().swap(d.InstanceSplitCasters);
}

void SplitSliceCorners(const SplitCamera& c, D3DXVECTOR3 out[8]) {
  D3DXVECTOR3 f = c.forward, right, up;
  D3DXVec3Normalize(&f, &f);
  const D3DXVECTOR3 worldUp(0, 1, 0);
  // World up crossed with forward gives the right-hand side in this left-handed space; the second
  // cross product gives an up vector square to both.
  D3DXVec3Cross(&right, &worldUp, &f);
  D3DXVec3Normalize(&right, &right);
  D3DXVec3Cross(&up, &f, &right);
  const float tanHalf = std::tan(c.fieldOfViewDegrees * 0.017453292f * 0.5f);
  for (int k = 0; k < 8; ++k) {
    const float d = (k & 1) ? c.farDistance : c.nearDistance;
    // Half height and half width of the view at distance d. With 60 degrees, aspect 4/3 and d =
    // 1500 they are about 866 and 1155.
    const float hh = tanHalf * d, hw = hh * c.aspect;
    // Bit 0 of k picks the far end, bit 1 the lower edge and bit 2 the right edge.
    out[k] = c.eye + f * d + up * ((k & 2) ? -hh : hh) + right * ((k & 4) ? hw : -hw);
  }
}

D3DXMATRIX FitSplitLightMatrix(const SplitCamera& c) {
  // 1. The hull of the camera's whole view.
  D3DXMATRIX viewProjection;
  D3DXMatrixMultiply(&viewProjection, &c.view, &c.projection);
  ViewFrustum hull;
  hull.SetFromMatrix(viewProjection);
  // 2. The receiver box, cut down to the hull.
  D3DXVECTOR3 mn = c.boxMin, mx = c.boxMax;
  // The static shadow keeps the whole receiver box, because it must not depend on what the camera
  // sees at this moment.
  if (!c.staticShadow) ShrinkTo(mn, mx, hull.corners, 8, kHugeA);
  // 3. The slice of the view between the split's distances.
  D3DXVECTOR3 slice[8];
  SplitSliceCorners(c, slice);
  // 4. The light's view from outside the box.
  const D3DXVECTOR3 centre = (mn + mx) * 0.5f;
  D3DXVECTOR3 dir = c.lightDirection;
  D3DXVec3Normalize(&dir, &dir);
  const float t = DistanceToBoxBoundary(centre, dir, mn, mx);
  // The eye goes out along the light direction to twice the distance of the box's boundary. If the
  // boundary is 50 from the centre, the eye stands at 100, outside the box, and looks back at the
  // centre.
  const D3DXVECTOR3 eye = centre + dir * (2.0f * t);
  // Within about 8 degrees of vertical the y axis is nearly parallel to the view direction and
  // would give no stable side vector, so z serves as up.
  const D3DXVECTOR3 up = std::fabs(dir.y) > 0.99f ? D3DXVECTOR3(0, 0, 1) : D3DXVECTOR3(0, 1, 0);
  D3DXMATRIX view;
  D3DXMatrixLookAtLH(&view, &eye, &centre, &up);
  // 5. The receiver box in light view space, cut down to the hull again.
  D3DXVECTOR3 corners[8];
  BoxCorners(mn, mx, corners);
  D3DXVECTOR3 lmn(kHugeA, kHugeA, kHugeA), lmx(-kHugeA, -kHugeA, -kHugeA);
  for (const D3DXVECTOR3& p : corners) Grow(lmn, lmx, Transform(p, view));
  if (!c.staticShadow) {
    D3DXVECTOR3 hullView[8];
    for (int k = 0; k < 8; ++k) hullView[k] = Transform(hull.corners[k], view);
    ShrinkTo(lmn, lmx, hullView, 8, kHugeB);
  }
  // 6. Turned about the view axis with the camera's heading.
  D3DXVECTOR3 heading(c.forward.x, 0, c.forward.z);
  D3DXVec3Normalize(&heading, &heading);
  // The heading is measured from +z towards +x, less 45 degrees: looking along +z gives -45
  // degrees, looking midway between +x and +z gives 0.
  const float angle = std::atan2(heading.x, heading.z) - 3.14159265f / 4.0f;
  D3DXMATRIX rotation, u;
  D3DXMatrixRotationZ(&rotation, angle);
  // Row vectors apply the left matrix first: light view, then the turn. A turn about z leaves
  // depths as they were.
  D3DXMatrixMultiply(&u, &view, &rotation);
  // 7. Rectangles of the receivers and of the slice.
  D3DXVECTOR3 rmn(kHugeA, kHugeA, kHugeA), rmx(-kHugeA, -kHugeA, -kHugeA);
  D3DXVECTOR3 lightBox[8];
  BoxCorners(lmn, lmx, lightBox);
  // These corners are already in light view space and need only the turn, while the slice corners
  // below are in world space and go through the whole of u.
  for (const D3DXVECTOR3& p : lightBox) Grow(rmn, rmx, Transform(p, rotation));
  D3DXVECTOR3 smn(kHugeA, kHugeA, kHugeA), smx(-kHugeA, -kHugeA, -kHugeA);
  for (const D3DXVECTOR3& p : slice) Grow(smn, smx, Transform(p, u));
  float left = rmn.x, right = rmx.x, bottom = rmn.y, top = rmx.y, far = rmx.z;
  if (!c.staticShadow) {
    // Keeps the overlap of receivers and slice, so the map's texels are spent on what this split
    // can show.
    left = std::max(left, smn.x), right = std::min(right, smx.x);
    bottom = std::max(bottom, smn.y), top = std::min(top, smx.y);
    far = std::min(far, smx.z);
  }
  // 8. The orthographic projection over it.
  D3DXMATRIX projection, result;
  // The near plane is moved two far distances towards the light, so casters standing between the
  // light and the receivers stay in the depth range. With lmn.z = 500 and a far distance of 10000
  // it lies at -19500, which an orthographic projection allows.
  D3DXMatrixOrthoOffCenterLH(&projection, left, right, bottom, top, lmn.z - 2.0f * PassState.farDistance, far);
  D3DXMatrixMultiply(&result, &u, &projection);
  return result;
}

void SetupShadowSplit(int split) {
  DeferredDirLight& d = Deferred_Dir_Light;
  if (SunLightIndex == -1 || split < 0 || split >= d.SplitCount || split >= kMaxShadowSplits) return;
  const bool rain = cv::rain == 1;
  if (!d.CubeCapture) {
    if (rain) {
      // Parked only while non-zero, so later calls during the same rain do not overwrite the saved
      // value with 0; the first call after the rain puts it back.
      if (d.StaticShadow) d.StaticShadowParked = d.StaticShadow;
      d.StaticShadow = 0;
    } else if (d.StaticShadowParked) {
      d.StaticShadow = d.StaticShadowParked;
      d.StaticShadowParked = 0;
    }
  }
  const bool useCache = !d.InstanceCache.empty() && DeviceHasOcclusionQueries() && !d.CubeCapture;
  const bool staticShadow = d.StaticShadow && !d.CubeCapture;
  // The static shadow consists of split 0 alone. Other splits return here and keep their earlier
  // matrix and flags.
  if (staticShadow && split != 0) return;

  LevelMap& map = LevelMaps[0];
  SplitCamera cam;
  cam.view = d.View;
  cam.projection = d.Projection;
  cam.eye = d.CameraEye;
  cam.forward = d.CameraForward;
  cam.fieldOfViewDegrees = d.FieldOfViewDegrees;
  cam.aspect = d.Aspect;
  cam.staticShadow = staticShadow ? 1 : 0;
  {
    // The sun's record is read only under the table lock; its direction is copied out so that the
    // fitting below runs without the lock.
    std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
    const WorldLight* sun = GetWorldLight(SunLightIndex);
    if (!sun) return;
    cam.lightDirection = D3DXVECTOR3(sun->Direction[0], sun->Direction[1], sun->Direction[2]);
  }
  if (staticShadow) {
    cam.boxMin = map.boundsMin;
    cam.boxMax = map.boundsMax;
    const D3DXVECTOR3 diagonal = map.boundsMax - map.boundsMin;
    // In static mode FitSplitLightMatrix does not cut to the slice, so these two distances do not
    // alter the matrix.
    cam.nearDistance = 50.0f;
    cam.farDistance = D3DXVec3Length(&diagonal) * 0.5f;
  } else {
    cam.boxMin = d.ReceiverMin;
    cam.boxMax = d.ReceiverMax;
    cam.nearDistance = d.SplitDistances[split];
    cam.farDistance = d.SplitDistances[std::min(split + 1, 3)];
  }
  const PolygonExclusion* polygonFlags = (cv::psmcashe && cv::rain == 0) ? &d.NodePolygonFlags : nullptr;

  const D3DXMATRIX m = FitSplitLightMatrix(cam);
  d.SplitMatrices[split] = m;
  ViewFrustum frustum;
  frustum.SetFromMatrix(m);
  D3DXPLANE reference(m._13 + m._14, m._23 + m._24, m._33 + m._34, m._43 + m._44);
  D3DXPlaneNormalize(&reference, &reference);
  // The normal times -d is the point of the plane nearest the world origin.
  const D3DXVECTOR3 referencePoint = D3DXVECTOR3(reference.a, reference.b, reference.c) * -reference.d;
  if (!map.nodes.empty()) CollectShadowSplitPolygons(map, polygonFlags, split, frustum, referencePoint);

  // Placed map models.
  for (size_t i = 0; i < map.mapModels.size(); ++i) {
    MapModelInstance& inst = map.mapModels[i];
    // Cleared before the tests, so every early continue below leaves the instance as a non-caster
    // and no flag survives from the previous selection.
    SetInstanceCaster(i, split, 0);
    if (!InstanceShown(inst) || ShadowTraitsOf(inst.stored.modelIndex).CastsNoShadow) continue;
    // The cached result is ignored while it rains.
    if (!rain && useCache && CachedHidden(i)) continue;
    if (!frustum.IsBoxInside(inst.worldMax, inst.worldMin)) continue;
    if (KeepInstanceCaster(inst)) SetInstanceCaster(i, split, 1);
  }
  // Level objects.
  for (size_t i = 0; i < NakModels.rows.size(); ++i) {
    const int32_t object = int32_t(i);
    ShadowObjectState& st = ShadowObjectStateOf(object);
    st.SplitCaster[split] = 0;
    if (!IsShadowCasterCandidate(object)) continue;
    if (!(LinkedObjectGroupCount > 1 || st.LinkIndex == -1)) continue;
    const NakModel& o = NakModels.rows[i];
    const D3DXVECTOR3 p(o.position[0], o.position[1], o.position[2]);
    // boxMax is used as half extents, so the tested box is symmetric about the object's position.
    const D3DXVECTOR3 e(o.boxMax[0], o.boxMax[1], o.boxMax[2]);
    if (!frustum.IsBoxInside(p + e, p - e)) continue;
    const D3DXVECTOR3 toEye = p - d.CameraEye;
    // Stored before the distance and size rules, so it is also up to date for objects in the
    // frustum that those rules drop.
    st.EyeDistance = D3DXVec3Length(&toEye);
    const ModelShadowTraits t = ShadowTraitsOf(o.model);
    if (t.CullByDistance && st.EyeDistance > t.CullDistance) continue;
    const D3DXVECTOR3 diagonal = e * 2.0f;
    if (!t.AlwaysCasts && ObjectCasterTooSmall(D3DXVec3LengthSq(&diagonal), st.EyeDistance)) continue;
    st.SplitCaster[split] = 1;
  }
}

uint32_t DrawMapModelCasters(LevelMap& map, D3DCULL cullMode, std::vector<uint32_t>* cachedList,
                             CasterListFlags* listFlags, bool occlusionCache, bool useSplitFlags) {
  DeferredDirLight& d = Deferred_Dir_Light;
  IDirect3DDevice9* device = RenderDevice.device;
  if (device) device->SetRenderState(D3DRS_CULLMODE, DWORD(cullMode));
  const bool useOcclusion = occlusionCache && DeviceHasOcclusionQueries() && !d.CubeCapture && cv::psmcashe;
  uint32_t drawn = 0;
  auto draw = [&](MapModelInstance& m) {
    m.owner = &map;
    DrawMapModelInstance(m);
    ++drawn;
  };

  // 1. The cached list as it stands.
  if (cachedList && listFlags && listFlags->valid && !listFlags->rebuild) {
    for (uint32_t i : *cachedList) {
      // The list holds indices from an earlier call, so each is checked against the current number
      // of models.
      if (i >= map.mapModels.size()) continue;
      MapModelInstance& m = map.mapModels[i];
      // Distances change between calls while the list does not, so the distance and size rules are
      // applied again at each draw.
      if (KeepInstanceCaster(m)) draw(m);
    }
    EndEffectPass(0);
    return drawn;
  }

  // 2. Every instance.
  const bool rebuilding = cachedList && listFlags && listFlags->rebuild;
  if (rebuilding) cachedList->clear();
  // In this mode the flags left by SetupShadowSplit for CurrentSplit replace all the culling
  // below. The caller must have set CurrentSplit first.
  const bool splitMode = useSplitFlags && cv::multicore.load() && !d.StaticShadow;
  std::vector<uint32_t> candidates;
  for (size_t i = 0; i < map.mapModels.size(); ++i) {
    MapModelInstance& m = map.mapModels[i];
    if (splitMode) {
      if (InstanceCastsInSplit(uint32_t(i), d.CurrentSplit)) draw(m);
      continue;
    }
    if (!InstanceShown(m) || ShadowTraitsOf(m.stored.modelIndex).CastsNoShadow) continue;
    if (useOcclusion && CachedHidden(i)) continue;
    bool inView;
    // A model in a cell that has nodes follows that cell's visibility and, where the cell asks for
    // it, the portal test. Any other model gets the plain frustum test.
    if (m.mapCell >= 0 && m.mapCell < kMapCellCount && !map.cells[m.mapCell].nodes.empty()) {
      if (!MapCellVisible[m.mapCell]) continue;
      inView = map.cells[m.mapCell].portalTest ? FrameViewFrustum.BoxVisibleThroughPortals(m.worldMax, m.worldMin, nullptr) != 0
                                               : FrameViewFrustum.IsBoxVisible(m.worldMax, m.worldMin) != 0;
    } else {
      inView = FrameViewFrustum.IsBoxVisible(m.worldMax, m.worldMin) != 0;
    }
    if (!inView) continue;
    draw(m);
    candidates.push_back(uint32_t(i));
    if (rebuilding) cachedList->push_back(uint32_t(i));
  }
  if (rebuilding) {
    listFlags->valid = 1;
    listFlags->rebuild = 0;
  }

  // 3. With the static shadow, find which cached-hidden instances show pixels.
  if (d.StaticShadow && useOcclusion && device) {
    // The models are drawn a second time only to be counted, so these draws must not change the
    // depth buffer.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    for (uint32_t i : candidates) {
      IDirect3DQuery9* query = nullptr;
      if (device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query) != D3D_OK || !query) continue;
      query->Issue(D3DISSUE_BEGIN);
      map.mapModels[i].owner = &map;
      DrawMapModelInstance(map.mapModels[i]);
      query->Issue(D3DISSUE_END);
      DWORD pixels = 0;
      HRESULT hr;
      int polls = 0;
      // Waits for the result, but for at most 100000 polls, so a query that never finishes cannot
      // hang the frame. A timeout or an error leaves the record as it was.
      while ((hr = query->GetData(&pixels, sizeof(pixels), D3DGETDATA_FLUSH)) == S_FALSE && ++polls < 100000) {
      }
      if (hr == S_OK && pixels > 0 && (size_t(i) * kCasterCacheRecordBytes + 1) < d.InstanceCache.size())
        d.InstanceCache[size_t(i) * kCasterCacheRecordBytes + 1] = 0;
      query->Release();
    }
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  }
  // 4.
  EndEffectPass(0);
  return drawn;
}
