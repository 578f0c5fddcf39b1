/*
 * Builds world boxes for the zone portals of a loaded scene, opens portals from game flags each
 * frame, hides rooms behind closed ones and moves the camera to a chosen portal.
 * BuildZonePortalBoxes must run first, because UpdateZonePortals and ZonePortalsHideBox read the
 * turned box it writes into each record. UpdateZonePortals then leaves its count of closed portals
 * in ClosedPortals, which lets ZonePortalsHideBox return early. JumpToNextPortal walks the same
 * records from PortalCursor and hands the index it finds to MoveCameraToPortal.
 */
#include "scene/visibility/ZonePortals.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/math/MathUtilRandom.h"
#include "persons/PersonControl.h"
#include "persons/PersonTable.h"
#include "scene/visibility/Visibility.h"
#include "scene/FixedCamera.h"
#include "device/CameraState.h"
#include "world/LevelTrigger.h"
#include "world/SceneRecords.h"

int32_t PortalCursor = 0;
char JumpLabelText[256] = {};

namespace {

using namespace zoneportal;

// Written once at the end of UpdateZonePortals; a portal opened elsewhere between two updates
// stays in the count until the next one.
int ClosedPortals = 0;

D3DXVECTOR3 Vec(const ZonePortalRecord& p, size_t off) {
  return D3DXVECTOR3(p.F32(off), p.F32(off + 4), p.F32(off + 8));
}

void SetVec(ZonePortalRecord& p, size_t off, const D3DXVECTOR3& v) {
  p.SetF32(off, v.x);
  p.SetF32(off + 4, v.y);
  p.SetF32(off + 8, v.z);
}

// Condition k starts at byte 980 + 12k: comparison code, then flag index at +4 and value at +8.
// The unsigned index test also rejects negative indices.
bool ValidCondition(const ZonePortalRecord& p, int k) {
  const size_t at = kConditions + size_t(k) * kConditionStride;
  const uint8_t op = p.U8(at);
  return (op == 1 || op == 2) && p.U32(at + 4) < uint32_t(kGlobalFlagCount);
}

bool ConditionHolds(const ZonePortalRecord& p, int k) {
  if (!ValidCondition(p, k)) return false;
  const size_t at = kConditions + size_t(k) * kConditionStride;
  const uint32_t index = p.U32(at + 4);
  const int32_t flag = GlobalFlags[index].load();
  const int32_t value = p.I32(at + 8);
  // "At least" compares as unsigned 32-bit numbers: -1 passes every value.
  return p.U8(at) == 1 ? flag == value : uint32_t(flag) >= uint32_t(value);
}

// A portal without a usable condition could not be opened by UpdateZonePortals, so HidesRoom does
// not let it hide anything.
bool HasCondition(const ZonePortalRecord& p) {
  for (int k = 0; k < int(kConditionCount); ++k)
    if (ValidCondition(p, k)) return true;
  return false;
}

bool Evaluated(const ZonePortalRecord& p) { return p.U8(kDisabled) == 0 && p.U8(kJumpTarget) == 0; }

bool HidesRoom(const ZonePortalRecord& p) { return Evaluated(p) && p.U8(kOpen) == 0 && HasCondition(p); }

}  // namespace

