/*
 * Finds the level volume that blocks the line from the listener to a sound and turns its material
 * into a level and two ratios that the sound fades towards. TestOcclusionAt picks the hit with
 * FindOccluder and sets the target through ApplyMaterial; AdvanceOcclusion then moves the current
 * values towards that target, so it has to run regularly for a test to be heard. Voices, sources
 * and emitters share this path and differ in throttling. The EAX functions at the end are
 * separate: they write buffer properties directly and do not touch the fade state.
 */
#include "sound/SoundOcclusion.h"

#include <cmath>
#include <mutex>

#include "core/ConsoleVars.h"
#include "platform/dsound/dsound.h"
#include "device/FrameClock.h"
#include "sound/SoundDevice.h"
#include "sound/SoundEmitters.h"
#include "sound/SoundSources.h"
#include "sound/VoiceTable.h"

// While this is true, throttled tests do not examine the volumes, which limits the search to one
// such sound.
std::atomic<bool> OcclusionTestedThisFrame{false};

namespace {

std::mutex g_customRowLock;
OccluderVolumeRows g_volumeRows;

// Row `index` of the level volume table; false past the table or unbound.
bool Volume(size_t index, OccluderVolume& out) {
  // Also rejects an entry without a row image, so callers may dereference row after a true result.
  return g_volumeRows.volume && g_volumeRows.volume(index, out) && out.row;
}

// The six faces of a volume's box as four corner indices each; a face
// (a, b, c, d) is tested as the triangles (a, b, c) and (d, c, b).
constexpr int BoxFaceCorners[6][4] = {{3, 1, 2, 0}, {6, 7, 2, 3}, {6, 4, 7, 5},
                                   {5, 4, 1, 0}, {2, 0, 6, 4}, {7, 5, 3, 1}};

// Ray (origin, unit direction) against a triangle, both sides: the distance
// along the ray, or -1.
float RayTriangle(const D3DXVECTOR3& o, const D3DXVECTOR3& d, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                  const D3DXVECTOR3& c) {
  // The Möller–Trumbore test: u and v are the hit's barycentric coordinates, and it lies inside
  // while u, v and 1 - u - v are not negative. Taking the absolute value of det accepts both
  // facings; a value near zero means a ray parallel to the triangle or a triangle without area.
  // The result is a distance only because d has unit length.
  const D3DXVECTOR3 e1 = b - a, e2 = c - a;
  D3DXVECTOR3 p;
  D3DXVec3Cross(&p, &d, &e2);
  const float det = D3DXVec3Dot(&e1, &p);
  if (std::fabs(det) < 1e-9f) return -1.0f;
  const float inv = 1.0f / det;
  const D3DXVECTOR3 t = o - a;
  const float u = D3DXVec3Dot(&t, &p) * inv;
  if (u < 0.0f || u > 1.0f) return -1.0f;
  D3DXVECTOR3 q;
  D3DXVec3Cross(&q, &t, &e1);
  const float v = D3DXVec3Dot(&d, &q) * inv;
  if (v < 0.0f || u + v > 1.0f) return -1.0f;
  const float dist = D3DXVec3Dot(&e2, &q) * inv;
  return dist >= 0.0f ? dist : -1.0f;
}

// Segment (centre m, half delta h) against a box (centre c, half extents e):
// separated along a world axis or along a cross product of h with an axis.
bool Separated(const D3DXVECTOR3& m, const D3DXVECTOR3& h, const D3DXVECTOR3& c, const D3DXVECTOR3& e) {
  // A separating-axis test. For a segment of half length 5 along x and a box of half width 2 with
  // centres 8 apart, 8 > 2 + 5, so they cannot touch. The 1e-3 margin on the cross-product axes
  // keeps rounding from reporting a separation when the segment runs nearly parallel to an axis.
  const D3DXVECTOR3 d = m - c;
  const float ah[3] = {std::fabs(h.x), std::fabs(h.y), std::fabs(h.z)};
  if (std::fabs(d.x) > e.x + ah[0] || std::fabs(d.y) > e.y + ah[1] || std::fabs(d.z) > e.z + ah[2]) return true;
  if (std::fabs(d.y * h.z - d.z * h.y) > e.y * ah[2] + e.z * ah[1] + 1e-3f) return true;
  if (std::fabs(d.z * h.x - d.x * h.z) > e.x * ah[2] + e.z * ah[0] + 1e-3f) return true;
  if (std::fabs(d.x * h.y - d.y * h.x) > e.x * ah[1] + e.y * ah[0] + 1e-3f) return true;
  return false;
}

// Reads the outgoing target's ratios, so call it before OcclusionTarget is replaced. The level
// starts from its current value, so a change during a fade causes no jump in level.
void StartFade(OcclusionState& s) {
  s.OcclusionFading = 1;
  s.OcclusionFadeStart = float(SceneClock.load());
  s.OcclusionFadeDuration = kOcclusionFadeSeconds;
  s.OcclusionFadeFrom = OcclusionValues{s.OcclusionCurrent.level, s.OcclusionTarget.lfRatio, s.OcclusionTarget.roomRatio};
}

// Steps 5 to 7 of the test with a found (or stored) material.
void ApplyMaterial(OcclusionState& s, int material, uint8_t flag, int volume) {
  // Covers a miss (-1), "none" (9) and larger bytes from a row, which also keeps the preset index
  // below within 0 to 8. The fade starts only when the material changes; otherwise repeated misses
  // would restart its clock each time and it would not finish. Going from material 3 to a miss
  // fades the level back to 0.
  if (material < 0 || material >= kOcclusionMaterialNone) {
    if (material != s.OcclusionMaterial) {
      s.OcclusionMaterial = material;
      StartFade(s);
    }
    s.OcclusionTarget = OcclusionValues{};
    return;
  }
  EaxMaterialPreset row;
  if (material == kOcclusionMaterialCustom) {
    // The custom row: the hit volume's own values (sounds are tested on
    // several threads, so the shared row is written and read under a lock).
    std::lock_guard<std::mutex> lock(g_customRowLock);
    OccluderVolume v;
    // ReapplyOcclusion passes -1 here and takes the custom row as last written.
    if (volume >= 0 && Volume(size_t(volume), v)) {
      const RecordImage<932>& r = *v.row;
      EaxMaterialPresets[kOcclusionMaterialCustom] = EaxMaterialPreset{r.I32(OccluderLayout::kLevel), r.F32(OccluderLayout::kLFRatio),
                                                r.F32(OccluderLayout::kRoomRatio)};
    }
    row = EaxMaterialPresets[kOcclusionMaterialCustom];
  } else {
    row = EaxMaterialPresets[material];
  }
  // Compared before the target is overwritten. An equal level leaves a running fade undisturbed,
  // and without a fade new ratios take effect at the next AdvanceOcclusion.
  if (row.level != s.OcclusionTarget.level) StartFade(s);
  s.OcclusionTarget = OcclusionValues{row.level, row.lfRatio, row.roomRatio};
  s.OcclusionMaterial = material;
  s.OccluderFlag = flag;
}

}  // namespace

