// The demo level's files beside its map (which the engine's level compiler
// makes from the scene export of DemoScene.h): its scene, built with the test
// writer of the scene format, and its level text; the lamps both use. Shared
// by the demo level generator, the tests and the benchmarks.
#pragma once

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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
         "MAXIMAL_CAMERA_Y 0\n"
         "TRAPS_COUNT 1\n"
         "PASS_LEVEL_TRAPS_COUNT 1\n"
         "LEVEL_GOLD_TIME 120\n"
         "LEVEL_SILVER_TIME 240\n"
         "VIEWMAP /textures/maps/demo_view.dds\n"
         "MAP3DCOORDLEFTTOP 500 -500\n"
         "MAP3DCOORDRIGHTBOTTOM -500 0\n"
         "MAP2DCOORDLEFTTOP 112 140\n"
         "MAP2DCOORDRIGHTBOTTOM 912 728.235\n";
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

// Level-object record offsets used here.
constexpr size_t kNakActive = 0, kNakVisible = 1, kNakDropTools = 740, kNakPhysical = 1196;
// Link slot 0 of a level object's joint set-up record: used, kind, target.
constexpr size_t kLinkUsed = 0, kLinkKind = 640, kLinkTarget = 768;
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

// The swinging pair (level objects 3 and 4, after the crates and the
// door): a post in the first room behind the hero and a plank hung from the
// post's top by a revolute joint about the x axis. The plank starts tilted
// kPlankTilt degrees towards -z and swings through the vertical until the
// joint's limit (20 degrees past the vertical) stops it, and back.
constexpr float kPostPlace[3] = {-285.0f, 0.0f, 440.0f};
constexpr float kPostScale[3] = {1.0f, 10.0f, 1.0f};  // 20 x 200 x 20 units
constexpr float kPlankScale[3] = {3.0f, 6.0f, 1.0f};  // 60 x 120 x 20 units, hung by its top edge
// The hinge in the post's frame: 45 units along x from its axis, 190 up.
constexpr float kHingeAnchor[3] = {45.0f, 190.0f, 0.0f};
constexpr float kPlankTilt = 40.0f;
constexpr float kHingeLow = -60.0f, kHingeHigh = 60.0f;
constexpr int kPostRow = 3, kPlankRow = 4;
// Level-object record offsets of the placement (degrees in the file), scale
// and hit points.
constexpr size_t kNakPitch = 392, kNakScale = 404, kNakHitPoints = 1448;
// Joint set-up record offsets (one array of 128 slots per field).
constexpr size_t kJointUsed = 0, kJointKind = 640, kJointTarget = 768, kJointLow = 1280, kJointHigh = 1792,
                 kJointAxisAngles = 2304, kJointAnchor = 5376;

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

// The demo's waypoint web (group 1, links both ways): a triangle in the
// first room (x < 0), the door node in the wall at x = 0, and a triangle in
// the second room, joined through the door; three more nodes in the first
// room's back half, round the hero, so that a floor click near it finds a
// node within 150 units (kept more than 2 m from the wanderer's start, so
// its walks stay between the two nodes of its wall).
struct WebNode {
  float x, z;
  std::vector<uint32_t> links;
};
constexpr uint32_t kWebDoorNode = 3;
inline std::vector<WebNode> DemoWeb() {
  std::vector<WebNode> web = {{-400, 100, {}}, {-400, 400, {}}, {-150, 250, {}}, {0, 250, {}},
                              {150, 250, {}},  {400, 400, {}},  {400, 100, {}},  {-250, 430, {}},
                              {-70, 400, {}},  {-215, 340, {}}};
  const uint32_t pairs[][2] = {{0, 1}, {1, 2}, {0, 2}, {2, 3}, {3, 4}, {4, 5}, {4, 6}, {5, 6},
                               {7, 1}, {7, 2}, {8, 2}, {8, 7}, {9, 2}, {9, 7}};
  for (const auto& p : pairs) {
    web[p[0]].links.push_back(p[1]);
    web[p[1]].links.push_back(p[0]);
  }
  return web;
}

