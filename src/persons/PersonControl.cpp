/*
 * Controls persons by table index: animations, turning, walking, evasive moves, target search,
 * group relations, items and sounds. The functions resolve the index through PersonAt and change
 * the record in place. Movement requests pick a direction, probe the level and other persons,
 * start an animation on one or both layers, and then store MoveState and heading. Questions about
 * the level go through the persons' hooks, and an unset hook has a fixed answer: rays count as
 * free, ground as missing.
 */
#include "persons/PersonControl.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "core/StepTime.h"
#include "base/log/LogMgr.h"
#include "base/math/MathUtil.h"
#include "base/math/MathUtilRandom.h"
#include "base/files/ResourceManager.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonSounds.h"
#include "persons/PersonTable.h"
#include "persons/PersonsHooks.h"
#include "core/ConsoleVars.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;
constexpr uint32_t kSegmentGroups = 151;  // level geometry for the person probes
constexpr uint32_t kCapsuleGroups = 155;  // static and dynamic shapes for the capsule probe
// The height of a person's head point above its position (as set at creation).
constexpr float kHeadHeight = 100.0f;

// Whether the level blocks the segment (asked through the persons' hooks;
// never blocked without the level's answer).
bool RayBlocked(const float from[3], const float to[3], uint32_t groupMask) {
  bool (*blocked)(const float[3], const float[3], uint32_t) = GetPersonsHooks().rayBlocked;
  return blocked && blocked(from, to, groupMask);
}

ModelRecord* ModelOf(const PersonRecord& p) { return GetModel(p.modelIndex); }

// The head point where the person stands now: the stored one is set at
// creation and does not follow the person.
void HeadOf(const PersonRecord& p, float out[3]) {
  out[0] = p.position[0];
  out[1] = p.position[1] + kHeadHeight;
  out[2] = p.position[2];
}

bool AnimationExists(const PersonRecord& p, int32_t a) {
  const ModelRecord* m = ModelOf(p);
  return m && m->AnimationPresent(a);
}
float StartFrame(const PersonRecord& p, int32_t a) {
  const ModelRecord* m = ModelOf(p);
  return m ? m->AnimationFrame(a, 0) : 0.0f;
}

ModelAnimState& Layer1(PersonRecord& p) { return p.FirstAnimState; }
ModelAnimState& Layer2(PersonRecord& p) { return p.SecondAnimState; }

// Rounds an animation number down to the start of its set of 128: 130 gives 128 and 300 gives 256.
// Numbers from 384 up give 384.
int32_t BaseOf(int32_t a) { return a < 128 ? 0 : a < 256 ? 128 : a < 384 ? 256 : 384; }

// The fallback of a missing base animation: the set drops by 128.
void BaseFallback(PersonRecord& p, int32_t a) {
  // Steps down only when the missing animation is the base itself, so a failed request for 256
  // makes 128 the base for the next request. Base 0 has nothing below it and stays.
  if (a == p.AnimationBase && p.AnimationBase >= 128) p.AnimationBase -= 128;
}

// Mode 1 copies the first layer onto the second, mode 2 the second onto the first, and other modes
// copy nothing. Frames and the previous animation move across; the current animation and the blend
// settings do not.
void CopyLayers(PersonRecord& p, int32_t mode) {
  ModelAnimState &l1 = Layer1(p), &l2 = Layer2(p);
  const auto copy = [](const ModelAnimState& from, ModelAnimState& to) {
    to.Frame = from.Frame;
    to.FrameB = from.FrameB;
    to.PreviousAnimation = from.PreviousAnimation;
  };
  if (mode == 1) copy(l1, l2);
  if (mode == 2) copy(l2, l1);
}

// An entity-driven person's animation player plays the numbered entry of
// its mapping too; true when it has one.
bool TellEntity(int32_t person, int32_t animation) {
  const PersonRecord* p = PersonAt(person);
  bool (*request)(int, int) = GetPersonsHooks().requestPersonAnimation;
  return p && p->EntityDriven && request && request(person, animation);
}

// A person driven by its entity whose model keeps no animation records of
// its own: the number addresses the entity's mapping instead.
bool MappingAnimation(int32_t person, PersonRecord& p, int32_t a) {
  if (!p.EntityDriven || AnimationExists(p, a) || !TellEntity(person, a)) return false;
  // Both layers take the number although the model has no such record, so later comparisons
  // against the current animation still see it.
  p.FirstAnimState.Animation = p.SecondAnimState.Animation = a;
  p.LayerSyncCleared = 0;
  return true;
}

// Brings a heading into the range -2 pi to 0 by whole turns: 1.0 becomes -5.283, while 0 and -2 pi
// stay as they are.
float NormaliseHeading(float h) {
  while (h < -kTwoPi) h += kTwoPi;
  while (h > 0.0f) h -= kTwoPi;
  return h;
}

// h unwrapped to lie within pi of the current heading.
float Unwrap(float current, float h) {
  // With current -0.1 and h -6.2 the difference is 6.1, more than pi, and h is the larger in size,
  // so it becomes 0.083. The result may therefore lie outside the range that NormaliseHeading
  // gives.
  if (std::fabs(current - h) > kPi) return std::fabs(h) > std::fabs(current) ? h + kTwoPi : h - kTwoPi;
  return h;
}

float DirectionHeading(const float from[3], const float to[3]) {
  return HeadingFromDirection(D3DXVECTOR3(to[0] - from[0], to[1] - from[1], to[2] - from[2]));
}

void HorizontalUnit(const float from[3], const float to[3], float out[3]) {
  float x = to[0] - from[0], z = to[2] - from[2];
  const float l = std::sqrt(x * x + z * z);
  // When the points share the same x and z, the division is skipped and the result is the zero
  // vector, so callers must not count on unit length.
  if (l > 0.0f) {
    x /= l;
    z /= l;
  }
  out[0] = x;
  out[1] = 0.0f;
  out[2] = z;
}

// The bone a person holds its weapon on: left hand (mode 1), root (mode 2),
// else the right hand; -1 when the model lacks it.
int32_t WeaponBone(const ModelRecord* m, uint8_t mode) {
  if (!m) return -1;
  return m->SpecialBones[mode == 1 ? kBoneLeftHand : mode == 2 ? kBoneRoot : kBoneRightHand];
}

// Whether the way from the person's head height to the point is blocked by
// the level (the probe's own points: the person's model record is never
// used as scratch).
bool WayBlocked(const PersonRecord& p, const float to[3]) {
  const float from[3] = {p.position[0], p.position[1] + 80.0f, p.position[2]};
  const float end[3] = {to[0], to[1] + 80.0f, to[2]};
  return RayBlocked(from, end, kSegmentGroups);
}

float Distance2(const float a[3], const float b[3]) {
  const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
  return x * x + y * y + z * z;
}

// A waypoint node as the detour reads it.
struct WayNode {
  float position[3] = {0, 0, 0};
  uint8_t enabled = 0;
};

// The level's waypoint nodes, through the hooks (none while unbound).
size_t WaypointCount() {
  // Both hooks are required before any node is counted, because WaypointNodes calls waypointNode
  // without checking it.
  const PersonsHooks& h = GetPersonsHooks();
  return h.waypointCount && h.waypointNode ? h.waypointCount() : 0;
}