void SetOccluderVolumeRows(const OccluderVolumeRows& rows) { g_volumeRows = rows; }

OccluderHit FindOccluder(const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
  OccluderHit hit;
  D3DXVECTOR3 dir = to - from;
  const float length = D3DXVec3Length(&dir);
  // Listener and sound at the same point: nothing can lie between, and the division below would be
  // by zero.
  if (length <= 0.0f) return hit;
  dir /= length;
  const D3DXVECTOR3 mid = (from + to) * 0.5f, half = (to - from) * 0.5f;
  float nearest = length;
  const size_t n = g_volumeRows.count ? g_volumeRows.count() : 0;
  for (size_t i = 0; i < n; ++i) {
    OccluderVolume g;
    if (!Volume(i, g) || g.disabled || g.kind != kVolumeKindSoundOccluder || !g.corners) continue;
    const RecordImage<932>& r = *g.row;
    // A cheap rejection that saves up to twelve triangle tests for a volume away from the segment.
    if (Separated(mid, half, g.boundsCentre, g.boundsHalf)) continue;
    bool found = false;
    for (int f = 0; f < 6 && !found; ++f) {
      const int* c = BoxFaceCorners[f];
      const float t1 = RayTriangle(from, dir, g.corners[c[0]], g.corners[c[1]], g.corners[c[2]]);
      const float t2 = RayTriangle(from, dir, g.corners[c[3]], g.corners[c[2]], g.corners[c[1]]);
      for (float t : {t1, t2}) {
        // nearest starts at the segment's length and shrinks with each hit, so volumes beyond the
        // sound do not count. On equal distances the later volume wins.
        if (t >= 0.0f && t <= length && t <= nearest) {
          nearest = t;
          hit.volume = int(i);
          hit.material = r.U8(OccluderLayout::kMaterial);
          hit.flag = r.U8(OccluderLayout::kFlag);
          hit.distance = t;
          found = true;
          break;
        }
      }
    }
  }
  return hit;
}

