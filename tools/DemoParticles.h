// The demo's particle content, written from the emitter file layout: a torch
// fire with its smoke against the wall of the first room, dust floating in
// the second room, a burst of splinters that the crate's break sets off, a
// texture projector throwing a window's light into the second room, and the
// emitter files the effects load by name (the explosion pool's nine files,
// the burning persons' fire and smoke, the burn emitter, the projectile
// hits' blood, water bubbles and sparks). Shared by the demo
// content generator, the demo level (which places the level's emitters and
// the projector) and the tests.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../tests/support/EmtWriter.h"
#include "../tests/support/SceneWriter.h"
#include "DemoEffects.h"

namespace demoparticles {

namespace ew = emtwriter;

constexpr const char* kFlameTexture = "textures/particles/flame.dds";
constexpr const char* kSmokeTexture = "textures/particles/smoke.dds";
constexpr const char* kSlideTexture = "textures/eff/window_slide.bmp";

// The torch: against the wall (x = 0) on the first room's side, at the
// height of a hand; its smoke rises from above the flame.
constexpr float kTorch[3] = {-40.0f, 150.0f, 250.0f};
// The dust fills the middle of the second room.
constexpr float kDust[3] = {250.0f, 120.0f, 250.0f};
// Just above the crate (demo level object 0), and the index of its burst among
// the level's emitters (the start trigger switches it on after the break).
constexpr float kCrate[3] = {-250.0f, 75.0f, 250.0f};
constexpr int32_t kBurstEmitter = 3;
// The instance of the first big explosion of the pool: the level load makes
// the shots' emitters after the level's own (the four blood and bubble
// emitters, the five burn emitters, the shot bursts of the three demo
// materials that name one), then the weapon effects' explosion rows in the
// order small, middle, big (three variants each). The start trigger switches
// it on a while after the crate broke; the explosion files place their
// effect in the middle of the second room.
constexpr int32_t kLevelEmitterCount = 4;
constexpr int32_t kImpactEmitters = 4;
constexpr int32_t kBurnEmitters = 5;
constexpr int32_t kMaterialShotEmitters = 3;
constexpr int32_t kBigExplosionInstance =
    kLevelEmitterCount + kImpactEmitters + kBurnEmitters + kMaterialShotEmitters + 2 * 3;
constexpr float kExplosionPlace[3] = {250.0f, 90.0f, 200.0f};
// The projector hangs under the second room's ceiling and points down.
constexpr float kProjector[3] = {300.0f, 290.0f, 380.0f};

// An A8R8G8B8 DDS of one level; pixel(x, y) gives ARGB.
template <typename Pixel>
std::vector<uint8_t> ArgbDds(uint32_t size, Pixel pixel) {
  std::vector<uint8_t> b;
  auto u32 = [&b](uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k)));
  };
  for (char c : std::string("DDS ")) b.push_back(uint8_t(c));
  u32(124);
  u32(0x1007);  // caps, height, width, pixel format
  u32(size);
  u32(size);
  u32(size * 4);
  u32(0);
  u32(0);
  for (int i = 0; i < 11; ++i) u32(0);
  u32(32);
  u32(0x41);  // RGB with alpha
  u32(0);
  u32(32);
  u32(0x00FF0000u);
  u32(0x0000FF00u);
  u32(0x000000FFu);
  u32(0xFF000000u);
  u32(0x1000);
  for (int i = 0; i < 4; ++i) u32(0);
  for (uint32_t y = 0; y < size; ++y)
    for (uint32_t x = 0; x < size; ++x) u32(pixel(x, y));
  return b;
}

// A round soft spot: white, its alpha (and for the flame its brightness)
// falling off from the centre.
inline std::vector<uint8_t> SpotTexture(bool glow) {
  const uint32_t n = 32;
  return ArgbDds(n, [&](uint32_t x, uint32_t y) {
    const float dx = (float(x) + 0.5f) / n * 2.0f - 1.0f, dy = (float(y) + 0.5f) / n * 2.0f - 1.0f;
    float f = 1.0f - std::sqrt(dx * dx + dy * dy);
    f = f < 0.0f ? 0.0f : f * f * (3.0f - 2.0f * f);
    const uint32_t a = uint32_t(f * 255.0f);
    const uint32_t c = glow ? a : 255u;
    return a << 24 | c << 16 | c << 8 | c;
  });
}

