// The demo's person: a box figure of twenty bones with its idle and walk
// animation records, a level-of-detail copy and the person description file
// that names it, and the crate the level places, written by the model file
// writer. Shared by the demo
// content generator and the demo level's scene.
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
constexpr const char* kCrateModel = "models/props/crate.msh";
constexpr const char* kGuardRagdoll = "models/guard.rgd";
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
constexpr float kGuardTwistLimit = 0.3f, kGuardSwingLimit = 0.5f;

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

// The ".rgd" file: one record per part, every body starting at the guard's
// place; linear motion locked, twist and swings limited.
inline ragdollwriter::File GuardRagdollFile() {
  ragdollwriter::File f;
  for (const RagdollPart& p : GuardRagdollParts()) {
    ragdollwriter::Joint j;
    j.bone = p.bone;
    j.twistHigh.value = kGuardTwistLimit;
    j.twistLow.value = -kGuardTwistLimit;
    j.swing1.value = j.swing2.value = kGuardSwingLimit;
    j.twistHigh.damping = j.twistLow.damping = j.swing1.damping = j.swing2.damping = 0.5f;
    for (int k = 0; k < 3; ++k) {
      j.anchor[k] = (kGuardPlace[k] + p.joint[k]) * 0.01f;
      j.matrix[12 + k] = kGuardPlace[k];
    }
    f.joints.push_back(j);
  }
  return f;
}

// The scene file's person record of the guard, standing in the first room.
inline scenewriter::Record GuardPersonBlock() {
  scenewriter::Record r(scenewriter::kPersonBlockSize);
  r.Text(0, kGuardDescription, 128).U8(128, 1).U8(164, 1).Vec3(132, -150.0f, 0.0f, 150.0f).F32(148, 90.0f);
  return r;
}

// The files of the demo's person (models/guard.msh, models/guard_l1.msh and
// persons/guard.prs), the guard's ragdoll file and the crate (a rigid box of 80 units standing on the
// floor), by their paths in the game folder.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> Files() {
  meshwriter::Mesh figure = meshwriter::BoxFigure();
  figure.materials[0].diffuse = "textures/demo/guard.dds";
  figure.bonePhysics = GuardBonePhysics(figure.bones.size());
  const std::vector<uint8_t> guard = meshwriter::Write(figure);
  meshwriter::Mesh crateMesh = meshwriter::RigidBox(40.0f, 40.0f, "textures/demo/crate.dds");
  crateMesh.kind = 2;  // above 1: the crate, a physical level object, moves
  const std::vector<uint8_t> crate = meshwriter::Write(crateMesh);
  scenewriter::PersonDescription description;
  description.head.Text(0, kGuardModel, 128).I32(560, 100);
  const std::string desc = description.Write();
  return {{kGuardModel, guard},
          {kGuardLod1, guard},
          {kGuardDescription, std::vector<uint8_t>(desc.begin(), desc.end())},
          {kCrateModel, crate},
          {kGuardRagdoll, ragdollwriter::Write(GuardRagdollFile())}};
}

}  // namespace demomodels