// With wave_trace off or the test disabled for this sound, the target stays as it was. Unthrottled
// calls neither read nor set the throttle flags, so they do not use up the frame's one search.
void TestOcclusionAt(OcclusionState& s, const float position[3], bool throttled, bool reapplyWhenThrottled) {
  if (!cv::wave_trace || s.OcclusionTestDisabled) return;
  if (throttled) {
    if (OcclusionTestedThisFrame || s.OcclusionTested) {
      // Sources refresh their target from the stored material, while voices only mark themselves
      // tested and keep their target.
      if (reapplyWhenThrottled) {
        ReapplyOcclusion(s);
        return;
      }
      s.OcclusionTested = 1;
      OcclusionTestedThisFrame = true;
      return;
    }
    s.OcclusionTested = 1;
    OcclusionTestedThisFrame = true;
  }
  const OccluderHit hit = FindOccluder(ListenerPositionNow(), D3DXVECTOR3(position[0], position[1], position[2]));
  ApplyMaterial(s, hit.volume < 0 ? -1 : hit.material, hit.flag, hit.volume);
}

// Maps -2 to -1. As that differs from the stored -2, ApplyMaterial stores -1 and starts a fade to
// no occlusion; a stored -1 is unchanged and starts none.
void ReapplyOcclusion(OcclusionState& s) { ApplyMaterial(s, s.OcclusionMaterial < 0 ? -1 : s.OcclusionMaterial, s.OccluderFlag, -1); }

void AdvanceOcclusion(OcclusionState& s) {
  if (!s.OcclusionFading) {
    s.OcclusionCurrent = s.OcclusionTarget;
    return;
  }
  float a = (float(SceneClock.load()) - s.OcclusionFadeStart) / s.OcclusionFadeDuration;
  // Above 1 the fade is over; below 0 the scene clock is behind the fade's start, and the fade
  // also ends at its target. Setting a to 1 makes the formulas below land on the target values.
  if (a > 1.0f || a < 0.0f) {
    s.OcclusionFading = 0;
    a = 1.0f;
  }
  // From level 0 to -2000 at a = 0.25 this gives -500. The cast drops fractions towards zero.
  s.OcclusionCurrent.level = s.OcclusionFadeFrom.level + int32_t(float(s.OcclusionTarget.level - s.OcclusionFadeFrom.level) * a);
  s.OcclusionCurrent.lfRatio = s.OcclusionFadeFrom.lfRatio + (s.OcclusionTarget.lfRatio - s.OcclusionFadeFrom.lfRatio) * a;
  s.OcclusionCurrent.roomRatio = s.OcclusionFadeFrom.roomRatio + (s.OcclusionTarget.roomRatio - s.OcclusionFadeFrom.roomRatio) * a;
}

float OcclusionFactor(const OcclusionState& s) {
  // Linear in the level: silent at -8000 hundredths of a decibel.
  constexpr float kEmitterGainPerLevel = 1.0f / 8000.0f;
  // The sign of the level does not matter: -2000 gives 0.75, and 8000 or more in size gives 0.
  return 1.0f - std::min(1.0f, float(std::abs(s.OcclusionCurrent.level)) * kEmitterGainPerLevel);
}

void TestVoiceOcclusion(int32_t index, bool forced) {
  SoundVoice* v = GetSoundVoice(index);
  if (!v) return;
  TestOcclusionAt(v->Occlusion, v->Position, !forced);
}

