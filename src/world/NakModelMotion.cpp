/*
 * Moves level objects step by step and carries along whatever is attached to them, then handles
 * the sounds of movers and material hits. UpdateNakModelMotion computes an object's next position,
 * either along a graph of waypoint nodes or between fixed targets, and passes the difference to
 * MoveAttachedWithNakModel, so emitters, camera, riding models and persons shift by the same step.
 * StartNakModelMotion sets a destination and direction in the object's record, which later updates
 * read. The sound voices of a mover must be loaded by LoadNakModelStateSounds before its state
 * changes can be heard, and the shared hit sound table is filled by LoadMaterialHitSounds before
 * PlayMaterialHitSound picks from it.
 */
#include "world/NakModelMotion.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Config.h"
#include "base/math/MathUtil.h"
#include "base/math/MathUtilRandom.h"
#include "persons/PersonTable.h"
#include "effects/VisualEffects.h"
#include "effects/particles/EmitterInstances.h"
#include "device/CameraState.h"
#include "device/DeviceObjects.h"
#include "device/TextureTables.h"
#include "effects/VisualEffects.h"
#include "effects/particles/FireTable.h"
#include "effects/particles/EmitterInstances.h"
#include "sound/VoiceTable.h"
#include "device/FrameClock.h"
#include "world/CollisionQueries.h"
#include "world/GrassPlacement.h"
#include "world/NakModel.h"
#include "world/LevelText.h"
#include "world/SceneFile.h"
#include "world/SceneRecords.h"
#include "world/TriggerActions.h"
#include "device/TextureTables.h"
#include "device/DeviceObjects.h"

// Voices start at -1 because 0 is a valid voice number; zeroed memory would look like loaded
// sounds.
MaterialHitSoundBankTable MaterialHitSoundBanks = [] {
  MaterialHitSoundBankTable t;
  for (auto& set : t.voices)
    for (auto& bank : set)
      for (auto& material : bank)
        for (int32_t& v : material) v = -1;
  std::memset(t.counts, 0, sizeof(t.counts));
  return t;
}();

// Number of the object whose steps also shift MainHeroCameraPos, or -1 while there is none.
int32_t HeroCameraRideObject = -1;

// Both sound loaders here register through this pointer, so another function with the same
// signature can take the place of RegisterSound.
int32_t (*NakSoundRegister)(const char*, float, float, int32_t, uint8_t, const D3DXVECTOR3*, uint8_t, uint8_t, uint8_t,
                            int32_t, uint8_t) = RegisterSound;