// The scene: the waypoint web through both rooms and the door, a crate, a
// door and a second crate (moved by the level script), two triggers, the
// water volume and the guard (a person whose model the demo content generator writes).
// Trigger 0 starts by its condition (game variable 5 is 0): it sets game
// variable 5 to 1, waits a second, hides the door (level object 1),
// flashes the screen, sets the idle guard walking and, kCrateBreakDelay
// seconds later, breaks the crate (level object 0). Trigger 1 is a box
// zone in the second room that sets level variable 1 when a person enters.
inline scenewriter::SceneFile Scene(int objects = 3, int triggers = 2, int waypoints = 4) {
  scenewriter::SceneFile s;
  if (waypoints > 0)
    for (const WebNode& n : DemoWeb()) s.waypoints.push_back(scenewriter::MakeWaypoint(1, n.x, 0.0f, n.z, n.links));
  for (int i = 0; i < objects; ++i) {
    const bool door = i % 2 == 1;
    // Object 2 is a second crate in the first room, beside the wall and in
    // the game camera's view of the hero, that only the level script moves.
    const bool scripted = i == 2;
    s.nakModels.push_back(scenewriter::MakeNakModel(door ? "models/props/door.msh" : "models/props/crate.msh",
                                                    scripted ? -60.0f : (door ? 0.0f : -250.0f + float(i)), 0.0f,
                                                    scripted ? 120.0f : 250.0f));
    if (scripted) {
      s.nakModels.back().U8(kNakPhysical, 1);
    } else if (!door) {
      s.nakModels.back().U8(kNakPhysical, 1);  // the crate is a physical body
      // It holds a pistol, thrown out when it breaks.
      s.nakModels.back().I32(kNakDropTools, demotools::kPistolId).I32(kNakDropTools + 4, 1);
    }
  }
  if (objects == 3) {
    // The post and the plank hung from it (their hit points out of a
    // blast's reach).
    s.nakModels.push_back(scenewriter::MakeNakModel(demomodels::kPostModel, kPostPlace[0], kPostPlace[1], kPostPlace[2]));
    s.nakModels.back().U8(kNakPhysical, 1).I32(kNakHitPoints, 1000000);
    s.nakModels.back().Vec3(kNakScale, kPostScale[0], kPostScale[1], kPostScale[2]);
    // The plank's middle hangs half its length below the hinge, turned by
    // the tilt (a pitch: towards -z).
    const float half = 10.0f * kPlankScale[1], tilt = kPlankTilt * 0.017453292f;
    s.nakModels.push_back(scenewriter::MakeNakModel(demomodels::kPlankModel, kPostPlace[0] + kHingeAnchor[0],
                                                    kPostPlace[1] + kHingeAnchor[1] - half * std::cos(tilt),
                                                    kPostPlace[2] + kHingeAnchor[2] - half * std::sin(tilt)));
    s.nakModels.back().U8(kNakPhysical, 1).I32(kNakHitPoints, 1000000).F32(kNakPitch, kPlankTilt);
    s.nakModels.back().Vec3(kNakScale, kPlankScale[0], kPlankScale[1], kPlankScale[2]);
    // Slot 0 of the plank: revolute (2) to the post, the up axis rolled a
    // quarter turn onto x, anchored at the hinge.
    s.jointSetups.resize(kPlankRow + 1, scenewriter::Record(scenewriter::kJointSetupSize));
    scenewriter::Record& joint = s.jointSetups[kPlankRow];
    joint.U8(kJointUsed, 1).U8(kJointKind, 2).I32(kJointTarget, kPostRow).F32(kJointLow, kHingeLow)
        .F32(kJointHigh, kHingeHigh);
    joint.Vec3(kJointAxisAngles, 0.0f, 0.0f, 90.0f).Vec3(kJointAnchor, kHingeAnchor[0], kHingeAnchor[1], kHingeAnchor[2]);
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
  // The guard's patrol route: hidden navigation points after the other
  // level objects, each linked to the next.
  for (int k = 0; k < 3 && objects > 0; ++k) {
    const float* at = demomodels::kGuardRoute[k];
    s.nakModels.push_back(scenewriter::MakeNakModel(demomodels::kNavPointModel, at[0], at[1], at[2]));
    s.nakModels.back().U8(kNakVisible, 0);
    scenewriter::Record link(scenewriter::kJointSetupSize);
    if (k < 2) link.U8(kLinkUsed, 1).U8(kLinkKind, demomodels::kNavChainKind).I32(kLinkTarget, int32_t(s.nakModels.size()));
    while (s.jointSetups.size() + 1 < s.nakModels.size()) s.jointSetups.push_back(scenewriter::Record(scenewriter::kJointSetupSize));
    s.jointSetups.push_back(link);
  }
  s.levelVolumes.push_back(WaterVolume());
  s.levelVolumes.push_back(LadderVolume());
  s.eaxZones.push_back(SecondRoomEaxZone());
  s.ambienceName = kAmbienceLoop;
  s.ambienceVolume = -1500;
  s.persons.push_back(demomodels::GuardPersonBlock());
  s.persons.push_back(demomodels::SentryPersonBlock());
  // The hero (person 2, the level's MAIN_HERO): the player's person, which
  // the game camera looks at.
  s.persons.push_back(demomodels::HeroPersonBlock());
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

// Writes maps/demo.scn and levels/demo.txt under folder (the folders must
// exist); with `views` also the camera path maps/demo_00.cam and its trigger
// (demoviews). The level map comes from the level compiler.
inline bool WriteLevelFiles(const std::string& folder, bool views = false) {
  scenewriter::SceneFile scene = Scene();
  const std::vector<uint8_t> path = demoviews::CameraFile(demoviews::PathKeys());
  if (views) scene.triggers.push_back(demoviews::PathTrigger());
  const std::string sceneBytes = scene.Write();
  const std::string text = LevelText();
  return WriteBytes(folder + "/maps/demo.scn", sceneBytes.data(), sceneBytes.size()) &&
         WriteBytes(folder + "/levels/demo.txt", text.data(), text.size()) &&
         (!views || WriteBytes(folder + "/maps/demo_00.cam", path.data(), path.size()));
}

}  // namespace demolevel
