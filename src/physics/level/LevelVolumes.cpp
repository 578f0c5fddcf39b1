/*
 * Derives matrices, corners and world bounds from the level volume rows and uses them for point
 * tests, the looked-at volume, physics actors, water surfaces and volume effects.
 * LevelVolumeGeometries runs parallel to LevelVolumeRecords, one entry per row under the same
 * index. UpdateLevelVolumes rebuilds the whole table and ComputeVolumeMatrices a single entry; the
 * other functions read what those left there, so a changed row needs one of them before its
 * geometry is used again.
 */
#include "physics/level/LevelVolumes.h"

#include <algorithm>
#include <cmath>

#include "base/log/LogMgr.h"
#include "physics/DebugDraw.h"
#include "physics/Physics.h"
#include "core/ConsoleVars.h"
#include "base/math/MathUtilRandom.h"
#include "platform/physx/physx.h"
#include "effects/VisualEffects.h"
#include "device/FrameClock.h"
#include "base/math/MathUtilTangent.h"
#include "device/RenderDevice.h"
#include "device/ShaderSets.h"
#include "device/CameraState.h"
#include "device/ViewFrustum.h"
#include "world/CollisionQueries.h"
#include "world/NakModel.h"
#include "world/SceneRecords.h"

std::vector<LevelVolumeGeometry> LevelVolumeGeometries;
int32_t LookedAtVolume = -1;

namespace {

D3DXVECTOR3 RowVector(const LevelVolumeRecord& row, size_t at) {
  return D3DXVECTOR3(row.F32(at), row.F32(at + 4), row.F32(at + 8));
}

void ComputeGeometry(LevelVolumeRecord& row, LevelVolumeGeometry& g) {
  g.position = RowVector(row, LevelVolumeLayout::kPosition);
  g.halfExtents = RowVector(row, LevelVolumeLayout::kHalfExtents);
  g.yaw = row.F32(LevelVolumeRecord::kYaw);
  g.pitch = row.F32(LevelVolumeRecord::kPitch);
  g.roll = row.F32(LevelVolumeRecord::kRoll);
  const D3DXVECTOR3& p = g.position;

  D3DXMATRIX toOrigin, inverseRotation, back, rotation, place, world;
  D3DXMatrixTranslation(&toOrigin, -p.x, -p.y, -p.z);
  D3DXMatrixRotationYawPitchRoll(&inverseRotation, -g.yaw, -g.pitch, -g.roll);
  D3DXMatrixTranslation(&back, p.x, p.y, p.z);
  // Moves the centre to the origin, turns by the negated angles and moves back. A point in this
  // frame is therefore compared with position plus or minus halfExtents, not with a box around the
  // origin.
  D3DXMatrixMultiply(&g.localMatrix, &toOrigin, &inverseRotation);
  D3DXMatrixMultiply(&g.localMatrix, &g.localMatrix, &back);

  D3DXMatrixRotationYawPitchRoll(&rotation, g.yaw, g.pitch, g.roll);
  D3DXMatrixTranslation(&place, p.x, p.y, p.z);
  D3DXMatrixMultiply(&world, &rotation, &place);
  // The bounds start inside out so that the first corner sets both ends.
  g.boundsMax = D3DXVECTOR3(-1e9f, -1e9f, -1e9f);
  g.boundsMin = D3DXVECTOR3(1e9f, 1e9f, 1e9f);
  for (int i = 0; i < 8; ++i) {
    // Bits 4, 2 and 1 of i pick the sign of x, y and z: corner 5 is (+x, -y, +z).
    const D3DXVECTOR3 local((i & 4) ? g.halfExtents.x : -g.halfExtents.x, (i & 2) ? g.halfExtents.y : -g.halfExtents.y,
                            (i & 1) ? g.halfExtents.z : -g.halfExtents.z);
    D3DXVec3TransformCoord(&g.corners[i], &local, &world);
    const D3DXVECTOR3& c = g.corners[i];
    g.boundsMax = D3DXVECTOR3(std::max(g.boundsMax.x, c.x), std::max(g.boundsMax.y, c.y), std::max(g.boundsMax.z, c.z));
    g.boundsMin = D3DXVECTOR3(std::min(g.boundsMin.x, c.x), std::min(g.boundsMin.y, c.y), std::min(g.boundsMin.z, c.z));
  }
  g.boundsCentre = (g.boundsMax + g.boundsMin) * 0.5f;
  g.boundsHalf = (g.boundsMax - g.boundsMin) * 0.5f;
  g.valid = true;

  // The row's own copies that the level's collision and cameras read: the
  // kind, the centre and the world box.
  row.kind = row.I32(LevelVolumeLayout::kKind);
  // The row's halfExtents becomes the half size of the world box: half extents (100, 10, 10) at a
  // yaw of 90 degrees give (10, 10, 100) here, while g.halfExtents keeps the unturned values.
  for (int k = 0; k < 3; ++k) {
    row.position[k] = p[k];
    row.boxCentre[k] = g.boundsCentre[k];
    row.halfExtents[k] = g.boundsHalf[k];
  }
}

}  // namespace

