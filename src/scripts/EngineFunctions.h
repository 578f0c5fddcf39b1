// The engine-functions module of the script API: the value classes (Vec3,
// LightDesc, ARGBColor, contact, MouseEvent, TargetSector), the constant
// tables and the engine functions whose engine side exists, bound into the
// Lua state under their script names.
#pragma once

#include <cstdint>
#include <string>

#include "base/math/MathUtil.h"

struct lua_State;

// Four colour components 0..255.
struct ARGBColor {
  float a = 255.0f, r = 255.0f, g = 255.0f, b = 255.0f;
  ARGBColor() = default;
  ARGBColor(float a_, float r_, float g_, float b_) : a(a_), r(r_), g(g_), b(b_) {}
  // a << 24 | r << 16 | g << 8 | b, each component truncated to its low 8 bits.
  uint32_t Packed() const;
};

// One ray contact (script class "contact"); read-only for scripts.
struct ContactElement {
  float depth = 0.0f;
  Vec3 pos;
  Vec3 normal;
  uint32_t colID = 0;
  uint32_t material = 0;
  uint32_t objectID = 0;
  uint32_t averageColor = 0;
};

struct TargetSector {
  int32_t FrontBack = 0;
  int32_t LeftRight = 0;
  float angle = 0.0f;
};

void RegisterEngineFunctions(lua_State* L);

// What engine functions reach of the layers above the scripts, bound at
// start-up: the persons' life values, which their entities keep (by person
// index), and the player controller's camera. Unbound, the person functions
// answer as for a person without an entity (-1) and the camera functions do
// nothing.
struct EngineFunctionHooks {
  float (*personHealth)(int32_t index) = nullptr;
  int32_t (*setPersonHealth)(int32_t index, float value) = nullptr;
  int32_t (*isPersonDead)(int32_t index) = nullptr;
  int32_t (*personKill)(int32_t index) = nullptr;
  void (*startCameraShake)(float a, float b) = nullptr;
  void (*lookAtPoint)(const Vec3& point) = nullptr;
  void (*lookAtHelpPoint)(const Vec3& point) = nullptr;
  void (*showCameraView)(uint32_t id, bool on) = nullptr;
  // The player's orders: the fight state, the end fight time, the hero's
  // unhide animation and the trap installation.
  bool (*isHeroFight)() = nullptr;
  void (*clearFightState)() = nullptr;
  void (*setEndFightTime)(float seconds) = nullptr;
  void (*startUnhide)() = nullptr;
  std::string (*getUnhideAnim)() = nullptr;
  void (*setUnhideAnim)(const std::string& name) = nullptr;
  void (*startInstallTrap)(const std::string& script, float seconds) = nullptr;
};
void SetEngineFunctionHooks(const EngineFunctionHooks& hooks);

// The vector functions of the module.
float getLenght(const Vec3* v);
float getDist(const Vec3* a, const Vec3* b);
Vec3 normalizeVec3(const Vec3* v);

// Script context functions (the running script object's record).
int32_t getScriptOwnerType();
int32_t getScriptOwnerID();
int32_t setScriptExecResult(int32_t result);
int32_t setScriptExecResult(int32_t result, float seconds);
void setScriptUpdateFreq(uint8_t steps);

// Game variables: the value, -1 for an index outside 0..2047.
int32_t getGlobalFlag(int32_t index);
// 1, or -1 for an index outside 0..2047.
int32_t setGlobalFlag(int32_t index, int32_t value);

// Level object positions (centimetres): with a physics body its position,
// else the world matrix's translation; (0, 0, 0) for a bad index.
Vec3 getNakPosition(int32_t index);
// Moves the object's physics body: 1; 0 without a body; -1 for a bad index.
// A non-finite point is refused with a log row (returns 0).
int32_t setNakPosition(int32_t index, Vec3& point);

// Level-object hit points: a bad index gives 0 (getters of floats) or -1.
// Setting 0 or less, and nakKill, destroy the object (1000000 damage).
float getNakHealth(int32_t index);
int32_t setNakHealth(int32_t index, float value);
float getNakHealthRelMax(int32_t index);
int32_t setNakHealthRelMax(int32_t index, float percent);
int32_t isNakDead(int32_t index);
int32_t nakKill(int32_t index);

// The names registered by this module, in registration order (tests).
const char* const* EngineFunctionNames(size_t* count);
