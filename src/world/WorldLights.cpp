/*
 * Decodes and encodes the fixed-size rows of placed lights, animates their effects, and answers
 * how bright a point is, which light dominates a set of points and whether a segment is blocked.
 * The effect step writes CurrentColour and Intensity, which the colour query reads, so an animated
 * light changes in a query only after it has been stepped. The colour queries and effect setters
 * work on map 0's rows under one recursive mutex, while the low-level accessors leave locking to
 * their callers. With fixed-function lighting the stepped colour is also copied to the device's
 * lights.
 */
#include "world/WorldLights.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/ConsoleVars.h"
#include "base/math/MathUtilRandom.h"
#include "effects/EffectPasses.h"
#include "platform/d3d9/d3d9.h"
#include "device/FrameClock.h"
#include "sound/VoiceTable.h"
#include "device/RenderDevice.h"
#include "device/CameraState.h"
#include "world/CollisionQueries.h"
#include "world/LevelMapFile.h"
#include "world/SceneRecords.h"

namespace {


// Field codec: one table of (offset, member) pairs serves both directions.
template <class T>
void Get(const uint8_t* row, size_t offset, T& v) {
  // Copied as bytes because the row is a raw buffer: reading through a cast pointer would break
  // the aliasing rules and could be misaligned.
  std::memcpy(&v, row + offset, sizeof(T));
}
template <class T>
void Put(uint8_t* row, size_t offset, const T& v) {
  std::memcpy(row + offset, &v, sizeof(T));
}

// The number of bytes moved comes from the member's type, so changing a type changes the row
// layout: Position at 40 takes three floats and ends where Direction starts at 52. Bytes not
// listed here are not decoded and survive only in Carried.
template <class Row, class Fn>
void ForEachField(WorldLight& l, Row row, Fn fn) {
  fn(row, 0, l.Enabled);
  fn(row, 1, l.ShadowMode);
  fn(row, 2, l.LightKind);
  fn(row, 4, l.BaseColour);
  fn(row, 16, l.Multiplier);
  fn(row, 20, l.UsesAttenuation);
  fn(row, 24, l.AttenStart);
  fn(row, 28, l.AttenEnd);
  fn(row, 32, l.CosInner);
  fn(row, 36, l.CosOuter);
  fn(row, 40, l.Position);
  fn(row, 52, l.Direction);
  fn(row, 68, l.EffectKind);
  fn(row, 72, l.EffectPhase);
  fn(row, 76, l.EffectSpeed);
  fn(row, 80, l.Intensity);
  fn(row, 84, l.StateA);
  fn(row, 85, l.StateB);
  fn(row, 220, l.LinkedVoice);
  fn(row, 232, l.LinkVoice);
  fn(row, 233, l.LinkInverted);
  fn(row, 236, l.SunPlane);
  fn(row, 252, l.Specular);
  fn(row, 256, l.RangeSq);
  fn(row, 260, l.CurrentColour);
  fn(row, 272, l.InitialPhase);
  fn(row, 276, l.Removed);
  fn(row, 280, l.InitialAttenEnd);
  fn(row, 292, l.AttenEndCopy);
  fn(row, 296, l.RotationAngles);
  fn(row, 308, l.RotationSpeeds);
  fn(row, 320, l.RotationExtra);
  fn(row, 396, l.ObjectLightByte);
  fn(row, 397, l.ShadeQuality);
  fn(row, 424, l.EffectLevel);
  fn(row, 455, l.HasLightModel);
  fn(row, 456, l.LightModel);
  fn(row, 460, l.LightModelScale);
  fn(row, 496, l.OwnerObject);
  fn(row, 500, l.VisibleThisFrame);
  fn(row, 504, l.ViewDistance);
  fn(row, 508, l.FaceVisible);
  fn(row, 516, l.EffectTimer);
  fn(row, 520, l.EffectBlend);
  fn(row, 524, l.EffectBlendRate);
  fn(row, 528, l.EffectFrom);
  fn(row, 532, l.EffectTo);
  // 536: the occlusion query (a 32-bit pointer in the row), never decoded.
  fn(row, 541, l.QueryIssued);
  fn(row, 544, l.QueryResult);
}

float DistanceSq(const float a[3], const float b[3]) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}
float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// Unit vector from `from` to `to` (zero for equal points).
void UnitTowards(const float from[3], const float to[3], float out[3]) {
  float d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
  const float len = std::sqrt(Dot(d, d));
  for (int i = 0; i < 3; ++i) out[i] = len > 0 ? d[i] / len : 0.0f;
}