void UpdateLevelVolumes() {
  // Every entry starts afresh, so nothing computed earlier lingers for a row that is now disabled.
  LevelVolumeGeometries.assign(LevelVolumeRecords.size(), LevelVolumeGeometry());
  for (size_t i = 0; i < LevelVolumeRecords.size(); ++i) {
    if (LevelVolumeRecords[i].Disabled()) continue;
    ComputeGeometry(LevelVolumeRecords[i], LevelVolumeGeometries[i]);
    LevelVolumeGeometries[i].ownIndex = int32_t(i);
  }
}

void ComputeVolumeMatrices(int index) {
  // Script-controlled indices are checked: a bad one changes nothing.
  if (index < 0 || size_t(index) >= LevelVolumeRecords.size()) return;
  if (LevelVolumeGeometries.size() != LevelVolumeRecords.size()) LevelVolumeGeometries.resize(LevelVolumeRecords.size());
  if (LevelVolumeRecords[size_t(index)].Disabled()) return;
  ComputeGeometry(LevelVolumeRecords[size_t(index)], LevelVolumeGeometries[size_t(index)]);
}

// Takes the point into the volume's frame and compares it per axis. The faces are excluded: with
// position.x 100 and halfExtents.x 50, x must lie strictly between 50 and 150. Writing the test
// negated makes a NaN coordinate fail it. The row's enabled state is not looked at.
bool PointInVolume(const D3DXVECTOR3& point, int index) {
  if (index < 0 || size_t(index) >= LevelVolumeGeometries.size() || size_t(index) >= LevelVolumeRecords.size())
    return false;
  const LevelVolumeGeometry& g = LevelVolumeGeometries[size_t(index)];
  if (!g.valid) return false;
  D3DXVECTOR3 q;
  D3DXVec3TransformCoord(&q, &point, &g.localMatrix);
  for (int k = 0; k < 3; ++k) {
    if (!(g.position[k] - g.halfExtents[k] < q[k] && q[k] < g.position[k] + g.halfExtents[k])) return false;
  }
  return true;
}

// Corners come in ComputeGeometry's order; on false the caller's array is left untouched.
bool GetLevelVolumeCorners(int32_t volume, D3DXVECTOR3 corners[8]) {
  if (volume < 0 || size_t(volume) >= LevelVolumeGeometries.size() || size_t(volume) >= LevelVolumeRecords.size())
    return false;
  const LevelVolumeGeometry& g = LevelVolumeGeometries[size_t(volume)];
  if (!g.valid) return false;
  for (int i = 0; i < 8; ++i) corners[i] = g.corners[i];
  return true;
}

namespace {

// True when the segment a -> b (in the volume's frame) meets the volume's box.
bool SegmentEntersVolume(const LevelVolumeGeometry& g, const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  SegmentBox segment;
  MakeSegmentBox(segment, a, b);
  return !SegmentMissesBox(segment, g.position, g.halfExtents);
}

}  // namespace