std::vector<WayNode> WaypointNodes() {
  std::vector<WayNode> nodes(WaypointCount());
  for (size_t i = 0; i < nodes.size(); ++i)
    if (!GetPersonsHooks().waypointNode(int32_t(i), nodes[i].position, &nodes[i].enabled)) nodes[i] = WayNode{};
  return nodes;
}

bool WaypointAt(int32_t node, float out[3]) {
  bool (*get)(int32_t, float[3], uint8_t*) = GetPersonsHooks().waypointNode;
  // The enabled byte is not asked for here, so whatever is bound as waypointNode has to accept a
  // null third argument.
  return get && get(node, out, nullptr);
}

// The waypoint detour: the node nearest the target, then up to eight
// candidate nodes near the person (ahead for modes 0 and 1, behind for mode
// 2, any for higher modes; then those behind), nearest first; the first
// candidate the person can walk to becomes the move point.
bool PickDetour(PersonRecord& p, const float target[3], uint8_t mode) {
  const std::vector<WayNode> nodes = WaypointNodes();
  // A squared distance: nodes have to be nearer than 500 units, which saves a square root per
  // node.
  constexpr float kReach2 = 250000.0f;
  int targetNode = -1;
  float best = kReach2;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const float d = Distance2(nodes[i].position, target);
    if (nodes[i].enabled && d < best) {
      best = d;
      targetNode = int(i);
    }
  }
  // Without an enabled node within reach of the target there is no detour, even if there are nodes
  // close to the person.
  if (targetNode < 0) return false;
  float toTarget[3];
  HorizontalUnit(p.position, target, toTarget);
  int list[8];
  int count = 0;
  float b = kReach2;
  int firstAdded = -1;
  // The bound b shrinks with each node added and carries over into the second scan. A node is
  // listed only if it is nearer than the one added before it: distances 400, 300, 200 in table
  // order add three nodes, while 200, 300, 400 add one.
  const auto scan = [&](bool behindOnly) {
    for (size_t i = 0; i < nodes.size() && count < 8; ++i) {
      if (!nodes[i].enabled) continue;
      const float d = Distance2(nodes[i].position, p.position);
      if (d >= kReach2 || d >= b) continue;
      float toNode[3];
      HorizontalUnit(p.position, nodes[i].position, toNode);
      // The dot product of two horizontal unit vectors is positive for a node on the target's side
      // of the person and negative for one behind.
      const float dot = toNode[0] * toTarget[0] + toNode[2] * toTarget[2];
      const bool allowed = behindOnly ? dot < 0.0f : (mode <= 1 ? dot >= 0.0f : mode == 2 ? dot < 0.0f : true);
      if (!allowed) continue;
      list[count++] = int(i);
      b = d;
      if (!behindOnly) firstAdded = int(i);
    }
  };
  scan(false);
  scan(true);
  // The nearest node of the first scan (the last one it added) goes first.
  if (firstAdded >= 0 && count > 0) list[0] = firstAdded;
  for (int c = 0; c < count; ++c) {
    const WayNode& n = nodes[size_t(list[c])];
    if (WayBlocked(p, n.position)) continue;
    // MovePoint becomes the node while FinalTarget keeps the real destination, so the caller can
    // walk to the one without losing the other.
    for (int i = 0; i < 3; ++i) {
      p.MovePoint[i] = n.position[i];
      p.FinalTarget[i] = target[i];
    }
    return true;
  }
  return false;
}

}  // namespace

// Row is the group that holds the attitude, column the group it is about. AcquireTarget goes on
// only with a negative value; zero and above rule the target out.
int32_t GroupRelations[64][64] = {};
// While set, GetGroupRelation answers 0 for any pair that includes a player.
bool HeroNeutral = false;

float PersonClock() { return GetStepTime()->now; }

// The single gate from an index to a record. It checks the person count and the table size, and a
// slot within range can still hold null, so callers test the result.
PersonRecord* PersonAt(int32_t person) {
  if (person < 0 || person >= PersonCount || person >= kPersonTableSize) return nullptr;
  return PersonTable[person];
}

// ---------------------------------------------------------------------------
// Motion and animation control
// ---------------------------------------------------------------------------

bool SetPersonAnimation(int32_t person, int32_t a, bool blend, float t, int32_t mode, int32_t, bool force) {
  // Puts the same animation on both layers; `mode` only chooses which layer's frames are copied
  // onto the other at the end. False means no such person, a blend or ragdoll that must not be
  // disturbed, or an animation the model lacks.
  PersonRecord* p = PersonAt(person);
  if (!p) return false;
  if (t == 0.0f) t = 1.0f;
  ModelAnimState &l1 = Layer1(*p), &l2 = Layer2(*p);
  // Animation -1 means the second layer has played nothing yet, so there is no pose to blend from.
  if (l2.Animation == -1) blend = false;
  // Outside aim mode a request is refused while both layers are still in a frame blend, and a
  // dying person with an active ragdoll is refused in any mode.
  if ((l1.FrameBlend && l2.FrameBlend && !p->AimMode) || (p->Dying && p->RagdollActive)) return false;
  if (a == p->AnimationBase + 124 || a == p->AnimationBase + 126) p->specialBlend = 0.0f;
  if (a != p->AnimationBase + 124) p->SpecialCounters[0] = p->SpecialCounters[1] = 0;
  // Has to come before the presence check: an animation missing from the model is the very case
  // that the entity's mapping can answer.
  if (MappingAnimation(person, *p, a)) return true;
  if (!AnimationExists(*p, a)) return false;
  l1.FrameBlend = l2.FrameBlend = 0;
  if (!blend && p->AimMode) l1.Frame = l1.FrameB = l2.Frame = l2.FrameB = StartFrame(*p, a);
  const int32_t secondWas = l2.Animation;
  // Asking again for the animation already playing does not restart its blend unless `force` is
  // set. With `force` but no blend the frames are recorded and FrameBlend stays 0.
  if ((a != l2.Animation && blend) || force) {
    l2.BlendFromFrame = l2.Frame;
    l2.BlendToFrame = StartFrame(*p, a);
    l2.FrameBlend = blend ? 1 : 0;
    l2.BlendWeight = 0.0f;
    l2.PreviousAnimation = l2.Animation;
  }
  if ((a != l1.Animation && blend) || force) {
    l1.BlendFromFrame = l1.Frame;
    l1.BlendToFrame = StartFrame(*p, a);
    l1.FrameBlend = blend ? 1 : 0;
    l1.BlendWeight = 0.0f;
    l1.PreviousAnimation = secondWas;
  }
  for (ModelAnimState* l : {&l1, &l2}) {
    l->Animation = a;
    l->BlendRequested = blend ? 1 : 0;
    l->BlendSpeed = t;
  }
  CopyLayers(*p, mode);
  p->LayerSyncCleared = 0;
  TellEntity(person, a);
  return true;
}