float Random01() { return float(EngineRand()) / 32767.0f; }

// A level value as an integer; values from a damaged row (not finite or far
// out of range) give 0 instead of an undefined conversion.
int32_t LevelOf(float v) { return v > -1.0e9f && v < 1.0e9f ? int32_t(v) : 0; }

// One step of a ping-pong phase; pulse keeps it within [0.4, 1].
void StepPhase(float& phase, float& speed, float ticks, bool pulse) {
  // Pulse clamps at the limit, the other mode steps back from where it was. With phase 0.95, speed
  // 0.1 and one tick, pulse gives 1.0 and the other 0.85; both leave the speed at -0.1.
  float next = phase + speed * ticks;
  if (pulse) {
    if (next > 1.0f) {
      next = 1.0f;
      speed = -speed;
    } else if (next < 0.4f) {
      next = 0.4f;
      speed = -speed;
    }
  } else if (next < 0.0f || next > 1.0f) {
    speed = -speed;
    next = phase + speed * ticks;
  }
  phase = next;
}

// Sun occlusion target: the point projected onto the light's plane.
void ProjectOntoPlane(const float plane[4], const float point[3], float out[3]) {
  // The signed distance to the plane, which holds only for a normal of unit length. For plane (0,
  // 1, 0, -500) and a point at height 20 it is -480, and the projected height is 500.
  const float d = Dot(plane, point) + plane[3];
  for (int i = 0; i < 3; ++i) out[i] = point[i] - plane[i] * d;
}

