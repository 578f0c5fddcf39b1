// The demo level's binary files: a two-room map and its scene, built with
// the test writers of the map and scene formats. Shared by the demo level
// generator, the level-load benchmark and the end-to-end load test.
#pragma once

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/support/MapWriter.h"
#include "../tests/support/SceneWriter.h"
#include "DemoEffects.h"
#include "DemoModels.h"
#include "DemoParticles.h"
#include "DemoTools.h"
#include "DemoViews.h"

namespace demolevel {

// The level text file of the demo (also committed as demo/levels/demo.txt).
inline const char* LevelText() {
  return "LOADING_MUSIC music/menu.ogg\n"
         "SCREEN textures/Interface/loading.dds\n"
         "MAPD /maps/demo.map\n"
         "MAPN /maps/demo.map\n"
         "SCENED /maps/demo.scn\n"
         "AMBIENT 404040\n"
         "FOG 0\n"
         "MUSIC music/demo.ogg\n"
         "LEVELNAME 1\n"
         "MAIN_HERO 2\n"
         "MINIMAL_CAMERA_X -260\n"
         "MAXIMAL_CAMERA_X -100\n"
         "MINIMAL_CAMERA_Y 0\n"
         "MAXIMAL_CAMERA_Y 0\n";
}

// The demo level's static point lights: one warm lamp in the first room
// (x < 0) and one cool lamp in the second, with linear attenuation from
// their near to their far distance. The warm lamp stands beside the crate
// and casts shadow-map shadows (the crate's falls towards +x, +z).
struct PointLight {
  std::array<float, 3> position, colour;
  float nearDistance, farDistance;
  uint8_t shadowMode;
};
inline std::vector<PointLight> PointLights() {
  return {{{-300.0f, 150.0f, 200.0f}, {1.0f, 0.85f, 0.6f}, 50.0f, 350.0f, 1},
          {{300.0f, 150.0f, 350.0f}, {0.55f, 0.7f, 1.0f}, 50.0f, 350.0f, 0}};
}
// The map's ambient colour as the engine applies it (the stored byte 16,
// multiplied by 4 at load): the light every texel starts from.
constexpr float kBakedAmbient = 64.0f / 255.0f;
// Light-map texels per page side.
constexpr int kLightMapSize = 32;

// The baked light at point p of a surface with unit normal n: the ambient
// plus, for every point light, its colour times the cosine of the incidence
// times the linear attenuation (1 up to near, 0 from far). No shadows.
inline std::array<float, 3> BakedLight(const std::array<float, 3>& p, const std::array<float, 3>& n) {
  std::array<float, 3> c = {kBakedAmbient, kBakedAmbient, kBakedAmbient};
  for (const PointLight& l : PointLights()) {
    const float d[3] = {l.position[0] - p[0], l.position[1] - p[1], l.position[2] - p[2]};
    const float dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (dist <= 0.0f || dist >= l.farDistance) continue;
    const float cosine = (d[0] * n[0] + d[1] * n[1] + d[2] * n[2]) / dist;
    if (cosine <= 0.0f) continue;
    const float att = dist <= l.nearDistance ? 1.0f : (l.farDistance - dist) / (l.farDistance - l.nearDistance);
    for (int i = 0; i < 3; ++i) c[i] += l.colour[i] * cosine * att;
  }
  return c;
}

// A page of kLightMapSize x kLightMapSize texels over a rectangle of a plane:
// texel (i, j) holds the light at origin + (i + 0.5) / N x uAxis + (j + 0.5) /
// N x vAxis, so that the light-map coordinates (u, v) of a point are its
// fractions along the two axes.
inline mapwriter::Page BakePage(const std::array<float, 3>& origin, const std::array<float, 3>& uAxis,
                                const std::array<float, 3>& vAxis, const std::array<float, 3>& normal) {
  mapwriter::Page page;
  page.width = page.height = kLightMapSize;
  std::vector<std::array<float, 3>> texels;
  for (int j = 0; j < kLightMapSize; ++j)
    for (int i = 0; i < kLightMapSize; ++i) {
      const float fu = (i + 0.5f) / kLightMapSize, fv = (j + 0.5f) / kLightMapSize;
      std::array<float, 3> p;
      for (int k = 0; k < 3; ++k) p[k] = origin[k] + fu * uAxis[k] + fv * vAxis[k];
      // The file keeps a texel's channels as blue, green, red.
      const std::array<float, 3> rgb = BakedLight(p, normal);
      texels.push_back({rgb[2], rgb[1], rgb[0]});
    }
  page.texels = mapwriter::HdrTexels(texels);
  return page;
}

// The placed model of the beam of light hanging from the first room's lamp
// (demoeffects::BeamMesh), white vertex colours.
inline mapwriter::Model BeamInstance() {
  const PointLight lamp = PointLights()[0];
  const uint32_t vertices = uint32_t(demoeffects::BeamMesh().positions.size());
  mapwriter::Model b;
  b.record = mapwriter::ModelRecord(demoeffects::kBeamModel, vertices);
  for (int k = 0; k < 3; ++k) b.record.Put<float>(512 + 48 + 4 * k, lamp.position[k]);  // translation row
  // Its box in the world, as the level compiler stores it: centre, minimum
  // and maximum minus the centre, half extents and radius.
  const float half[3] = {demoeffects::kBeamRadius, demoeffects::kBeamHeight * 0.5f, demoeffects::kBeamRadius};
  for (int k = 0; k < 3; ++k) {
    b.record.Put<float>(624 + 4 * k, lamp.position[k] - (k == 1 ? half[1] : 0.0f));
    b.record.Put<float>(636 + 4 * k, -half[k]).Put<float>(648 + 4 * k, half[k]).Put<float>(660 + 4 * k, half[k]);
  }
  b.record.Put<float>(672, std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]));
  b.colours.assign(vertices, 0xFFFFFFFFu);
  return b;
}

