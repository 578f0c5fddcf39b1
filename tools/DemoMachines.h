// The demo's machines: a gun turret mounted on the wall between the rooms
// (a small block on the wall's first-room side, high up near its far end,
// which the level script arms once a person walks into the second room),
// with the model of its gun: a barrel along +x from its pivot; a missile
// launcher standing in the first room's far corner (a person of the box
// figure in the crate's brown whose launcher brain fires a missile at the
// hero once its person script gives it the hero as its target); and a
// hover-bot (the box figure in red) floating between the waypoints of the
// second room around its home by the wall.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "../tests/support/SceneWriter.h"
#include "DemoAnims.h"
#include "DemoModels.h"
#include "MeshWriter.h"

namespace demomachines {

constexpr const char* kTurretGunModel = "models/props/turret_gun.msh";
// The turret's description (committed under demo/): its gun, limits, turn
// rate and rate of fire.
constexpr const char* kTurretDescription = "scripts/demo/turret.xml";
// The mount: the post's box, scaled to a 24-unit block, its bottom at the
// place; the level object after the guard's route points.
constexpr float kTurretPlace[3] = {-14.0f, 180.0f, 470.0f};
constexpr float kTurretScale = 1.2f;
constexpr int kTurretRow = 8;

inline scenewriter::Record TurretMount() {
  scenewriter::Record r = scenewriter::MakeNakModel(demomodels::kPostModel, kTurretPlace[0], kTurretPlace[1],
                                                    kTurretPlace[2]);
  // Out of the blasts' reach.
  r.I32(1448, 1000000).Vec3(404, kTurretScale, kTurretScale, kTurretScale);
  return r;
}

// The gun: a barrel 40 units long and 8 thick, from its pivot along +x.
inline meshwriter::Mesh GunMesh() {
  meshwriter::Mesh m = meshwriter::RigidBox(4.0f, 0.0f, "textures/demo/crate.dds");
  for (auto& p : m.positions) p.x = (p.x + 4.0f) * 5.0f;
  m.colliders.clear();
  return m;
}

// The launcher (person 7): in the first room's corner beyond the crates,
// facing the room (the level script counts it among the room's persons). Its person script gives its launcher brain the hero as its
// target for a few seconds late in the level (after the level script's
// blasts): one missile flies at the hero, among the crates, and explodes.
constexpr const char* kLauncherModel = "models/launcher.msh";
constexpr const char* kLauncherDescription = "persons/launcher.prs";
constexpr const char* kLauncherEntityDescription = "models/launcher.xml";
constexpr const char* kLauncherScript = "scripts/demo/launcher.script";
constexpr float kLauncherPlace[3] = {-470.0f, 0.0f, 50.0f};
constexpr float kLauncherHeading = 45.0f;
// The missile's model: a slim box along +z (its flight axis), 48 units long.
constexpr const char* kMissileModel = "models/props/missile.msh";
// The hover-bot (person 8): in the second room's near corner beyond the
// pool, away from the doorway and the guard's route (a robot hovering there
// would stand in the guard's way); it floats between the two waypoints of
// the room's far side (within 3.7 m of where it starts), along its wall.
constexpr const char* kHoverBotModel = "models/hoverbot.msh";
constexpr const char* kHoverBotDescription = "persons/hoverbot.prs";
constexpr const char* kHoverBotEntityDescription = "models/hoverbot.xml";
constexpr const char* kHoverBotScript = "scripts/demo/hoverbot.script";
constexpr float kHoverBotPlace[3] = {460.0f, 0.0f, 40.0f};

inline scenewriter::Record LauncherPersonBlock() {
  return demomodels::EntityPersonBlock(kLauncherDescription, kLauncherPlace, kLauncherHeading, kLauncherScript);
}
inline scenewriter::Record HoverBotPersonBlock() {
  return demomodels::EntityPersonBlock(kHoverBotDescription, kHoverBotPlace, 90.0f, kHoverBotScript);
}

// The launcher's entity description: the guard's side (so neither the guard
// nor the soldier takes it for an enemy), the mapping for its stay, standing
// where it is; its launcher on its body 150 units up (turned to its
// facing: the mount frame's x axis points behind the figure), firing within 100
// degrees of its facing out to 15 m, one missile a minute (its script keeps
// the hero as its target for half a minute: one missile, even when a crate
// or a person stands in its line for a while): a short drop, then it flies
// at up to 400 units a second to where the hero stood.
inline std::string LauncherEntityDescription() {
  return "<entity group=\"2\">\n"
         "  <RpgAb HP=\"100\" maxHP=\"100\" Armor=\"0\" WayPointGroup=\"1\"/>\n" +
         demoanims::PostMapping() +
         "  <BehaviorAb>\n"
         "    <default type=\"Dummy\"><behavior/></default>\n"
         "  </BehaviorAb>\n"
         "  <BrainAb>\n"
         "    <MissileLauncher local_pos=\"0 150 0\" local_rot=\"0 3.1415927 0\" deviation=\"100\" rof=\"0.0166667\" distance=\"15\"\n"
         "                     navigation=\"0\">\n"
         "      <Missile wait=\"0.25\" life_time=\"6\" max_speed=\"400\" force=\"20\" explode_radius=\"20\"\n"
         "               explode_force=\"10\" explode_damage=\"50\" dps=\"30\" mesh=\"" + kMissileModel + "\"/>\n"
         "    </MissileLauncher>\n"
         "  </BrainAb>\n"
         "</entity>\n";
}

// The hover-bot's: the guard's side too, the mapping for its stay, the
// hover-bot behaviour by default; its flights go to waypoints 1 m to 20 m
// of path away and within 3.7 m of its home.
inline std::string HoverBotEntityDescription() {
  return "<entity group=\"2\">\n"
         "  <RpgAb HP=\"100\" maxHP=\"100\" Armor=\"0\" WayPointGroup=\"1\" WPF_WanderDistance=\"3.7\"\n"
         "         WPF_PathDistanceMin=\"1\"/>\n" +
         demoanims::PostMapping() +
         "  <BehaviorAb>\n"
         "    <default type=\"HoverBot\"><behavior/></default>\n"
         "  </BehaviorAb>\n"
         "</entity>\n";
}

inline meshwriter::Mesh MissileMesh() {
  meshwriter::Mesh m = meshwriter::RigidBox(4.0f, 0.0f, "textures/demo/crate.dds");
  for (auto& p : m.positions) p.z *= 6.0f;
  m.colliders.clear();
  return m;
}

inline std::vector<std::pair<std::string, std::vector<uint8_t>>> Files() {
  auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  meshwriter::Mesh figure = meshwriter::BoxFigure();
  figure.bonePhysics = demomodels::GuardBonePhysics(figure.bones.size());
  figure.materials[0].diffuse = "textures/demo/crate.dds";
  const std::vector<uint8_t> launcher = meshwriter::Write(figure);
  figure.materials[0].diffuse = "textures/demo/wall_red.dds";
  const std::vector<uint8_t> hoverbot = meshwriter::Write(figure);
  scenewriter::PersonDescription launcherPerson, hoverbotPerson;
  launcherPerson.head.Text(0, kLauncherModel, 128).I32(560, 100);
  hoverbotPerson.head.Text(0, kHoverBotModel, 128).I32(560, 100);
  return {{kTurretGunModel, meshwriter::Write(GunMesh())},
          {kMissileModel, meshwriter::Write(MissileMesh())},
          {kLauncherModel, launcher},
          {kLauncherDescription, bytes(launcherPerson.Write())},
          {kLauncherEntityDescription, bytes(LauncherEntityDescription())},
          {"models/launcher.rgd", ragdollwriter::Write(demomodels::GuardRagdollFile(kLauncherPlace))},
          {kHoverBotModel, hoverbot},
          {kHoverBotDescription, bytes(hoverbotPerson.Write())},
          {kHoverBotEntityDescription, bytes(HoverBotEntityDescription())},
          {"models/hoverbot.rgd", ragdollwriter::Write(demomodels::GuardRagdollFile(kHoverBotPlace))}};
}

}  // namespace demomachines