namespace {

// A motionKind of 4 follows waypoint nodes. 0 means no motion, and any other value is handled as a
// mover between targets.
constexpr int kWaypointMover = 4;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;

NakModel* Row(int32_t object) { return GetNakModel(object); }

D3DXVECTOR3 V(const float* f) { return D3DXVECTOR3(f[0], f[1], f[2]); }
void Put(float* f, const D3DXVECTOR3& v) {
  f[0] = v.x;
  f[1] = v.y;
  f[2] = v.z;
}
float Now() { return float(SceneClock.load()); }

// Gives null for a number outside the table, including the -1 used for "no node", so callers must
// test the result. Links does the same for its own vector.
const WaypointNode* Node(int32_t n) {
  if (n < 0 || size_t(n) >= Waypoints.nodes.size()) return nullptr;
  return &Waypoints.nodes[size_t(n)];
}
const std::vector<int32_t>* Links(int32_t n) {
  if (n < 0 || size_t(n) >= Waypoints.links.size()) return nullptr;
  return &Waypoints.links[size_t(n)];
}

// Unit direction (zero for a zero difference) and distance from the object
// to node n.
void HeadFor(NakModel& o, int32_t n) {
  const WaypointNode* node = Node(n);
  if (!node) {
    Put(o.legDirection, D3DXVECTOR3(0, 0, 0));
    o.legRemaining = 0;
    return;
  }
  const D3DXVECTOR3 d = V(node->position) - V(o.currentPosition);
  o.legRemaining = D3DXVec3Length(&d);
  // The length test avoids dividing by zero when the object already stands on the node.
  Put(o.legDirection, o.legRemaining > 0 ? d / o.legRemaining : D3DXVECTOR3(0, 0, 0));
}

// Prepares motionYaw and targetYaw for the shorter way round. motionYaw is first brought into the
// range above -2π up to 0, by one turn at most, so it must not be further out than that. If the
// two yaws then differ by more than half a turn, the target moves by a full turn: with motionYaw
// -0.5 and targetYaw -6.0 the gap is 5.5, the target becomes about 0.28 and the gap shrinks to
// about 0.78.
void SetUpTurn(NakModel& o) {
  o.yawAtLegStart = o.motionYaw;
  if (o.motionYaw > 0)
    o.motionYaw -= kTwoPi;
  else if (o.motionYaw <= -kTwoPi)
    o.motionYaw += kTwoPi;
  if (std::fabs(o.motionYaw - o.targetYaw) > kPi) {
    if (std::fabs(o.targetYaw) > std::fabs(o.motionYaw))
      o.targetYaw += kTwoPi;
    else
      o.targetYaw -= kTwoPi;
  }
  o.turnSpeed = o.targetYaw < o.motionYaw ? 0.01f : -0.01f;
}

// Puts a waypoint mover on the nearest enabled node of group 1.
void Snap(NakModel& o) {
  int32_t best = -1;
  float bestDistance = 1e16f;
  for (size_t i = 0; i < Waypoints.nodes.size(); ++i) {
    const WaypointNode& n = Waypoints.nodes[i];
    if (!n.enabled || n.group != 1) continue;
    const D3DXVECTOR3 d = V(n.position) - V(o.currentPosition);
    // Squared lengths are enough for finding the nearest node and save the square root.
    const float dist = D3DXVec3LengthSq(&d);
    if (dist < bestDistance) {
      bestDistance = dist;
      best = int32_t(i);
    }
  }
  // With no suitable node nextNode stays -1, so the object keeps its place and the next update
  // searches again.
  if (best < 0) return;
  // Both ends of the leg are the same node and the direction is zero. The object therefore stands
  // until legRemaining is used up, and ArriveAtNode then picks the first real link.
  o.currentNode = o.nextNode = best;
  std::memcpy(o.currentPosition, Waypoints.nodes[size_t(best)].position, sizeof(o.currentPosition));
  o.resting = 0;
  Put(o.legDirection, D3DXVECTOR3(0, 0, 0));
  o.turnSpeed = -1;
}

// Makes the reached node current and chooses the first link that does not lead back. At a dead end
// no link qualifies and nextNode stays equal to currentNode. Example: node 5 links only to 3 and
// the object came from 3, so it arrives at 5 with a leg of length zero; on the next moving step
// previous is 5 itself, link 3 is accepted and the object goes back.
void ArriveAtNode(NakModel& o) {
  const int32_t previous = o.currentNode;
  o.currentNode = o.nextNode;
  if (o.moving && o.currentNode == o.destination) {
    o.moving = 0;
    o.resting = 1;
    o.restStart = Now();
  }
  if (const std::vector<int32_t>* links = Links(o.currentNode))
    for (int32_t l : *links)
      if (l != previous) {
        o.nextNode = l;
        break;
      }
  // Measures from currentPosition, so the caller must have put the object on the node before this.
  HeadFor(o, o.nextNode);
  if (o.legRemaining != 0) {
    o.targetYaw = HeadingFromDirection(V(o.legDirection)) + kPi;
    SetUpTurn(o);
  }
}

// State sounds.
void PlayStateSound(NakModel& o, int32_t voice) {
  SoundVoice* v = GetSoundVoice(voice);
  if (!v) return;
  v->Active = 1;
  v->Released = 0;
  SetVoicePosition(voice, o.currentPosition);
}

void StopLoopSound(NakModel& o) {
  SoundVoice* v = GetSoundVoice(o.loopSound);
  if (!v) return;
  v->Active = 0;
  v->Released = 1;
  StopVoice(o.loopSound);
}

// Keeps the loop sound going once the start sound has finished.
void KeepLoopSound(NakModel& o) {
  SoundVoice* loop = GetSoundVoice(o.loopSound);
  if (!loop) return;
  const SoundVoice* start = GetSoundVoice(o.startSound);
  // Waits for the start sound to be released or inactive; an object without a start sound gets its
  // loop at once.
  if (!loop->Active && (!start || start->Released || !start->Active)) PlayStateSound(o, o.loopSound);
  if (loop->Active) SetVoicePosition(o.loopSound, o.currentPosition);
}

// Handles legProgress leaving the range 0 to 1. Leg n runs from legFrom to targets[n], and the
// part of the step beyond the end is dropped. Each branch leaves legProgress at exactly 0 or 1, so
// the two blocks cannot both run in one call.
void TargetMoverEnds(NakModel& o) {
  // Past the end of the leg going forward.
  if (o.legProgress > 1) {
    o.restStart = Now();
    if (!o.moving) {
      o.resting = 1;
    } else if (o.destination == o.legNumber) {
      o.resting = 1;
      o.moving = 0;
    }
    // Legs are numbered 0 to 7, and a speed of 0 marks the end of the chain. With speeds set for
    // legs 0 and 1 only, passing the end of leg 1 turns the object back from targets[1].
    if (o.legNumber + 1 <= 7 && o.legSpeeds[o.legNumber + 1] != 0) {
      o.legProgress = 0;
      std::memcpy(o.legFrom, o.targets[o.legNumber], sizeof(o.legFrom));
      o.legNumber += 1;
    } else {
      o.legProgress = 1;
      o.movingBack = 1;
    }
    StopLoopSound(o);
    o.moving = 0;
    PlayStateSound(o, o.stopSound);
  }
  // Past the start of the leg going back.
  if (o.legProgress < 0) {
    o.restStart = Now();
    if (o.moving && (o.destination == o.legNumber || (o.destination == -1 && o.legNumber == 0))) {
      o.resting = 1;
      o.moving = 0;
    }
    if (!o.moving) o.resting = 1;
    if (o.legNumber == 0) {
      o.legProgress = 0;
      // Home is the far end on the way back, so the object turns forward again here.
      o.movingBack = 0;
    } else if (o.legNumber == 1) {
      // Leg 0 starts at homePosition, which is not in targets, so it needs its own case.
      std::memcpy(o.legFrom, o.homePosition, sizeof(o.legFrom));
      o.legNumber = 0;
      o.legProgress = 1;
    } else {
      // Going back from leg 3 enters leg 2, which runs from targets[1] to targets[2]. Progress 1
      // on it is the point where leg 3 began, so the position does not jump.
      std::memcpy(o.legFrom, o.targets[o.legNumber - 2], sizeof(o.legFrom));
      o.legNumber -= 1;
      o.legProgress = 1;
    }
    StopLoopSound(o);
    o.moving = 0;
    PlayStateSound(o, o.stopSound);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Requests and tests
// ---------------------------------------------------------------------------

void StartNakModelMotion(int32_t object, int32_t d) {
  NakModel* row = Row(object);
  if (!row) return;
  NakModel& o = *row;
  if (o.motionKind != kWaypointMover) {
    o.movingBack = (d < o.legNumber || d == -1) ? 1 : 0;
    o.resting = 0;
    o.moving = 1;
    o.destination = d;
    return;
  }
  if (o.nextNode == -1) Snap(o);
  o.moving = 1;
  o.destination = d;
  const std::vector<int32_t>* links = Links(o.currentNode);
  if (!links) return;
  for (int32_t l : *links) {
    if (!NodeLeadsTo(o.currentNode, l, d)) continue;
    if (o.resting) {
      o.resting = 0;
      o.nextNode = l;
      HeadFor(o, l);
    } else if (l != o.nextNode) {
      // Turn round on the current leg.
      std::swap(o.currentNode, o.nextNode);
      HeadFor(o, o.nextNode);
      o.targetYaw = HeadingFromDirection(V(o.legDirection)) - kHalfPi;
      SetUpTurn(o);
    }
    return;
  }
}

// A waypoint mover counts as there only while it rests on the node. Other movers are compared by
// exact coordinates without tolerance, so one that is a fraction short gives false.
bool NakModelAtPosition(int32_t object, int32_t target) {
  const NakModel* o = Row(object);
  if (!o) return false;
  if (o->motionKind == kWaypointMover) return o->resting && o->currentNode == target;
  const float* p;
  if (target == -1)
    p = o->homePosition;
  else if (target >= 0 && target < 8)
    p = o->targets[target];
  else
    return false;
  return o->currentPosition[0] == p[0] && o->currentPosition[1] == p[1] && o->currentPosition[2] == p[2];
}

// Follows a single path from via, taking at each node the first link that leads neither back nor
// to from. The links of each node passed are all checked against dest, but side branches are not
// followed. Example: from 0 via 1, with links 1 to {0, 2, 5} and 2 to {1, 3}, finds 3 by way of 2,
// while a node lying behind 5 is not found through 5.
bool NodeLeadsTo(int32_t from, int32_t via, int32_t dest) {
  if (via == dest) return true;
  int32_t previous = from, current = via;
  // Every step enters a node; more steps than nodes means the walk circles.
  for (size_t steps = 0; steps <= Waypoints.nodes.size(); ++steps) {
    const std::vector<int32_t>* links = Links(current);
    if (!links) return false;
    int32_t next = -1;
    for (int32_t l : *links) {
      if (l == dest) return true;
      if (next == -1 && l != previous && l != from) next = l;
    }
    if (next == -1) return false;
    previous = current;
    current = next;
  }
  return false;
}

// ---------------------------------------------------------------------------
// The motion step
// ---------------------------------------------------------------------------

void UpdateNakModelMotion(int32_t object) {
  NakModel* row = Row(object);
  if (!row || !MainPassFlag) return;
  NakModel& o = *row;
  if (o.motionKind == 0 || o.dynamic) return;
  // Taken before Snap or an arrival can overwrite currentPosition, so the step below holds the
  // whole displacement and attached things follow a snap too.
  const D3DXVECTOR3 old = V(o.currentPosition);
  const float factor = AveragedFrameFactor;
  D3DXVECTOR3 next;
  if (o.motionKind == kWaypointMover) {
    if (o.nextNode == -1) Snap(o);
    next = V(o.currentPosition);
    if (o.motionEnabled) {
      if (o.resting) {
        if (Now() - o.restStart > o.restTime) o.resting = 0;
      } else if (o.nextNode != -1) {
        // Here the speed is a distance, and legSpeeds[0] serves for every leg.
        const float t = o.legSpeeds[0] * factor;
        next = V(o.currentPosition) + V(o.legDirection) * t;
        o.legRemaining -= t;
        if (o.legRemaining <= 0) {
          // A step longer than the rest of the leg ends on the node itself: with 3 left and a step
          // of 5, the extra 2 are dropped. This keeps rounding errors from building up from leg to
          // leg.
          if (const WaypointNode* n = Node(o.nextNode)) next = V(n->position);
          Put(o.currentPosition, next);
          ArriveAtNode(o);
        }
      }
    }
  } else {
    const int leg = (o.legNumber >= 0 && o.legNumber < 8) ? o.legNumber : 0;
    o.legNumber = leg;
    // legProgress is the fraction of the leg covered, 0 at legFrom and 1 at the target.
    next = V(o.legFrom) + (V(o.targets[leg]) - V(o.legFrom)) * o.legProgress;
  }
  const D3DXVECTOR3 step = next - old;
  MoveAttachedWithNakModel(step, object);
  Put(o.lastStep, step);
  Put(o.currentPosition, next);
  if (o.motionKind != kWaypointMover) {
    if (o.motionEnabled) {
      if (o.resting) {
        if (Now() - o.restStart > o.restTime) {
          o.resting = 0;
          StopLoopSound(o);
          PlayStateSound(o, o.startSound);
        }
      } else {
        KeepLoopSound(o);
        // The speed is a share of the leg, not a distance: 0.01 with a factor of 1 takes about 100
        // steps however long the leg is. Progress advances after the position was set, so it shows
        // in the next update, once TargetMoverEnds has brought it back into range.
        const float delta = o.legSpeeds[o.legNumber] * factor;
        o.legProgress += o.movingBack ? -delta : delta;
      }
    }
    TargetMoverEnds(o);
  }
  D3DXMATRIX motion, place, translation, both, world;
  D3DXMatrixRotationYawPitchRoll(&motion, o.motionYaw, o.motionPitch, o.motionRoll);
  D3DXMatrixRotationYawPitchRoll(&place, o.placeYaw, o.placePitch, o.placeRoll);
  D3DXMatrixTranslation(&translation, o.currentPosition[0], o.currentPosition[1], o.currentPosition[2]);
  // D3DX matrices apply from left to right: motion rotation, then placement rotation, then
  // translation. Translating earlier would swing the object around the world origin.
  D3DXMatrixMultiply(&both, &motion, &place);
  D3DXMatrixMultiply(&world, &both, &translation);
  if (GetNakModelHooks().moverSetPosition) GetNakModelHooks().moverSetPosition(object, o.currentPosition, world);
}

// Shifts what is attached by the step alone; the object's rotation is not passed on. Models riding
// on a rider are not moved by this call, since the loop compares rideOn with this object only.
void MoveAttachedWithNakModel(const D3DXVECTOR3& step, int32_t object) {
  if (!MainPassFlag) return;
  NakModel* row = Row(object);
  if (!row) return;
  const float s[3] = {step.x, step.y, step.z};
  for (int i = 0; i < 8; ++i)
    if (row->emitterAttached[i]) MoveEmitterBy(row->attachedEmitters[i], s);
  if (HeroCameraRideObject == object) {
    MainHeroCameraPos.x.store(MainHeroCameraPos.x.load() + step.x);
    // Down a little faster, up a little slower, so the camera settles on the floor.
    float dy = step.y;
    // A step of -3 lowers the camera by 5 and a step of 3 raises it by 2; with no vertical
    // movement nothing is added.
    if (step.y < 0) dy -= 2.0f;
    else if (step.y > 0) dy -= 1.0f;
    MainHeroCameraPos.y.store(MainHeroCameraPos.y.load() + dy);
    MainHeroCameraPos.z.store(MainHeroCameraPos.z.load() + step.z);
  }
  for (NakModel& rider : NakModels.rows) {
    if (!rider.active || !rider.modelReady || !rider.visible || rider.removed || rider.rideOn != object) continue;
    float* p = rider.worldPosition();
    for (int k = 0; k < 3; ++k) p[k] += s[k];
  }
  for (int32_t p = 0; p < GetPersonCount(); ++p) {
    PersonRecord* person = GetPersonRecord(p);
    if (!person) continue;
    // Comes before the filters and does not depend on which object moves, so a binding replaces
    // ridingObject even for persons that are not shifted below.
    if (person->boundObject != -1) person->ridingObject = person->boundObject;
    if (!person->inUse || !person->sceneByte128 || !person->sceneByte164 || person->excluded) continue;
    if (person->ridingObject != object || person->ownMovement) continue;
    for (int k = 0; k < 3; ++k) person->position[k] += s[k];
  }
}

// ---------------------------------------------------------------------------
// Sounds
// ---------------------------------------------------------------------------

void LoadNakModelStateSounds(int object) {
  NakModel* row = Row(object);
  if (!row) return;
  NakModel& o = *row;
  // Cleared first, so a return on an unusable file name leaves the object silent instead of
  // keeping old voices.
  o.startSound = o.loopSound = o.stopSound = -1;
  const std::string base =
      ConfinedFileName(LevelSettings.sceneName, "state sound", o.stateSoundFile, sizeof o.stateSoundFile);
  const size_t dot = base.find('.');
  if (dot == std::string::npos || dot == 0) return;
  int32_t* voices[3] = {&o.startSound, &o.loopSound, &o.stopSound};
  const D3DXVECTOR3 position = V(o.position);
  for (int k = 0; k < 3; ++k) {
    // The character before the first '.' becomes the sound's number.
    char name[160];
    // "lift1.wav" gives "lift0.wav" for the start, "lift1.wav" for the loop and "lift2.wav" for
    // the stop. The cut is at the first dot, so a dot earlier in the name shortens it there.
    std::snprintf(name, sizeof(name), "%s%1.1d.wav", base.substr(0, dot - 1).c_str(), k);
    *voices[k] = NakSoundRegister(name, 500.0f, 2000.0f, 0, 1, &position, k == 1 ? 1 : 0, 0, 0, 0, 0);
  }
}

// An unknown bank falls back to 0. Bank 2, material 7, number 3 gives
// "sounds/predmet/material_udar/07/sound2_03.wav".
void MaterialHitSoundName(int bank, int material, int number, char* out, int outSize) {
  static const char* const kBankNames[kHitSoundBanks] = {"sound", "sound1", "sound2", "sound3"};
  if (bank < 0 || bank >= kHitSoundBanks) bank = 0;
  std::snprintf(out, size_t(outSize), "sounds/predmet/material_udar/%2.2d/%s_%2.2d.wav", material, kBankNames[bank],
                number);
}

// Fills one set for each k that the weaponShotInUse hook reports as in use; the others, or all of
// them without a hook, stay empty. The file name does not depend on k, so every filled set
// registers the same names again, which gives PlayMaterialHitSound several voices to choose from.
void LoadMaterialHitSounds() {
  if (!SoundOn) return;
  bool (*shotInUse)(int) = GetNakModelHooks().weaponShotInUse;
  for (int k = 0; k < kHitSoundSets; ++k)
    for (int d = 0; d < kHitSoundMaterials; ++d) {
      for (int b = 0; b < kHitSoundBanks; ++b) {
        MaterialHitSoundBanks.counts[k][b][d] = 0;
        for (int32_t& v : MaterialHitSoundBanks.voices[k][b][d]) v = -1;
      }
      if (!shotInUse || !shotInUse(k)) continue;
      for (int b = 0; b < kHitSoundBanks; ++b)
        for (int i = 0; i < kHitSoundVoices; ++i) {
          char name[128];
          MaterialHitSoundName(b, d, i, name, sizeof(name));
          const int32_t voice = NakSoundRegister(name, 60.0f, 2500.0f, 0, 1, nullptr, 0, 0, 1, 0, 0);
          // Stopping at the first failure keeps the voices of a bank without gaps, so counts is
          // also the limit for a random index.
          if (voice < 0) break;
          MaterialHitSoundBanks.voices[k][b][d][i] = voice;
          MaterialHitSoundBanks.counts[k][b][d]++;
          if (SoundVoice* v = GetSoundVoice(voice)) v->Released = 1;
        }
    }
}

// Returns the voice it started, or -1 if sound is off, the material is out of range or no set has
// an idle voice. A voice that is still active is not cut off.
int PlayMaterialHitSound(const float position[3], int material, int variant, int kind) {
  if (!SoundOn || material < 0 || material >= kHitSoundMaterials) return -1;
  int bank = 0;
  // variant 2 takes precedence over kind: variant 2 with kind 1 uses bank 3, not bank 1.
  if (variant == 2)
    bank = 3;
  else if (kind >= 1 && kind <= 3)
    bank = kind;
  // The number of the sound is drawn once, from the count of set 0, and the loop then looks for an
  // idle voice under that same number in each set.
  const int count = MaterialHitSoundBanks.counts[0][bank][material];
  int c = RandomInt(float(count));
  // Keeps the index inside the table whatever the random draw returns.
  if (c < 0 || c >= kHitSoundVoices) c = 0;
  static const float kStill[3] = {0, 0, 0};
  for (int set = 0; set < kHitSoundSets; ++set) {
    const int32_t voice = MaterialHitSoundBanks.voices[set][bank][material][c];
    SoundVoice* v = GetSoundVoice(voice);
    if (!v || v->Active) continue;
    SetVoicePosition(voice, position);
    SetVoiceVelocity(voice, kStill);
    v->Active = 1;
    v->RewindOnStart = 1;
    v->Released = 0;
    return voice;
  }
  return -1;
}