// A window's light: four bright panes between dark bars.
inline std::vector<uint8_t> SlideTexture() {
  return demoeffects::Bmp(64, 64, [](int x, int y) -> std::array<uint8_t, 3> {
    const bool bar = (x > 28 && x < 36) || (y > 28 && y < 36) || x < 4 || x > 59 || y < 4 || y > 59;
    return bar ? std::array<uint8_t, 3>{0, 0, 0} : std::array<uint8_t, 3>{255, 235, 190};
  });
}

// Settings shared by every demo emitter: its texture, particle array, the
// emission rhythm and a box around the effect (relative to its position).
inline ew::Record Emitter(const char* texture, uint32_t particles, uint32_t life, uint8_t kind) {
  ew::Record r;
  r.Text(ew::kTextureName, texture)
      .U32(ew::kMaxParticles, particles)
      .U32(ew::kLifeTicksBase, life)
      .F32(320, float(life) * 0.3f)  // life variance
      .U8(ew::kKind, kind)
      .U8(ew::kSpawnIntervalBase, 1)
      .U32(ew::kParticlesPerSpawn, 1)
      .U8(ew::kAlwaysOn, 1)
      .U8(ew::kFadeOverLife, 1)
      .Vec3(ew::kBoxMin, -150, -50, -150)
      .Vec3(ew::kBoxMax, 150, 300, 150)
      .F32(ew::kSoftDistance, 20.0f);
  return r;
}

// The torch flame: orange to dark red, rising and shrinking, lighting the
// wall around it.
inline ew::Record TorchFire() {
  ew::Record r = Emitter(kFlameTexture, 160, 20, 0);
  r.U32(ew::kColourStart, 0xFFFFB040u).U32(ew::kColourEnd, 0x20601000u);
  r.Vec3(ew::kDirection, 0, 2.0f, 0).Vec3(ew::kVelocityVariance, 2.0f, 1.0f, 2.0f).Vec3(ew::kSpawnVolume, 16, 6, 16);
  r.F32(ew::kSizeBase, 26.0f).F32(300, 12.0f).F32(ew::kGrowthBase, -0.9f).U32(ew::kParticlesPerSpawn, 4);
  r.U8(385, 1).F32(ew::kSpinSpeed, 0.05f);  // random spin
  r.U8(ew::kLightOn, 1).U32(ew::kLightColour, 0xFFFF9040u).U32(ew::kLightRadiusBase, 320).U32(620, 40);
  r.U8(ew::kIsOn, 1);
  return r;
}

// Its smoke: grey, alpha blended, slowly growing as it rises.
inline ew::Record TorchSmoke() {
  ew::Record r = Emitter(kSmokeTexture, 64, 70, 2);
  r.U32(ew::kColourStart, 0x50505050u).U32(ew::kColourEnd, 0x00282828u);
  r.Vec3(ew::kDirection, 0, 1.2f, 0).Vec3(ew::kVelocityVariance, 0.8f, 0.3f, 0.8f).Vec3(ew::kSpawnVolume, 10, 2, 10);
  r.F32(ew::kSizeBase, 16.0f).F32(ew::kGrowthBase, 0.6f).U8(ew::kSpawnIntervalBase, 2).U8(ew::kWindAffected, 1);
  r.U8(ew::kIsOn, 1);
  return r;
}

// Dust: pale specks drifting through the second room.
inline ew::Record Dust() {
  ew::Record r = Emitter(kSmokeTexture, 128, 160, 2);
  r.U32(ew::kColourStart, 0x90D8C8A8u).U32(ew::kColourEnd, 0x00D8C8A8u);
  r.Vec3(ew::kVelocityVariance, 0.25f, 0.15f, 0.25f).Vec3(ew::kSpawnVolume, 320, 200, 320);
  r.F32(ew::kSizeBase, 1.5f).F32(300, 1.5f).U8(ew::kSpawnIntervalBase, 2).U8(ew::kParticleMode, 2).F32(604, 0.4f);
  r.Vec3(ew::kBoxMin, -200, -150, -200).Vec3(ew::kBoxMax, 200, 150, 200);
  r.U8(ew::kIsOn, 1);
  return r;
}