// Light-map pages of the demo map: 0 the first room's floor, 1 the second
// room's floor, 2 the wall between them.
constexpr uint16_t kFloorPage0 = 0, kFloorPage1 = 1, kWallPage = 2;

// Two rooms of `tiles` x `tiles` floor quads each (100 units a side), side by
// side along x, with a wall between them; `extraNodes` further nodes of
// floor quads make a large map for the benchmark. The light maps are baked
// from PointLights().
inline mapwriter::Map Map(int tiles = 5, int extraNodes = 0, int materials = 2) {
  mapwriter::Map m;
  const float size = 100.0f * tiles;
  m.min = {-size, -10, 0};
  m.max = {size, 300, size};
  for (int room = 0; room < 2 + extraNodes; ++room) {
    mapwriter::Node n;
    const float x0 = room == 0 ? -size : (room == 1 ? 0.0f : -size + (room % 2) * size);
    const uint16_t page = x0 < 0.0f ? kFloorPage0 : kFloorPage1;
    n.min = {x0, 0, 0};
    n.max = {x0 + size, room == 0 ? 300.0f : 0.0f, size};
    for (int i = 0; i < tiles; ++i)
      for (int j = 0; j < tiles; ++j) {
        const size_t first = n.positions.size();
        mapwriter::AddFloorQuad(n, x0 + 100.0f * i, 100.0f * j, 100.0f, 0.0f,
                                static_cast<uint16_t>((room + i + j) % materials), page);
        // Light-map coordinates: the vertex's place on its room's floor.
        for (size_t k = first; k < n.positions.size(); ++k) {
          n.uvs[k][2] = (n.positions[k][0] - x0) / size;
          n.uvs[k][3] = n.positions[k][2] / size;
        }
      }
    if (room == 0) {
      // The wall between the rooms: a quad in the plane x = 0 facing -x.
      const uint16_t first = static_cast<uint16_t>(n.positions.size());
      const float ys[4] = {0, 0, 300, 300}, zs[4] = {0, size, 0, size};
      for (int k = 0; k < 4; ++k) {
        n.positions.push_back({0.0f, ys[k], zs[k]});
        n.uvs.push_back({float(k & 1), float(k >> 1), zs[k] / size, ys[k] / 300.0f});
      }
      mapwriter::Polygon wall;
      wall.firstVertex = first;
      wall.flags = 0x1 | 0x100000;
      wall.material = 0;
      wall.lightMapPage = kWallPage;
      wall.normal = {1, 0, 0};  // it shows (and is lit) towards room 1
      n.polygons.push_back(wall);
    }
    m.nodes.push_back(n);
  }
  m.pages.push_back(BakePage({-size, 0, 0}, {size, 0, 0}, {0, 0, size}, {0, 1, 0}));
  m.pages.push_back(BakePage({0, 0, 0}, {size, 0, 0}, {0, 0, size}, {0, 1, 0}));
  // The wall's drawn side (its corner order) faces the second room.
  m.pages.push_back(BakePage({0, 0, 0}, {0, 0, size}, {0, 300, 0}, {1, 0, 0}));
  for (int i = 0; i < materials; ++i) {
    mapwriter::Record r = mapwriter::MaterialRecord(i == 0 ? "textures/demo/floor.dds"
                                                           : "textures/demo/floor" + std::to_string(i) + ".dds");
    r.Put<uint8_t>(258, 1);  // the texture is loaded with the map
    m.materials.push_back(r);
  }
  m.lights.push_back(mapwriter::LightRecord(1, {0, 1000, 0}, {0, -1, 0}));
  for (const PointLight& l : PointLights()) {
    mapwriter::Record r = mapwriter::LightRecord(0, l.position);
    for (int i = 0; i < 3; ++i) r.Put<float>(4 + 4 * i, l.colour[i]);
    r.Put<uint8_t>(20, 1).Put<float>(24, l.nearDistance).Put<float>(28, l.farDistance);
    r.Put<uint8_t>(1, l.shadowMode);
    m.lights.push_back(r);
  }
  m.models.push_back(BeamInstance());
  return m;
}

