#include <cmath>
#include <cstring>

#include "LightsFixture.h"
#include "MapWriter.h"
#include "core/ConsoleVars.h"
#include "PhysicsTestWorld.h"
#include "base/files/ResourceManager.h"
#include "core/ProgramModes.h"
#include "BlankVoices.h"
#include "sound/VoiceTable.h"
#include "world/MapRenderSetup.h"
#include "world/SceneRecords.h"

using namespace mapwriter;

namespace {

bool ReadMap(const std::vector<uint8_t>& bytes) {
  MapSlotKind = 0;
  MapCompileMode = 0;
  MapBatchMode = 0;
  MapLoadDevice = nullptr;
  ResourceFile* file = ResourceFile::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), "maps/lights.map");
  const bool ok = ReadMapFile(LevelMaps[0], *file, kMapLoadLevel);
  ResourceManager::Close(file);
  return ok;
}

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

}  // namespace

// Every named field comes from its offset of the stored row; the bytes the
// engine does not name travel along; the query pointer is never taken.
TEST_F(LightsTest, MapRowsReadFieldByField) {
  Map map = MinimalMap();
  Record spot = LightRecord(2, {10, 20, 30}, {0, 0, 1});
  spot.Put<uint8_t>(1, 1).Put<float>(4, 0.25f).Put<float>(8, 0.5f).Put<float>(12, 0.75f);
  spot.Put<uint8_t>(20, 1).Put<float>(24, 50.0f).Put<float>(28, 400.0f);
  spot.Put<float>(32, 0.9f).Put<float>(36, 0.8f).Put<uint8_t>(68, 1).Put<float>(76, 0.125f);
  spot.Put<int32_t>(220, 7).Put<uint8_t>(232, 1).Put<uint8_t>(233, 1);
  spot.Put<float>(236, 0).Put<float>(240, 1).Put<float>(244, 0).Put<float>(248, -5);
  spot.Put<uint8_t>(252, 1).Put<uint32_t>(272, 0x3E800000u);  // 0.25
  spot.Put<float>(296, 1.5f).Put<float>(312, 90.0f).Put<float>(324, 180.0f);
  spot.Put<uint8_t>(396, 3).Put<uint8_t>(397, 4).Put<uint8_t>(455, 1).Put<int32_t>(456, 12);
  spot.Put<float>(460, 2.0f).Put<int32_t>(496, 9);
  spot.Put<uint32_t>(536, 0xDEADBEEFu).Put<uint8_t>(541, 1).Put<uint32_t>(544, 77);
  spot.Put<uint8_t>(340, 0x5A);  // an unnamed byte
  map.lights = {spot, LightRecord(1, {0, 1000, 0})};
  ASSERT_TRUE(ReadMap(WriteMap(map)));
  ASSERT_EQ(WorldLightList().size(), 2u);
  const WorldLight& l = *WorldLightList()[0];
  EXPECT_EQ(l.Enabled, 1);
  EXPECT_EQ(l.ShadowMode, 1);
  EXPECT_EQ(l.LightKind, 2);
  EXPECT_FLOAT_EQ(l.BaseColour[1], 0.5f);
  EXPECT_FLOAT_EQ(l.CurrentColour[2], 0.75f);  // the base colour at load
  EXPECT_EQ(l.UsesAttenuation, 1);
  EXPECT_FLOAT_EQ(l.AttenStart, 50.0f);
  EXPECT_FLOAT_EQ(l.RangeSq, 160000.0f);
  EXPECT_FLOAT_EQ(l.CosInner, 0.9f);
  EXPECT_FLOAT_EQ(l.CosOuter, 0.8f);
  EXPECT_FLOAT_EQ(l.Position[2], 30.0f);
  EXPECT_FLOAT_EQ(l.Direction[2], 1.0f);
  EXPECT_EQ(l.EffectKind, 1);
  EXPECT_FLOAT_EQ(l.EffectSpeed, 0.125f);
  EXPECT_FLOAT_EQ(l.EffectPhase, 0.25f);  // from the initial phase
  EXPECT_EQ(l.LinkedVoice, 7);
  EXPECT_EQ(l.LinkVoice, 1);
  EXPECT_EQ(l.LinkInverted, 1);
  EXPECT_FLOAT_EQ(l.SunPlane[3], -5.0f);
  EXPECT_EQ(l.Specular, 1);
  EXPECT_FLOAT_EQ(l.RotationAngles[0], 1.5f);  // not converted
  EXPECT_NEAR(l.RotationSpeeds[1], 1.5707963f, 1e-5f);
  EXPECT_NEAR(l.RotationExtra[1], 3.1415927f, 1e-5f);
  EXPECT_EQ(l.ObjectLightByte, 3);
  EXPECT_EQ(l.ShadeQuality, 4);
  EXPECT_EQ(l.EffectLevel, 255);
  EXPECT_EQ(l.HasLightModel, 1);
  EXPECT_EQ(l.LightModel, 12);
  EXPECT_FLOAT_EQ(l.LightModelScale[0], 2.0f);
  EXPECT_EQ(l.OwnerObject, 9);
  EXPECT_EQ(l.OcclusionQuery, nullptr);
  EXPECT_EQ(l.QueryIssued, 0);
  EXPECT_EQ(l.QueryResult, 77u);
  EXPECT_EQ(SunLightIndex, 1);
  EXPECT_EQ(WorldLightList()[1]->ShadowMode, 2);

  // Written back: the same bytes, the unnamed one kept, the pointer zero.
  uint8_t row[kWorldLightRowSize];
  WriteWorldLightRow(l, row);
  EXPECT_EQ(row[340], 0x5A);
  uint32_t pointer = 1;
  std::memcpy(&pointer, row + 536, 4);
  EXPECT_EQ(pointer, 0u);
  EXPECT_EQ(row[541], 0);
  WorldLight again;
  ReadWorldLightRow(row, kWorldLightRowSize, again);
  uint8_t second[kWorldLightRowSize];
  WriteWorldLightRow(again, second);
  EXPECT_EQ(std::memcmp(row, second, kWorldLightRowSize), 0);
}