// The crate's splinters: one burst when switched on (no off period: the
// emitter finishes after it), thrown up and falling back.
inline ew::Record CrateBurst() {
  ew::Record r = Emitter(kFlameTexture, 64, 36, 0);
  r.U8(ew::kAlwaysOn, 0).U8(ew::kIsOn, 0).U32(ew::kParticlesPerSpawn, 48);
  r.U32(ew::kColourStart, 0xFFFFD8A0u).U32(ew::kColourEnd, 0x00402810u);
  r.Vec3(ew::kDirection, 0, 3.0f, 0).Vec3(ew::kVelocityVariance, 24, 10, 24).Vec3(ew::kSpawnVolume, 50, 20, 50);
  r.Vec3(ew::kAccelerationBase, 0, -1.0f, 0).F32(ew::kSizeBase, 10.0f).F32(300, 6.0f).F32(ew::kDragBase, 0.02f);
  return r;
}

// An explosion of a size (0 small, 1 middle, 2 big) and variant: a flash of
// fire thrown out in three emissions, then nothing until it is started again
// (shown by its pool while on).
inline ew::Record Explosion(int size, int variant) {
  const float scale = 1.0f + float(size);
  ew::Record r = Emitter(kFlameTexture, 96, 24 + 6 * uint32_t(variant), 0);
  r.U8(ew::kAlwaysOn, 0).U32(ew::kOnTicksBase, 3).U32(ew::kParticlesPerSpawn, 24);
  const uint32_t start[3] = {0xFFFFD080u, 0xFFFFB050u, 0xFFFFE0A0u};
  r.U32(ew::kColourStart, start[variant % 3]).U32(ew::kColourEnd, 0x00300800u);
  r.Vec3(ew::kVelocityVariance, 6 * scale, 6 * scale, 6 * scale).Vec3(ew::kSpawnVolume, 20 * scale, 20 * scale, 20 * scale);
  r.F32(ew::kSizeBase, 18.0f * scale).F32(ew::kGrowthBase, 0.5f).F32(ew::kDragBase, 0.04f);
  r.U8(ew::kLightOn, 1).U32(ew::kLightColour, 0xFFFFA040u).U32(ew::kLightRadiusBase, uint32_t(300 * scale));
  r.U8(ew::kOneShot, 1).U8(ew::kOwnerShows, 1);
  r.Vec3(ew::kPosition, kExplosionPlace[0], kExplosionPlace[1], kExplosionPlace[2]);
  r.Vec3(ew::kBoxMin, -300, -300, -300).Vec3(ew::kBoxMax, 300, 300, 300);
  return r;
}

// Level emitters of the demo scene in their order (the burst is kBurstEmitter).
inline std::vector<scenewriter::Record> LevelEmitters() {
  std::vector<scenewriter::Record> out;
  auto place = [&out](ew::Record r, const float at[3]) {
    r.Vec3(ew::kPosition, at[0], at[1], at[2]);
    scenewriter::Record s(scenewriter::kEmitterSize);
    s.Bytes(0, r.bytes().data(), r.bytes().size());
    out.push_back(s);
  };
  // The smoke is drawn first, so that the flame shows through it.
  const float smoke[3] = {kTorch[0], kTorch[1] + 35.0f, kTorch[2]};
  place(TorchSmoke(), smoke);
  place(TorchFire(), kTorch);
  place(Dust(), kDust);
  place(CrateBurst(), kCrate);
  return out;
}

// Projector record offsets used here.
constexpr size_t kProjPresent = 0, kProjEnabled = 1, kProjPosition = 4, kProjFov = 28, kProjFar = 32,
                 kProjTexture = 72, kProjBlend = 244, kProjKind = 257, kProjLength = 264, kProjWidth = 268,
                 kProjHeight = 272, kProjSlices = 276, kProjStart = 280, kProjEnd = 284;
// A kind-1 projector pointing down: slabs from under the ceiling to the floor.
inline scenewriter::Projector WindowProjector() {
  scenewriter::Projector p;
  p.record.U8(kProjPresent, 1).U8(kProjEnabled, 1).Vec3(kProjPosition, kProjector[0], kProjector[1], kProjector[2]);
  p.record.F32(kProjFov, 40.0f).F32(kProjFar, 400.0f).Text(kProjTexture, kSlideTexture, 128);
  p.record.U8(kProjBlend, 1).U8(kProjKind, 1).F32(kProjLength, 285.0f).F32(kProjWidth, 40.0f);
  p.record.F32(kProjHeight, 190.0f).U32(kProjSlices, 8);
  const uint8_t start[4] = {90, 80, 60, 255}, end[4] = {40, 36, 28, 255};
  p.record.Bytes(kProjStart, start, 4).Bytes(kProjEnd, end, 4);
  return p;
}

