/*
 * Turns attributes into timed commands and carries them out when an animation passes their frame.
 * AddAttribute splits a value into words, the first being the frame number, and files the command
 * under that frame. Run picks the keys a step covered and hands their commands to Execute. Execute
 * works on the owner, its person record and its model, and reaches scripts, tools, projectiles and
 * thrown bodies through hooks; a hook may be unset, so each one is tested before its call. The
 * owner must be set before Run, as commands without one do nothing.
 */
#include "persons/animation/AnimCmd.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "persons/models/ModelDrawRequests.h"
#include "base/files/ConfigFile.h"
#include "base/math/MathUtil.h"
#include "base/math/MathUtilRandom.h"
#include "base/files/XmlTree.h"
#include "persons/animation/AnimationMapping.h"
#include "persons/animation/AnimationOwner.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonMorphs.h"
#include "persons/PersonSounds.h"
#include "persons/PersonTable.h"
#include "persons/PersonsHooks.h"
#include "persons/animation/Skeleton.h"
#include "persons/animation/SkeletonAnimator.h"
#include "effects/DynamicLights.h"
#include "sound/SoundSources.h"

namespace {

// The weapon sound set of a tool id, -1 for none or an unknown tool.
int ToolWeaponSoundSetOf(int tool) {
  int (*soundSet)(int) = GetPersonsHooks().toolWeaponSoundSet;
  return tool > 0 && soundSet ? soundSet(tool) : -1;
}

// The command words in the order they are searched for.
const struct {
  const char* word;
  int type;
} kCommandWords[] = {
    {"playsound", kCmdPlaySound},       {"playeventsound", kCmdPlayEventSound},
    {"activatetool", kCmdActivateTool}, {"script", kCmdScript},
    {"footstep", kCmdFootstep},         {"attachmesh", kCmdAttachMesh},
    {"detachmesh", kCmdDetachMesh},     {"throwphysmesh", kCmdThrowPhysMesh},
    {"playmorf", kCmdPlayMorph},        {"activateweapon", kCmdActivateWeapon},
    {"activateifvis", kCmdActivateIfVisible},
};

constexpr float kRunEpsilon = 2.3841858e-7f;  // 2^-22

void Lower(std::string& s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
}

// A missing word, or one that IsNumberString turns down, gives the fallback, so callers need not
// check their optional words first.
float WordFloat(const AnimationCommand& c, int i, float fallback) {
  if (i >= c.wordCount || !IsNumberString(c.words[i])) return fallback;
  return float(std::atof(c.words[i].c_str()));
}

int WordInt(const AnimationCommand& c, int i, int fallback) {
  if (i >= c.wordCount || !IsNumberString(c.words[i])) return fallback;
  return std::atoi(c.words[i].c_str());
}

// v turned about y by the heading (the yaw rotation of the owner).
D3DXVECTOR3 TurnByHeading(const D3DXVECTOR3& v, float heading) {
  D3DXMATRIX r;
  D3DXMatrixRotationY(&r, heading);
  D3DXVECTOR3 out;
  D3DXVec3TransformNormal(&out, &v, &r);
  return out;
}

D3DXVECTOR3 Translation(const D3DXMATRIX& m) { return D3DXVECTOR3(m._41, m._42, m._43); }

// The muzzle matrix of the owner's current item, and the fire bone's world
// matrix; false when the owner lacks an item, a track or the fire bone.
bool MuzzleMatrix(const AnimationOwner& owner, D3DXMATRIX* muzzle, D3DXMATRIX* boneWorld) {
  if (!owner.currentItem || !owner.animator) return false;
  const AnimationBone* bone = owner.animator->GetBone(owner.animator->GetBoneIndex(owner.currentItem->fireBone));
  if (!bone) return false;
  *boneWorld = bone->world;
  // D3DX transforms row vectors, so the left matrix applies first: the item's muzzle offset is
  // taken in the bone's space and then carried into the world.
  const D3DXMATRIX offset(owner.currentItem->muzzle);
  D3DXMatrixMultiply(muzzle, &offset, boneWorld);
  return true;
}

// Aims once, launches every pellet with its own scatter around that aim, then adds the sound, the
// weaponFired hook, the light, the flash and the phrase. Without a muzzle matrix nothing happens
// at all.
void Fire(const AnimationOwner& owner) {
  D3DXMATRIX muzzle, boneWorld;
  if (!MuzzleMatrix(owner, &muzzle, &boneWorld)) return;
  const AnimationFireItem& item = *owner.currentItem;
  const PersonsHooks& hooks = GetPersonsHooks();
  D3DXVECTOR3 aim;
  // Only a playing animation with spineLookAt set shoots at the target, with 120 added to a
  // player's height. Otherwise the shot heads for a point 100 units along the fire bone's x axis.
  if (owner.playing && owner.playing->spineLookAt && owner.hasTarget) {
    if (owner.targetIsPlayer)
      aim = D3DXVECTOR3(owner.targetPosition[0], owner.targetPosition[1] + 120.0f, owner.targetPosition[2]);
    else
      aim = D3DXVECTOR3(owner.perceivedTargetPoint);
  } else {
    const D3DXVECTOR3 ahead(100, 0, 0);
    D3DXVec3TransformCoord(&aim, &ahead, &boneWorld);
  }
  const D3DXVECTOR3 point = Translation(muzzle);
  Vec3 angles;
  Vec3(aim - point).ToAngles(angles);
  D3DXMATRIX aimRotation, pitch, yaw;
  // The z rotation is applied before the y rotation, and unit x turned by the product is the line
  // of fire; the pellets and the forward vector below both rely on this.
  D3DXMatrixRotationZ(&pitch, angles.z);
  D3DXMatrixRotationY(&yaw, angles.y);
  D3DXMatrixMultiply(&aimRotation, &pitch, &yaw);
  for (int shot = 0; shot < std::max(0, item.pellets); ++shot) {
    // The remainder by spread + 1 lets the full spread come up, so a spread of 5 gives up to 5
    // whole degrees. An item without spread draws no random number here.
    const int spread = item.spread > 0 ? EngineRand() % (item.spread + 1) : 0;
    const int roll = EngineRand() % 361;
    D3DXMATRIX rz, rx, m;
    D3DXMatrixRotationZ(&rz, D3DXToRadian(float(spread)));
    D3DXMatrixRotationX(&rx, D3DXToRadian(float(roll)));
    // Tilting unit x by the spread and then rolling it about x puts the shot on a cone around x.
    // The aim rotation has to come last, to turn that cone onto the target. With a spread of 0 the
    // roll has no effect.
    D3DXMatrixMultiply(&m, &rz, &rx);
    D3DXMatrixMultiply(&m, &m, &aimRotation);
    const D3DXVECTOR3 unitX(1, 0, 0);
    D3DXVECTOR3 dir;
    D3DXVec3TransformNormal(&dir, &unitX, &m);
    if (hooks.launchProjectile)
      hooks.launchProjectile(point, dir, 300.0f, item.damage, owner.person, 0, nullptr, 41, 0.0f, 1.0f, 1, 2.0f,
                             150.0f, 0xFFC08000u, 0);
  }
  if (PersonRecord* shooter = owner.person >= 0 && owner.person < kPersonTableSize ? PersonTable[owner.person]
                                                                                     : nullptr)
    PlayPersonSound(shooter->WeaponFire, *shooter, false, false);
  if (hooks.weaponFired) {
    const D3DXVECTOR3 unitX(1, 0, 0);
    D3DXVECTOR3 forward;
    D3DXVec3TransformNormal(&forward, &unitX, &aimRotation);
    hooks.weaponFired(owner.person, point, forward);
  }
  // Naming both draws first fixes their order, which two calls in one expression would leave open.
  // Their difference moves the light's value around 250: a difference of 13107 gives 260.
  const int r1 = EngineRand(), r2 = EngineRand();
  AddDynamicLight(point, 250.0f + 50.0f * float(r1 - r2) / 65535.0f, 0xFFC08040u, 0, 0, 0.0f, 0.0f, nullptr, -1, 0.0f);
  if (item.flashModel >= 0) {
    D3DXMATRIX flash;
    // Scaling comes before the muzzle matrix, so the flash model changes size while its place at
    // the muzzle stays the same.
    D3DXMatrixScaling(&flash, item.flashScale, item.flashScale, item.flashScale);
    D3DXMatrixMultiply(&flash, &flash, &muzzle);
    QueueModelDraw(item.flashModel, flash, 1);
  }
  if (!item.shotPhrase.empty()) {
    EventSound s;
    s.name = item.shotPhrase;
    s.flags = 1;
    if (hooks.sendSpeakerEvent) hooks.sendSpeakerEvent(owner.person, s);
  }
}

// The muzzle points within 15 degrees of the perceived target.
bool TargetInSight(const AnimationOwner& owner) {
  // The test is the angle alone; distance and obstacles play no part. It uses the same raised
  // target point as Fire does for a player, whoever the target is.
  if (!owner.hasTarget) return false;
  D3DXMATRIX muzzle, boneWorld;
  if (!MuzzleMatrix(owner, &muzzle, &boneWorld)) return false;
  const D3DXVECTOR3 point = Translation(muzzle), ahead(10, 0, 0);
  D3DXVECTOR3 forward, toTarget;
  // Subtracting the muzzle point from a point 10 units ahead of it leaves the muzzle's x direction
  // without its translation.
  D3DXVec3TransformCoord(&forward, &ahead, &muzzle);
  forward -= point;
  toTarget = D3DXVECTOR3(owner.targetPosition[0], owner.targetPosition[1] + 120.0f, owner.targetPosition[2]) - point;
  D3DXVec3Normalize(&forward, &forward);
  D3DXVec3Normalize(&toTarget, &toTarget);
  // Rounding can put the dot product of two unit vectors just outside -1 to 1, where acos would
  // give NaN, hence the clamp.
  float angle = std::acos(std::min(1.0f, std::max(-1.0f, D3DXVec3Dot(&forward, &toTarget))));
  angle = std::fmod(angle, 2.0f * D3DX_PI);
  if (angle < 0) angle += 2.0f * D3DX_PI;
  return angle * 57.295776f < 15.0f;
}

}  // namespace

