/*
 * Keeps a world look point and moves it a limited step per update toward a goal, then writes it to
 * the person's record. The goal is the perceived target, or a rest point carried along with the
 * owner. While relative is set, the point is also held in the owner's frame and each step starts
 * from that copy; battle aiming clears the flag and works from the world point. RestPoint
 * refreshes the frame and switches back to relative, so calling it has effects beyond the value it
 * returns.
 */
#include "Entity/Brain/SpineBrain.h"

#include <cmath>

#include "Entity/Ability/AnimationAb.h"
#include "Entity/Ability/BehaviorAb.h"
#include "Entity/Ability/PerceptionAb.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Brain/BrainRequests.h"
#include "Entity/Brain/EventQueue.h"
#include "Entity/Entity.h"
#include "Entity/EntitySaveArchive.h"
#include "core/StepTime.h"
#include "persons/AnimationMapping.h"
#include "persons/PersonTable.h"

namespace {

// Asked of the owner before each step: an answer keeps the spine still.
constexpr int32_t kQuestionSpineHold = 2;
constexpr float kHalfPi = 1.5707963f;

// A character-sheet value by key (the table names every key it knows).
const CVar* Param(const CRpgAb& rpg, const char* key) {
  const auto& table = RpgParamTable();
  const auto it = table.find(key);
  return it == table.end() ? nullptr : &rpg.Param(it->second);
}

float FloatParam(const CRpgAb& rpg, const char* key) {
  const CVar* v = Param(rpg, key);
  return v ? v->floatValue : 0.0f;
}

bool Finite(const D3DXVECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void WriteSpine(PersonRecord* person, const D3DXVECTOR3& point, bool on, int32_t target) {
  if (!person) return;
  person->LookPoint[0] = point.x;
  person->LookPoint[1] = point.y;
  person->LookPoint[2] = point.z;
  person->HasLookPoint = on ? 1 : 0;
  person->TargetPerson = target;
}

}  // namespace

CSpineBrain::CSpineBrain() {
  brainType = kBrainTypeSpine;
  className = "CSpineBrain";
  D3DXMatrixIdentity(&frame);
}

D3DXVECTOR3 CSpineBrain::RestPoint() {
  if (owner) {
    D3DXMatrixRotationY(&frame, owner->GetYaw() + kHalfPi);
    const D3DXVECTOR3& at = owner->GetPosition();
    frame._41 = at.x;
    frame._42 = at.y;
    frame._43 = at.z;
  }
  // Coming back from aiming, the world look point is converted once into the owner's frame, so
  // that the return starts where the spine was looking.
  if (!relative) {
    relative = true;
    D3DXMATRIX inverse;
    if (D3DXMatrixInverse(&inverse, nullptr, &frame)) D3DXVec3TransformCoord(&relativeLookPoint, &lookPoint, &inverse);
  }
  D3DXVECTOR3 world;
  D3DXVec3TransformCoord(&world, &restPoint, &frame);
  return world;
}

void CSpineBrain::Update() {
  if (!owner) return;
  PersonRecord* person = owner->GetPersRecord();
  if (PersonRagdollActive(owner->GetID()) == 2) return;
  if (D3DXVec3Length(&lookPoint) < 1.1920929e-7f) lookPoint = RestPoint();
  auto* animation = owner->Ability<CAnimationAb>(kAnimationSlot);
  auto* perception = owner->Ability<CPerceptionAb>(kPerceptionSlot);
  auto* rpg = owner->Ability<CRpgAb>(kRpgSlot);
  auto* behavior = owner->Ability<CBehaviorAb>(kBehaviorSlot);
  if (!animation || !perception || !rpg || !behavior) return;

  // The answer is read straight after SendEvent; an answered question leaves lookPoint unmoved and
  // switches the record's look flag off.
  CQuestionEvent hold;
  hold.record.question = kQuestionSpineHold;
  hold.sender = hold.target = owner->GetID();
  owner->SendEvent(hold);
  if (hold.record.answered) {
    WriteSpine(person, lookPoint, false, -1);
    return;
  }

  float speed = FloatParam(*rpg, "SPINE_Factor");
  const AnimationMappingEntry* entry = animation->CurrentEntry();
  CEntity* target = entry && entry->spineLookAt ? perception->GetTarget() : nullptr;
  if (!rpg->battle) aiming = false;
  D3DXVECTOR3 goal;
  D3DXVECTOR3 seen(0, 0, 0);
  if (!target || !perception->CanPerceive(target, &seen)) {
    goal = RestPoint();
  } else {
    float turn = 0.0f;
    animation->GetTurnToPoint(seen, &turn);
    if (std::fabs(turn) > kMaxTurn) {
      goal = RestPoint();
    } else {
      goal = seen;
      if (rpg->battle) {
        aiming = true;
        relative = false;
        // Farther targets are followed faster.
        const float optimal = FloatParam(*rpg, "SPINE_Optimal");
        // With speed 100, SPINE_Optimal 500 and a distance of 1000 the speed becomes 200; an
        // unknown or zero optimal leaves it alone.
        const D3DXVECTOR3 d = target->GetPosition() - owner->GetPosition();
        if (optimal > 0.0f) speed = speed * D3DXVec3Length(&d) / optimal;
      }
    }
  }
  // Written as a negation so that a NaN speed also falls to the minimum.
  if (!(speed >= kMinSpeed)) speed = kMinSpeed;

  D3DXVECTOR3 from = lookPoint;
  if (relative) D3DXVec3TransformCoord(&from, &relativeLookPoint, &frame);
  const D3DXVECTOR3 towards = goal - from;
  const float distance = D3DXVec3Length(&towards);
  const float step = speed * GetStepTime()->step;
  // With 30 to go and a step of 10 the point moves a third of the way. At or within one step it
  // lands on the goal, which also avoids dividing by zero.
  D3DXVECTOR3 next = distance > step ? from + towards * (step / distance) : goal;
  if (!Finite(next)) next = goal;
  lookPoint = next;

  // Aiming lasts through a lost target until battle ends, so the record may carry a look point
  // with target -1.
  if (aiming) {
    CEntity* aimed = perception->GetTarget();
    WriteSpine(person, lookPoint, true, aimed ? aimed->GetID() : -1);
  } else {
    const CVar* fake = Param(*rpg, "NPC_AimFake");
    const bool scripted = brains::ActiveType(behavior) == kBehaviorTypeAnimation && fake && fake->intValue != 0;
    WriteSpine(person, lookPoint, scripted, -1);
  }
  // The next step starts from the relative copy, so it has to follow the point just reached.
  if (relative) {
    D3DXMATRIX inverse;
    if (D3DXMatrixInverse(&inverse, nullptr, &frame)) D3DXVec3TransformCoord(&relativeLookPoint, &lookPoint, &inverse);
  }
}

void CSpineBrain::Serialize(EntityArchive& ar) {
  CBrain::Serialize(ar);
  ar.Bool(relative);
  ar.Vec(lookPoint);
  ar.Vec(relativeLookPoint);
  ar.Vec(restPoint);
  ar.Matrix(frame);
  if (!ar.Loading()) return;
  bool finite = Finite(lookPoint) && Finite(relativeLookPoint) && Finite(restPoint);
  // Reads all sixteen matrix elements; a single NaN or infinity has the archive refused, as it
  // would spread into later look points.
  for (int i = 0; i < 16; ++i) finite = finite && std::isfinite((&frame._11)[i]);
  if (!finite) ar.Refuse("spine brain points are not numbers");
}

void RegisterSpineBrain() {
  GetBrainFactory().Register("Spine", [](const XmlNode*) -> CBrain* { return new CSpineBrain(); });
}