// Averages the lights that reach the point and adds the ambient colour, giving red in bits 16 to
// 23, green in 8 to 15 and blue in 0 to 7. The query also writes to the rows it visits, so it
// needs the lock even though it looks like a read.
uint32_t LightColorWithAmbient(const float point[3], float extraRange, uint8_t rayMode, bool testOcclusion,
                               bool skipSunDimming, uint32_t ambient) {
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  float sum[3] = {0, 0, 0};
  int n = 0;
  WorldLightRows& list = WorldLightList();
  // The scan ends once five placed lights have been counted, so earlier rows take precedence over
  // later ones.
  for (size_t i = 0; i < list.size() && n <= 4; ++i) {
    WorldLight& l = *list[i];
    if (l.Removed || !l.Enabled) continue;
    // Steady lights get their base colour back on each query, which also undoes the sun dimming
    // further down. Animated lights keep the colour of their last effect step and are skipped
    // while dark.
    if (l.EffectKind == -1)
      std::memcpy(l.CurrentColour, l.BaseColour, sizeof(l.BaseColour));
    else if (l.Intensity == 0)
      continue;
    // A light of kind 1 is tested towards the point's projection on its plane, others towards
    // their position. As a lambda the test runs only when a branch needs it, after the cheaper
    // checks.
    auto blocked = [&]() {
      float target[3];
      if (l.LightKind == 1)
        ProjectOntoPlane(l.SunPlane, point, target);
      else
        std::memcpy(target, l.Position, sizeof(target));
      return LightSegmentBlocked(point, target, rayMode);
    };
    if (l.UsesAttenuation) {
      const float d2 = DistanceSq(point, l.Position);
      // extraRange is added to the squared range, so it is in squared units: range 100 with 2100
      // extra reaches 110. The negated comparison also rejects a distance that is not a number.
      if (!(d2 < l.RangeSq + extraRange)) continue;
      if (testOcclusion && blocked()) continue;
      // The vector runs from the point to the light, so Direction must point back towards the
      // light for a point inside the cone to pass.
      if (l.LightKind == 2) {
        float toLight[3];
        UnitTowards(point, l.Position, toLight);
        if (Dot(l.Direction, toLight) <= l.CosOuter) continue;
      }
      const float d = std::sqrt(d2);
      float w;
      // Full weight up to AttenStart, then a linear fall to 0 at AttenEnd: with 100 and 300, a
      // distance of 150 gives 0.75. Equal limits are caught before the division by their
      // difference.
      if (d < l.AttenStart)
        w = 1.0f;
      else if (l.AttenEnd == l.AttenStart || d >= l.AttenEnd)
        w = 0.0f;
      else
        w = 1.0f - (d - l.AttenStart) / (l.AttenEnd - l.AttenStart);
      for (int c = 0; c < 3; ++c) sum[c] += l.CurrentColour[c] * w;
      ++n;
      continue;
    }
    // A local light not yet marked as attenuated is prepared here: without a range it is removed
    // for good, otherwise its squared range is stored and later queries take the branch above.
    if (l.LightKind != 1) {
      if (l.AttenEnd == 0) {
        l.Removed = 1;
        l.Enabled = 0;
        continue;
      }
      l.RangeSq = l.AttenEnd * l.AttenEnd;
      l.UsesAttenuation = 1;
    }
    // A blocked light of this mode drops out, except that the sun may stay at an eighth of its
    // base colour when skipSunDimming is false.
    if (l.ShadowMode == 2 && testOcclusion && blocked()) {
      const bool sun = int32_t(i) == SunLightIndex;
      if (!sun || skipSunDimming) continue;
      for (int c = 0; c < 3; ++c) l.CurrentColour[c] = l.BaseColour[c] * 0.125f;
    }
    for (int c = 0; c < 3; ++c) sum[c] += l.CurrentColour[c];
    ++n;
  }
  // Dynamic lights join only while the count has room and the point is within 5000 units of the
  // eye.
  if (n <= 4 && DistanceSq(point, CameraState.eye) <= 5000.0f * 5000.0f)
    AddDynamicLightsColourAt(point, extraRange, sum, n);
  uint32_t packed = 0;
  if (n > 0) {
    for (int c = 0; c < 3; ++c) {
      // Three times the average, clamped to 1: two lights with a channel sum of 0.5 give 0.75,
      // stored as 191. The test on n above keeps the division from zero.
      const float v = std::max(0.0f, std::min(1.0f, sum[c] * 3.0f / float(n)));
      packed |= uint32_t(uint8_t(v * 255.0f)) << (16 - 8 * c);
    }
  }
  uint32_t result = 0;
  // Added byte by byte with a cap, so that 200 + 100 becomes 255 instead of carrying into the next
  // channel. The top byte comes from the ambient value alone.
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t s = ((packed >> shift) & 0xFF) + ((ambient >> shift) & 0xFF);
    result |= std::min<uint32_t>(s, 255) << shift;
  }
  return result;
}

}  // namespace


WorldLight ZeroWorldLight() {
  WorldLight l;
  // Decoding a zeroed row sets the listed members and Carried through the same codec as a loaded
  // light.
  const uint8_t zero[kWorldLightRowSize] = {};
  ReadWorldLightRow(zero, kWorldLightRowSize, l);
  return l;
}

// A short row is padded with zeros and a long one cut off: from a row of 256 bytes, RangeSq and
// the fields after it read as 0.
void ReadWorldLightRow(const uint8_t* row, uint32_t size, WorldLight& out) {
  std::memset(out.Carried, 0, sizeof(out.Carried));
  std::memcpy(out.Carried, row, std::min(size, kWorldLightRowSize));
  ForEachField(out, static_cast<const uint8_t*>(out.Carried),
               [](const uint8_t* r, size_t offset, auto& v) { Get(r, offset, v); });
  // A stored query pointer means nothing in this run, so the light starts without a query and with
  // none issued.
  out.OcclusionQuery = nullptr;
  out.QueryIssued = 0;
}