void InitEventSound(EventSound* sound) { *sound = EventSound(); }

int AnimationCommandType(const std::string& name) {
  // The word may stand anywhere in the name, so "footstep2" is a footstep too. This lets one
  // element hold several commands of a kind, as XML forbids repeated attribute names. The first
  // word of the table that matches wins.
  for (const auto& w : kCommandWords)
    if (name.find(w.word) != std::string::npos) return w.type;
  return -1;
}

AnimationCommands::AnimationCommands(const XmlNode* element) {
  if (!element) return;
  for (int i = 0; i < element->GetAttributeCount(); ++i) {
    const XmlAttribute* a = element->GetAttribute(i);
    AddAttribute(a->GetName(), a->GetValue());
  }
}

void AnimationCommands::AddAttribute(std::string name, std::string value) {
  Lower(name);
  // This also lower-cases the file, bone, tool and script names in the value, so their receivers
  // get them in that form.
  Lower(value);
  AnimationCommand c;
  c.type = AnimationCommandType(name);
  if (c.type < 0) return;
  size_t at = 0;
  // A run of spaces counts as one separator, and words past the ninth are dropped. "12 step.wav
  // 900 0.5" gives four words.
  while (c.wordCount < kAnimationCommandWords) {
    at = value.find_first_not_of(' ', at);
    if (at == std::string::npos) break;
    const size_t stop = value.find(' ', at);
    c.words[c.wordCount++] = value.substr(at, stop == std::string::npos ? std::string::npos : stop - at);
    if (stop == std::string::npos) break;
    at = stop;
  }
  // A first word that is missing or not a number files the command under frame 0.
  const int frame = WordInt(c, 0, 0);
  auto key = std::find_if(keys.begin(), keys.end(), [&](const AnimationFrameKey& k) { return k.frame == frame; });
  if (key == keys.end()) {
    keys.push_back(AnimationFrameKey{frame, {}});
    // push_back may move the keys and invalidate the iterator, so it is taken again from the end.
    key = keys.end() - 1;
  }
  key->commands.push_back(c);
}