// A shorter stored row reads as if zero-filled; rows longer than 548 bytes
// are refused by the reader.
TEST_F(LightsTest, ShortRowsAreZeroFilled) {
  uint8_t row[72];
  std::memset(row, 0xFF, sizeof(row));
  WorldLight l;
  ReadWorldLightRow(row, sizeof(row), l);
  EXPECT_EQ(l.Enabled, 255);
  EXPECT_EQ(l.EffectKind, -1);
  EXPECT_EQ(l.Intensity, 0u);  // offset 80 lies past the row
  EXPECT_FLOAT_EQ(l.EffectPhase, 0.0f);
  EXPECT_EQ(l.LinkedVoice, 0);
  EXPECT_EQ(l.Carried[100], 0);

  Map map = MinimalMap();
  map.lightSize = 600;
  for (Record& r : map.lights) r = Record(600);
  EXPECT_FALSE(ReadMap(WriteMap(map)));
}

// Effects over time with an injected tick count (one tick = 1/30 s).
TEST_F(LightsTest, WorldLightEffects) {
  struct Case {
    const char* name;
    int8_t kind;
    float phase, speed;
    uint8_t effectLevel;
    int frames;
    int minLevel, maxLevel;  // level byte after the frames
  };
  const Case cases[] = {
      {"steady", -1, 0, 0, 255, 3, 255, 255},
      {"full 4", 4, 0, 0, 255, 3, 255, 255},
      {"full 7", 7, 0, 0, 255, 3, 255, 255},
      {"off", 8, 0, 0, 255, 3, 0, 0},
      {"level", 11, 0, 0, 90, 2, 90, 90},
      {"fade in", 9, 0.5f, 0.1f, 255, 3, 203, 204},  // 0.5 + 3 x 0.1 = 0.8
      {"fade out floors at 0", 10, 0.2f, 0.1f, 255, 5, 0, 0},
      {"flicker stays in [153, 255]", 0, 0, 0, 255, 60, 150, 255},
      {"random on always (speed 1)", 6, 0, 1.0f, 255, 60, 200, 255},
      {"random off always (speed 1)", 5, 0, 1.0f, 255, 60, 0, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorldLight l = ZeroWorldLight();
    l.Enabled = 1;
    l.EffectKind = c.kind;
    l.EffectPhase = c.phase;
    l.EffectSpeed = c.speed;
    l.EffectLevel = c.effectLevel;
    for (float& b : l.BaseColour) b = 1.0f;
    l.RotationSpeeds[1] = 0.5f;
    for (int f = 0; f < c.frames; ++f) StepWorldLightEffect(l, 1.0f);
    const int level = c.kind == -1 ? 255 : int(l.Intensity & 0xFF);
    EXPECT_GE(level, c.minLevel);
    EXPECT_LE(level, c.maxLevel);
    if (c.kind == -1) EXPECT_EQ(l.Intensity, 0xFFFFFFFFu);
    else EXPECT_EQ(l.Intensity, uint32_t(level) * 0x010101u);
    EXPECT_NEAR(l.CurrentColour[0], c.kind == -1 ? 1.0f : level / 255.0f, 1e-5f);
    EXPECT_FLOAT_EQ(l.RotationAngles[1], 0.5f * c.frames);
  }

  // Ping-pong: the target follows the phase, which turns at the ends.
  WorldLight p = ZeroWorldLight();
  p.EffectKind = 1;
  p.EffectPhase = 0.9f;
  p.EffectSpeed = 0.2f;
  StepWorldLightEffect(p, 1.0f);
  EXPECT_FLOAT_EQ(p.EffectTo, 0.9f * 255.0f);
  EXPECT_FLOAT_EQ(p.EffectSpeed, -0.2f);  // 1.1 leaves [0, 1]: turned round
  EXPECT_FLOAT_EQ(p.EffectPhase, 0.7f);
  // Pulse keeps the phase within [0.4, 1].
  p.EffectKind = 3;
  p.EffectPhase = 0.5f;
  p.EffectSpeed = -0.3f;
  StepWorldLightEffect(p, 1.0f);
  EXPECT_FLOAT_EQ(p.EffectPhase, 0.4f);
  EXPECT_FLOAT_EQ(p.EffectSpeed, 0.3f);

  // Removed lights are left alone.
  WorldLight r = ZeroWorldLight();
  r.Removed = 1;
  r.EffectKind = 8;
  r.Intensity = 5;
  StepWorldLightEffect(r, 1.0f);
  EXPECT_EQ(r.Intensity, 5u);
}

// A linked voice is switched with the light.
TEST_F(LightsTest, LinkedVoiceFollowsTheLight) {
  MakeBlankVoices(2);
  WorldLight l = ZeroWorldLight();
  l.LinkVoice = 1;
  l.LinkedVoice = 1;
  l.EffectKind = 8;
  StepWorldLightEffect(l, 1.0f);
  EXPECT_EQ(VoiceAt(1).Active, 0);
  l.LinkInverted = 1;
  StepWorldLightEffect(l, 1.0f);
  EXPECT_EQ(VoiceAt(1).Active, 1);  // plays while dark
  l.EffectKind = 7;
  StepWorldLightEffect(l, 1.0f);
  EXPECT_EQ(VoiceAt(1).Active, 0);
  FreeAllSounds();
}

TEST_F(LightsTest, MaterialGlow) {
  struct Case {
    uint8_t kind;
    uint8_t stored;  // glow level in the file
    uint8_t before;
    uint8_t expected;
  };
  const Case cases[] = {{7, 128, 10, 128}, {8, 128, 10, 0}, {0, 128, 10, 10}, {9, 255, 0, 153}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    LevelMap& map = LevelMaps[0];
    map.materials.assign(1, MapMaterial());
    MapMaterial& m = map.materials[0];
    std::memset(&m, 0, sizeof(m));
    m.flags = 0x40;
    m.specularKind = 1;
    m.glowEffectKind = c.kind;
    m.specularStrength = c.stored / 255.0f;
    m.specularGlow = c.before;
    m.glowPhase = 0.5f;
    m.glowSpeed = 0.1f;
    UpdateLightEffects(map, 1.0f);
    EXPECT_EQ(m.specularGlow, c.expected);
  }
  LevelMaps[0].materials.clear();
}

// The light at a point falls off between the attenuation distances and is
// zero beyond them.
TEST_F(LightsTest, LightColorAtFallsOffWithDistance) {
  AddLight(0, 0, 0, 0, 100, 300);
  struct Case {
    float x;
    uint32_t grey;
  };
  // One light: channel = min(1, 0.2 x w x 3 / 1) x 255.
  const Case cases[] = {{0, 153}, {99, 153}, {200, 76}, {250, 38}, {290, 7}, {300, 0}, {1000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    const float point[3] = {c.x, 0, 0};
    const uint32_t colour = LightColorAt(point, 0, 0, false, false);
    EXPECT_EQ(Channel(colour, 16), c.grey);
    EXPECT_EQ(Channel(colour, 8), c.grey);
    EXPECT_EQ(Channel(colour, 0), c.grey);
  }
  // The ambient colour is added byte-wise with saturation, the top byte too.
  PassState.ambient = 0x80F00010;
  const float p[3] = {0, 0, 0};
  EXPECT_EQ(LightColorAt(p, 0, 0, false, false), 0x80FF99A9u);
}

TEST_F(LightsTest, LightColorAtLimitsAndRules) {
  const float origin[3] = {0, 0, 0};
  // Three lights of 0.2 at full weight: 3 x 0.6 / 3 = 0.6 -> 153.
  for (int i = 0; i < 3; ++i) AddLight(0, 0, 0, 0, 100, 300);
  EXPECT_EQ(LightColorAt(origin, 0, 0, false, false), 0x999999u);
  // Five count; a sixth in range changes nothing.
  AddLight(0, 0, 0, 0, 100, 300);
  AddLight(0, 0, 0, 0, 100, 300);
  const uint32_t five = LightColorAt(origin, 0, 0, false, false);
  EXPECT_EQ(five, 0x999999u);
  AddLight(0, 0, 0, 0, 100, 300, 0.0f);
  EXPECT_EQ(LightColorAt(origin, 0, 0, false, false), five);

  // A light with no attenuation and an end of 0 is removed on first use.
  WorldLightList().clear();
  WorldLight& gone = AddLight(0, 0, 0, 0, 0, 0);
  gone.UsesAttenuation = 0;
  EXPECT_EQ(LightColorAt(origin, 0, 0, false, false), 0u);
  EXPECT_EQ(gone.Removed, 1);
  EXPECT_EQ(gone.Enabled, 0);
  // Without attenuation otherwise: counted in full and prepared for later.
  WorldLight& far = AddLight(0, 5000, 0, 0, 10, 20);
  far.UsesAttenuation = 0;
  EXPECT_EQ(LightColorAt(origin, 0, 0, false, false), 0x999999u);
  EXPECT_EQ(far.UsesAttenuation, 1);
  EXPECT_FLOAT_EQ(far.RangeSq, 400.0f);
  EXPECT_EQ(LightColorAt(origin, 0, 0, false, false), 0u);  // now out of range

  // A dark effect light does not count; a steady one shows its base colour.
  WorldLightList().clear();
  WorldLight& dark = AddLight(0, 0, 0, 0, 100, 300);
  dark.EffectKind = 8;
  dark.Intensity = 0;
  EXPECT_EQ(LightColorAt(origin, 0, 0, false, false), 0u);

  // Spot lights: Direction points from the lit side back to the light.
  WorldLightList().clear();
  WorldLight& spot = AddLight(2, 0, 100, 0, 100, 300);
  spot.Direction[1] = 1.0f;  // light above, pointing down
  spot.CosOuter = 0.7071f;
  EXPECT_EQ(LightColorAt(origin, 0, 0, false, false), 0x999999u);
  const float aside[3] = {200, 100, 0};
  EXPECT_EQ(LightColorAt(aside, 0, 0, false, false), 0u);
}

TEST_F(LightsTest, DynamicLightsAtAPoint) {
  const float origin[3] = {0, 0, 0};
  const float pos[3] = {0, 0, 0};
  AddDynamicLight(pos, 100.0f, 0x00FF0000u, 0, 0, 0, 0, nullptr, -1, 0);
  StartDynamicLightFrame();
  // Full red at the centre: 1 x 3 / 1 capped at 1.
  EXPECT_EQ(LightColorAt(origin, 0, 0, false, false), 0xFF0000u);
  const float half[3] = {90, 0, 0};  // w = 0.1: 0.1 x 3 = 0.3
  EXPECT_EQ(Channel(LightColorAt(half, 0, 0, false, false), 16), 76u);
  // Points farther than 5000 from the eye ignore the dynamic lights.
  CameraState.eye[0] = 6000;
  EXPECT_EQ(LightColorAt(origin, 0, 0, false, false), 0u);
}

TEST_F(LightsTest, LightLevelAt) {
  AddLight(0, 0, 0, 0, 100, 300);
  cv::MH_AMBIENT_MUL = 100.0f;
  PassState.ambient = 0x00000000;
  const float origin[3] = {0, 0, 0};
  EXPECT_NEAR(LightLevelAt(origin, 0), 153 / 255.0f, 1e-4f);
  // The ambient counts scaled by the level's multiplier, never above 1 a channel.
  PassState.ambient = 0x00FF0000;
  cv::MH_AMBIENT_MUL = 50.0f;
  EXPECT_NEAR(LightLevelAt(origin, 0), 0.299f * std::min(1.0f, 0.5f + 0.6f) + 0.587f * 0.6f + 0.114f * 0.6f, 1e-2f);
  EXPECT_EQ(PassState.ambient, 0x00FF0000u);  // the query leaves the ambient alone
  cv::MH_AMBIENT_MUL = 100.0f;
}

TEST_F(LightsTest, FindDominantLight) {
  const float points[3][3] = {{0, 0, 0}, {10, 0, 0}, {0, 0, 10}};
  const float up[3][3] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
  const float down[3][3] = {{0, -1, 0}, {0, -1, 0}, {0, -1, 0}};
  float position[3];
  int32_t index = 0;
  float factor = 0;
  // None: -1.
  EXPECT_FALSE(FindDominantLight(LevelMaps[0], points, position, &index, nullptr, 0, up, &factor, 3));
  EXPECT_EQ(index, -1);

  AddLight(0, 0, 100, 0, 10, 400).Specular = 1;   // 0
  AddLight(0, 0, 50, 0, 10, 200).Specular = 1;    // 1: nearest
  AddLight(0, 0, 20, 0, 10, 300).Specular = 0;    // 2: not specular
  AddLight(0, 0, 500, 0, 10, 300).Specular = 1;   // 3: out of range
  ASSERT_TRUE(FindDominantLight(LevelMaps[0], points, position, &index, nullptr, 0, up, &factor, 3));
  EXPECT_EQ(index, 1);
  EXPECT_FLOAT_EQ(factor, 1.0f - 50.0f / 200.0f);
  EXPECT_FLOAT_EQ(position[1], 50.0f);
  const int32_t exclude[1] = {1};
  ASSERT_TRUE(FindDominantLight(LevelMaps[0], points, position, &index, exclude, 1, up, &factor, 3));
  EXPECT_EQ(index, 0);

  // The occlusion-tested sun wins at once while the normals face it.
  WorldLightList().clear();
  WorldLight& sun = AddLight(1, 0, 1000, 0, 0, 0);
  sun.ShadowMode = 2;
  sun.Specular = 1;
  AddLight(0, 0, 50, 0, 10, 200).Specular = 1;
  ASSERT_TRUE(FindDominantLight(LevelMaps[0], points, position, &index, nullptr, 0, up, &factor, 3));
  EXPECT_EQ(index, 0);
  EXPECT_FLOAT_EQ(factor, 1.0f);
  ASSERT_TRUE(FindDominantLight(LevelMaps[0], points, position, &index, nullptr, 0, down, &factor, 3));
  EXPECT_EQ(index, 1);  // facing away: the sun is rejected, the point light stays a candidate
}

// Effect kinds set by triggers and volumes; the byte 255 means no effect.
TEST_F(LightsTest, EffectKindsByIndexAndVolume) {
  AddLight(0, 0, 0, 0, 10, 20);
  AddLight(0, 500, 0, 0, 10, 20);
  WorldLight& removed = AddLight(0, 0, 0, 0, 10, 20);
  removed.Removed = 1;
  EXPECT_EQ(GetWorldLightEffect(0), 255);
  SetWorldLightEffect(0, 3);
  EXPECT_EQ(GetWorldLightEffect(0), 3);
  SetWorldLightEffect(7, 3);  // ignored
  EXPECT_EQ(GetWorldLightEffect(7), -1);
  LevelVolumeRecords.assign(1, LevelVolumeRecord());
  for (float& h : LevelVolumeRecords[0].halfExtents) h = 100.0f;
  SetLightsEffectInVolume(0, 8);
  EXPECT_EQ(GetWorldLightEffect(0), 8);
  EXPECT_EQ(GetWorldLightEffect(1), 255);
  EXPECT_EQ(GetWorldLightEffect(2), 255);
  SetLightsEffectInVolume(5, 8);  // no such volume
  LevelVolumeRecords.clear();
}

// The sun is ray-tested: blocked, it is dimmed to an eighth (or skipped when
// the caller asks for no dimming). Both the physics raycast and the level's
// swept-box test see the floor of the map.
TEST_F(LightsTest, SunOcclusion) {
  ASSERT_TRUE(ReadMap(WriteMap(MinimalMap())));  // a 100 x 100 floor at y 0, the sun above
  LevelMaps[0].loaded = 1;
  WorldLight& sun = *WorldLightList()[0];
  ASSERT_EQ(SunLightIndex, 0);
  const float plane[4] = {0, 1, 0, -1000};
  std::memcpy(sun.SunPlane, plane, sizeof(plane));
  const float above[3] = {50, 50, 50}, below[3] = {50, -50, 50};
  PhysicsTestWorld physics;
  ASSERT_TRUE(physics.Ready());
  physics.BuildTerrain();
  for (bool physicsOff : {false, true}) {
    SCOPED_TRACE(physicsOff);
    physics.world->m_raycastsDisabled = physicsOff;
    const uint32_t raycastsBefore = physics.RaycastCount();
    EXPECT_EQ(LightColorAt(above, 0, 1, true, false), 0xFFFFFFu);
    EXPECT_EQ(LightColorAt(below, 0, 1, true, true), 0u);  // blocked and not dimmed: skipped
    EXPECT_EQ(LightColorAt(below, 0, 1, true, false), 0x5F5F5Fu);  // 0.125 x 3 = 0.375
    EXPECT_FLOAT_EQ(sun.CurrentColour[0], 0.125f);
    EXPECT_EQ(LightColorAt(below, 0, 1, false, false), 0xFFFFFFu);  // no occlusion test
    // The physics terrain answered while raycasts were on, the swept box after.
    EXPECT_EQ(physics.RaycastCount() > raycastsBefore, !physicsOff);
  }
  LevelMaps[0].loaded = 0;
}

// Rows of random bytes (a damaged map) load, animate and answer queries
// without reading or writing out of bounds.
TEST_F(LightsTest, DamagedRowsStaySafe) {
  EngineSrand(99);
  Map map = MinimalMap();
  map.lights.clear();
  for (int i = 0; i < 16; ++i) {
    Record r(548);
    for (int b = 0; b < 548; ++b) r.Put<uint8_t>(size_t(b), uint8_t(EngineRand()));
    map.lights.push_back(r);
  }
  ASSERT_TRUE(ReadMap(WriteMap(map)));
  ASSERT_EQ(WorldLightList().size(), 16u);
  for (int frame = 0; frame < 10; ++frame) UpdateLightEffects(LevelMaps[0], 1.0f);
  const float points[1][3] = {{0, 0, 0}}, normals[1][3] = {{0, 1, 0}};
  float position[3];
  int32_t index;
  float factor;
  FindDominantLight(LevelMaps[0], points, position, &index, nullptr, 0, normals, &factor, 1);
  LightColorAt(points[0], 0, 0, false, false);
  LightLevelAt(points[0], 0);
  for (const auto& l : WorldLightList()) EXPECT_EQ(l->OcclusionQuery, nullptr);
}