// Looks along a segment of 100 times viewDirection, so the direction needs length 1 for a reach of
// 100 units. A later match overwrites an earlier one: among several volumes the highest index
// wins, not the nearest.
void UpdateLookedAtVolume(const D3DXVECTOR3& eye, const D3DXVECTOR3& viewDirection) {
  LookedAtVolume = -1;
  const D3DXVECTOR3 end = eye + viewDirection * 100.0f;
  const size_t count = std::min(LevelVolumeRecords.size(), LevelVolumeGeometries.size());
  for (size_t i = 0; i < count; ++i) {
    const LevelVolumeRecord& row = LevelVolumeRecords[i];
    const LevelVolumeGeometry& g = LevelVolumeGeometries[i];
    if (row.Disabled() || !row.Enabled() || !g.valid) continue;
    if (row.kind != 7 && row.kind != 13 && row.kind != 14) continue;
    if (!FrameViewFrustum.IsBoxVisible(g.boundsCentre + g.boundsHalf, g.boundsCentre - g.boundsHalf)) continue;
    D3DXVECTOR3 a, b;
    D3DXVec3TransformCoord(&a, &eye, &g.localMatrix);
    D3DXVec3TransformCoord(&b, &end, &g.localMatrix);
    if (!SegmentEntersVolume(g, a, b)) continue;
    float from[3] = {eye.x, eye.y, eye.z}, to[3] = {end.x, end.y, end.z}, hit[3];
    // The ray runs in world space, against the level itself. Without a hit the whole segment
    // counts.
    if (!RaycastLevelHit(from, to, hit, 3)) {
      LookedAtVolume = int32_t(i);
      continue;
    }
    D3DXVECTOR3 cut;
    const D3DXVECTOR3 worldHit(hit[0], hit[1], hit[2]);
    D3DXVec3TransformCoord(&cut, &worldHit, &g.localMatrix);
    // Tests again with the segment cut at the level hit: a wall 40 units away hides a volume that
    // begins at 60, but not one that begins at 30.
    if (SegmentEntersVolume(g, a, cut)) LookedAtVolume = int32_t(i);
  }
}

namespace {

// Knocks every level object whose box overlaps the box of knock volume `row`
// (kind 1 or 2) and switches the volume off when it knocked any. The boxes
// are compared on the world axes, the volume's rotation ignored; boxes that
// just touch overlap.
void KnockOverlappingObjects(LevelVolumeRecord& row, int32_t kind) {
  const D3DXVECTOR3 centre = RowVector(row, LevelVolumeLayout::kPosition);
  const D3DXVECTOR3 half = RowVector(row, LevelVolumeLayout::kHalfExtents);
  const float strength = row.F32(LevelVolumeLayout::kKnockStrength);
  D3DXVECTOR3 along = RowVector(row, LevelVolumeLayout::kKnockDirection);
  D3DXVec3Normalize(&along, &along);
  const float now = static_cast<float>(SceneClock.load());
  const size_t count = std::min<size_t>(NakModels.count, NakModels.rows.size());
  for (size_t i = 0; i < count; ++i) {
    NakModel& o = NakModels.rows[i];
    if (!o.active || !o.visible || !o.modelReady) continue;
    const D3DXVECTOR3 position(o.position);
    bool overlaps = true;
    // boxMax serves as the object's half size around its position: with half 100 and boxMax 50 on
    // an axis, centres up to 150 apart overlap.
    for (int k = 0; k < 3 && overlaps; ++k)
      overlaps = std::fabs(centre[k] - position[k]) <= o.boxMax[k] + half[k];
    if (!overlaps) continue;
    o.knockPending = 1;
    o.knockStartTime = now;
    D3DXVECTOR3 point = position, direction = along;
    if (kind == kVolumeKindKnockAway) {
      // Up to 25 units either way from the centre, per axis.
      for (int k = 0; k < 3; ++k) {
        // Separate statements fix the order of the two draws, which C++ leaves open within one
        // expression. A difference of 16384 shifts the point by about 12.5 units.
        const int r1 = EngineRand();
        const int r2 = EngineRand();
        point[k] = centre[k] + float(r1 - r2) * 25.0f / 32767.0f;
      }
      const D3DXVECTOR3 away = position - centre;
      D3DXVec3Normalize(&direction, &away);
    }
    for (int k = 0; k < 3; ++k) {
      o.knockPoint[k] = point[k];
      o.knockDirection[k] = direction[k];
    }
    o.knockStrength = strength;
    // Switches the row off at the first knock, but the loop goes on, so every object overlapping
    // in this pass is knocked.
    row.SetU8(LevelVolumeRecord::kEnabled, 0);
  }
}

}  // namespace