// Level-object record offsets used here.
constexpr size_t kNakActive = 0, kNakVisible = 1, kNakDropTools = 740, kNakPhysical = 1196;
// World item record offsets used here.
constexpr size_t kItemPresent = 4, kItemPosition = 8, kItemToolFile = 34;
// Seconds the start trigger waits after setting the guard walking before it
// breaks the crate.
constexpr int32_t kCrateBreakDelay = 2;
// Trigger record offsets.
constexpr size_t kTrigCentre = 4, kTrigBoxMin = 16, kTrigBoxMax = 28, kTrigAction = 56, kTrigParam1 = 184,
                 kTrigParam2 = 312, kTrigParam3 = 796, kTrigRepeats = 440, kTrigConditions = 576, kTrigPauseAfter = 924,
                 kTrigConditionsStart = 1055, kTrigArmed = 1;

// Level-volume record offsets used here (angles in degrees in the file).
constexpr size_t kVolEnabled = 0, kVolDisabled = 1, kVolPosition = 4, kVolHalfExtents = 16, kVolKind = 40;
// The demo's water: a pool volume (kind 5) in the second room, from 20 units
// below the floor to 40 above it; the level load puts a water surface on its
// top face.
constexpr float kWaterCentre[3] = {300.0f, 10.0f, 100.0f};
constexpr float kWaterHalf[3] = {100.0f, 30.0f, 80.0f};
inline scenewriter::Record WaterVolume() {
  scenewriter::Record r(scenewriter::kLevelVolumeSize);
  r.U8(kVolEnabled, 1).U8(kVolDisabled, 0).I32(kVolKind, 5);
  r.Vec3(kVolPosition, kWaterCentre[0], kWaterCentre[1], kWaterCentre[2]);
  r.Vec3(kVolHalfExtents, kWaterHalf[0], kWaterHalf[1], kWaterHalf[2]);
  return r;
}

// Where the hero stands: in the first room, clear of the crate.
constexpr float kHeroPlace[3] = {-180.0f, 0.0f, 330.0f};

