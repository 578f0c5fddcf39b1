// What the reactive brains share: the owner's running behaviour, its
// hearing range, spoken phrases and behaviour requests by type name.
#pragma once

#include "Entity/Behavior/BehaviorRequests.h"

class CBehavior;
class CBehaviorAb;
class CEntity;
class XmlNode;

// Behaviour type ids the brains test.
enum BrainBehaviorType : int {
  kBehaviorTypeBattle = 6,
  kBehaviorTypeSearch = 7,
  kBehaviorTypeAnimation = 9,
  kBehaviorTypeCoverAttack = 14,
  kBehaviorTypeDie = 15,
  kBehaviorTypeFear = 16,
  kBehaviorTypeTeamMate = 24,
  kBehaviorTypeRobotBattle = 25,
  kBehaviorTypeRobotFrozen = 26,
  kBehaviorTypeFoundCorpse = 28,
};

namespace brains {

// The entity of an ID in the owner's list, null for none.
CEntity* EntityOf(const CEntity* owner, int id);
// Whether the owner has its behaviour, perception and RPG abilities.
bool HasSenses(CEntity* owner);
// The current behaviour, or the default one when there is none.
CBehavior* ActiveBehavior(const CBehaviorAb* ability);
// The type id of the active behaviour, -1 without one.
int ActiveType(const CBehaviorAb* ability);
// The type id of the current behaviour alone, -1 without one.
int CurrentType(const CBehaviorAb* ability);
// The owner's "hear" range (metres) for its current weapon; 0 without a
// perception or RPG ability.
float HearingRange(CEntity* owner);
// Whether a noise at `point` with `radius` is heard by the owner.
bool Hears(CEntity* owner, const float point[3], float radius);
// Posts a phrase for the owner to say (sender and target the owner).
void Say(CEntity* owner, const char* phrase);
// Builds the named behaviour with the request and hands it to the owner's
// behaviour ability; false when there is no ability or the program has no
// such behaviour.
bool Request(CEntity* owner, const char* name, const BehaviorRequest& request);
// The same with a point (engine units) or a target entity.
bool RequestAt(CEntity* owner, const char* name, const float point[3]);
bool RequestAgainst(CEntity* owner, const char* name, CEntity* target);

// A description attribute read as a number: true (and `out` set) when it is
// present and reads as a finite number; `out` unchanged otherwise.
bool ReadNumber(const XmlNode* node, const char* name, float& out);

}  // namespace brains
