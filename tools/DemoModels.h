// The demo's persons: a box figure of twenty bones with its idle and walk
// animation records, a level-of-detail copy and the person description file
// that names it (the guard's; the sentry and the hero wear the same figure in
// cloths of their own), and the crate the level places, written by the model
// file writer. Shared by the demo content generator and the demo level's
// scene.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "../tests/support/SceneWriter.h"
#include "MeshWriter.h"
#include "RagdollWriter.h"

namespace demomodels {

constexpr const char* kGuardModel = "models/guard.msh";
constexpr const char* kGuardLod1 = "models/guard_l1.msh";
constexpr const char* kGuardDescription = "persons/guard.prs";
// The second person, a sentry: the same figure under a model name of its
// own, so that it has an entity description of its own.
constexpr const char* kSentryModel = "models/sentry.msh";
constexpr const char* kSentryDescription = "persons/sentry.prs";
constexpr float kSentryPlace[3] = {-400.0f, 0.0f, 250.0f};
// The hero, the level's player person (its MAIN_HERO): the same figure again
// in a violet cloth that neither the guard's olive nor the sentry's teal
// comes near, with an entity description of its own. It stands in the first
// room, clear of the crate, where the game camera looks at the level's start.
constexpr const char* kHeroModel = "models/hero.msh";
constexpr const char* kHeroDescription = "persons/hero.prs";
constexpr float kHeroPlace[3] = {-180.0f, 0.0f, 330.0f};
// The group number that makes a person a game entity.
constexpr int32_t kEntityGroup = 10;
constexpr const char* kCrateModel = "models/props/crate.msh";
// The crate breaks into eight pieces (a quarter of its size each way),
// with the sound and the cracks file beside its model.
constexpr const char* kCratePiece = "models/props/crate_piece.msh";
constexpr const char* kCrateCracks = "models/props/crate.xml";
// The swinging pair: a post standing on the floor (a static body; a 20-unit
// box from the floor up, stretched by its level object's scale) and a plank
// (a dynamic body; a 20-unit box round its origin, stretched likewise: a
// body turns about its origin, so the plank's weight is there).
constexpr const char* kPostModel = "models/props/post.msh";
constexpr const char* kPlankModel = "models/props/plank.msh";
constexpr const char* kCrateSound = "sounds/props/crate_break.wav";
constexpr const char* kGuardRagdoll = "models/guard.rgd";
// The sentry's: the same figure, joined at the sentry's place.
constexpr const char* kSentryRagdoll = "models/sentry.rgd";
// The guard's patrol route: navigation points (level objects whose model is
// of the navigation kind, 25) named by their model file, "guard_route",
// chained one to the next through their first link slot (kind 29). A
// tiny hidden box each.
constexpr const char* kNavPointModel = "models/nav/guard_route.msh";
constexpr const char* kGuardRouteName = "guard_route";
constexpr int32_t kNavPointKind = 25;
constexpr uint8_t kNavChainKind = 29;
// In the first room, just past the door in the second, and the second
// room's far side (clear of the pool and the ramp).
constexpr float kGuardRoute[3][3] = {{-100.0f, 0.0f, 300.0f}, {180.0f, 0.0f, 250.0f}, {300.0f, 0.0f, 380.0f}};
// Where the guard's ragdoll bodies start (the guard's place in the scene), cm.
constexpr float kGuardPlace[3] = {-150.0f, 0.0f, 150.0f};

// The guard's ragdoll: the bones of the box figure that get a body, each a
// box of the figure's part, and the joint to its parent at a point of the
// figure (cm, model space). The root bone carries the pelvis box, so that
// the ragdoll's root position is known; the pelvis bone follows it.
struct RagdollPart {
  int bone, parent;
  float centre[3], half[3], joint[3], mass;
};
inline std::vector<RagdollPart> GuardRagdollParts() {
  return {
      {0, -1, {0, 95, 0}, {16, 10, 10}, {0, 0, 0}, 10.0f},        // root: the pelvis box
      {2, 0, {0, 112, 0}, {15, 8, 9}, {0, 104, 0}, 8.0f},         // spine
      {3, 2, {0, 130, 0}, {17, 10, 10}, {0, 121, 0}, 10.0f},      // spine 1
      {5, 3, {0, 160, 0}, {10, 11, 10}, {0, 146, 0}, 5.0f},       // head
      {6, 3, {-24, 130, 0}, {6, 12, 6}, {-20, 140, 0}, 3.0f},     // left upper arm
      {7, 6, {-24, 108, 0}, {5, 10, 5}, {-24, 118, 0}, 2.0f},     // left forearm
      {9, 3, {24, 130, 0}, {6, 12, 6}, {20, 140, 0}, 3.0f},       // right upper arm
      {10, 9, {24, 108, 0}, {5, 10, 5}, {24, 118, 0}, 2.0f},      // right forearm
      {13, 0, {-9, 70, 0}, {7, 15, 7}, {-9, 85, 0}, 7.0f},        // left thigh
      {14, 13, {-9, 38, 0}, {6, 15, 6}, {-9, 53, 0}, 5.0f},       // left calf
      {16, 0, {9, 70, 0}, {7, 15, 7}, {9, 85, 0}, 7.0f},          // right thigh
      {17, 16, {9, 38, 0}, {6, 15, 6}, {9, 53, 0}, 5.0f},         // right calf
  };
}
// Twist and swing limits of every joint (radians).
constexpr float kGuardTwistLimit = 0.4f, kGuardSwingLimit = 0.8f;

// The bone physics records of the figure's bones (bone count entries).
inline std::vector<std::vector<uint8_t>> GuardBonePhysics(size_t boneCount) {
  std::vector<std::vector<uint8_t>> records(boneCount, ragdollwriter::WriteBonePhysics({}));
  for (const RagdollPart& p : GuardRagdollParts()) {
    ragdollwriter::BonePhysics b;
    b.body = true;
    b.collider = ragdollwriter::kBox;
    for (int k = 0; k < 3; ++k) {
      b.position[k] = p.centre[k];
      b.half[k] = p.half[k];
    }
    b.mass = p.mass;
    b.parent = p.parent;
    b.jointed = p.parent >= 0;
    records[size_t(p.bone)] = ragdollwriter::WriteBonePhysics(b);
  }
  return records;
}

// The ".rgd" file: one record per part, every body starting at the
// person's place (the guard's unless given); linear motion locked, twist and
// swings limited.
inline ragdollwriter::File GuardRagdollFile(const float* place = kGuardPlace) {
  ragdollwriter::File f;
  for (const RagdollPart& p : GuardRagdollParts()) {
    ragdollwriter::Joint j;
    j.bone = p.bone;
    j.twistHigh.value = kGuardTwistLimit;
    j.twistLow.value = -kGuardTwistLimit;
    j.swing1.value = j.swing2.value = kGuardSwingLimit;
    j.twistHigh.damping = j.twistLow.damping = j.swing1.damping = j.swing2.damping = 0.5f;
    for (int k = 0; k < 3; ++k) {
      j.anchor[k] = (place[k] + p.joint[k]) * 0.01f;
      j.matrix[12 + k] = place[k];
    }
    f.joints.push_back(j);
  }
  return f;
}

// The scene file's person records of the guard and the sentry, standing in
// the first room; both are game entities. The guard faces the wall between
// the rooms: the start trigger's walk (its root motion carries it) takes it
// that way and not off the open edge of the floor.
inline scenewriter::Record GuardPersonBlock() {
  scenewriter::Record r(scenewriter::kPersonBlockSize);
  r.Text(0, kGuardDescription, 128).U8(128, 1).U8(164, 1).Vec3(132, -150.0f, 0.0f, 150.0f).F32(148, 0.0f);
  r.I32(332, kEntityGroup);
  return r;
}
inline scenewriter::Record SentryPersonBlock() {
  scenewriter::Record r(scenewriter::kPersonBlockSize);
  r.Text(0, kSentryDescription, 128).U8(128, 1).U8(164, 1);
  r.Vec3(132, kSentryPlace[0], kSentryPlace[1], kSentryPlace[2]).F32(148, 45.0f).I32(332, kEntityGroup);
  return r;
}
// The hero's: a game entity too (the player entity once the level marks it
// as its main hero).
inline scenewriter::Record HeroPersonBlock() {
  scenewriter::Record r(scenewriter::kPersonBlockSize);
  r.Text(0, kHeroDescription, 128).U8(128, 1).U8(164, 1);
  r.Vec3(132, kHeroPlace[0], kHeroPlace[1], kHeroPlace[2]).F32(148, 90.0f).I32(332, kEntityGroup);
  return r;
}

// The crate's crack sound: a quarter second of fading noise, 22050 Hz,
// 16-bit mono PCM in a WAVE file.
inline std::vector<uint8_t> CrackSoundWav() {
  const uint32_t rate = 22050, samples = rate / 4;
  std::vector<uint8_t> out;
  auto u32 = [&out](uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
  };
  auto u16 = [&out](uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  auto tag = [&out](const char* t) { out.insert(out.end(), t, t + 4); };
  tag("RIFF");
  u32(36 + samples * 2);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  tag("data");
  u32(samples * 2);
  uint32_t state = 12345;
  for (uint32_t i = 0; i < samples; ++i) {
    state = state * 1103515245u + 12345u;
    const float noise = float(int32_t(state >> 16 & 0x7fff) - 16384) / 16384.0f;
    const float fade = 1.0f - float(i) / float(samples);
    u16(uint16_t(int16_t(noise * fade * fade * 20000.0f)));
  }
  return out;
}

// The files of the demo's persons (models/guard.msh, models/guard_l1.msh and
// persons/guard.prs; models/sentry.msh and persons/sentry.prs;
// models/hero.msh and persons/hero.prs), the two ragdoll files and the crate
// (a rigid box of 80 units standing on the floor), by their paths in the
// game folder.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> Files() {
  meshwriter::Mesh figure = meshwriter::BoxFigure();
  figure.materials[0].diffuse = "textures/demo/guard.dds";
  figure.bonePhysics = GuardBonePhysics(figure.bones.size());
  const std::vector<uint8_t> guard = meshwriter::Write(figure);
  // The wanderer (the sentry's model) in a cloth of its own.
  figure.materials[0].diffuse = "textures/demo/wanderer.dds";
  const std::vector<uint8_t> wanderer = meshwriter::Write(figure);
  figure.materials[0].diffuse = "textures/demo/hero.dds";
  const std::vector<uint8_t> hero = meshwriter::Write(figure);
  meshwriter::Mesh crateMesh = meshwriter::RigidBox(40.0f, 40.0f, "textures/demo/crate.dds");
  crateMesh.kind = 2;  // above 1: the crate, a physical level object, moves
  // Carried by the player: held in front at waist height.
  crateMesh.carryOffset = {0, -60, 130};
  for (int k = 0; k < 8; ++k) {
    meshwriter::Attachment piece;
    piece.slot = k;
    piece.file = kCratePiece;
    piece.position = {(k & 1) ? 20.0f : -20.0f, (k & 2) ? 60.0f : 20.0f, (k & 4) ? 20.0f : -20.0f};
    crateMesh.attachments.push_back(piece);
  }
  const std::vector<uint8_t> crate = meshwriter::Write(crateMesh);
  meshwriter::Mesh pieceMesh = meshwriter::RigidBox(20.0f, 0.0f, "textures/demo/crate.dds");
  pieceMesh.kind = 2;
  const std::vector<uint8_t> piece = meshwriter::Write(pieceMesh);
  meshwriter::Mesh postMesh = meshwriter::RigidBox(10.0f, 10.0f, "textures/demo/crate.dds");
  postMesh.kind = 1;  // at most 1: a static body
  const std::vector<uint8_t> post = meshwriter::Write(postMesh);
  meshwriter::Mesh plankMesh = meshwriter::RigidBox(10.0f, 0.0f, "textures/demo/crate.dds");
  plankMesh.kind = 2;
  const std::vector<uint8_t> plank = meshwriter::Write(plankMesh);
  meshwriter::Mesh navMesh = meshwriter::RigidBox(0.5f, 0.0f, "textures/demo/crate.dds");
  navMesh.kind = kNavPointKind;
  const std::vector<uint8_t> nav = meshwriter::Write(navMesh);
  const std::string cracks = std::string("<cracks crack_sound=\"") + kCrateSound + "\" cracks_collision=\"1\"/>\n";
  scenewriter::PersonDescription description;
  description.head.Text(0, kGuardModel, 128).I32(560, 100);
  const std::string desc = description.Write();
  scenewriter::PersonDescription sentryDescription;
  sentryDescription.head.Text(0, kSentryModel, 128).I32(560, 150);
  const std::string sentry = sentryDescription.Write();
  scenewriter::PersonDescription heroDescription;
  heroDescription.head.Text(0, kHeroModel, 128).I32(560, 100);
  const std::string heroDesc = heroDescription.Write();
  return {{kGuardModel, guard},
          {kGuardLod1, guard},
          {kGuardDescription, std::vector<uint8_t>(desc.begin(), desc.end())},
          {kSentryModel, wanderer},
          {kSentryDescription, std::vector<uint8_t>(sentry.begin(), sentry.end())},
          {kHeroModel, hero},
          {kHeroDescription, std::vector<uint8_t>(heroDesc.begin(), heroDesc.end())},
          {kCrateModel, crate},
          {kCratePiece, piece},
          {kPostModel, post},
          {kPlankModel, plank},
          {kCrateCracks, std::vector<uint8_t>(cracks.begin(), cracks.end())},
          {kCrateSound, CrackSoundWav()},
          {kGuardRagdoll, ragdollwriter::Write(GuardRagdollFile())},
          {kSentryRagdoll, ragdollwriter::Write(GuardRagdollFile(kSentryPlace))},
          {kNavPointModel, nav}};
}

}  // namespace demomodels