// Changes one layer and leaves the other playing, so the legs and the upper motion can differ;
// layer 0 is the first, any other number the second. Unlike SetPersonAnimation it does not refuse
// while a blend runs, but clears it and starts over.
bool SetPersonLayerAnimation(int32_t person, int32_t layer, int32_t a, bool blend, float t) {
  PersonRecord* p = PersonAt(person);
  if (!p) return false;
  if (!AnimationExists(*p, a)) {
    BaseFallback(*p, a);
    return false;
  }
  if (a == 176) p->MoveState = 14;
  // The base must be updated before the next line, which compares the animation with an offset
  // from it. A person with a fixed base keeps its own set.
  if (!p->AnimationBaseFixed) p->AnimationBase = BaseOf(a);
  if (a == p->AnimationBase + 125) p->SpecialFlag = 1;
  ModelAnimState& l = layer == 0 ? Layer1(*p) : Layer2(*p);
  l.FrameBlend = 0;
  if (a != l.Animation && blend) {
    l.BlendFromFrame = std::floor(l.Frame);
    l.FrameBlend = 1;
    l.BlendToFrame = StartFrame(*p, a);
    l.BlendWeight = 0.0f;
    l.PreviousAnimation = l.Animation;
  }
  l.Animation = a;
  l.BlendRequested = blend ? 1 : 0;
  l.BlendSpeed = t;
  p->LayerSyncCleared = 0;
  return true;
}

// Differs from SetPersonAnimation in that a running blend is cut off instead of causing a refusal,
// and the animation base follows the requested number. A missing base animation moves the person
// down one set.
bool SetPersonAnimationIfPresent(int32_t person, int32_t a, bool blend, float t, int32_t mode) {
  PersonRecord* p = PersonAt(person);
  if (!p) return false;
  ModelAnimState &l1 = Layer1(*p), &l2 = Layer2(*p);
  if (p->AimMode) l1.StateBlend = l2.StateBlend = 0;
  if (p->Dying && p->RagdollActive) return false;
  if (MappingAnimation(person, *p, a)) return true;
  if (!AnimationExists(*p, a)) {
    BaseFallback(*p, a);
    return false;
  }
  if (!p->AnimationBaseFixed) p->AnimationBase = BaseOf(a);
  if (a == p->AnimationBase + 125) p->SpecialFlag = 1;
  if (a < p->AnimationBase + 55 || a > p->AnimationBase + 74) p->SpecialFlag = 0;
  for (ModelAnimState* l : {&l1, &l2}) {
    l->Animation = a;
    l->BlendRequested = blend ? 1 : 0;
    l->FrameBlend = 0;
    l->BlendSpeed = t;
  }
  // The second layer restarts at the animation's first frame. Mode 2 then carries that frame to
  // the first layer, while mode 1 replaces it with the first layer's current frame.
  l2.Frame = l2.FrameB = l2.BlendFromFrame = l2.BlendToFrame = StartFrame(*p, a);
  CopyLayers(*p, mode);
  p->LayerSyncCleared = 0;
  TellEntity(person, a);
  return true;
}

void PlayPersonIdle(int32_t person) {
  PersonRecord* p = PersonAt(person);
  // MoveState goes to 0 only when the idle animation was accepted; after a refusal the person
  // still counts as moving.
  if (p && SetPersonAnimation(person, p->AnimationBase, true, 0.15f, 0)) p->MoveState = 0;
}

// Starts the animation from its first frame on both layers, with `d` as the blend speed. The
// person needs a model instance. StateBlend is raised on both layers, and PersWaitAnyBase answers
// 0 for as long as either one has it.
bool PlayPersonTimedAnimation(int32_t person, int32_t a, float d) {
  PersonRecord* p = PersonAt(person);
  if (!p || a > 1024 || a < 0 || !p->ModelInstance) return false;
  ModelAnimState &l1 = Layer1(*p), &l2 = Layer2(*p);
  const bool blend = l2.Animation != -1;
  const bool both = true;  // the instance plays on both layers
  if (both) {
    l1.StateBlend = 1;
    l1.StateBlendWeight = 0.0f;
  }
  l2.StateBlend = 1;
  l2.StateBlendWeight = 0.0f;
  if (p->Dying && p->RagdollActive) return false;
  p->SpecialCounters[0] = p->SpecialCounters[1] = 0;
  if (!AnimationExists(*p, a)) {
    const ModelRecord* m = ModelOf(*p);
    const char* name = m && m->Animations.size() > 1 ? reinterpret_cast<const char*>(m->Animations.data() + 1) : "";
    char text[64] = {};
    std::snprintf(text, sizeof text, "%s", name);
    ENGINE_LOG(3, "нет движения в анимации ( %i | %s )", a, text);
    return false;
  }
  const float start = StartFrame(*p, a);
  for (ModelAnimState* l : {&l2, &l1}) {
    if (l == &l1 && !both) continue;
    l->FrameBlend = 0;
    l->Frame = l->FrameB = start;
    if (blend && a != l->Animation) {
      l->BlendFromFrame = l->BlendToFrame = start;
      l->FrameBlend = 1;
      l->BlendWeight = 0.0f;
      l->PreviousAnimation = l->Animation;
    }
    l->Animation = a;
    l->BlendRequested = 0;
    l->BlendSpeed = d;
  }
  if (both) CopyLayers(*p, 1);
  TellEntity(person, a);
  return true;
}

// Sets the heading at once, with no turn animation. Dying persons and those of groups 43 and 44
// keep their heading.
void TurnPersonToPoint(int32_t person, const float to[3]) {
  PersonRecord* p = PersonAt(person);
  if (!p || p->Dying || p->group == 43 || p->group == 44) return;
  p->heading = DirectionHeading(p->position, to);
}

// Small turns are applied at once, larger ones are left to a turn animation when the set has both.
// `out` receives the horizontal direction, but stays untouched when the person is missing, dying
// or in group 43 or 44.
void TurnPersonTowards(const float from[3], const float to[3], float out[3], int32_t person) {
  PersonRecord* p = PersonAt(person);
  if (!p || p->Dying || p->group == 43 || p->group == 44) return;
  float h = DirectionHeading(from, to);
  HorizontalUnit(from, to, out);
  p->heading = NormaliseHeading(p->heading);
  // Done after normalising, so that the difference below measures the short way round. The sign of
  // that difference picks the turn animation.
  h = Unwrap(p->heading, h);
  p->TurnTargetHeading = h;
  p->TurnStartHeading = p->heading;
  const int32_t base = p->AnimationBase;
  if (AnimationExists(*p, base + kAnimTurnUp) && AnimationExists(*p, base + kAnimTurnDown) &&
      std::fabs(h - p->TurnStartHeading) > 0.7f) {
    PlayPersonIdle(person);
    const int32_t a = h > p->TurnStartHeading ? base + kAnimTurnUp : base + kAnimTurnDown;
    // From offset 98 up the first layer keeps its own animation and the turn goes to the second
    // layer alone; below that both layers turn.
    if (Layer1(*p).Animation < base + 98)
      SetPersonAnimation(person, a, false, 0.1f, 2);
    else
      SetPersonLayerAnimation(person, 1, a, false, 0.1f);
    return;
  }
  p->heading = h;
}

