/*
 * Keeps a fixed table of short-lived light segments, fills it from two sources and turns it into
 * additive strips that face the camera. A slot is in use while its life is above 0, so writers
 * search for a free one and drop the beam when none is left. UpdateLightBolts ages the table
 * before the bolts write to it and DrawBeams only reads it, so the update comes first in a frame.
 * BeamTableLock guards the slots and the bolt marks, and the helpers that touch them expect the
 * caller to hold it.
 */
#include "render/Beams.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "core/MathUtilRandom.h"
#include "platform/d3d9/d3d9.h"
#include "render/CameraState.h"
#include "render/FrameClock.h"
#include "render/FrameDrawCounters.h"
#include "render/KeptDrawStates.h"
#include "render/RenderDevice.h"
#include "world/CollisionQueries.h"
#include "world/SceneRecords.h"

BeamTableRecord BeamTable;
std::mutex BeamTableLock;

namespace {

// Read by AddBeam without the lock, so it must be bound before another thread can fire.
BeamHitTests g_hitTests;
// The slots the bolts wrote in the last update: a bolt's beam lasts one
// frame, whatever the frame's length (even the first frame's 0 ticks).
bool g_boltSlots[kBeamTableSize] = {};

float Ticks() { return AveragedFrameFactor.load(std::memory_order_relaxed); }

D3DXVECTOR3 Vec(const LightBoltRecord& b, size_t off) {
  return D3DXVECTOR3(b.F32(off), b.F32(off + 4), b.F32(off + 8));
}

// (rand() - rand()) / 65534: a term centred on 0, the spread's full width.
float Symmetric() { return float(EngineRand() - EngineRand()) / 65534.0f; }

// The slot stays free until the caller writes a life above 0, so the lock must be held from this
// search through that write.
int FreeSlot() {
  for (int i = 0; i < kBeamTableSize; ++i)
    if (BeamTable.slots[i].life <= 0.0f) return i;
  return -1;
}

bool Finite(const D3DXVECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Kind 1 wraps and kind 2 bounces; other kinds stay still. With limit 10, speed 4, offset 8 and t
// 1, the sum 12 becomes -10 for kind 1. Kind 2 stops at 10 and flips its direction byte, so the
// next step gives 6.
void MoveBolt(LightBoltRecord& b, float t) {
  const uint8_t kind = b.U8(bolt::kMotion);
  if (kind != 1 && kind != 2) return;
  for (size_t axis = 0; axis < 3; ++axis) {
    const float limit = b.F32(bolt::kLimits + 4 * axis), speed = b.F32(bolt::kSpeeds + 4 * axis);
    float offset = b.F32(bolt::kOffset + 4 * axis);
    if (kind == 1) {
      offset += speed * t;
      if (offset > limit) offset = -limit;
      else if (offset < -limit) offset = limit;
    } else {
      const size_t dirAt = bolt::kDirections + axis;
      offset += b.U8(dirAt) == 0 ? speed * t : -speed * t;
      if (offset > limit) {
        offset = limit;
        b.SetU8(dirAt, b.U8(dirAt) == 0 ? 1 : 0);
      } else if (offset < -limit) {
        offset = -limit;
        b.SetU8(dirAt, b.U8(dirAt) == 0 ? 1 : 0);
      }
    }
    b.SetF32(bolt::kOffset + 4 * axis, offset);
  }
}

// The layout must match the FVF set in DrawBeams: position first, then the diffuse colour.
struct BeamVertex {
  float position[3];
  uint32_t colour;
};
constexpr int kDrawnSegments = 8;  // the strip's steps (the width tapers along them)

}  // namespace

void SetBeamHitTests(const BeamHitTests& tests) { g_hitTests = tests; }

void AddBeam(const D3DXVECTOR3& start, const D3DXVECTOR3& end, int32_t value, float param, float life,
             uint8_t switch1, float float1, uint8_t switch2, float float2, uint8_t switch3, float float3, int32_t tag,
             float width, float fullLength, int32_t skipPerson) {
  // A NaN life would fail both the free test and the ageing test, holding its slot until the table
  // is cleared.
  if (!Finite(start) || !Finite(end) || !std::isfinite(life) || !std::isfinite(width) || !std::isfinite(fullLength))
    return;
  const D3DXVECTOR3 span = end - start;
  // Taken before the cut: the segment count and the widths follow the requested length, not the
  // shortened one.
  const float length = D3DXVec3Length(&span);
  // The segment is cut before the table is locked (the hit tests take a
  // while, and the frame shares the table).
  D3DXVECTOR3 cut = end;
  if (life > 0.0f) {
    float hit[3];
    // Each test runs on the segment the previous one left, so a later hit can only shorten the
    // beam further.
    if (RaycastLevelHit(start, cut, hit, 3)) cut = D3DXVECTOR3(hit);
    D3DXVECTOR3 at;
    if (g_hitTests.segmentHitsWorld && g_hitTests.segmentHitsWorld(start, cut, &at) != -1) cut = at;
    if (g_hitTests.segmentHitsPersons && g_hitTests.segmentHitsPersons(start, cut, &at, skipPerson) != -1) cut = at;
  }
  std::lock_guard<std::mutex> lock(BeamTableLock);
  const int slot = FreeSlot();
  if (slot < 0) return;
  Beam& b = BeamTable.slots[slot];
  b.start = start;
  b.end = cut;
  b.value = value;
  b.param = param;
  b.switch1 = switch1;
  b.float1 = float1;
  b.switch2 = switch2;
  b.float2 = float2;
  b.switch3 = switch3;
  b.float3 = float3;
  b.tag = tag;
  b.life = life >= 0.0f ? life : 1.0f;
  // One segment per 60 units, made even and held to 16..256: length 1500 gives 25, then 24. The
  // 1e6 cap keeps the conversion to int in range.
  int32_t n = int32_t(std::min(length / 60.0f, 1e6f));
  n -= n % 2;
  b.segments = std::clamp(n, 16, 256);
  // A span shorter than fullLength narrows the beam: length 100 of 200 with width 4 gives w = 2
  // and widths 1, 2, 1.
  const float f = fullLength > length ? length / fullLength : 1.0f;
  const float w = f * width;
  b.widths[0] = w / 2;
  b.widths[1] = w;
  b.widths[2] = w / 2;
  if (uint32_t(slot) >= BeamTable.highWater) BeamTable.highWater = uint32_t(slot) + 1;
}

namespace {

// Takes no lock itself, because UpdateLightBolts calls it with the non-recursive mutex already
// held.
void WriteBoltBeam(size_t index) {
  if (index >= LightBolts.size()) return;
  const int slot = FreeSlot();
  if (slot < 0) return;
  const LightBoltRecord& r = LightBolts[index];
  Beam& b = BeamTable.slots[slot];
  const D3DXVECTOR3 offset = Vec(r, bolt::kOffset);
  b.start = offset + Vec(r, bolt::kFirstPoint);
  b.end = offset + Vec(r, bolt::kSecondPoint);
  float hit[3];
  if (RaycastLevelHit(b.start, b.end, hit, 3)) b.end = D3DXVECTOR3(hit);
  // The floor keeps the beam visible in a frame of 0 ticks, where a life of 0 would mark the slot
  // free.
  b.life = std::max(Ticks(), 1e-3f);
  g_boltSlots[slot] = true;
  b.value = r.I32(bolt::kValue);
  b.param = r.F32(bolt::kParam);
  b.switch1 = r.U8(bolt::kSwitch1);
  b.float1 = r.F32(bolt::kFloat1);
  b.switch2 = r.U8(bolt::kSwitch2);
  b.float2 = r.F32(bolt::kFloat2);
  b.switch3 = r.U8(bolt::kSwitch3);
  b.float3 = r.F32(bolt::kFloat3);
  b.segments = r.I32(bolt::kSegments);
  for (int k = 0; k < 3; ++k) b.widths[k] = r.F32(bolt::kWidths + 4 * size_t(k));
}

}  // namespace

void EmitBoltBeam(size_t index) {
  std::lock_guard<std::mutex> lock(BeamTableLock);
  WriteBoltBeam(index);
}

void UpdateLightBolts() {
  const float t = Ticks();
  std::lock_guard<std::mutex> lock(BeamTableLock);
  // The beams of the last frame age first: a bolt's beam (life of one
  // frame) is gone before the bolt writes the next, and shot beams free
  // their slots when their life has run out.
  for (int i = 0; i < kBeamTableSize; ++i) {
    Beam& b = BeamTable.slots[i];
    // Subtracting t would not do here: at 0 ticks the beam would outlive its frame and the bolt
    // would fill a second slot.
    if (g_boltSlots[i]) b.life = 0.0f;
    else if (b.life > 0.0f) b.life -= t;
    g_boltSlots[i] = false;
  }
  for (size_t i = 0; i < LightBolts.size(); ++i) {
    LightBoltRecord& b = LightBolts[i];
    // A skipped bolt is frozen: neither its offset nor its blink timer advances.
    if (!b.U8(bolt::kEnabled) || b.U8(bolt::kReserved) != 0) continue;
    MoveBolt(b, t);
    if (b.U8(bolt::kAlwaysLit)) {
      WriteBoltBeam(i);
      continue;
    }
    const float timer = b.F32(bolt::kBlinkTimer) - t;
    b.SetF32(bolt::kBlinkTimer, timer);
    // The beam is written before the timer is checked, so the frame in which the lit time runs out
    // still shows it. A dark bolt that turns lit here writes its first beam in the next update.
    if (b.U8(bolt::kLitNow)) {
      WriteBoltBeam(i);
      if (timer <= 0.0f) {
        b.SetU8(bolt::kLitNow, 0);
        // With dark time 10 and spread 4, a random difference of 32767 adds 2 and gives 12.
        b.SetF32(bolt::kBlinkTimer, b.F32(bolt::kDarkTime) + Symmetric() * b.F32(bolt::kDarkSpread));
      }
    } else if (timer <= 0.0f) {
      b.SetU8(bolt::kLitNow, 1);
      b.SetF32(bolt::kBlinkTimer, b.F32(bolt::kLitTime) + Symmetric() * b.F32(bolt::kLitSpread));
    }
  }
}

void ClearBeamTable() {
  std::lock_guard<std::mutex> lock(BeamTableLock);
  for (Beam& b : BeamTable.slots) b.life = 0.0f;
  for (bool& bolt : g_boltSlots) bolt = false;
  BeamTable.highWater = 0;
}

void DrawBeams() {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return;
  const D3DXVECTOR3 eye(CameraState.eye[0], CameraState.eye[1], CameraState.eye[2]);
  std::vector<BeamVertex> vertices;
  std::unique_lock<std::mutex> lock(BeamTableLock);
  for (const Beam& b : BeamTable.slots) {
    if (b.life <= 0.0f) continue;
    D3DXVECTOR3 axis = b.end - b.start;
    // A zero-length beam has no direction to build a strip along.
    if (D3DXVec3LengthSq(&axis) <= 0.0f) continue;
    const D3DXVECTOR3 mid = (b.start + b.end) * 0.5f, toEye = eye - mid;
    D3DXVECTOR3 side;
    D3DXVec3Cross(&side, &axis, &toEye);
    // The cross product vanishes when the eye lies on the beam's line, leaving no sideways
    // direction to normalise.
    if (D3DXVec3LengthSq(&side) <= 0.0f) continue;
    D3DXVec3Normalize(&side, &side);
    // The top byte of value is dropped, so 0x12FF8000 draws as 0xFFFF8000.
    const uint32_t rgb = b.value ? uint32_t(b.value) & 0xFFFFFFu : 0xFFFFFFu;
    const uint32_t colour = 0xFF000000u | rgb;
    // Start, middle and end widths, linear between them.
    auto halfWidth = [&](float s) {
      // Halved because the strip extends this far to both sides of the axis. Widths 1, 2, 1 at s =
      // 0.25 give 0.5 * 1.5 = 0.75.
      return 0.5f * (s < 0.5f ? b.widths[0] + (b.widths[1] - b.widths[0]) * s * 2
                              : b.widths[1] + (b.widths[2] - b.widths[1]) * (s - 0.5f) * 2);
    };
    for (int k = 0; k < kDrawnSegments; ++k) {
      const float s0 = float(k) / kDrawnSegments, s1 = float(k + 1) / kDrawnSegments;
      const D3DXVECTOR3 p0 = b.start + axis * s0, p1 = b.start + axis * s1;
      const D3DXVECTOR3 a0 = side * halfWidth(s0), a1 = side * halfWidth(s1);
      const D3DXVECTOR3 quad[4] = {p0 - a0, p0 + a0, p1 - a1, p1 + a1};
      // Two triangles sharing the edge 1-2, so each beam adds 8 * 6 = 48 vertices.
      static const int kOrder[6] = {0, 1, 2, 2, 1, 3};
      for (int i : kOrder) vertices.push_back({{quad[i].x, quad[i].y, quad[i].z}, colour});
    }
  }
  // The vertices are copies, so other threads can use the table during the device calls.
  lock.unlock();
  if (vertices.empty()) return;
  const KeptDrawStates kept(d);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  d->SetTransform(D3DTS_WORLD, &identity);
  d->SetVertexShader(nullptr);
  d->SetPixelShader(nullptr);
  d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  d->SetTexture(0, nullptr);
  // Both stages' arguments select the vertex colour, so no texture is needed.
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetRenderState(D3DRS_LIGHTING, FALSE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  // One plus one adds the beams to the picture, so they need no sorting among themselves and their
  // alpha does not scale them.
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  const UINT triangles = UINT(vertices.size() / 3);
  d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, triangles, vertices.data(), sizeof(BeamVertex));
  FrameDrawCounters.Add(uint32_t(vertices.size()), triangles);
}