void WriteWorldLightRow(const WorldLight& light, uint8_t row[kWorldLightRowSize]) {
  // The carried bytes go first and the live members over them; the other order would bring back
  // the values from loading.
  std::memcpy(row, light.Carried, kWorldLightRowSize);
  WorldLight& l = const_cast<WorldLight&>(light);  // read only: the codec table takes references
  ForEachField(l, row, [](uint8_t* r, size_t offset, const auto& v) { Put(r, offset, v); });
  // The query pointer and its issued flag are cleared in the output, matching what the reader
  // sets.
  std::memset(row + 536, 0, 4);
  row[541] = 0;
}

WorldLightRows& WorldLightList() { return LevelMaps[0].lights; }

// Takes no lock: the callers here hold LightTableMutex for as long as they use the pointer.
WorldLight* GetWorldLight(int32_t index) {
  WorldLightRows& list = WorldLightList();
  if (index < 0 || size_t(index) >= list.size()) return nullptr;
  return list[size_t(index)].get();
}

// Blends the level from EffectFrom to EffectTo, and when the timer runs out picks the next target
// by effect kind. The level then sets the intensity, the colour and a linked voice.
void StepWorldLightEffect(WorldLight& l, float ticks) {
  if (l.Removed) return;
  // Full intensity is what a steady light keeps, since it returns early; animated lights overwrite
  // it at the end.
  l.Intensity = 0xFFFFFFFFu;
  for (int i = 0; i < 3; ++i) l.RotationAngles[i] += l.RotationSpeeds[i] * ticks;
  if (l.EffectKind == -1) {
    std::memcpy(l.CurrentColour, l.BaseColour, sizeof(l.BaseColour));
    return;
  }
  l.EffectTimer -= ticks;
  // A zero rate would hold the blend still for good.
  if (l.EffectBlendRate == 0) l.EffectBlendRate = 0.25f;
  l.EffectBlend = std::min(1.0f, l.EffectBlend + l.EffectBlendRate * ticks);
  int32_t level = LevelOf(l.EffectFrom + (l.EffectTo - l.EffectFrom) * l.EffectBlend);
  // The new blend starts from the level just reached, so the brightness does not jump. After a
  // step of one tick towards a target of 200 from 0, the level is 50. Written as a negation, the
  // test also restarts a timer that is not a number.
  if (!(l.EffectTimer > 0)) {
    l.EffectBlendRate = 0.25f;
    l.EffectFrom = float(level);
    l.EffectBlend = 0;
    l.EffectTimer = 1.0f / 30.0f;
    switch (l.EffectKind) {
      case kLightEffectFlicker:
        l.EffectTo = (0.6f + 0.4f * Random01()) * 255.0f;
        break;
      case kLightEffectPingPong:
        l.EffectTo = l.EffectPhase * 255.0f;
        StepPhase(l.EffectPhase, l.EffectSpeed, ticks, false);
        break;
      case kLightEffectRandom:
        l.EffectTo = Random01() * 255.0f;
        break;
      case kLightEffectPulse:
        l.EffectTo = l.EffectPhase * 255.0f;
        StepPhase(l.EffectPhase, l.EffectSpeed, ticks, true);
        break;
      case kLightEffectRandomOff:
      // EffectSpeed serves as a probability here: at 0.1 about one draw in ten hits, which lights
      // the one kind and darkens the other. The higher rate makes the switch sharper.
      case kLightEffectRandomOn: {
        l.EffectBlendRate = 0.5f;
        l.EffectTimer = 1.0f / 60.0f;
        const bool hit = Random01() <= l.EffectSpeed;
        const bool on = l.EffectKind == kLightEffectRandomOn ? hit : !hit;
        l.EffectTo = on ? 255.0f : 0.0f;
        break;
      }
      // The cases from here on that set the level directly bypass the blend and show in this same
      // call.
      case kLightEffectOff:
        level = 0;
        break;
      case kLightEffectFadeIn:
        l.EffectPhase = std::min(1.0f, l.EffectPhase + l.EffectSpeed * ticks);
        level = LevelOf(l.EffectPhase * 255.0f);
        break;
      case kLightEffectFadeOut:
        l.EffectPhase = std::max(0.0f, l.EffectPhase - l.EffectSpeed * ticks);
        level = LevelOf(l.EffectPhase * 255.0f);
        break;
      case kLightEffectLevel:
        // The level that AddWorldLightEffectLevel raises and lowers.
        level = l.EffectLevel;
        break;
      case kLightEffectFull4:
      case kLightEffectFull7:
        level = 255;
        break;
      default:
        break;
    }
  }
  // The level is repeated in three bytes, so 128 becomes 0x808080 and the low byte alone gives the
  // intensity.
  const uint32_t byte = uint32_t(level) & 0xFF;
  l.Intensity = byte * 0x010101u;
  for (int c = 0; c < 3; ++c) l.CurrentColour[c] = l.BaseColour[c] * float(level) / 255.0f;
  // The voice is active while the light has any level, or while it has none when the link is
  // inverted; -1 means no voice.
  if (l.LinkVoice && l.LinkedVoice != -1)
    if (SoundVoice* v = GetSoundVoice(l.LinkedVoice)) v->Active = level != 0 ? !l.LinkInverted : l.LinkInverted;
}