// Sends a person towards a point: it chooses a way, starts a walk or run, then sets the heading.
// Mode 0 tries the straight line first; any other mode treats the line as blocked and also steers
// the choice of detour node.
void MovePersonToPoint(int32_t person, const float target[3], uint8_t mode, bool run, bool forceBoth) {
  PersonRecord* p = PersonAt(person);
  if (!p || p->ScriptedPose || (Layer1(*p).FrameBlend && Layer2(*p).FrameBlend)) return;
  const int32_t base = p->AnimationBase, first = Layer1(*p).Animation;
  if (first == base + 125 || first == base + 25 || first == base + 58 || first == base + 59) return;
  // An immobile person can still turn to face the target, unless turning is barred too.
  if (p->Immobile) {
    if (!p->NoTurn) TurnPersonTowards(p->position, target, p->MoveDirection, person);
    return;
  }
  for (int i = 0; i < 3; ++i) p->RequestedTarget[i] = p->FinalTarget[i] = p->MovePoint[i] = target[i];
  // The way: straight when free; else a detour by a waypoint node; else a
  // side step or a step back.
  float dir[3];
  HorizontalUnit(p->position, target, dir);
  const bool blocked = mode != 0 || WayBlocked(*p, target);
  bool detour = false;
  // In mode 0 a blocked way leads to a detour only when the target is at least 250 higher or
  // lower. On nearly level ground the short probe below decides instead.
  if (blocked && WaypointCount() != 0 && (mode != 0 || std::fabs(p->position[1] - target[1]) >= 250.0f))
    detour = PickDetour(*p, target, mode);
  if (!detour) {
    // Even when the full way is blocked, the person walks on if the next 75 units are free, and
    // gives way only once the obstacle is that close.
    float ahead[3] = {p->position[0] + dir[0] * 75.0f, p->position[1], p->position[2] + dir[2] * 75.0f};
    if (blocked && WayBlocked(*p, ahead)) {
      if (!TryPersonSideStepEitherWay(person)) TryPersonStepBack(person);
      return;
    }
    for (int i = 0; i < 3; ++i) p->FinalTarget[i] = target[i];
  } else {
    // The direction was computed towards the target, so it is taken again towards the node; the
    // evade probe and MoveDirection below both use it.
    HorizontalUnit(p->position, p->MovePoint, dir);
  }
  // Gait.
  if (p->group == 0 || CanEvadeTowards(dir, 75.0f, person)) {
    // The requested gait comes first and the other is the fallback, so a person whose set lacks a
    // run animation walks. MoveState records the gait that started: 1 for walking, 2 for running.
    const bool runFirst = run && !p->WalkOnly;
    const int32_t firstGait = base + (runFirst ? kAnimRun : kAnimWalk);
    const int32_t secondGait = base + (runFirst ? kAnimWalk : kAnimRun);
    bool started;
    if (first < base + 98 || (forceBoth && first != base + 125))
      started = SetPersonAnimation(person, firstGait, false, 0.1f, 2);
    else
      started = SetPersonLayerAnimation(person, 1, firstGait, false, 0.0f);
    if (started)
      p->MoveState = runFirst ? 2 : 1;
    else if (SetPersonAnimation(person, secondGait, false, 0.1f, 2))
      p->MoveState = runFirst ? 1 : 2;
  } else if (TryPersonSideStepEitherWay(person)) {
    return;
  }
  // Heading.
  float h = p->heading;
  const float* way = p->MovePoint;
  // Closer than 10 units on both axes the direction is too short to be steady, so the old heading
  // is kept.
  if (std::fabs(way[0] - p->position[0]) >= 10.0f || std::fabs(way[2] - p->position[2]) >= 10.0f)
    h = DirectionHeading(p->position, way);
  p->heading = NormaliseHeading(p->heading);
  h = Unwrap(p->heading, h);
  p->TurnTargetHeading = h;
  p->TurnStartHeading = p->heading;
  p->heading = h;
  for (int i = 0; i < 3; ++i) p->MoveDirection[i] = dir[i];
}

// ---------------------------------------------------------------------------
// Control by index
// ---------------------------------------------------------------------------

int32_t MovePersonToWaypoint(int32_t person, int32_t node, float value, uint8_t kind, float scale, float stall) {
  // Answers -1 for an unknown person, 1 when this move to the same node is already under way, and
  // 0 otherwise. A repeated call therefore does not reset the progress of a running move.
  PersonRecord* p = PersonAt(person);
  if (!p) return -1;
  if (p->inUse && p->WaypointMoveActive && p->MoveNode == node) return 1;
  if (Layer1(*p).Animation == p->AnimationBase + 124) return 0;
  Layer1(*p).StateBlend = Layer2(*p).StateBlend = 0;
  float at[3] = {0, 0, 0};
  const bool known = WaypointAt(node, at);
  if (known && kind >= 1 && kind <= 4) {
    TurnPersonToPoint(person, at);
    // Kind 1 faces the node, kind 2 turns the back to it, and kinds 3 and 4 put the person
    // side-on, a quarter turn to either side.
    if (kind == 2) p->heading -= kPi;
    if (kind == 3) p->heading -= 1.5f * kPi;
    if (kind == 4) p->heading -= 0.5f * kPi;
  }
  p->WaypointMoveActive = 1;
  p->MoveNode = node;
  p->MoveElapsed = 0.0f;
  p->MoveValue = value;
  p->MoveScale = scale != 0.0f ? scale : 1.0f;
  p->StallTimeout = stall != 0.0f ? stall : 1.0f;
  p->StallStart = 0.0f;
  float d2 = 0.0f;
  for (int i = 0; i < 3; ++i) {
    p->MoveStart[i] = p->position[i];
    // An unknown node makes the person's own position the target. The distance is then 0, and
    // PersonMoveToWaypointDone reports the end at its first regular check.
    p->MoveTarget[i] = known ? at[i] : p->position[i];
    d2 += (p->MoveTarget[i] - p->MoveStart[i]) * (p->MoveTarget[i] - p->MoveStart[i]);
  }
  p->MoveDistance = std::sqrt(d2);
  return 0;
}

int32_t PersonMoveToWaypointDone(int32_t person, bool keep) {
  PersonRecord* p = PersonAt(person);
  if (!p) return -1;
  if (p->Dying) return 0;
  // Ends the move: returns to the base animation unless `keep` is set, and with `place` puts the
  // person exactly on the target.
  const auto finish = [&](bool place) {
    p->WaypointMoveActive = 0;
    if (!keep) SetPersonAnimation(person, p->AnimationBase, true, 0.2f, 1);
    if (place)
      for (int i = 0; i < 3; ++i) p->position[i] = p->MoveTarget[i];
    return 1;
  };
  // A non-zero first offset component, or the animation at offset 124, counts as progress and
  // clears the stall timer.
  if (p->MoveOffset[0] != 0.0f || Layer1(*p).Animation == p->AnimationBase + 124) {
    p->StallStart = 0.0f;
  } else {
    const float now = PersonClock();
    // Zero stands for a timer that is not running. With a timeout of 1, a stall that began at 10.0
    // ends the move at the first check after 11.0, and the person is placed on the target.
    if (p->StallStart == 0.0f) p->StallStart = now;
    if (now - p->StallStart > p->StallTimeout) return finish(true);
  }
  // MoveElapsed is compared with a distance, so it has to count units travelled, not seconds.
  return p->MoveElapsed >= p->MoveDistance ? finish(false) : 0;
}

