// The demo persons' animation clips and their entity descriptions (the
// guard's and the sentry's with the animation mapping, the hero's without):
// an idle clip (breathing, arms at rest swaying) and a
// walk clip (legs and arms swinging, the "tag_origin" track carrying the
// root forward 150 units a loop), both 30 frames, for the box figure of
// DemoModels.h. Shared by the demo content generator, the tests and the
// benchmarks.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "AnimWriter.h"
#include "MeshWriter.h"

namespace demoanims {

constexpr const char* kIdleClip = "anims/guard/idle.anim";
constexpr const char* kWalkClip = "anims/guard/walk.anim";
// The look-around the patrol plays at each of its points and the wanderer
// after each walk: the head and the upper body turn left and right.
constexpr const char* kLookClip = "anims/guard/look.anim";
// A shot: the right arm raised ahead; the weapon fires at frame 8.
constexpr const char* kShootClip = "anims/guard/shoot.anim";
// The entity description of the guard: the model's folder and base name.
constexpr const char* kGuardEntityDescription = "models/guard.xml";
constexpr int kClipFrames = 30;

// A clip made for the box figure with unturned bones, carried over to the
// figure's rest turns (MeshWriter.h): each bone's local key L becomes
// turn(bone) x L x turn(parent)^-1, the turns those of the bones' chains in
// the model, so that every bone is where the clip put it, turned by its
// rest turn; the bones a turn concerns that the clip does not move get a
// track holding their rest.
inline animwriter::Clip FigureClip(animwriter::Clip c) {
  const meshwriter::Mesh figure = meshwriter::BoxFigure();
  // Hamilton product of (x, y, z, w) quaternions.
  const auto mul = [](const float a[4], const float b[4], float out[4]) {
    out[0] = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
    out[1] = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
    out[2] = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
    out[3] = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
  };
  for (size_t b = 0; b < figure.bones.size(); ++b) {
    size_t parent = figure.bones.size();
    for (size_t k = 0; k < figure.bones.size(); ++k)
      if (figure.bones[k].name == figure.bones[b].parent) parent = k;
    const float own = meshwriter::WorldYaw(figure, b);
    const float above = parent < figure.bones.size() ? meshwriter::WorldYaw(figure, parent) : 0.0f;
    if (own == 0.0f && above == 0.0f) continue;
    animwriter::Track* track = nullptr;
    for (animwriter::Track& t : c.tracks)
      if (t.name == figure.bones[b].name) track = &t;
    if (!track) {
      c.tracks.push_back(animwriter::MoveTrack(figure.bones[b].name, {{0, 0, 0, 0}, {c.frames, 0, 0, 0}}));
      track = &c.tracks.back();
    }
    // The row-vector product A x M x B is the quaternion B * M * A.
    const float a[4] = {0, std::sin(own * 0.5f), 0, std::cos(own * 0.5f)};
    const float back[4] = {0, std::sin(-above * 0.5f), 0, std::cos(-above * 0.5f)};
    for (animwriter::RotationKey& k : track->rotations) {
      const float q[4] = {k.x, k.y, k.z, k.w};
      float bq[4], out[4];
      mul(back, q, bq);
      mul(bq, a, out);
      k.x = out[0], k.y = out[1], k.z = out[2], k.w = out[3];
    }
    const float cb = std::cos(-above), sb = std::sin(-above);
    for (animwriter::PositionKey& k : track->positions) {
      const float x = k.x * cb + k.z * sb, z = k.z * cb - k.x * sb;
      k.x = x, k.z = z;
    }
  }
  return c;
}

inline animwriter::Clip IdleClip() {
  using animwriter::PivotTrack;
  const float x[3] = {1, 0, 0}, z[3] = {0, 0, 1};
  const float waist[3] = {0, 104, 0}, leftShoulder[3] = {-24, 142, 0}, rightShoulder[3] = {24, 142, 0};
  const float neck[3] = {0, 148, 0};
  animwriter::Clip c;
  c.frames = kClipFrames;
  c.tracks.push_back(PivotTrack("Bip01 Spine", waist, x, {{0, 0.0f}, {15, 0.05f}, {30, 0.0f}}));
  c.tracks.push_back(PivotTrack("Bip01 L UpperArm", leftShoulder, z, {{0, -0.08f}, {15, -0.16f}, {30, -0.08f}}));
  c.tracks.push_back(PivotTrack("Bip01 R UpperArm", rightShoulder, z, {{0, 0.08f}, {15, 0.16f}, {30, 0.08f}}));
  c.tracks.push_back(PivotTrack("Bip01 Neck", neck, x, {{0, 0.0f}, {15, -0.06f}, {30, 0.0f}}));
  c.tracks.push_back(animwriter::MoveTrack("tag_origin", {{0, 0, 0, 0}, {30, 0, 0, 0}}));
  return c;
}

inline animwriter::Clip LookClip() {
  using animwriter::PivotTrack;
  const float y[3] = {0, 1, 0};
  const float waist[3] = {0, 104, 0}, neck[3] = {0, 148, 0};
  animwriter::Clip c;
  c.frames = 2 * kClipFrames;
  c.tracks.push_back(PivotTrack("Bip01 Spine", waist, y, {{0, 0.0f}, {15, 0.35f}, {45, -0.35f}, {60, 0.0f}}));
  c.tracks.push_back(PivotTrack("Bip01 Neck", neck, y, {{0, 0.0f}, {15, 0.4f}, {45, -0.4f}, {60, 0.0f}}));
  c.tracks.push_back(animwriter::MoveTrack("tag_origin", {{0, 0, 0, 0}, {60, 0, 0, 0}}));
  return c;
}

inline animwriter::Clip ShootClip() {
  using animwriter::PivotTrack;
  const float x[3] = {1, 0, 0};
  const float rightShoulder[3] = {24, 142, 0};
  animwriter::Clip c;
  c.frames = kClipFrames;
  c.tracks.push_back(PivotTrack("Bip01 R UpperArm", rightShoulder, x, {{0, -1.2f}, {8, -1.3f}, {30, -1.2f}}));
  c.tracks.push_back(animwriter::MoveTrack("tag_origin", {{0, 0, 0, 0}, {30, 0, 0, 0}}));
  return c;
}

inline animwriter::Clip WalkClip() {
  using animwriter::PivotTrack;
  const float x[3] = {1, 0, 0};
  const float leftHip[3] = {-9, 85, 0}, rightHip[3] = {9, 85, 0};
  const float leftKnee[3] = {-9, 53, 0}, rightKnee[3] = {9, 53, 0};
  const float leftShoulder[3] = {-24, 142, 0}, rightShoulder[3] = {24, 142, 0};
  const float swing = 0.5f, arm = 0.4f, knee = 0.7f;
  animwriter::Clip c;
  c.frames = kClipFrames;
  c.tracks.push_back(PivotTrack("Bip01 L Thigh", leftHip, x, {{0, swing}, {15, -swing}, {30, swing}}));
  c.tracks.push_back(PivotTrack("Bip01 R Thigh", rightHip, x, {{0, -swing}, {15, swing}, {30, -swing}}));
  c.tracks.push_back(PivotTrack("Bip01 L Calf", leftKnee, x, {{0, 0.0f}, {8, -knee}, {15, 0.0f}, {30, 0.0f}}));
  c.tracks.push_back(PivotTrack("Bip01 R Calf", rightKnee, x, {{0, 0.0f}, {15, 0.0f}, {23, -knee}, {30, 0.0f}}));
  c.tracks.push_back(PivotTrack("Bip01 L UpperArm", leftShoulder, x, {{0, -arm}, {15, arm}, {30, -arm}}));
  c.tracks.push_back(PivotTrack("Bip01 R UpperArm", rightShoulder, x, {{0, arm}, {15, -arm}, {30, arm}}));
  c.tracks.push_back(animwriter::MoveTrack("tag_origin", {{0, 0, 0, 0}, {30, 0, 0, 150}}));
  return c;
}

// The animation mapping both persons use, laid out as the AI asks for it
// (the weapon in hand, then the request): idle loops from its end back to
// the start; the one move set's forward walk loops at frame 0 with two
// footsteps. The same set for every weapon the persons hold: none
// ("nowpn"), the guard's radio in peace and its pistol; with the pistol
// also its shot.
inline std::string GuardMapping() {
  const std::string set =
      "        <stay>\n"
      "          <idle name=\"idle\" loop=\"0\" headlookat=\"1\"/>\n"
      "        </stay>\n"
      "        <move>\n"
      "          <walking>\n"
      "            <forward>\n"
      "              <normal name=\"walk\" loop=\"0\" speed=\"1.0\" blend_time=\"0.3\">\n"
      "                <AnimCmd footstep_l=\"5\" footstep_r=\"20\"/>\n"
      "              </normal>\n"
      "            </forward>\n"
      "          </walking>\n"
      "        </move>\n"
      "        <patrol><look name=\"look\"/></patrol>\n"
      "        <search><look_search name=\"look\"/></search>\n";
  std::string mapping = "  <AnimationAb>\n    <mapping path=\"anims/guard\">\n";
  // The pistol's shot comes last, after every other entry: the numbers of
  // the entries before it stay as they were.
  const std::string shot =
      "        <attack>\n"
      "          <shoot name=\"shoot\" loop=\"0\" spinelookat=\"1\">\n"
      "            <AnimCmd activateweapon=\"8\"/>\n"
      "          </shoot>\n"
      "        </attack>\n"
      // In a battle: one sector ahead, out to 20 m, whose attack is the shot
      // turned at the enemy.
      "        <battle>\n"
      "          <ahead angle=\"60\" distance_near=\"0\" distance_far=\"20\" prob=\"1\">\n"
      "            <shoot name=\"shoot\" loop=\"0\" spinelookat=\"1\" lookat=\"360\">\n"
      "              <AnimCmd activateweapon=\"8\"/>\n"
      "            </shoot>\n"
      "          </ahead>\n"
      "        </battle>\n"
      // Behind the second room's cover points: the same shot, at the
      // doorway side (45 degrees either side of the cover's heading, 20 m).
      "        <hide><crate_cover><attack>\n"
      "          <front angle=\"45\" distance_far=\"20\">\n"
      "            <shoot name=\"shoot\" loop=\"0\" spinelookat=\"1\"><AnimCmd activateweapon=\"8\"/></shoot>\n"
      "          </front>\n"
      "        </attack></crate_cover></hide>\n";
  for (const char* weapon : {"nowpn", "radio", "pistol"})
    mapping += std::string("      <") + weapon + ">\n" + set + (std::string(weapon) == "pistol" ? shot : "") +
               "      </" + weapon + ">\n";
  return mapping + "    </mapping>\n  </AnimationAb>\n";
}

// The character values the guard and the hero share (the lightest thing the
// hero carries is 5; no armour).
inline std::string GuardRpgValues() {
  return "  <RpgAb HP=\"100\" maxHP=\"100\" PL_FwdSpeed=\"8\" PL_MinCarryMass=\"5\" Armor=\"0\"\n"
         "         WayPointGroup=\"1\"/>\n";
}
// The guard's and the soldier's: walks to attack points of their own, not
// after the enemy.
inline std::string FighterRpgValues() {
  return "  <RpgAb HP=\"100\" maxHP=\"100\" PL_FwdSpeed=\"8\" PL_MinCarryMass=\"5\" Armor=\"0\"\n"
         "         WayPointGroup=\"1\" NPC_CloseUnit=\"0\"/>\n";
}
// The damage and die brains: a lethal hit kills.
inline std::string DamageAndDieBrains() {
  return "  <BrainAb>\n"
         "    <Damage/>\n"
         "    <Die/>\n"
         "  </BrainAb>\n";
}

// The guard's entity description: its character values, its mapping, the
// patrol of its route as its default behaviour, the damage and die brains
// (a lethal hit drops it as a ragdoll), the brains that raise the alarm when
// it is hit and search where a shot is heard, its items (of "tools/inventory.xml")
// and the finishing moves with it.
inline std::string GuardEntityDescription() {
  return "<entity group=\"2\">\n" + FighterRpgValues() + GuardMapping() +
         "  <BehaviorAb>\n"
         "    <default type=\"Patrol\"><behavior path=\"guard_route\"/></default>\n"
         "  </BehaviorAb>\n"
         "  <BrainAb>\n"
         "    <Damage/>\n"
         "    <Die/>\n"
         "    <Wander/>\n"
         "    <DangerousSound/>\n"
         "    <EnemySpotted/>\n"
         "  </BrainAb>\n"
         "  <InventoryAb pistol=\"\" radio=\"\"/>\n"
         "  <Data>\n"
         "    <fatality marker=\"hlp_wpn\" tool_name=\"pistol\" distance=\"120\" id_self_anim=\"idle\"\n"
         "              id_player_anim=\"3\" angle_incr=\"15\" angle=\"180\" bone_name=\"Bip01 Head\"\n"
         "              view_angle=\"45\" player_dir_incr=\"10\"/>\n"
         "    <npc_fatality marker=\"hlp_wpn\" distance=\"90\" id_self_anim=\"idle\" id_player_anim=\"2\"/>\n"
         "  </Data>\n"
         "</entity>\n";
}

// The sentry's: slower, the same mapping, wandering about (for ever, among
// the waypoints within 3 m of where it stands, walks of 1 m or more) by
// default, and the head, speaker, damage and die brains of the AI: it turns
// its head to persons near it, mumbles as it wanders, cries out when a
// lethal hit makes it fall as a ragdoll.
constexpr const char* kSentryEntityDescription = "models/sentry.xml";
inline std::string SentryEntityDescription() {
  return "<entity group=\"1\">\n"
         "  <RpgAb HP=\"5\" maxHP=\"5\" Armor=\"0\" WayPointGroup=\"1\" NPC_WanderTime=\"1000000\" RagdollLifeTime=\"-1\"\n"
         "         WPF_WanderDistance=\"2\" WPF_PathDistanceMin=\"1\">\n"
         "    <speeds PL_FwdSpeed=\"6\" PL_FwdSpeedRun=\"10\"/>\n"
         "  </RpgAb>\n" +
         GuardMapping() +
         "  <BehaviorAb>\n"
         "    <default type=\"Wander\"><behavior/></default>\n"
         "  </BehaviorAb>\n"
         "  <BrainAb>\n"
         "    <Head bone=\"Bip01 Head\" angle=\"60\"/>\n"
         "    <Speaker/>\n"
         "    <Damage/>\n"
         "    <Die/>\n"
         "  </BrainAb>\n"
         "  <Sound>\n"
         "    <Wondering><s name=\"sounds/persons/sentry/wondering.wav\" prob=\"1\"/></Wondering>\n"
         "    <NothingFound><s name=\"sounds/persons/sentry/wondering.wav\" prob=\"1\"/></NothingFound>\n"
         "    <death><s name=\"sounds/persons/sentry/death.wav\" prob=\"1\"/></death>\n"
         "  </Sound>\n"
         "</entity>\n";
}

// The hero's (the player entity's, of models/hero.msh): the guard's
// character values and its damage and die brains; the player entity has no
// animation, patrol or items of its own.
constexpr const char* kHeroEntityDescription = "models/hero.xml";
// The soldier's: the guard's comrade (its group, against the hero's), armed
// with the pistol, standing in the second room until the guard's sighting
// of the hero (heard within its range) or a hit of its own calls it into
// the battle.
// A person's entity description: its group, character values and mapping,
// its default behaviour, its brains in order and what follows them.
inline std::string PersonEntityDescription(const char* group, const std::string& rpg, const std::string& mapping,
                                           const char* behaviour, std::initializer_list<const char*> brains,
                                           const std::string& tail) {
  std::string s = std::string("<entity group=\"") + group + "\">\n" + rpg + mapping +
                  "  <BehaviorAb>\n"
                  "    <default type=\"" + behaviour + "\"><behavior/></default>\n"
                  "  </BehaviorAb>\n"
                  "  <BrainAb>\n";
  for (const char* brain : brains) s += std::string("    <") + brain + "/>\n";
  return s + "  </BrainAb>\n" + tail + "</entity>\n";
}
constexpr const char* kSoldierEntityDescription = "models/soldier.xml";
inline std::string SoldierEntityDescription() {
  return PersonEntityDescription("2", FighterRpgValues(), GuardMapping(), "Stay", {"Damage", "Die", "EnemySpotted"},
                                 "  <InventoryAb pistol=\"\" radio=\"\"/>\n");
}

inline std::string HeroEntityDescription() {
  return "<entity group=\"1\">\n" + GuardRpgValues() + DamageAndDieBrains() + "</entity>\n";
}

// The hero's team-mate's: the guard's character values and mapping, the
// team-mate behaviour (its leader the player) as its default, and the
// damage and die brains.
constexpr const char* kMateEntityDescription = "models/mate.xml";
inline std::string MateEntityDescription() {
  return PersonEntityDescription("1", GuardRpgValues(), GuardMapping(), "TeamMate", {"Damage", "Die"}, "");
}

// The second room's persons. The watchman: of the guard's outfit (group 2),
// at its post by default; it goes to check harmless noises, looks into a
// body of its own side that it sees (the guard's) and searches around it,
// and takes part in searches it is alerted to. The worker: of the hero's side, unarmed; any
// noise it hears frightens it into running to a place out of the hero's
// sight and cowering there. Both speak their phrases.
// Their mapping is the guard's without its idle: standing at their posts
// they play nothing (and draw no random idle choice every loop).
inline std::string PostMapping() {
  std::string mapping = GuardMapping();
  const std::string idle =
      "        <stay>\n"
      "          <idle name=\"idle\" loop=\"0\" headlookat=\"1\"/>\n"
      "        </stay>\n";
  for (size_t at = mapping.find(idle); at != std::string::npos; at = mapping.find(idle)) mapping.erase(at, idle.size());
  return mapping;
}
constexpr const char* kWatchmanEntityDescription = "models/watchman.xml";
inline std::string WatchmanEntityDescription() {
  return PersonEntityDescription(
      "2", "  <RpgAb HP=\"100\" maxHP=\"100\" Armor=\"0\" WayPointGroup=\"1\" NPC_WanderTime=\"20\"/>\n",
      PostMapping(), "Dummy", {"Speaker", "Damage", "Die", "UnDangerousSound", "FoundCorpse", "Wander"},
      "  <InventoryAb pistol=\"\" radio=\"\"/>\n");
}
constexpr const char* kWorkerEntityDescription = "models/worker.xml";
inline std::string WorkerEntityDescription() {
  return PersonEntityDescription("1", "  <RpgAb HP=\"50\" maxHP=\"50\" Armor=\"0\" WayPointGroup=\"1\"/>\n",
                                 PostMapping(), "Dummy", {"Speaker", "Fear", "Damage", "Die"}, "");
}

// The files by their paths in the game folder.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> Files() {
  const std::string desc = GuardEntityDescription();
  const std::string sentry = SentryEntityDescription();
  const std::string hero = HeroEntityDescription();
  const std::string mate = MateEntityDescription();
  const std::string watchman = WatchmanEntityDescription();
  const std::string worker = WorkerEntityDescription();
  const std::string soldier = SoldierEntityDescription();
  return {{kSoldierEntityDescription, std::vector<uint8_t>(soldier.begin(), soldier.end())},
          {kIdleClip, animwriter::Write(FigureClip(IdleClip()))},
          {kWalkClip, animwriter::Write(FigureClip(WalkClip()))},
          {kLookClip, animwriter::Write(FigureClip(LookClip()))},
          {kShootClip, animwriter::Write(FigureClip(ShootClip()))},
          {kGuardEntityDescription, std::vector<uint8_t>(desc.begin(), desc.end())},
          {kSentryEntityDescription, std::vector<uint8_t>(sentry.begin(), sentry.end())},
          {kHeroEntityDescription, std::vector<uint8_t>(hero.begin(), hero.end())},
          {kMateEntityDescription, std::vector<uint8_t>(mate.begin(), mate.end())},
          {kWatchmanEntityDescription, std::vector<uint8_t>(watchman.begin(), watchman.end())},
          {kWorkerEntityDescription, std::vector<uint8_t>(worker.begin(), worker.end())}};
}

}  // namespace demoanims