void StepMaterialGlow(LevelMap& map, float ticks) {
  for (MapMaterial& m : map.materials) {
    // Only materials with flag 0x40 and a specular kind glow; the others also use up no random
    // number.
    if (!(m.flags & 0x40) || !m.specularKind) continue;
    float q;
    const float r = Random01();
    switch (m.glowEffectKind) {
      case 1:
        q = (0.6f + 0.4f * r) * 255.0f;
        break;
      case 2:
      case 4:
        q = m.glowPhase * 255.0f;
        StepPhase(m.glowPhase, m.glowSpeed, ticks, m.glowEffectKind == 4);
        break;
      case 3:
        q = r * 255.0f;
        break;
      case 5:
        // For kinds 5 and 6 glowSpeed is the chance of a hit, as with the random light effects.
        q = r <= m.glowSpeed ? 0.0f : 255.0f;
        break;
      case 6:
        q = r <= m.glowSpeed ? 255.0f : 0.0f;
        break;
      case 7:
        q = 255.0f;
        break;
      case 8:
        q = 0.0f;
        break;
      case 9:
        m.glowPhase = std::min(1.0f, m.glowPhase + m.glowSpeed * ticks);
        q = m.glowPhase * 255.0f;
        break;
      case 10:
        m.glowPhase = std::max(0.0f, m.glowPhase - m.glowSpeed * ticks);
        q = m.glowPhase * 255.0f;
        break;
      default:
        continue;  // 0 and unknown kinds leave the level alone
    }
    // The fraction is cut off, so 255 at strength 0.5 gives 127. The product has to fit a byte.
    m.specularGlow = uint8_t(q * m.specularStrength);
  }
}

void UpdateLightEffects(LevelMap& map) { UpdateLightEffects(map, AveragedFrameFactor.load()); }

void UpdateLightEffects(LevelMap& map, float ticks) {
  // Runs before the lock because it changes materials, while the mutex guards the light rows.
  StepMaterialGlow(map, ticks);
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  // A null device turns off the copying below, as with shader lighting.
  IDirect3DDevice9* device = PassState.shaderLighting ? nullptr : RenderDevice.device;
  for (size_t i = 0; i < map.lights.size(); ++i) {
    WorldLight& l = *map.lights[i];
    StepWorldLightEffect(l, ticks);
    // On the fixed-function path the device light of the same index follows.
    D3DLIGHT9 deviceLight;
    // The light is read back first so that only its diffuse colour changes and its other settings
    // are kept; a failed read skips it.
    if (l.Removed || !device || FAILED(device->GetLight(DWORD(i), &deviceLight))) continue;
    deviceLight.Diffuse.r = l.CurrentColour[0];
    deviceLight.Diffuse.g = l.CurrentColour[1];
    deviceLight.Diffuse.b = l.CurrentColour[2];
    device->SetLight(DWORD(i), &deviceLight);
  }
}