int32_t PersSetBase(int32_t person, int32_t set, uint8_t flag) {
  PersonRecord* p = PersonAt(person);
  if (!p) return -1;
  if (Layer1(*p).Animation == p->AnimationBase + 124) return 0;
  p->BaseFlag = flag;
  if (p->AnimationBaseFixed) return 1;
  // Set 2 gives base 256. A number outside 0 to 3 changes only BaseFlag and still answers 1.
  if (set >= 0 && set <= 3) {
    p->AnimationBase = set * 128;
    SetPersonAnimationIfPresent(person, p->AnimationBase, true, 0.2f, 0);
  }
  return 1;
}

int32_t PersWaitAnyBase(int32_t person) {
  PersonRecord* p = PersonAt(person);
  if (!p) return -1;
  // A state blend on either layer means that the person is still changing over, whatever animation
  // number it already carries.
  if (Layer1(*p).StateBlend || Layer2(*p).StateBlend) return 0;
  const int32_t a = Layer2(*p).Animation;
  return a == 0 || a == 128 || a == 256 ? 1 : 0;
}

int32_t PersSetTraccer(int32_t person, bool on) {
  PersonRecord* p = PersonAt(person);
  if (!p) return -1;
  // The record stores the negated switch, so a zeroed field means that the effect is on. Success
  // answers the person's index, which may be 0.
  p->NoTracer = on ? 0 : 1;
  return person;
}

int32_t PersSetShootLight(int32_t person, bool on) {
  PersonRecord* p = PersonAt(person);
  if (!p) return -1;
  p->NoShootLight = on ? 0 : 1;
  return person;
}

int32_t PersAiControl(int32_t person, bool on) {
  PersonRecord* p = PersonAt(person);
  if (!p) return -1;
  p->AiOff = p->AiOffMirror = on ? 0 : 1;
  if (!on) return 1;
  // Any earlier aim target is dropped before the search, so it does not survive when no target is
  // found.
  p->AimTarget = -1;
  if (AcquireTarget(person) == 0) return 1;
  return 1;
}

// Checks the person's TargetPerson as something to shoot at. 1 means AimTarget and AimPoint are
// set, 0 that it is outside the view cone or has no clear line, and -1 that it is missing, dead,
// too far or not hostile.
int32_t AcquireTarget(int32_t person) {
  PersonRecord* p = PersonAt(person);
  if (!p) return -1;
  p->heading = NormaliseHeading(p->heading);
  // The candidate: the person this one fights, checked against the count.
  PersonRecord* t = PersonAt(p->TargetPerson);
  if (!t || t == p || !t->inUse || !t->sceneByte128 || t->Dying) return -1;
  const float dx = t->position[0] - p->position[0], dy = t->position[1] - p->position[1],
              dz = t->position[2] - p->position[2];
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (!(d < float(p->PerceptionDistance[0]))) return -1;
  const float facing = p->heading + p->AimYaw + p->YawOffset;
  // Heading 0 looks along +x and -pi/2 along +z, hence the minus on the sine.
  const float fx = std::cos(facing), fz = -std::sin(facing);
  // The horizontal dot product is divided by the full distance, so height lowers the result: 300
  // ahead and 400 up gives 300 / 500 = 0.6. A target at the same spot counts as straight ahead.
  p->TargetDirCos = d > 0.0f ? (fx * dx + fz * dz) / d : 1.0f;
  // A target behind the person is refused even when the cone value is negative.
  if (p->TargetDirCos < 0.0f || p->TargetDirCos < p->ViewConeCos) return 0;
  if (!(d < float(p->PerceptionDistance[1]))) return -1;
  if (GetGroupRelation(person, p->TargetPerson) >= 0) return -1;
  float shooter[3] = {p->position[0], p->position[1] + p->VisibilityBox[4] - 10.0f, p->position[2]};
  // A head point of exactly zero on all three axes is taken as not set, and the position serves
  // instead.
  const bool noHead = t->HeadPoint[0] == 0.0f && t->HeadPoint[1] == 0.0f && t->HeadPoint[2] == 0.0f;
  const float* head = noHead ? t->position : t->HeadPoint;
  const float low[3] = {head[0], head[1] - t->VisibilityBox[1], head[2]};
  const float high[3] = {head[0], head[1] + t->VisibilityBox[4], head[2]};
  if (FindClearShotLine(shooter, low, high, p->TargetPerson, person, nullptr, &t->ShotPatternCounter) == 0) return 0;
  // FindClearShotLine has overwritten `shooter` with the end of the clear line, so this stores the
  // point to aim at and not the muzzle.
  for (int i = 0; i < 3; ++i) p->AimPoint[i] = shooter[i];
  p->AimTarget = p->TargetPerson;
  return 1;
}

int32_t FindClearShotLine(float s[3], const float lowIn[3], const float highIn[3], int32_t target, int32_t shooter,
                          int32_t* flags, int32_t* counter) {
  // Tries three heights on one vertical line through the target and answers 2 for the middle, 1
  // for the top, 3 for the bottom, or 0 when all are blocked. On success `s`, the start on entry,
  // is replaced by the point that was reached.
  const PersonRecord* t = PersonAt(target);
  const PersonRecord* sh = PersonAt(shooter);
  if (!t || !sh) return 0;
  if (flags) *flags = 0;
  const auto jitter = [](float size) {
    const int r1 = EngineRand(), r2 = EngineRand();
    // With draws from 0 to 32767 the result spans half of `size` either way, so jitter(10) stays
    // between -5 and 5. Subtracting two draws favours values near the middle.
    return float(r1 - r2) / 65534.0f * size;
  };
  const float start[3] = {s[0] + jitter(10.0f), s[1], s[2] + jitter(10.0f)};
  const bool targeted = sh->TargetPerson == target;
  // A positive counter holds the last successful side plus one, so a shooter fighting this target
  // keeps to that side. Otherwise a side is drawn at random.
  const int m = targeted && counter && *counter > 0 ? *counter - 1 : RandomInt(3);
  // The side: across the line of fire by the target's half width.
  float side[3];
  HorizontalUnit(start, lowIn, side);
  // A quarter turn of the firing direction: firing along (1, 0, 0) gives (0, 0, -1). Side 0 moves
  // the line by the target's half width, side 2 by as much the other way, and side 1 stays
  // central.
  const float across[3] = {side[2], 0.0f, -side[0]};
  const float w = m == 0 ? t->BoxHalfSize[0] : m == 2 ? -t->BoxHalfSize[0] : 0.0f;
  float low[3], high[3];
  for (int i = 0; i < 3; ++i) {
    low[i] = lowIn[i] + across[i] * w;
    high[i] = highIn[i] + across[i] * w;
  }
  const float heights[3] = {(low[1] + high[1]) * 0.5f + jitter(5.0f), high[1] - 5.0f + jitter(5.0f),
                            low[1] + 10.0f + float(EngineRand()) / 32767.0f * 5.0f};
  const int32_t answers[3] = {2, 1, 3};
  int32_t answer = 0;
  for (int k = 0; k < 3 && answer == 0; ++k) {
    const float end[3] = {low[0], heights[k], low[2]};
    if (SegmentBlockedForPerson(start, end, target, shooter, flags)) continue;
    answer = answers[k];
    for (int i = 0; i < 3; ++i) s[i] = end[i];
  }
  // Success stores the side for the next call. Failure against the shooter's own target stores 0,
  // which forces a new random side; failure against anyone else leaves the counter alone.
  if (counter) {
    if (answer == 0 && targeted)
      *counter = 0;
    else if (answer != 0)
      *counter = m + 1;
  }
  return answer;
}