void BuildZonePortalBoxes() {
  for (ZonePortalRecord& p : ZonePortalRecords) {
    // 1. The name ends three characters after its first ".".
    char* name = reinterpret_cast<char*>(p.bytes + kName);
    // The length limit of 262 keeps the terminator inside the name field, just before the position
    // at byte 264.
    const size_t length = strnlen(name, kPosition - kName - 1);
    name[length] = '\0';
    if (char* dot = static_cast<char*>(std::memchr(name, '.', length))) {
      // For "door.max_01" the dot is at 4, so end is 8 and the name becomes "door.max".
      const size_t end = size_t(dot - name) + 4;
      if (end < length) name[end] = '\0';
    }
    // 2. Local box.
    const D3DXVECTOR3 a = Vec(p, kCornerA), b = Vec(p, kCornerB);
    const D3DXVECTOR3 lo(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
    const D3DXVECTOR3 hi(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
    // From here on corner A holds the maximum and corner B the minimum, whichever way round the
    // scene file had them.
    SetVec(p, kCornerA, hi);
    SetVec(p, kCornerB, lo);
    // 3. Axis box.
    const D3DXVECTOR3 position = Vec(p, kPosition);
    SetVec(p, kAxisMin, position + lo);
    SetVec(p, kAxisMax, position + hi);
    // 4. Turned box: the local corners turned about y, then moved.
    D3DXMATRIX turn, move, m;
    D3DXMatrixRotationY(&turn, p.F32(kTurn));
    D3DXMatrixTranslation(&move, position.x, position.y, position.z);
    // D3DX transforms row vectors, so the left matrix acts first: the box turns about its own
    // origin and only then moves.
    D3DXMatrixMultiply(&m, &turn, &move);
    D3DXVECTOR3 tmin(1e30f, 1e30f, 1e30f), tmax(-1e30f, -1e30f, -1e30f);
    for (int c = 0; c < 8; ++c) {
      // The three bits of c pick low or high per axis; c = 5 gives high x, low y, high z.
      const D3DXVECTOR3 corner((c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z);
      D3DXVECTOR3 w;
      D3DXVec3TransformCoord(&w, &corner, &m);
      tmin = D3DXVECTOR3(std::min(tmin.x, w.x), std::min(tmin.y, w.y), std::min(tmin.z, w.z));
      tmax = D3DXVECTOR3(std::max(tmax.x, w.x), std::max(tmax.y, w.y), std::max(tmax.z, w.z));
    }
    SetVec(p, kTurnedMin, tmin);
    SetVec(p, kTurnedMax, tmax);
    // 5. Centre, at the position's height.
    D3DXVECTOR3 centre = (tmin + tmax) * 0.5f;
    centre.y = position.y;
    SetVec(p, kCentre, centre);
  }
}

int UpdateZonePortals() {
  int closed = 0;
  for (ZonePortalRecord& p : ZonePortalRecords) {
    if (!Evaluated(p)) continue;
    for (int k = 0; k < int(kConditionCount); ++k) {
      if (ConditionHolds(p, k)) {
        // This function only ever sets the open byte, so a portal stays open after its flag
        // changes back.
        p.SetU8(kOpen, 1);
        break;
      }
    }
    p.SetU8(kInView, IsBoxOutsideView(Vec(p, kTurnedMin), Vec(p, kTurnedMax)) == 0 ? 1 : 0);
    // Tested after the conditions, so a portal opened in this pass no longer counts as closed.
    if (HidesRoom(p)) ++closed;
  }
  ClosedPortals = closed;
  return int(ZonePortalRecords.size());
}

int ClosedZonePortalCount() { return ClosedPortals; }

bool ZonePortalsHideBox(const D3DXVECTOR3& min, const D3DXVECTOR3& max) {
  if (ClosedPortals == 0) return false;
  for (const ZonePortalRecord& p : ZonePortalRecords) {
    if (!HidesRoom(p)) continue;
    const D3DXVECTOR3 lo = Vec(p, kTurnedMin), hi = Vec(p, kTurnedMax);
    // Touching sides count as inside. A box that sticks out of the portal on one axis stays drawn.
    if (min.x >= lo.x && min.y >= lo.y && min.z >= lo.z && max.x <= hi.x && max.y <= hi.y && max.z <= hi.z)
      return true;
  }
  return false;
}

void MoveCameraToPortal(int index) {
  if (index < 0 || size_t(index) >= ZonePortalRecords.size()) return;
  const ZonePortalRecord& p = ZonePortalRecords[size_t(index)];
  const D3DXVECTOR3 position = Vec(p, kPosition);
  const float turn = p.F32(kTurn);
  // The hero's mover follows the camera once the entity code places it.
  // 2. Eye and camera positions; the target one unit ahead along the turn.
  const float eye[3] = {position.x, position.y, position.z};
  for (int i = 0; i < 3; ++i) {
    CameraState.eye[i] = eye[i];
    CameraState.freeCamera[i] = eye[i];
  }
  // A turn of 0 looks along +z, a quarter turn along +x.
  CameraState.target[0] = position.x + std::sin(turn);
  CameraState.target[1] = position.y;
  CameraState.target[2] = position.z + std::cos(turn);
  // 3. Yaw from the portal, level pitch.
  LookAngles.yaw = turn;
  LookAngles.cameraYaw = turn;
  LookAngles.pitch = 0.0f;
  LookAngles.cameraPitch = 0.0f;
  // 4. Persons gather around the portal, at most 5 units away in x and z.
  for (int i = 0; i < kPersonTableSize && i < PersonCount; ++i) {
    const PersonRecord* person = PersonTable[i];
    if (!person || !person->active) continue;
    float target[3] = {position.x, position.y, position.z};
    // A random difference of 32767 gives 0.5, times 10 is 5 units.
    target[0] += float(EngineRand() - EngineRand()) * 1.5259254723787308e-05f * 10.0f;
    target[2] += float(EngineRand() - EngineRand()) * 1.5259254723787308e-05f * 10.0f;
    MovePersonToPoint(i, target, 0, 0, 1);
  }
}

void JumpToNextPortal() {
  const int count = int(ZonePortalRecords.size());
  for (int i = std::max(PortalCursor, 0); i < count; ++i) {
    const ZonePortalRecord& p = ZonePortalRecords[size_t(i)];
    if (p.U8(kDisabled) == 1 || !p.U8(kOpen) || !p.U8(kJumpTarget)) continue;
    PortalCursor = i + 1;
    // The label field may fill all 256 bytes: keep room for the terminator.
    std::memcpy(JumpLabelText, p.bytes + kLabel, sizeof JumpLabelText - 1);
    JumpLabelText[sizeof JumpLabelText - 1] = '\0';
    MoveCameraToPortal(i);
    return;
  }
  // No move happens in this call; the next one searches from the first portal again.
  PortalCursor = 0;
}