// The half-open range lets steps meet without running a frame twice: a step from 3.2 to 5 runs
// frame 4, and the next, from 5 to 5.8, runs frame 5. Within one step the commands run in the
// order of the keys list, not by frame, also when playing backwards.
void AnimationCommands::Run(float a, float b) {
  if (a > b) std::swap(a, b);
  if (std::fabs(a - b) < kRunEpsilon) return;
  for (const AnimationFrameKey& key : keys) {
    const float f = float(key.frame);
    if (a <= f && f < b)
      for (const AnimationCommand& c : key.commands) Execute(c);
  }
}

// A command with too few words, or lacking the person, bone or hook it needs, is dropped without a
// message. The person may be null, so the cases that touch the record test it first.
void AnimationCommands::Execute(const AnimationCommand& c) {
  if (!owner) return;
  PersonRecord* person = owner->Person();
  ModelRecord* model = owner->Model();
  const PersonsHooks& hooks = GetPersonsHooks();
  switch (c.type) {
    case kCmdPlaySound: {
      if (c.wordCount < 4) return;
      PositionedSoundRequest s;
      s.file = c.words[1];
      for (int k = 0; k < 3; ++k) s.position[k] = owner->position[k];
      s.maxDistance = WordFloat(c, 2, 100.0f);
      s.minDistance = 0.3f * s.maxDistance;
      s.volume = WordFloat(c, 3, 1.0f);
      s.emitterPerson = owner->person;
      s.queued = !owner->isPlayer;
      PlayPositionedSound(s);
      return;
    }
    case kCmdPlayEventSound: {
      if (c.wordCount < 4) return;
      // The optional fifth word limits the event to a player within that many hundreds of units:
      // 12 means 1200. When no player is known the limit is not applied.
      if (c.wordCount >= 5 && owner->hasPlayer) {
        const float range = WordFloat(c, 4, 0.0f) * 100.0f;
        const D3DXVECTOR3 d = D3DXVECTOR3(owner->playerPosition) - D3DXVECTOR3(owner->position);
        if (D3DXVec3Length(&d) > range) return;
      }
      EventSound s;
      InitEventSound(&s);
      s.name = c.words[1];
      s.flags = 1;
      s.radius = WordFloat(c, 2, 100.0f);
      s.volume = WordFloat(c, 3, 1.0f);
      if (hooks.sendSpeakerEvent) hooks.sendSpeakerEvent(owner->person, s);
      return;
    }
    case kCmdActivateTool: {
      if (c.wordCount < 3 || !person || c.words[1].empty()) return;
      // -1 also stands for a state that is not a number; the hands are then left as they were.
      const int state = WordInt(c, 2, -1);
      if (state == -1) return;
      if (!hooks.loadTool || !hooks.findToolIdByName) return;
      const int tool = hooks.loadTool(hooks.findToolIdByName(c.words[1].c_str()), 1);
      if (tool == -1) return;
      // Kept before the overwrite, because the sound sets of both tools are compared below.
      const int oldTool = person->handTool;
      person->handTool = tool;
      person->handToolState = state;
      person->secondHandTool = -1;
      person->secondHandFlag = 0;
      if (model) {
        // The second hand has just been emptied, so the model attached to the left hand bone is
        // removed with it.
        const int leftHand = model->SpecialBones[kBoneLeftHand];
        if (leftHand >= 0 && leftHand < kPersonBoneSlots) person->BoneAttachedModels[leftHand] = -1;
      }
      const int set = ToolWeaponSoundSetOf(tool);
      // Sounds are loaded only when the set differs from the old tool's, so a change between tools
      // of one set loads nothing.
      if (set != -1 && set != ToolWeaponSoundSetOf(oldTool)) LoadPersonWeaponSounds(*person, set);
      return;
    }
    case kCmdFootstep: {
      if (!person) return;
      const float volume = c.wordCount == 3 ? WordFloat(c, 2, 1.0f) : 1.0f;
      const int material = hooks.groundMaterialBelow ? hooks.groundMaterialBelow(owner->position) : 255;
      // Nothing under the person answers 255: no step sound then.
      if (material >= 64) return;
      const int set = hooks.surfaceStepSoundSet ? hooks.surfaceStepSoundSet(material) : -1;
      if (set < 0 || set >= 64) return;
      // Only the voices before the first -1 take part in the random pick; a set may use all 8
      // places without an end mark.
      int count = 0;
      while (count < 8 && person->stepSounds[set][count] != -1) ++count;
      if (count == 0) return;
      const int voice = person->stepSounds[set][EngineRand() % count];
      // The voice is picked before this test, so the random sequence moves on whether or not sound
      // is on.
      if (!SoundSystemOn()) return;
      PositionedSoundRequest s;
      s.voice = voice;
      for (int k = 0; k < 3; ++k) s.position[k] = owner->position[k];
      s.maxDistance = 20000.0f;
      s.volume = volume;
      s.emitterPerson = owner->person;
      s.queued = !owner->isPlayer;
      PlayPositionedSound(s);
      return;
    }
    case kCmdScript:
      if (c.wordCount < 2) return;
      if (hooks.runScript) hooks.runScript(c.words[1], 3, owner->person);
      return;
    case kCmdAttachMesh: {
      if (c.wordCount < 3 || !person) return;
      const int bone = FindBoneIndex(c.words[1].c_str(), model);
      if (bone < 0 || bone >= kPersonBoneSlots) return;
      const int m = GetOrLoadModel(c.words[2].c_str(), 0);
      // A model that can't be loaded leaves the bone's present mesh in place.
      if (m != -1) person->BoneAttachedModels[bone] = m;
      return;
    }
    case kCmdDetachMesh: {
      if (c.wordCount < 2 || !person) return;
      const int bone = FindBoneIndex(c.words[1].c_str(), model);
      if (bone >= 0 && bone < kPersonBoneSlots) person->BoneAttachedModels[bone] = -1;
      return;
    }
    case kCmdThrowPhysMesh: {
      if (c.wordCount < 9 || !person || !person->ModelInstance) return;
      const int bone = FindBoneIndex(c.words[1].c_str(), model);
      if (bone < 0 || bone >= kPersonBoneSlots || person->BoneAttachedModels[bone] == -1) return;
      // Nothing here takes the mesh off the bone; that is left to a detachmesh command.
      ThrownBodyRequest body;
      body.model = person->BoneAttachedModels[bone];
      // The instance's bone matrix already holds the person's place.
      person->ModelInstance->GetBoneMatrix(c.words[1].c_str(), body.pose);
      // Both impulses are written relative to the way the owner faces, so they are turned by its
      // heading into world directions.
      const D3DXVECTOR3 impulse = TurnByHeading(
          D3DXVECTOR3(WordFloat(c, 2, 0), WordFloat(c, 3, 0), WordFloat(c, 4, 0)), owner->heading);
      const D3DXVECTOR3 angular = TurnByHeading(
          D3DXVECTOR3(WordFloat(c, 5, 0), WordFloat(c, 6, 0), WordFloat(c, 7, 0)), owner->heading);
      for (int k = 0; k < 3; ++k) {
        body.impulse[k] = impulse[k];
        body.angularImpulse[k] = angular[k];
      }
      body.life = WordFloat(c, 8, 0.0f);
      // A life that is zero, negative or not a number marks the body to be kept.
      body.keep = body.life <= 0.0f;
      if (hooks.createThrownBody) hooks.createThrownBody(body);
      return;
    }
    case kCmdPlayMorph:
      if (c.wordCount < 3) return;
      StartPersonMorph(owner->person, WordInt(c, 1, 0), WordFloat(c, 2, 0.0f), WordInt(c, 3, 0));
      return;
    case kCmdActivateWeapon:
      Fire(*owner);
      return;
    case kCmdActivateIfVisible:
      if (TargetInSight(*owner)) Fire(*owner);
      return;
    default:
      return;
  }
}