void SwapPersonSlots(int32_t a, int32_t b) {
  if (!PersonAt(a) || !PersonAt(b)) return;
  // The persons' ragdoll rows go with their records.
  if (GetPersonsHooks().swapRagdollRows) GetPersonsHooks().swapRagdollRows(a, b);
  // Only the table pointers change places. Indices kept in other records, such as TargetPerson,
  // are not rewritten here.
  std::swap(PersonTable[a], PersonTable[b]);
}

bool PlayPersonAnimationFree(int32_t person, int32_t animation, float duration) {
  PersonRecord* p = PersonAt(person);
  if (!p || !p->ModelInstance || !std::isfinite(duration) || duration < 0.0f) return false;
  p->ModelInstance->PlayFreeAnimation(animation, duration);
  return true;
}

bool IsPersonAnimationFree(int32_t person) {
  const PersonRecord* p = PersonAt(person);
  return p && p->ModelInstance && p->ModelInstance->FreeAnimationActive;
}

void SharePersonGroupValue(int32_t person) {
  const PersonRecord* p = PersonAt(person);
  // Group 0 does not share its attitude, and players in the group are skipped.
  if (!p || p->group == 0) return;
  for (int32_t i = 0; i < GetPersonCount(); ++i) {
    PersonRecord* o = PersonTable[i];
    if (o && o != p && o->group == p->group && !o->IsPlayer) o->AttitudeToPlayer = p->AttitudeToPlayer;
  }
}

// ---------------------------------------------------------------------------
// Relations, stance, probes, evasive moves
// ---------------------------------------------------------------------------

void LoadGroupRelations(const char* name) {
  ResourceFile* f = GetResourceManager() ? GetResourceManager()->Open(name) : nullptr;
  if (!f) return;
  static char line[5001];
  // The line's position in the file picks the row; the label at its start is read and dropped. A
  // first line "7 1 -1" sets columns 0 and 1 of row 0 to 1 and -1. Columns with no number keep
  // their value.
  for (int row = 0; row < 64 && f->ReadLine(line, sizeof line); ++row) {
    int values[46];
    int n = 0, used = 0;
    const char* at = line;
    // %n reports the characters consumed and is not part of sscanf's result, so 1 means that one
    // number was read. Text that is not a number ends the row.
    while (n < 46 && std::sscanf(at, "%d%n", &values[n], &used) == 1) {
      at += used;
      ++n;
    }
    // The first number labels the row; the next 45 fill columns 0..44.
    for (int c = 1; c < n; ++c) GroupRelations[row][c - 1] = values[c];
  }
  ResourceManager::Close(f);
}

namespace {
bool GroupValid(int32_t g) { return g >= 0 && g < 64; }
}  // namespace

int32_t GetGroupRelation(int32_t a, int32_t b) {
  const PersonRecord *pa = PersonAt(a), *pb = PersonAt(b);
  if (!pa || !pb) return 0;
  // Player pairs are settled before the groups are compared, so the table is not consulted for
  // them. The other person's AttitudeToPlayer decides in both directions.
  if (pa->IsPlayer) return pb->IsPlayer || HeroNeutral ? 0 : pb->AttitudeToPlayer;
  if (pb->IsPlayer) return HeroNeutral ? 0 : pa->AttitudeToPlayer;
  // Members of one group are friendly to each other whatever the table holds on its diagonal.
  if (pa->group == pb->group) return 1;
  if (!GroupValid(pa->group) || !GroupValid(pb->group)) return 0;
  return GroupRelations[pa->group][pb->group];
}

void SetGroupRelation(int32_t a, int32_t b, int32_t value) {
  const PersonRecord *pa = PersonAt(a), *pb = PersonAt(b);
  if (!pa || !pb || !GroupValid(pa->group) || !GroupValid(pb->group)) return;
  // One direction only: the attitude of b's group towards a's needs a call of its own.
  GroupRelations[pa->group][pb->group] = value;
}

int32_t GetPersonStance(int32_t person) {
  PersonRecord* p = PersonAt(person);
  if (!p) return 0;
  if (p->MoveState != 0) return 2;
  // The second layer is read because a turn may be playing there alone. The answers are 2 for
  // moving, 1 for turning and 0 for standing.
  const int32_t a = Layer2(*p).Animation;
  return a == p->AnimationBase + kAnimTurnUp || a == p->AnimationBase + kAnimTurnDown ? 1 : 0;
}

float HeadingTowardsNearest(const float from[3], const float to[3], int32_t person) {
  const float h = DirectionHeading(from, to);
  PersonRecord* p = PersonAt(person);
  if (!p) return h;
  // This query also writes: it shifts the person's stored heading by up to one turn towards the
  // usual range before unwrapping against it.
  if (p->heading < -kTwoPi) p->heading += kTwoPi;
  if (p->heading > 0.0f) p->heading -= kTwoPi;
  return Unwrap(p->heading, h);
}

bool SegmentBlockedForPerson(const float from[3], const float to[3], int32_t exclude1, int32_t exclude2,
                             int32_t* flags) {
  // The level is asked first. Bit 1 of `flags` is raised only when a person is in the way, so a
  // caller can tell that from a wall.
  if (RayBlocked(from, to, kSegmentGroups)) return true;
  if (SegmentHitsPersonBox(from, to, false, exclude1, exclude2) < 0) return false;
  if (flags) *flags |= 1;
  return true;
}

bool CapsuleBlockedForPerson(const float d[3], float dist, int32_t person, int32_t, bool thin) {
  const PersonRecord* p = PersonAt(person);
  if (!p) return true;
  const float radius = p->Box[3];
  // The probe starts half the box value ahead of the head point and ends `dist` ahead of it: with
  // a radius of 40 and a distance of 100 it runs from 20 to 100.
  const float h = radius * 0.5f;
  float head[3];
  HeadOf(*p, head);
  const float start[3] = {head[0] + d[0] * h, head[1] + d[1] * h, head[2] + d[2] * h};
  const float end[3] = {start[0] + d[0] * (dist - h), start[1] + d[1] * (dist - h), start[2] + d[2] * (dist - h)};
  const float above = start[1] - p->position[1];
  // For a level direction the start is 100 above the position, so the thin form gives 90 and the
  // normal one the smaller of 80 and the radius. Anything not above zero becomes 5.
  float capsule = thin ? above - 10.0f : std::min(above - 20.0f, radius);
  if (!(capsule > 0.0f)) capsule = 5.0f;
  bool (*capsuleBlocked)(const float[3], const float[3], float, uint32_t) = GetPersonsHooks().capsuleBlocked;
  if (capsuleBlocked && capsuleBlocked(start, end, capsule, kCapsuleGroups)) return true;
  // Other persons block only someone under AI control, and the person's own target is left out so
  // that it can be approached.
  return !p->AiOff && SegmentHitsPersonBox(start, end, false, p->TargetPerson, person) >= 0;
}