uint32_t LightQueryAmbient() { return PassState.ambient; }

uint32_t LightColorAt(const float point[3], float extraRange, uint8_t rayMode, bool testOcclusion,
                      bool skipSunDimming) {
  return LightColorWithAmbient(point, extraRange, rayMode, testOcclusion, skipSunDimming, LightQueryAmbient());
}

float LightLevelAt(const float point[3], float extraRange) {
  const uint32_t ambient = LightQueryAmbient();
  // Ambient is passed as 0 and added below, because here it is scaled by a percentage first. An
  // ambient channel of 51 at 50 percent gives 0.1, and a light channel of 102 brings it to 0.5.
  const uint32_t c = LightColorWithAmbient(point, extraRange, 1, true, true, 0);
  const float k = cv::MH_AMBIENT_MUL * 0.01f;
  float v[3];
  for (int i = 0; i < 3; ++i) {
    const int shift = 16 - 8 * i;
    v[i] = std::min(1.0f, float((ambient >> shift) & 0xFF) / 255.0f * k + float((c >> shift) & 0xFF) / 255.0f);
  }
  // The usual luma weights, which add up to 1, so the result stays within 1.
  return 0.299f * v[0] + 0.587f * v[1] + 0.114f * v[2];
}

bool LightSegmentBlocked(const float from[3], const float to[3], uint8_t rayMode) {
  // The physics terrain when the world exists and its raycasts are on;
  // the level's own swept-box test otherwise.
  const LevelPhysicsRays& rays = GetLevelPhysicsRays();
  // All three conditions are needed, since the entries may be unset. rayMode matters only to the
  // swept-box test.
  if (rays.raycastsOn && rays.raycastsOn() && rays.rayAny) {
    const D3DXVECTOR3 origin(from[0], from[1], from[2]);
    const D3DXVECTOR3 dir(to[0] - from[0], to[1] - from[1], to[2] - from[2]);
    const float length = D3DXVec3Length(&dir);
    // Equal points have no direction to normalise, so they count as not blocked.
    if (!(length > 0)) return false;
    return rays.rayAny(origin, dir / length, length, rays.terrainGroups);
  }
  return SweptBoxHitsLevel(from, to, rayMode);
}

// Changes the lights whose position lies in the volume's axis-aligned box, faces included; a light
// outside whose range reaches in is left alone.
void SetLightsEffectInVolume(int32_t volume, int8_t kind) {
  if (volume < 0 || size_t(volume) >= LevelVolumeRecords.size()) return;
  const LevelVolumeRecord& v = LevelVolumeRecords[size_t(volume)];
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  for (auto& light : WorldLightList()) {
    if (light->Removed) continue;
    bool inside = true;
    for (int axis = 0; axis < 3; ++axis)
      if (std::fabs(light->Position[axis] - v.boxCentre[axis]) > v.halfExtents[axis]) inside = false;
    if (inside) light->EffectKind = kind;
  }
}

void SetWorldLightEffect(int32_t index, int32_t kind) {
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  // Only the low byte is kept, so both 255 and -1 make the light steady.
  if (WorldLight* l = GetWorldLight(index)) l->EffectKind = int8_t(uint8_t(kind));
}

int32_t GetWorldLightEffect(int32_t index) {
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  const WorldLight* l = GetWorldLight(index);
  // The kind comes back unsigned: a steady light gives 255, which keeps -1 free for an index
  // without a light.
  return l ? int32_t(uint8_t(l->EffectKind)) : -1;
}