// Applies the enabled volumes. A decal volume fires once and a knock volume stays armed until it
// has knocked something; rain volumes stay on and are handed over at each call, the last one
// winning.
void ApplyVolumesToNakModels() {
  constexpr float kRainFade = 10.0f;
  bool rainHandedOver = false;
  const size_t count = std::min(LevelVolumeRecords.size(), LevelVolumeGeometries.size());
  for (size_t i = 0; i < count; ++i) {
    LevelVolumeRecord& row = LevelVolumeRecords[i];
    const LevelVolumeGeometry& g = LevelVolumeGeometries[i];
    if (row.Disabled() || !row.Enabled()) continue;
    const int32_t kind = row.I32(LevelVolumeLayout::kKind);
    if (kind == kVolumeKindKnockAway || kind == kVolumeKindKnockAlong) {
      // Handled before the g.valid test, because the knock reads the stored fields and needs no
      // geometry.
      KnockOverlappingObjects(row, kind);
      continue;
    }
    if (!g.valid) continue;
    if (kind == kVolumeKindDecal) {
      AddDecalAt(g.position, nullptr, 100.0f, 2, 0, 0, 0);
      row.SetU8(LevelVolumeRecord::kEnabled, 0);
    } else if (kind == kVolumeKindRain) {
      // The box corners are given in the volume's frame, to go with localMatrix. The height is the
      // top of the unturned box: centre 200 and half height 50 give 250.
      Rain::SetRainVolume(1, g.localMatrix, std::fabs(g.halfExtents.y) + g.position.y, int32_t(i),
                          g.position + g.halfExtents, g.position - g.halfExtents);
      // The flag is clear only when rain volumes take over anew. Setting fadeStart at each call
      // would keep restarting the fade.
      if (!RainEffect.volumeFlag) RainEffect.fadeStart = float(SceneClock.load());
      RainEffect.fadeDuration = kRainFade;
      RainEffect.volumeFlag = 1;
      rainHandedOver = true;
    }
  }
  // Clears the flag it tests, so this runs once after the last rain volume goes.
  if (!rainHandedOver && RainEffect.volumeFlag) {
    RainEffect.volumeFlag = 0;
    RainEffect.fadeDuration = kRainFade;
  }
}

// Returns null for a bad index, a disabled row, a count below 1 or when there is no scene. The
// shapes are equal boxes in the same place, and without a body description the actor is static.
NxActor* CreateVolumeActor(int index, int shapeCount) {
  if (index < 0 || size_t(index) >= LevelVolumeRecords.size() || shapeCount < 1) return nullptr;
  if (LevelVolumeRecords[size_t(index)].Disabled()) return nullptr;
  Physics* physics = GetPhysics();
  NxScene* scene = physics ? physics->scene() : nullptr;
  if (!scene) return nullptr;
  // Brings the geometry up to date with the row. The call can also resize the table, so the
  // reference g is taken only afterwards.
  ComputeVolumeMatrices(index);
  const LevelVolumeGeometry& g = LevelVolumeGeometries[size_t(index)];
  // Sized once and kept alive until createActor, because desc.shapes holds pointers to these
  // elements.
  std::vector<NxBoxShapeDesc> boxes(static_cast<size_t>(shapeCount));
  NxActorDesc desc;
  for (NxBoxShapeDesc& box : boxes) {
    // PhysX box dimensions are half sizes, here in metres: 150 units become 1.5.
    box.dimensions = NxVec3(g.halfExtents.x * 0.01f, g.halfExtents.y * 0.01f, g.halfExtents.z * 0.01f);
    desc.shapes.pushBack(&box);
  }
  // Row-vector rotation to the scene's column-vector orientation.
  D3DXMATRIX rotation;
  D3DXMatrixRotationYawPitchRoll(&rotation, g.yaw, g.pitch, g.roll);
  const float rows[9] = {rotation._11, rotation._12, rotation._13, rotation._21, rotation._22,
                         rotation._23, rotation._31, rotation._32, rotation._33};
  desc.globalPose.M.setColumnMajor(rows);
  desc.globalPose.t = NxVec3(g.position.x * 0.01f, g.position.y * 0.01f, g.position.z * 0.01f);
  return scene->createActor(desc);
}

