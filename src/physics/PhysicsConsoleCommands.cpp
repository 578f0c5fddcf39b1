/*
 * Turns typed text into writes on the physics world, its SDK or its scene. Most commands fetch the
 * world through Target, give up with 0 when it is null, then read the argument as a number. Some
 * settings go straight to the SDK or scene, while others are flags stored on the world for other
 * code to read. No command keeps state here.
 */
#include "physics/PhysicsConsoleCommands.h"

#include <cstdlib>

#include "physics/Physics.h"

namespace {

// The world the command acts on, or null when it must not act.
Physics* Target(const std::string& argument) {
  // An empty argument stops here, so a bare command is not taken for "0". The world itself may
  // also be null, and callers test for that.
  if (argument.empty() || !PhysicsEnabled()) return nullptr;
  return GetPhysics();
}

// Text without a leading number gives 0, so "on" switches off while "2" switches on.
int IntArgument(const std::string& argument) { return std::atoi(argument.c_str()); }

}  // namespace

float ConsoleCmdNxVis(const char*, const std::string& argument) {
  Physics* world = Target(argument);
  if (!world) return 0.0f;
  const float v = static_cast<float>(std::atof(argument.c_str()));
  if (NxPhysicsSDK* sdk = world->sdk()) {
    // The argument "2" gives a scale of 0.6 but shape and axis values of 2. ContactReport also
    // uses this scale as the length of its contact lines.
    sdk->setParameter(NX_VISUALIZATION_SCALE, v * 0.3f);
    sdk->setParameter(NX_VISUALIZE_COLLISION_SHAPES, v);
    sdk->setParameter(NX_VISUALIZE_ACTOR_AXES, v);
    // Stays 1 even for the argument "0", where the zero overall scale hides it.
    sdk->setParameter(NX_VISUALIZE_COLLISION_AABBS, 1.0f);
    for (NxParameter p : {NX_VISUALIZE_CONTACT_POINT, NX_VISUALIZE_CONTACT_NORMAL, NX_VISUALIZE_CONTACT_FORCE,
                          NX_VISUALIZE_JOINT_LOCAL_AXES, NX_VISUALIZE_JOINT_WORLD_AXES, NX_VISUALIZE_JOINT_LIMITS,
                          NX_VISUALIZE_COLLISION_FNORMALS, NX_VISUALIZE_COLLISION_EDGES, NX_VISUALIZE_COLLISION_CCD,
                          NX_VISUALIZE_COLLISION_SKELETONS})
      sdk->setParameter(p, v);
  }
  world->m_visualize = v != 0.0f;
  return 1.0f;
}

float ConsoleCmdNxTm(const char*, const std::string& argument) {
  Physics* world = Target(argument);
  if (!world) return 0.0f;
  // Fixed mode divides the elapsed time into steps of 1/60 s, at most 8 per call, so one call
  // covers about 0.133 s.
  if (NxScene* scene = world->scene())
    scene->setTiming(1.0f / 60.0f, 8, IntArgument(argument) != 0 ? NX_TIMESTEP_FIXED : NX_TIMESTEP_VARIABLE);
  return 1.0f;
}

float ConsoleCmdNxAct(const char*, const std::string& argument) {
  Physics* world = Target(argument);
  if (!world) return 0.0f;
  world->m_active = IntArgument(argument) != 0;
  return 1.0f;
}

float ConsoleCmdNxActHW(const char*, const std::string& argument) {
  Physics* world = Target(argument);
  if (!world) return 0.0f;
  world->m_hardwareSwitch = IntArgument(argument) != 0;
  return 1.0f;
}

float ConsoleCmdNxCr(const char*, const std::string& argument) {
  Physics* world = Target(argument);
  if (!world) return 0.0f;
  const NxU32 flags = IntArgument(argument) != 0 ? (NX_NOTIFY_ON_START_TOUCH | NX_NOTIFY_ON_TOUCH) : NX_IGNORE_PAIR;
  if (NxScene* scene = world->scene()) {
    // The pairs are terrain with game body, game body with game body, and game body with ragdoll.
    // Zero leaves them without touch reports.
    scene->setActorGroupPairFlags(1, 2, flags);
    scene->setActorGroupPairFlags(2, 2, flags);
    scene->setActorGroupPairFlags(2, 3, flags);
  }
  return 1.0f;
}

float ConsoleCmdNxStats(const char* name, const std::string& argument) {
  return PrintPhysicsStatistics(name, argument);
}

float ConsoleCmdNxTraceContacts(const char*, const std::string& argument) {
  Physics* world = Target(argument);
  if (!world) return 0.0f;
  world->m_traceContacts = IntArgument(argument) != 0;
  return 1.0f;
}

float ConsoleCmdNxDisableRaycast(const char*, const std::string& argument) {
  if (argument.empty()) return 0.0f;
  // Target is bypassed, so this works with the physics switch off. The answer comes from the
  // argument even when there is no world to store it in.
  const bool off = IntArgument(argument) != 0;
  if (Physics* world = GetPhysics()) world->m_raycastsDisabled = off;
  return off ? 1.0f : 0.0f;
}