bool GroundBelowProbe(const float d[3], float, int32_t person) {
  const PersonRecord* p = PersonAt(person);
  if (!p) return false;
  // The person's collision box of the probe, 100 along the direction and 50
  // up, dropped by 400 (1000 for a deep probe); the level answers through
  // the persons' hooks (no floor without its answer).
  bool (*ground)(const float[3], float, int) = GetPersonsHooks().groundBelow;
  // A missing hook means no floor, so apart from group 30 every evasive probe fails until the
  // level binds its answer.
  if (!ground) return false;
  const float start[3] = {p->position[0] + d[0] * 100.0f, p->position[1] + 50.0f + d[1] * 100.0f,
                          p->position[2] + d[2] * 100.0f};
  return ground(start, p->DeepGroundProbe ? 1000.0f : 400.0f, person);
}

bool CanEvadeTowards(const float d[3], float dist, int32_t person) {
  PersonRecord* p = PersonAt(person);
  if (!p || p->Immobile) return false;
  // Group 30 moves without any probe of walls or ground.
  if (p->group == 30) return true;
  if (cv::newtrace) {
    if (CapsuleBlockedForPerson(d, dist, person, 0, false)) return false;
  } else {
    float head[3];
    HeadOf(*p, head);
    const float end[3] = {head[0] + d[0] * dist, head[1] + d[1] * dist, head[2] + d[2] * dist};
    if (SegmentBlockedForPerson(head, end, p->TargetPerson, person, nullptr)) return false;
  }
  return GroundBelowProbe(d, 0.0f, person);
}

namespace {

enum Dir { kSide, kOtherSide, kBack, kForward };

// One row of parameters for Evade. The animation numbers are offsets that are added to the
// person's current base.
struct EvadeMove {
  Dir dir;
  float probe;  // distance of the probe
  bool cooldown;
  int32_t state;
  int32_t first;   // animation offset with a target person, -1 none
  int32_t second;  // animation offset otherwise
  float speed;
  bool already;    // "already in this state" answers true
  bool direct = false;  // the second animation on both layers, no layer copy
};

// Blocks a new evasive move while the person is immobile, in state 18, or playing offset 103, 124
// or 125. The cooldown applies only to moves that ask for it.
bool Refuse(const PersonRecord& p, bool cooldown) {
  const int32_t a = p.FirstAnimState.Animation, base = p.AnimationBase;
  if (p.MoveState == 18 || p.Immobile || a == base + 125 || a == base + 124 || a == base + 103) return true;
  return cooldown && PersonClock() - p.LastEvadeTime < p.EvadeCooldown;
}

bool StartMoveAnimation(int32_t person, PersonRecord& p, int32_t first, int32_t second, float speed,
                        bool direct) {
  if (direct) return SetPersonAnimation(person, p.AnimationBase + second, true, speed, 0);
  // The variant for a person with a target is tried first. If the model lacks it, or it is
  // refused, the plain one follows.
  if (first >= 0 && p.TargetPerson >= 0 && SetPersonAnimation(person, p.AnimationBase + first, true, speed, 2))
    return true;
  if (second < 0) return false;
  if (p.FirstAnimState.Animation < p.AnimationBase + 98)
    return SetPersonAnimation(person, p.AnimationBase + second, true, speed, 2);
  return SetPersonLayerAnimation(person, 1, p.AnimationBase + second, true, speed);
}

bool Evade(int32_t person, const EvadeMove& m) {
  PersonRecord* p = PersonAt(person);
  if (!p || Refuse(*p, m.cooldown)) return false;
  // Heading 0 gives forward (1, 0, 0) and side (0, 0, -1); the side axis is the forward one turned
  // by a quarter.
  const float f[3] = {std::cos(p->heading), 0.0f, -std::sin(p->heading)};
  const float s[3] = {std::cos(p->heading + kPi / 2), 0.0f, -std::sin(p->heading + kPi / 2)};
  const float* axis = (m.dir == kSide || m.dir == kOtherSide) ? s : f;
  const float sign = (m.dir == kSide || m.dir == kForward) ? 1.0f : -1.0f;
  for (int i = 0; i < 3; ++i) {
    p->MoveDirection[i] = axis[i];
    p->MovePoint[i] = p->position[i] + 1000.0f * sign * axis[i];
  }
  const float probeSign = m.dir == kForward ? 1.0f : (m.dir == kSide ? -1.0f : (m.dir == kOtherSide ? 1.0f : -1.0f));
  const float probe[3] = {axis[0] * probeSign, 0.0f, axis[2] * probeSign};
  if (!CanEvadeTowards(probe, m.probe, person)) return false;
  // A move already under way counts as success without restarting its animation or its cooldown.
  if (m.already && p->MoveState == m.state) return true;
  if (!StartMoveAnimation(person, *p, m.first, m.second, m.speed, m.direct)) return false;
  p->LastEvadeTime = PersonClock();
  // Offsets gathered in a different state must not carry over into the new move; repeating the
  // same state keeps them.
  if (p->MoveState != m.state)
    for (float& o : p->MoveOffset) o = 0.0f;
  p->MoveState = m.state;
  return true;
}

}  // namespace

// Probe distance 100, with cooldown, entering state 3. With base 128 that is animation 154 for a
// person with a target and 144 otherwise.
bool TryPersonSideStep(int32_t person) { return Evade(person, {kSide, 100, true, 3, 26, 16, 0.4f, true}); }
bool TryPersonSideStepOther(int32_t person) { return Evade(person, {kOtherSide, 100, true, 4, 28, 17, 0.4f, true}); }
// Rolls ignore the cooldown and have no separate variant for a person with a target, hence the -1.
bool TryPersonRollSide(int32_t person) { return Evade(person, {kSide, 100, false, 10, -1, 38, 0.2f, true}); }
bool TryPersonRollOtherSide(int32_t person) {
  return Evade(person, {kOtherSide, 100, false, 11, -1, 37, 0.2f, true});
}
bool TryPersonStepBack(int32_t person) {
  const int32_t first = EngineRand() % 2 ? 31 : 30, second = EngineRand() % 2 ? 15 : 14;
  if (Evade(person, {kBack, 100, true, 5, first, second, 0.2f, false})) return true;
  // The second try leaves out the target variant and draws again between 14 and 15, so a set that
  // holds just one of them has another chance.
  return Evade(person, {kBack, 100, true, 5, -1, EngineRand() % 2 ? 15 : 14, 0.2f, false});
}
// Goes forward along the current heading, walking or running, and not sideways.
bool TryPersonStepAside(int32_t person, bool bothLayers) {
  PersonRecord* p = PersonAt(person);
  if (!p || Refuse(*p, true)) return false;
  // Below a third of full health the person walks: with a maximum of 90, anything under 30. A
  // burning person runs regardless, and the failed probe below does not stop it either.
  const bool walk = !p->IsBurning && (p->Health < p->MaxHealth * 0.33333334f || p->WalkOnly);
  const float f[3] = {std::cos(p->heading), 0.0f, -std::sin(p->heading)};
  for (int i = 0; i < 3; ++i) {
    p->MoveDirection[i] = f[i];
    p->MovePoint[i] = p->position[i] + 1000.0f * f[i];
  }
  if (!CanEvadeTowards(f, 100.0f, person) && !p->IsBurning) return false;
  const int32_t a = p->AnimationBase + (walk ? kAnimWalk : kAnimRun);
  const bool started = bothLayers || p->FirstAnimState.Animation < p->AnimationBase + 98
                           ? SetPersonAnimation(person, a, true, 0.2f, 2)
                           : SetPersonLayerAnimation(person, 1, a, true, 0.2f);
  if (!started) return false;
  p->LastEvadeTime = PersonClock();
  // States 0 to 2 are standing, walking and running, so their offsets are kept; coming out of any
  // other state they are cleared.
  if (p->MoveState > 2)
    for (float& o : p->MoveOffset) o = 0.0f;
  p->MoveState = walk ? 1 : 2;
  return true;
}
bool TryPersonLeapSide(int32_t person) {
  const PersonRecord* p = PersonAt(person);
  // Leaps exist only for the set with base 128. They probe 200 ahead and play on both layers
  // without copying frames between them.
  return p && p->AnimationBase == 128 && Evade(person, {kSide, 200, false, 6, -1, 40, 0.2f, false, true});
}
bool TryPersonLeapOtherSide(int32_t person) {
  const PersonRecord* p = PersonAt(person);
  return p && p->AnimationBase == 128 && Evade(person, {kOtherSide, 200, false, 7, -1, 39, 0.2f, false, true});
}
bool TryPersonSideStepEitherWay(int32_t person) {
  const PersonRecord* p = PersonAt(person);
  if (!p) return false;
  // State 4 is the one TryPersonSideStepOther enters, so a person already moving that way goes on
  // before trying the opposite side.
  if (p->MoveState == 4) return TryPersonSideStepOther(person) || TryPersonSideStep(person);
  return TryPersonSideStep(person) || TryPersonSideStepOther(person);
}