// The demo's ladder: a ladder volume (kind 3) against the second room's far
// corner, 2 units deep and 250 high; the hero entering it climbs.
constexpr float kLadderCentre[3] = {440.0f, 125.0f, 470.0f};
constexpr float kLadderHalf[3] = {40.0f, 125.0f, 20.0f};
inline scenewriter::Record LadderVolume() {
  scenewriter::Record r(scenewriter::kLevelVolumeSize);
  r.U8(kVolEnabled, 1).U8(kVolDisabled, 0).I32(kVolKind, 3);
  r.Vec3(kVolPosition, kLadderCentre[0], kLadderCentre[1], kLadderCentre[2]);
  r.Vec3(kVolHalfExtents, kLadderHalf[0], kLadderHalf[1], kLadderHalf[2]);
  return r;
}

// The second room's acoustics: an EAX zone (record offsets of the sound
// system) with the stone-room environment over the whole room.
constexpr size_t kEaxEnabled = 0, kEaxPosition = 4, kEaxHalfExtents = 16, kEaxEnvironment = 32, kEaxPriority = 36;
constexpr int32_t kSecondRoomEnvironment = 5;
inline scenewriter::Record SecondRoomEaxZone() {
  scenewriter::Record r(scenewriter::kEaxZoneSize);
  r.U8(kEaxEnabled, 1).Vec3(kEaxPosition, 300.0f, 150.0f, 250.0f).Vec3(kEaxHalfExtents, 295.0f, 200.0f, 400.0f);
  r.I32(kEaxEnvironment, kSecondRoomEnvironment).I32(kEaxPriority, 1);
  return r;
}
// The level's ambience loop (streamed; the demo's sound generator writes it).
constexpr const char* kAmbienceLoop = "sounds/ambient/demo_wind.ogg";