// A projectile hit's blood: a small dark red spray thrown out along the hit
// normal and falling back; the three variants differ in size and count.
inline ew::Record Blood(int variant) {
  ew::Record r = Emitter(kSmokeTexture, 48, 18 + 4 * uint32_t(variant), 2);
  r.U32(ew::kParticlesPerSpawn, 8 + 4 * uint32_t(variant));
  r.U32(ew::kColourStart, 0xE0900808u).U32(ew::kColourEnd, 0x00400000u);
  r.Vec3(ew::kDirection, 0, 1.5f, 0).Vec3(ew::kVelocityVariance, 2.5f, 2.5f, 2.5f).Vec3(ew::kSpawnVolume, 3, 3, 3);
  r.Vec3(ew::kAccelerationBase, 0, -0.25f, 0).F32(ew::kSizeBase, 2.5f + float(variant)).F32(ew::kGrowthBase, 0.1f);
  r.Vec3(ew::kBoxMin, -60, -60, -60).Vec3(ew::kBoxMax, 60, 60, 60);
  return r;
}

// Bubbles of a shot into water: pale specks rising slowly from the hit.
inline ew::Record WaterBubbles() {
  ew::Record r = Emitter(kSmokeTexture, 32, 40, 2);
  r.U32(ew::kParticlesPerSpawn, 8).U32(ew::kColourStart, 0xB0C8E8FFu).U32(ew::kColourEnd, 0x00C8E8FFu);
  r.Vec3(ew::kDirection, 0, 0.6f, 0).Vec3(ew::kVelocityVariance, 1.5f, 0.5f, 1.5f).Vec3(ew::kSpawnVolume, 6, 2, 6);
  r.Vec3(ew::kAccelerationBase, 0, 0.05f, 0).F32(ew::kSizeBase, 2.0f).F32(300, 1.0f);
  r.Vec3(ew::kBoxMin, -40, -20, -40).Vec3(ew::kBoxMax, 40, 120, 40);
  return r;
}

// The demo materials' shot emitter: bright sparks that die out within a
// quarter of a second, so that every hit shows.
inline ew::Record Sparks() {
  ew::Record r = Emitter(kFlameTexture, 64, 8, 0);
  r.U32(ew::kParticlesPerSpawn, 16).U32(ew::kColourStart, 0xFFFFF0C0u).U32(ew::kColourEnd, 0x00FF8020u);
  r.Vec3(ew::kDirection, 0, 4.0f, 0).Vec3(ew::kVelocityVariance, 10, 10, 10);
  r.Vec3(ew::kAccelerationBase, 0, -0.6f, 0).F32(ew::kSizeBase, 2.5f).F32(ew::kGrowthBase, -0.15f);
  r.Vec3(ew::kBoxMin, -80, -80, -80).Vec3(ew::kBoxMax, 80, 80, 80);
  return r;
}

// The files the effects load by name, and the textures.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> Files() {
  auto file = [](const ew::Record& r) {
    const std::string s = r.File();
    return std::vector<uint8_t>(s.begin(), s.end());
  };
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out = {
      {kFlameTexture, SpotTexture(true)},
      {kSmokeTexture, SpotTexture(false)},
      {kSlideTexture, SlideTexture()},
      {"emitters/man_fire.emt", file(TorchFire().U8(ew::kIsOn, 0).U8(ew::kLightOn, 0))},
      {"emitters/man_fire_smoke.emt", file(TorchSmoke().U8(ew::kIsOn, 0))},
      {"emitters/burn.emt", file(TorchFire().U8(ew::kIsOn, 0).U8(ew::kLightOn, 0).U32(ew::kMaxParticles, 32))},
      {"emitters/blood/blood_shoot_01.emt", file(Blood(0))},
      {"emitters/blood/blood_shoot_02.emt", file(Blood(1))},
      {"emitters/blood/blood_shoot_03.emt", file(Blood(2))},
      {"emitters/water_buble.emt", file(WaterBubbles())},
      {"emitters/sparks.emt", file(Sparks())},
  };
  const char* sizes[3] = {"small", "middle", "big"};
  for (int size = 0; size < 3; ++size)
    for (int variant = 0; variant < 3; ++variant)
      out.push_back({"emitters/boom/boom_" + std::string(sizes[size]) + "_0" + std::to_string(variant + 1) + ".emt",
                     file(Explosion(size, variant))});
  return out;
}

}  // namespace demoparticles
