// What the persons ask of the layers built on them: the level's collision,
// surfaces and waypoints, the physics' ragdolls, thrown bodies, tools and
// item drops, the weapons, the scripts and the entities' animation players
// and speech. The application fills the hooks at start-up; a hook
// left empty does the least: nothing is made, run, sent or loaded, and the
// answers are no (no tool, no body, nothing under a person, no blocked way).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "persons/models/ModelSkinning.h"

struct IDirect3DDevice9;
struct IDirect3DVertexDeclaration9;
struct ModelRecord;

// A phrase for a person's entity to speak (animation commands, weapons).
struct EventSound {
  std::string name;
  int flags = 0;  // bit 0: force
  float radius = 4000.0f;
  float volume = 1.0f;
};

// A dynamic body made from a model at a pose and thrown with an impulse.
struct ThrownBodyRequest {
  int model = -1;
  float pose[16] = {};  // world matrix, engine units
  float scale[3] = {1, 1, 1};
  int actorGroup = 2;   // collision group of the body's shapes
  float impulse[3] = {0, 0, 0};
  float angularImpulse[3] = {0, 0, 0};
  float life = 0.0f;  // seconds
  bool keep = false;  // never removed
};

// One body of a person's ragdoll row, bound to a bone.
struct RagdollBodyPose {
  int bone = -1;            // the bone the body is bound to, -1 none
  float matrix[16] = {};  // world pose in centimetres
};

struct PersonsHooks {
  // Speech for the person's entity; a person's entity plays the numbered
  // entry of its animation mapping (false when it has none).
  void (*sendSpeakerEvent)(int person, const EventSound& sound) = nullptr;
  bool (*requestPersonAnimation)(int person, int number) = nullptr;
  // Runs a script text for the owner (type, index).
  void (*runScript)(const std::string& code, int ownerType, int ownerIndex) = nullptr;
  // The tool table: a tool's id by its name, its load (the slot, -1 none),
  // and its weapon sound set (-1 none).
  int (*findToolIdByName)(const char* name) = nullptr;
  int (*loadTool)(int id, int keep) = nullptr;
  int (*toolWeaponSoundSet)(int tool) = nullptr;
  // A tool item thrown out into the world.
  int32_t (*spawnToolItem)(int32_t id, const float position[3], const float scale100[3]) = nullptr;
  // The level under and between points: the surface material below a point
  // (255 none), its step sound set (-1 none), and whether a ray is blocked.
  uint8_t (*groundMaterialBelow)(const float point[3]) = nullptr;
  int (*surfaceStepSoundSet)(int material) = nullptr;
  bool (*rayBlocked)(const float from[3], const float to[3], uint32_t groupMask) = nullptr;
  // Whether a shape of the groups meets the capsule of `radius` swept from
  // start to end (centimetres).
  bool (*capsuleBlocked)(const float start[3], const float end[3], float radius, uint32_t groups) = nullptr;
  // Whether the level's floor lies under a probe box dropped by `drop` from
  // `start` (the persons' collision move, persons left out); for `person`.
  bool (*groundBelow)(const float start[3], float drop, int person) = nullptr;
  // The level's waypoint nodes: their count, and the position and enabled
  // byte of node `node` (false for no such node; `enabled` may be null).
  size_t (*waypointCount)() = nullptr;
  bool (*waypointNode)(int32_t node, float position[3], uint8_t* enabled) = nullptr;
  // Pushes the simulated ragdoll body of the person nearest the point
  // (centimetres) with the impulse.
  void (*ragdollImpulse)(int person, const float impulse[3], const float point[3]) = nullptr;
  // The tool record's fields the active tool list copies (false: no tool,
  // or a tool without the active-list flag): the words at 948, 940, 960 and
  // 956 and the bytes at 938, 944, 952 and 937.
  bool (*activeToolValues)(int tool, int32_t words[4], uint8_t bytes[4]) = nullptr;
  // The physics: a thrown body, two persons' ragdoll rows swapped, the
  // bodies of a person's ragdoll row (0 none) with their poses.
  void (*createThrownBody)(const ThrownBodyRequest& request) = nullptr;
  void (*swapRagdollRows)(int a, int b) = nullptr;
  int (*ragdollBodyCount)(int person) = nullptr;
  bool (*ragdollBodyPose)(int person, int body, RagdollBodyPose* out) = nullptr;
  // Poses the person's model from its ragdoll bodies before it is drawn.
  void (*poseModelFromRagdoll)(int person) = nullptr;
  // The scene's frame state and material passes that the model drawing
  // follows: the world's cull mode, the vertex shader that blends a second
  // model in (false when it cannot), and the reset of the passes' model
  // bindings.
  uint32_t (*worldCullMode)() = nullptr;
  bool (*setModelVertexShader)(int32_t model, bool secondStream) = nullptr;
  void (*resetMaterialPassBindings)() = nullptr;
  // The scene's mesh drawing: the vertex declaration of a stream layout, a
  // material's culling, blending and texture, and the mesh draws (plain,
  // blended with a second model, the transparent materials).
  IDirect3DVertexDeclaration9* (*modelVertexDeclaration)(ModelVertexLayout layout) = nullptr;
  void (*setMaterialCull)(IDirect3DDevice9* device, uint8_t cull, bool reversed) = nullptr;
  void (*setMaterialBlend)(IDirect3DDevice9* device, uint8_t blendMode, uint8_t alphaRef) = nullptr;
  void (*bindMaterialTexture)(ModelRecord& model, int32_t material) = nullptr;
  bool (*drawLevelMesh)(int32_t model) = nullptr;
  bool (*drawLevelMeshBlended)(int32_t model) = nullptr;
  void (*drawLevelMeshTransparent)(int32_t model) = nullptr;
  // One projectile of a person's weapon shot (the projectile pool's launch
  // arguments; the slot, -1 when none was free).
  int (*launchProjectile)(const float start[3], const float direction[3], float speed, float damage, int shooter,
                          uint8_t kind, float** positionOut, int toolId, float secondaryDamage, float bodyImpulse,
                          uint8_t drawTrail, float trailWidth, float trailLength, uint32_t trailColour,
                          uint8_t impactKind) = nullptr;
  // The person's weapon has fired from the muzzle point along the direction
  // (a spent case is thrown out).
  void (*weaponFired)(int person, const float muzzle[3], const float direction[3]) = nullptr;
};

void SetPersonsHooks(const PersonsHooks& hooks);
const PersonsHooks& GetPersonsHooks();