// The scene: four waypoints in a line, a crate, a door and a second crate
// (moved by the level script), two triggers, the
// water volume and the guard (a person whose model the demo content generator writes).
// Trigger 0 starts by its condition (game variable 5 is 0): it sets game
// variable 5 to 1, waits a second, hides the door (level object 1),
// flashes the screen, sets the idle guard walking and, kCrateBreakDelay
// seconds later, breaks the crate (level object 0). Trigger 1 is a box
// zone in the second room that sets level variable 1 when a person enters.
inline scenewriter::SceneFile Scene(int objects = 3, int triggers = 2, int waypoints = 4) {
  scenewriter::SceneFile s;
  for (int i = 0; i < waypoints; ++i) {
    std::vector<uint32_t> links;
    if (i > 0) links.push_back(uint32_t(i - 1));
    if (i + 1 < waypoints) links.push_back(uint32_t(i + 1));
    s.waypoints.push_back(scenewriter::MakeWaypoint(1, -400.0f + 250.0f * (i % 4), 0.0f, 250.0f, links));
  }
  for (int i = 0; i < objects; ++i) {
    const bool door = i % 2 == 1;
    // Object 2 is a second crate in the far corner of the second room that
    // only the level script moves.
    const bool scripted = i == 2;
    s.nakModels.push_back(scenewriter::MakeNakModel(door ? "models/props/door.msh" : "models/props/crate.msh",
                                                    scripted ? 450.0f : (door ? 0.0f : -250.0f + float(i)), 0.0f,
                                                    scripted ? 50.0f : 250.0f));
    if (scripted) {
      s.nakModels.back().U8(kNakPhysical, 1);
    } else if (!door) {
      s.nakModels.back().U8(kNakPhysical, 1);  // the crate is a physical body
      // It holds a pistol, thrown out when it breaks.
      s.nakModels.back().I32(kNakDropTools, demotools::kPistolId).I32(kNakDropTools + 4, 1);
    }
  }
  for (int t = 0; t < triggers; ++t) {
    scenewriter::Record r(scenewriter::kTriggerSize);
    if (t % 2 == 0) {
      r.U8(kTrigConditionsStart, 1);
      r.U8(kTrigConditions + 0, 1).I32(kTrigConditions + 4, 5).U8(kTrigConditions + 8, 0);
      // The fifth action sets the guard (person 0) walking: its animation
      // number 1, the walk of its mapping. Two seconds later the crate
      // (level object 0) is set to 0 hit points: it breaks into its pieces
      // and throws out its pistol.
      // As it breaks, its burst of splinters (a level emitter) goes off; two
      // seconds later an explosion of the pool goes off in the second room.
      constexpr int kActions = 10;
      const int32_t codes[kActions] = {22, 8, 5, 17, 84, 8, 94, 9, 8, 9};
      const int32_t p1[kActions] = {5, 0, 1, 0, 0, 0, 0, demoparticles::kBurstEmitter, 0,
                                    demoparticles::kBigExplosionInstance};
      const int32_t p2[kActions] = {1, 1, 0, 0, 1, kCrateBreakDelay, 0, 1, 2, 1};
      const int32_t p3[kActions] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
      for (int k = 0; k < kActions; ++k)
        r.I32(kTrigAction + 4 * k, codes[k]).I32(kTrigParam1 + 4 * k, p1[k]).I32(kTrigParam2 + 4 * k, p2[k])
            .I32(kTrigParam3 + 4 * k, p3[k]);
      r.I32(kTrigRepeats, 1);
    } else {
      r.U8(kTrigArmed, 1);
      r.Vec3(kTrigCentre, 250.0f, 100.0f, 250.0f).Vec3(kTrigBoxMin, -100, -100, -100).Vec3(kTrigBoxMax, 100, 100, 100);
      r.I32(kTrigAction, 21).I32(kTrigParam1, 1).I32(kTrigParam2, 1).I32(kTrigRepeats, -1);
    }
    s.triggers.push_back(r);
  }
  s.levelVolumes.push_back(WaterVolume());
  s.levelVolumes.push_back(LadderVolume());
  s.eaxZones.push_back(SecondRoomEaxZone());
  s.ambienceName = kAmbienceLoop;
  s.ambienceVolume = -1500;
  s.persons.push_back(demomodels::GuardPersonBlock());
  s.persons.push_back(demomodels::SentryPersonBlock());
  // The hero (person 2, the level's MAIN_HERO): the player's person, which
  // the game camera follows; it is not drawn as a person.
  s.persons.push_back(scenewriter::Record(scenewriter::kPersonBlockSize)
                          .Text(0, demomodels::kGuardDescription, 128)
                          .U8(128, 1)
                          .U8(164, 1)
                          .Vec3(132, kHeroPlace[0], kHeroPlace[1], kHeroPlace[2])
                          .F32(148, 90.0f)
                          .I32(332, demomodels::kEntityGroup));
  // A pistol lies on the floor of the first room.
  const float* at = demotools::kPistolPlace;
  s.worldItems.push_back(scenewriter::Record(scenewriter::kWorldItemSize)
                             .I32(kItemPresent, 1)
                             .Vec3(kItemPosition, at[0], at[1], at[2])
                             .Text(kItemToolFile, demotools::kPistolFile, 128));
  // The torch with its smoke, the dust, the crate's burst and the projector.
  s.emitters = demoparticles::LevelEmitters();
  s.projectors.push_back(demoparticles::WindowProjector());
  s.grassSwitch = 0;
  return s;
}

inline bool WriteBytes(const std::string& path, const void* data, size_t size) {
  // Demo files sit in sub-folders (sounds/props, models/...): make them.
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// Writes maps/demo.map, maps/demo.scn and levels/demo.txt under folder (the
// folders must exist); with `views` also the mirror, the camera path
// maps/demo_00.cam and its trigger (demoviews).
inline bool WriteDemoLevel(const std::string& folder, bool views = false) {
  mapwriter::Map demoMap = Map();
  scenewriter::SceneFile scene = Scene();
  const std::vector<uint8_t> path = demoviews::CameraFile(demoviews::PathKeys());
  if (views) {
    demoMap.mirrors.push_back(demoviews::Mirror());
    scene.triggers.push_back(demoviews::PathTrigger());
  }
  const std::vector<uint8_t> map = mapwriter::WriteMap(demoMap);
  const std::string sceneBytes = scene.Write();
  const std::string text = LevelText();
  return WriteBytes(folder + "/maps/demo.map", map.data(), map.size()) &&
         WriteBytes(folder + "/maps/demo.scn", sceneBytes.data(), sceneBytes.size()) &&
         WriteBytes(folder + "/levels/demo.txt", text.data(), text.size()) &&
         (!views || WriteBytes(folder + "/maps/demo_00.cam", path.data(), path.size()));
}

}  // namespace demolevel
