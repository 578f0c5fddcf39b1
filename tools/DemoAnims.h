// The demo persons' animation clips and their entity descriptions (the
// guard's, the sentry's and the hero's, all with the animation mapping):
// an idle clip (breathing, arms at rest swaying) and a walk clip (legs and
// arms swinging, the "tag_origin" track carrying the root forward 150 units a
// loop), both 30 frames, and a 20-frame shot with the pistol, for the box
// figure of DemoModels.h. The hero's clips lie in a folder of their own, so
// that one entry name plays the hero's shot and the guard's look-around when
// the hero uses the guard. Shared by the demo content generator, the tests
// and the benchmarks.
#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "AnimWriter.h"

namespace demoanims {

constexpr const char* kIdleClip = "anims/guard/idle.anim";
constexpr const char* kWalkClip = "anims/guard/walk.anim";
// The look-around the patrol plays at each of its points and the wanderer
// after each walk: the head and the upper body turn left and right.
constexpr const char* kLookClip = "anims/guard/look.anim";
// The guard's shot with its pistol: the right arm raised towards the way it
// faces and a little down, the weapon helper turned so that its x axis runs
// along the arm (the shot leaves along it); the fire command at frame 10.
constexpr const char* kShootClip = "anims/guard/shoot.anim";
constexpr int kShootFrames = 20;
constexpr int kShootFireFrame = 10;
// How far below the horizontal the raised arm and the shot point.
constexpr float kShootPitchDegrees = 22.0f;
// The entity description of the guard: the model's folder and base name.
constexpr const char* kGuardEntityDescription = "models/guard.xml";
constexpr int kClipFrames = 30;
// The hero's clip folder: the same idle, walk and shot, and its part of the
// interaction with the guard.
constexpr const char* kHeroClipFolder = "anims/hero";
// The interaction the guard offers the hero ("actions/hero/default" in the
// guard's mapping): an entry of this name, the pistol shot in the hero's
// set and the look-around in the guard's.
constexpr const char* kUseEntry = "use_pistol";
// Text line of the guard's hint when the cursor is on it.
constexpr int kGuardInteractiveText = 20;
// Radians the hero turns from the guard's facing when it acts on the guard:
// it stands where it walked to, in front of the guard, and faces it.
constexpr float kGuardActionAddAngle = 3.1415927f;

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

// The right arm turns about the shoulder (about z) from hanging straight
// down to pointing out along +x, the way the entity faces (its heading turns
// its x axis onto the point it looks at), kShootPitchDegrees down. The helper
// "hlp_wpn" hangs below the hand: turned a quarter about z its x axis runs
// down the hanging arm, so along the raised one, and its origin sits at the
// hand, where the held item is drawn and the muzzle offset starts.
inline animwriter::Clip ShootClip() {
  using animwriter::PivotTrack;
  const float z[3] = {0, 0, 1};
  const float rightShoulder[3] = {24, 142, 0};
  const float raised = (90.0f - kShootPitchDegrees) * 0.017453292f;
  animwriter::Clip c;
  c.frames = kShootFrames;
  c.tracks.push_back(PivotTrack("Bip01 R UpperArm", rightShoulder, z, {{0, raised}, {kShootFrames, raised}}));
  const float half = -0.25f * 3.1415927f;  // a quarter turn about z, as a quaternion's half angle
  animwriter::Track helper;
  helper.name = "hlp_wpn";
  for (int frame : {0, kShootFrames}) {
    helper.positions.push_back({frame, 24.0f, 90.0f, 0.0f});
    helper.rotations.push_back({frame, 0.0f, 0.0f, std::sin(half), std::cos(half)});
  }
  c.tracks.push_back(helper);
  c.tracks.push_back(animwriter::MoveTrack("tag_origin", {{0, 0, 0, 0}, {kShootFrames, 0, 0, 0}}));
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

// The animation mapping the persons use, laid out as the AI asks for it
// (the weapon in hand, then the request): idle loops from its end back to
// the start; the one move set's forward walk loops at frame 0 with two
// footsteps. The same set for every weapon the persons hold: none
// ("nowpn"), the guard's radio in peace and its pistol (which also shoots).
// `extra` goes into every weapon's set, `pistolExtra` into the pistol's.
inline std::string PersonMapping(const std::string& folder, const std::string& extra,
                                 const std::string& pistolExtra) {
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
      "        <search><look_search name=\"look\"/></search>\n" +
      extra;
  // With the pistol also its shot: once, along the weapon helper (no spine
  // turn towards a target), the shot at kShootFireFrame.
  const std::string shoot = "        <shoot name=\"shoot\" spinelookat=\"0\" blend_time=\"0.2\">\n"
                            "          <AnimCmd activateweapon=\"" + std::to_string(kShootFireFrame) + "\"/>\n"
                            "        </shoot>\n";
  std::string mapping = "  <AnimationAb>\n    <mapping path=\"" + folder + "\">\n";
  for (const char* weapon : {"nowpn", "radio", "pistol"})
    mapping += std::string("      <") + weapon + ">\n" + set +
               (std::string(weapon) == "pistol" ? shoot + pistolExtra : "") + "      </" + weapon + ">\n";
  return mapping + "    </mapping>\n  </AnimationAb>\n";
}

// The sentry's mapping.
inline std::string GuardMapping() { return PersonMapping("anims/guard", "", ""); }

// The guard's: the sentry's with the interaction the hero may start on it
// (the entry named after the hero's model), whatever it holds.
inline std::string GuardActionMapping() {
  return PersonMapping("anims/guard",
                       std::string("        <actions><hero><default name=\"") + kUseEntry +
                           "\"/></hero></actions>\n",
                       "");
}

// The hero's: its own clip folder, its idle fidget and its gesture when the
// level is won (each a look around, played once), and with the pistol the
// interaction's entry, a shot like "shoot".
inline std::string HeroMapping() {
  return PersonMapping(kHeroClipFolder,
                       "        <fidget name=\"fun_stay\"/>\n"
                       "        <win name=\"level_win\"/>\n",
                       std::string("        <use name=\"") + kUseEntry +
                           "\" spinelookat=\"0\" blend_time=\"0.2\">\n"
                           "          <AnimCmd activateweapon=\"" + std::to_string(kShootFireFrame) +
                           "\"/>\n"
                           "        </use>\n");
}

// The character values the guard and the hero share (the lightest thing the
// hero carries is 5; no armour).
// `extra` adds attributes.
inline std::string GuardRpgValues(const std::string& extra = "") {
  return "  <RpgAb HP=\"100\" maxHP=\"100\" PL_FwdSpeed=\"8\" PL_MinCarryMass=\"5\" Armor=\"0\"\n"
         "         WayPointGroup=\"1\"" + extra + "/>\n";
}
// The damage and die brains: a lethal hit kills.
inline std::string DamageAndDieBrains() {
  return "  <BrainAb>\n"
         "    <Damage/>\n"
         "    <Die/>\n"
         "  </BrainAb>\n";
}

// The guard's entity description: its character values, its hint text and
// the turn of whoever acts on it (the level script makes it usable, which
// keeps its character controller, so that it still patrols), its mapping,
// the patrol of its route as its default behaviour, the damage and die
// brains (a lethal hit drops it as a ragdoll), its items (of
// "tools/inventory.xml") and the finishing moves with it.
inline std::string GuardEntityDescription() {
  return "<entity group=\"1\">\n" +
         GuardRpgValues(" InteractiveText=\"" + std::to_string(kGuardInteractiveText) + "\" ActionAddAngle=\"" +
                        std::to_string(kGuardActionAddAngle) + "\"") +
         GuardActionMapping() +
         "  <BehaviorAb>\n"
         "    <default type=\"Patrol\"><behavior path=\"guard_route\"/></default>\n"
         "  </BehaviorAb>\n" +
         DamageAndDieBrains() +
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
// default, and the head, speaker, damage and die brains of the AI (an entity
// goes on without brains that do not exist yet): a lethal hit makes it fall
// as a ragdoll.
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
         "</entity>\n";
}

// The hero's (the player entity's, of models/hero.msh): the guard's
// character values, its own mapping (walk, idle, the shot and its part of
// using the guard), standing by default, its damage and die brains and the
// pistol, which it holds.
constexpr const char* kHeroEntityDescription = "models/hero.xml";
inline std::string HeroEntityDescription() {
  return "<entity group=\"1\">\n" + GuardRpgValues() + HeroMapping() +
         "  <BehaviorAb>\n"
         "    <default type=\"Stay\"><behavior/></default>\n"
         "  </BehaviorAb>\n" +
         DamageAndDieBrains() + "  <InventoryAb pistol=\"\"/>\n</entity>\n";
}

// The files by their paths in the game folder.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> Files() {
  const std::string desc = GuardEntityDescription();
  const std::string sentry = SentryEntityDescription();
  const std::string heroDesc = HeroEntityDescription();
  const std::string hero = std::string(kHeroClipFolder) + "/";
  const std::string use = std::string("/") + kUseEntry + ".anim";
  return {{kIdleClip, animwriter::Write(IdleClip())},
          {kWalkClip, animwriter::Write(WalkClip())},
          {kLookClip, animwriter::Write(LookClip())},
          {kShootClip, animwriter::Write(ShootClip())},
          {std::string("anims/guard") + use, animwriter::Write(LookClip())},
          {hero + "idle.anim", animwriter::Write(IdleClip())},
          {hero + "walk.anim", animwriter::Write(WalkClip())},
          {hero + "shoot.anim", animwriter::Write(ShootClip())},
          {hero + "fun_stay.anim", animwriter::Write(LookClip())},
          {hero + "level_win.anim", animwriter::Write(LookClip())},
          {kHeroClipFolder + use, animwriter::Write(ShootClip())},
          {kGuardEntityDescription, std::vector<uint8_t>(desc.begin(), desc.end())},
          {kSentryEntityDescription, std::vector<uint8_t>(sentry.begin(), sentry.end())},
          {kHeroEntityDescription, std::vector<uint8_t>(heroDesc.begin(), heroDesc.end())}};
}

}  // namespace demoanims