// ---------------------------------------------------------------------------
// Item slots
// ---------------------------------------------------------------------------

int32_t FindPersonItemSlot(int32_t person, int32_t tool) {
  const PersonRecord* p = PersonAt(person);
  if (!p) return -1;
  // The first entry with this tool and a positive count wins; an entry whose count has dropped to
  // 0 is passed over.
  for (int32_t i = 0; i < 256; ++i)
    if (p->Items[i][0] == tool && p->Items[i][1] > 0) return i;
  return -1;
}

void ClearPersonItemSlot(int32_t person, int32_t s) {
  PersonRecord* p = PersonAt(person);
  if (!p || s < 0 || s >= 23) return;
  int32_t* slot = p->AttachedItems[s];
  if (slot[0] == 0 || slot[1] == 0) return;
  slot[1] = 0;
  // A player keeps the tool number with a zero second value. For anyone else the slot is emptied
  // and the weapon model comes off the hand.
  if (p->IsPlayer) return;
  slot[0] = 0;
  ClearPersonWeaponModel(person);
}

void ClearPersonWeaponModel(int32_t person) {
  PersonRecord* p = PersonAt(person);
  if (!p) return;
  const int32_t bone = WeaponBone(ModelOf(*p), p->WeaponHoldMode);
  // -1 marks a bone with nothing attached.
  if (bone >= 0 && bone < kPersonBoneSlots) p->BoneAttachedModels[bone] = -1;
}

void DropPersonItem(int32_t person, int32_t s) {
  PersonRecord* p = PersonAt(person);
  if (!p || s < 0 || s >= 23) return;
  int32_t* slot = p->AttachedItems[s];
  if (slot[0] == 0 || slot[1] == 0) return;
  // Other persons simply lose the item; only a player's drop puts one into the world. The player's
  // slot keeps its tool number, which the spawn call below still needs.
  if (!p->IsPlayer) {
    slot[0] = slot[1] = 0;
    return;
  }
  slot[1] = 0;
  // Thrown out at the eye point with the scale of the weapon in the hand.
  const float scale[3] = {100.0f, 100.0f, 100.0f};
  if (GetPersonsHooks().spawnToolItem) GetPersonsHooks().spawnToolItem(slot[0], p->EyePoint, scale);
}

// ---------------------------------------------------------------------------
// Hero persons
// ---------------------------------------------------------------------------

void MarkHeroPersons(const int32_t* persons, int count) {
  // The hero table is cleared first, so an invalid index leaves -1 in its place and the later
  // heroes keep their positions. At most three entries are used.
  for (int32_t& hero : MainHeroPersons) hero = -1;
  for (int i = 0; i < count && i < 3; ++i) {
    PersonRecord* p = PersonAt(persons[i]);
    if (!p) continue;
    p->IsPlayer = 1;
    p->sceneByte128 = 1;
    p->heading = 1.46f;
    p->Dying = 0;
    p->dead = 0;
    MainHeroPersons[i] = persons[i];
  }
}

// ---------------------------------------------------------------------------
// Sounds, death impulse
// ---------------------------------------------------------------------------

void PlayPersonSound(int32_t list, int32_t person, int32_t skipWhenBusy, int32_t markSpeech) {
  PersonRecord* p = PersonAt(person);
  if (!p || list < 0 || list >= kVoiceListCount) return;
  // `list` is a position in the person's own voice table, which supplies the sound list that is
  // actually played.
  PlayPersonSound(p->VoiceLists[list], *p, skipWhenBusy != 0, markSpeech != 0);
}

void ApplyPersonImpulse(int32_t person, const float direction[3], float strength, const float point[3]) {
  // Non-finite strength, direction or point values are dropped here, before they can reach the
  // ragdoll.
  if (!PersonAt(person) || !std::isfinite(strength)) return;
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(direction[k]) || !std::isfinite(point[k])) return;
  void (*push)(int, const float[3], const float[3]) = GetPersonsHooks().ragdollImpulse;
  if (!push) return;
  const float impulse[3] = {direction[0] * strength, direction[1] * strength, direction[2] * strength};
  push(person, impulse, point);
}

// ---------------------------------------------------------------------------
// Active tool list
// ---------------------------------------------------------------------------

ActiveToolSlot ActiveToolList[kActiveToolSlots] = {};

void AddToolToActiveList(int toolId) {
  bool (*values)(int, int32_t[4], uint8_t[4]) = GetPersonsHooks().activeToolValues;
  int32_t words[4];
  uint8_t bytes[4];
  // The hook fills both arrays, so they are read only after it has answered true; an unknown tool
  // adds nothing.
  if (!values || !values(toolId, words, bytes)) return;
  ActiveToolSlot* free = nullptr;
  for (ActiveToolSlot& slot : ActiveToolList) {
    // The whole list is searched before a free slot is taken, because the same tool may sit behind
    // a gap. A tool already listed is left unchanged, and a full list ignores the request.
    if (slot.Used && slot.ToolId == toolId) return;
    if (!slot.Used && !free) free = &slot;
  }
  if (!free) return;
  free->Used = 1;
  free->ToolId = toolId;
  // The word is read as unsigned before the conversion, so -1 would become about 4.29 billion and
  // not a negative number.
  free->Value0 = float(uint32_t(words[0]));
  free->Value1 = words[1];
  free->Elapsed = 0;
  free->Meter = 100.0f;
  free->Value2 = float(uint32_t(words[2]));
  free->Value3 = float(uint32_t(words[3]));
  for (int k = 0; k < 4; ++k) free->Flags[k] = bytes[k];
}

void ClearActiveToolList() {
  // Clearing the mark is enough: the search above looks at a ToolId only in used slots, and adding
  // a tool overwrites the rest.
  for (ActiveToolSlot& slot : ActiveToolList) slot.Used = 0;
}