// Moves the centre only, in the stored record, the row's copy and the geometry. localMatrix,
// corners and bounds keep the old place until ComputeVolumeMatrices runs for this index.
void SetLevelVolumePosition(int index, const D3DXVECTOR3& position) {
  if (index < 0 || size_t(index) >= LevelVolumeRecords.size()) return;
  LevelVolumeRecord& row = LevelVolumeRecords[size_t(index)];
  for (int k = 0; k < 3; ++k) {
    row.SetF32(LevelVolumeLayout::kPosition + 4 * size_t(k), position[k]);
    row.position[k] = position[k];
  }
  if (size_t(index) < LevelVolumeGeometries.size()) LevelVolumeGeometries[size_t(index)].position = position;
}

// Lays the first four vertices of the linked water surface over the top face of the volume. Only
// an enabled water row is handled; a surface that is missing or has fewer than 4 vertices is
// logged and left alone.
void UpdateWaterVolume(int index) {
  if (index < 0 || size_t(index) >= LevelVolumeRecords.size()) return;
  const LevelVolumeRecord& row = LevelVolumeRecords[size_t(index)];
  if (row.Disabled() || !row.Enabled() || row.I32(LevelVolumeLayout::kKind) != kVolumeKindWater) return;
  const int32_t link = row.I32(LevelVolumeLayout::kWaterSurface);
  WaterSurface* w = GetWaterSurface(link);
  if (!w || w->vertices.size() < 4) {
    ENGINE_LOG(3, "level volume %d: water surface %d does not exist", index, link);
    return;
  }
  const D3DXVECTOR3 p = RowVector(row, LevelVolumeLayout::kPosition);
  const D3DXVECTOR3 h = RowVector(row, LevelVolumeLayout::kHalfExtents);
  w->centre = p;
  w->topCentre = D3DXVECTOR3(p.x, p.y + h.y, p.z);

  // Past the null check there is no early return, so a successful Lock always reaches Unlock.
  WaterVertex* v = w->Lock();
  if (!v) return;
  // The top face, turned with the volume.
  D3DXMATRIX rotation;
  D3DXMatrixRotationYawPitchRoll(&rotation, row.F32(LevelVolumeRecord::kYaw), row.F32(LevelVolumeRecord::kPitch),
                                 row.F32(LevelVolumeRecord::kRoll));
  const D3DXVECTOR3 offsets[4] = {{h.x, h.y, h.z}, {h.x, h.y, -h.z}, {-h.x, h.y, -h.z}, {-h.x, h.y, h.z}};
  D3DXVECTOR3 turned[4];
  float minX = 1e9f, minZ = 1e9f;
  for (int i = 0; i < 4; ++i) {
    D3DXVec3TransformCoord(&turned[i], &offsets[i], &rotation);
    minX = std::min(minX, turned[i].x);
    minZ = std::min(minZ, turned[i].z);
  }
  constexpr float kTexelScale = 0.00125f;  // one repeat per 800 units
  // Texture coordinates count from the smallest x and z of the turned face. An unturned face with
  // half size 400 spans 800 units, and 800 * 0.00125 gives one repeat.
  const float uvs[4][2] = {{(turned[0].x - minX) * kTexelScale, (turned[0].z - minZ) * kTexelScale},
                           {(turned[1].x - minX) * kTexelScale, 0.0f},
                           {0.0f, 0.0f},
                           {0.0f, (turned[3].z - minZ) * kTexelScale}};
  for (int i = 0; i < 4; ++i) {
    const D3DXVECTOR3 world = turned[i] + p;
    for (int k = 0; k < 3; ++k) v[i].position[k] = world[k];
    v[i].normal[0] = 0.0f;
    v[i].normal[1] = 1.0f;
    v[i].normal[2] = 0.0f;
    for (uint8_t& c : v[i].colour) c = 255;
    v[i].uv[0] = uvs[i][0];
    v[i].uv[1] = uvs[i][1];
    w->corners[i] = world;
  }
  // Needs the positions and texture coordinates of three corners, so it cannot join the loop
  // above. All four vertices use triangle 0, 1, 2 and so share one tangent basis.
  for (int i = 0; i < 4; ++i)
    ComputeTriangleTangent(v[0].position, v[1].position, v[2].position, v[0].uv, v[1].uv, v[2].uv, v[i].normal,
                           v[i].tangent, v[i].binormal);
  // Bounds over every vertex of the surface.
  w->boundsMax = D3DXVECTOR3(-1e9f, -1e9f, -1e9f);
  w->boundsMin = D3DXVECTOR3(1e9f, 1e9f, 1e9f);
  for (const WaterVertex& vertex : w->vertices) {
    for (int k = 0; k < 3; ++k) {
      w->boundsMax[k] = std::max(w->boundsMax[k], vertex.position[k]);
      w->boundsMin[k] = std::min(w->boundsMin[k], vertex.position[k]);
    }
  }
  w->boundsCentre = (w->boundsMax + w->boundsMin) * 0.5f;
  w->boundsHalf = (w->boundsMax - w->boundsMin) * 0.5f;
  w->Unlock();
}