void TestSourceOcclusion(SoundSource& source, bool forced) {
  if (source.NoOcclusion) return;
  // Passing true for the last argument makes a throttled source reapply its material, which a
  // voice does not do.
  TestOcclusionAt(source.Occlusion, source.Position, !forced, true);
}

void TestEmitterOcclusion(SoundEmitter& emitter) { TestOcclusionAt(emitter.occlusion, emitter.position, false); }

void AdvanceVoiceOcclusion(int32_t index) {
  if (SoundVoice* v = GetSoundVoice(index)) AdvanceOcclusion(v->Occlusion);
}

void AdvanceSourceOcclusion(SoundSource& source) { AdvanceOcclusion(source.Occlusion); }

// The factor is taken after the step, so StepEmitter mixes with this frame's level and not the
// previous one's.
void AdvanceEmitterOcclusion(SoundEmitter& emitter) {
  AdvanceOcclusion(emitter.occlusion);
  emitter.occlusionFactor = OcclusionFactor(emitter.occlusion);
}

namespace {

// The EAX defaults: no occlusion (low-frequency ratio 0.25, room ratio 0.5)
// and no obstruction.
void ClearOcclusionEax(dsound::SoundBuffer* b) {
  b->SetOcclusionLFRatio(0.25f);
  b->SetOcclusion(0);
  b->SetOcclusionRoomRatio(0.5f);
}

void ClearObstructionEax(dsound::SoundBuffer* b) {
  b->SetObstructionLFRatio(0.0f);
  b->SetObstruction(0);
}

// Null unless EAX is active and the voice has a 3D buffer, so callers need just one check. The
// voice keeps ownership of the buffer.
dsound::SoundBuffer* EaxBuffer(int32_t index) {
  if (!EaxActive) return nullptr;
  SoundVoice* v = GetSoundVoice(index);
  return v && v->Buffer && v->Buffer->Is3D() ? v->Buffer.get() : nullptr;
}
}  // namespace

// Repeats EaxBuffer's checks because source buffers arrive here directly; null is accepted, so
// ResetVoiceEax can pass on a failed lookup.
void ResetBufferEax(dsound::SoundBuffer* b) {
  if (!EaxActive || !b || !b->Is3D()) return;
  ClearOcclusionEax(b);
  ClearObstructionEax(b);
}

void ResetVoiceEax(int32_t index) { ResetBufferEax(EaxBuffer(index)); }

void ResetSourceEax(SoundSource& source) { ResetBufferEax(source.Buffer.get()); }

void ClearVoiceOcclusionEax(int32_t index) {
  if (dsound::SoundBuffer* b = EaxBuffer(index)) ClearOcclusionEax(b);
}

void ClearVoiceObstructionEax(int32_t index) {
  if (dsound::SoundBuffer* b = EaxBuffer(index)) ClearObstructionEax(b);
}

// Materials 0 to 8 are valid, 8 being the custom row with the values it holds at that moment;
// others change nothing. Obstruction is cleared first so that the two effects do not add up on one
// buffer.
void SetVoiceOcclusionMaterial(int32_t index, int m) {
  dsound::SoundBuffer* b = EaxBuffer(index);
  if (!b || m < 0 || m > kOcclusionMaterialCustom) return;
  ClearVoiceObstructionEax(index);
  b->SetOcclusionLFRatio(EaxMaterialPresets[m].lfRatio);
  b->SetOcclusionRoomRatio(EaxMaterialPresets[m].roomRatio);
  b->SetOcclusion(EaxMaterialPresets[m].level);
}

// The counterpart of SetVoiceOcclusionMaterial, clearing occlusion instead. The row's room ratio
// is not used, since only a level and a low-frequency ratio are set for obstruction.
void SetVoiceObstructionMaterial(int32_t index, int m) {
  dsound::SoundBuffer* b = EaxBuffer(index);
  if (!b || m < 0 || m > kOcclusionMaterialCustom) return;
  ClearVoiceOcclusionEax(index);
  b->SetObstructionLFRatio(EaxMaterialPresets[m].lfRatio);
  b->SetObstruction(EaxMaterialPresets[m].level);
}