void AddWorldLightEffectLevel(int32_t index, int32_t amount) {
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  // Added in 64 bits so that a large amount cannot overflow before the clamp: 250 + 10 gives 255.
  if (WorldLight* l = GetWorldLight(index))
    l->EffectLevel = uint8_t(std::clamp(int64_t(l->EffectLevel) + int64_t(amount), int64_t(0), int64_t(255)));
}

int32_t WorldLightIntensityByte(int32_t index, int32_t fallback) {
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  const WorldLight* l = GetWorldLight(index);
  return l ? int32_t(l->Intensity & 0xFF) : fallback;
}

int32_t GetWorldLightCount() {
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  return int32_t(WorldLightList().size());
}

// Returns at once with the first unattenuated light of shadow mode 2 that faces the points,
// otherwise with the nearest light in range. Distances are measured from points[0], so one point
// must exist even when pointCount is 0; normals are read only when it is positive.
bool FindDominantLight(const LevelMap& map, const float (*points)[3], float outPosition[3], int32_t* outIndex,
                       const int32_t* exclude, int excludeCount, const float (*normals)[3], float* outFactor,
                       int pointCount) {
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  // Sum over the vertices: +10 for a normal facing the light, -0.1 otherwise.
  auto facing = [&](const WorldLight& l) {
    // One facing vertex outweighs many others: one of three gives 10 - 0.2 = 9.8. The total is
    // negative when none faces the light.
    float total = 0;
    for (int k = 0; k < pointCount; ++k) {
      float toLight[3];
      UnitTowards(points[k], l.Position, toLight);
      total += Dot(normals[k], toLight) > 0 ? 10.0f : -0.1f;
    }
    return total;
  };
  struct Candidate {
    int32_t index;
    float distanceSq;
  };
  Candidate candidates[8];
  int candidateCount = 0, counted = 0;
  // Both limits matter: candidateCount keeps the array within bounds, and counted ends the search
  // early.
  for (size_t i = 0; i < map.lights.size() && counted < 8 && candidateCount < 8; ++i) {
    const WorldLight& l = *map.lights[i];
    if (l.Removed || !l.Specular) continue;
    // Passing the indices of earlier results here yields the next light.
    if (std::find(exclude, exclude + excludeCount, int32_t(i)) != exclude + excludeCount) continue;
    if (!l.UsesAttenuation) {
      if (l.ShadowMode == 2 && !(pointCount > 0 && facing(l) < 0)) {
        std::memcpy(outPosition, l.Position, sizeof(l.Position));
        *outIndex = int32_t(i);
        *outFactor = 1.0f;
        return true;
      }
      ++counted;
      continue;
    }
    const float d2 = DistanceSq(points[0], l.Position);
    if (!(d2 < l.RangeSq)) continue;
    // Stored before the cone and facing tests, which decide only whether the light counts towards
    // the limit; one that fails them can still win by distance.
    candidates[candidateCount++] = {int32_t(i), d2};
    bool counts = true;
    if (l.LightKind == 2) {
      float toLight[3];
      UnitTowards(points[0], l.Position, toLight);
      counts = Dot(l.Direction, toLight) > l.CosOuter;
    } else if (pointCount > 0) {
      counts = facing(l) >= 0;
    }
    if (counts) ++counted;
  }
  int best = -1;
  // The strict comparison keeps the lower index when distances are equal.
  for (int k = 0; k < candidateCount; ++k)
    if (best < 0 || candidates[k].distanceSq < candidates[best].distanceSq) best = k;
  // On failure only the index is written; the position and factor keep the caller's values.
  if (best < 0) {
    *outIndex = -1;
    return false;
  }
  // The factor falls linearly with distance: 50 units from a light with AttenEnd 200 gives 0.75.
  const WorldLight& l = *map.lights[size_t(candidates[best].index)];
  std::memcpy(outPosition, l.Position, sizeof(l.Position));
  *outIndex = candidates[best].index;
  *outFactor = l.AttenEnd > 0 ? 1.0f - std::sqrt(candidates[best].distanceSq) / l.AttenEnd : 0.0f;
  return true;
}