// The boxes are drawn only at debug level 2, but the rest runs at each call and refreshes
// LookedAtVolume. Skipping this function when debugging is off would skip that update too.
void DrawVolumesDebug() {
  IDirect3DDevice9* device = RenderDevice.device;
  if (cv::debug == 2 && UnitBoxMesh && device) {
    const size_t count = std::min(LevelVolumeRecords.size(), LevelVolumeGeometries.size());
    for (size_t i = 0; i < count; ++i) {
      const LevelVolumeRecord& row = LevelVolumeRecords[i];
      const LevelVolumeGeometry& g = LevelVolumeGeometries[i];
      if (row.Disabled() || !row.Enabled() || !g.valid) continue;
      if (row.kind != 7 && row.kind != 13 && row.kind != 14) continue;
      D3DXMATRIX scale, rotation, translation, world;
      D3DXMatrixScaling(&scale, 2.0f * g.halfExtents.x, 2.0f * g.halfExtents.y, 2.0f * g.halfExtents.z);
      D3DXMatrixRotationYawPitchRoll(&rotation, g.yaw, g.pitch, g.roll);
      D3DXMatrixTranslation(&translation, g.position.x, g.position.y, g.position.z);
      // With row vectors the order reads left to right: scale, turn, move. Scaling after the turn
      // would skew the box.
      world = scale * rotation * translation;
      device->SetTransform(D3DTS_WORLD, &world);
      UnitBoxMesh->DrawSubset(0);
      // Puts the identity back so that later drawing does not inherit this box's transform.
      D3DXMatrixIdentity(&world);
      device->SetTransform(D3DTS_WORLD, &world);
    }
  }
  const D3DXVECTOR3 eye(CameraState.eye), target(CameraState.target);
  D3DXVECTOR3 view = target - eye;
  // Unit length is what makes the reach in UpdateLookedAtVolume 100 units.
  D3DXVec3Normalize(&view, &view);
  UpdateLookedAtVolume(eye, view);
  DrawPhysicsDebug();
}
