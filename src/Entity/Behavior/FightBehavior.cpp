#include "Entity/Behavior/FightBehavior.h"

#include "Entity/Ability/AnimationAb.h"
#include "Entity/Ability/BehaviorAb.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Behavior/AnimationBehavior.h"
#include "Entity/Behavior/LookAtBehavior.h"
#include "Entity/Behavior/MoveBehavior.h"
#include "Entity/Behavior/StayBehavior.h"
#include "Entity/Entity.h"
#include "Entity/EntitySaveArchive.h"
#include "Entity/EntityScriptApi.h"
#include "LUA/Control/EntityList.h"
#include "core/StepTime.h"
#include "game/PlayerController.h"
#include "persons/AnimationMapping.h"
#include "render/PostProcess.h"
#include "sound/AlarmMusic.h"

namespace {
constexpr int32_t kHeroID = 0;
constexpr int kRpgNoClipPerson = 17;  // "Rpg::CC_NoClipPerson"
constexpr float kFighterTolerance = 50.0f;
constexpr float kFadeToWhiteSpeed = 0.2f;
constexpr float kFadeBackSpeed = 0.3f;
const char* const kFightAnimation = "fight1";
constexpr float kFadeBackAfter = 0.1f;  // seconds of the fight animation

CBehaviorAb* BehaviorsOf(CEntity* e) { return e ? e->Ability<CBehaviorAb>(kBehaviorSlot) : nullptr; }

// The character controllers of the two may overlap while they fight.
void AllowOverlap(CEntity* e) {
  CRpgAb* rpg = e ? e->Ability<CRpgAb>(kRpgSlot) : nullptr;
  if (rpg) rpg->SetParamInt(kRpgNoClipPerson, 1);
}

bool HasFightAnimation(CEntity* e) {
  const CAnimationAb* animation = e ? e->Ability<CAnimationAb>(kAnimationSlot) : nullptr;
  const AnimationMapping* mapping = animation ? animation->GetMapping() : nullptr;
  return mapping && mapping->FindByName(kFightAnimation);
}

void PutOnPoint(CEntity* e, const D3DXVECTOR3& point) {
  if (!e) return;
  entityscript::SetEntityPosition(e, Vec3(point.x, point.y, point.z));
  entityscript::SetEntityDirection(e, 0.0f);
}
}  // namespace

CFightBehavior::CFightBehavior() {
  typeId = 32;
  className = "CFightBehavior";
}

CFightBehavior::CFightBehavior(CEntity* p, const D3DXVECTOR3& point) : CFightBehavior() {
  partner = p;
  meetingPoint = point;
  if (p) {
    partnerId = p->GetID();
    partnerIsPlayer = p->GetID() == kHeroID ? 1 : 0;
  }
}

CFightBehavior::~CFightBehavior() {
  delete move;
  delete fightAnimation;
  delete stay;
}

CEntity* CFightBehavior::Hero() const {
  const EntityList* list = owner ? owner->GetList() : nullptr;
  return list ? list->GetByID(kHeroID) : nullptr;
}

void CFightBehavior::Begin() {
  CEntity* hero = Hero();
  if (CBehaviorAb* heroBehaviors = BehaviorsOf(hero)) {
    heroBehaviors->SetLocked(true);
    heroBehaviors->SetBehaviorInstant(new CMoveBehavior(meetingPoint, std::string()));
  }
  PlayerController::Get().SetCameraTarget(meetingPoint, true);
  delete move;
  move = new CMoveBehavior(meetingPoint, "run");
  move->Attach(owner);
  move->tolerance = kFighterTolerance;
  move->Start();
}

bool CFightBehavior::Approach() {
  if (stay) stay->Update();
  CEntity* hero = Hero();
  CBehaviorAb* heroBehaviors = BehaviorsOf(hero);
  const CBehavior* heroNow =
      heroBehaviors ? (heroBehaviors->GetCurrent() ? heroBehaviors->GetCurrent() : heroBehaviors->GetDefault()) : nullptr;
  // A hero without behaviours takes no walk: it counts as there.
  if (!heroBehaviors || (heroNow && heroNow->typeId == 0)) {
    if (fighterArrived) return true;
    if (!heroArrived) {
      heroArrived = 1;
      if (heroBehaviors) heroBehaviors->SetBehaviorInstant(new CStayBehavior());
    }
  }
  if (!move || !move->Update()) return false;
  if (heroArrived) return true;
  fighterArrived = 1;
  delete move;
  move = nullptr;
  delete stay;
  stay = new CStayBehavior();
  stay->Attach(owner);
  stay->Start();
  return false;
}

void CFightBehavior::StartFight() {
  if (CBehaviorAb* heroBehaviors = BehaviorsOf(Hero()))
    heroBehaviors->SetBehaviorInstant(new CAnimationBehavior(kFightAnimation, false));
  delete fightAnimation;
  fightAnimation = new CAnimationBehavior(kFightAnimation, false);
  fightAnimation->Attach(owner);
  fightAnimation->Start();
}

bool CFightBehavior::FightStep() {
  CEntity* hero = Hero();
  AllowOverlap(owner);
  AllowOverlap(hero);
  PutOnPoint(owner, meetingPoint);
  PutOnPoint(hero, meetingPoint);
  if (elapsed < kFadeBackAfter) {
    elapsed += GetStepTime()->step;
    if (elapsed >= kFadeBackAfter) StartWhiteToNormal(kFadeBackSpeed);
  }
  const bool finished = !fightAnimation || fightAnimation->Update();
  // Without a "fight1" of its own nothing would ever end the animation
  // behaviour, and the hero would stay held: the fight ends here.
  return finished || !HasFightAnimation(owner);
}

// The hero's behaviour ability held by the fight is let go, so that the hero
// takes orders and can die again (held, its Dummy would keep the ability's
// default behaviour from seeing any request) without waiting for a script.
void CFightBehavior::ReleaseHero() {
  if (CBehaviorAb* heroBehaviors = BehaviorsOf(Hero())) heroBehaviors->SetLocked(false);
}

bool CFightBehavior::Update() {
  if (!owner || !owner->GetPersRecord()) {
    if (state != NOT_STARTED) ReleaseHero();
    return true;
  }
  if (partner) {
    partnerId = partner->GetID();
    partnerIsPlayer = partner->IsPlayer() ? 1 : 0;
  } else {
    partnerId = -1;
  }
  AlarmMusicManager::Instance()->StartRampUp();
  if (state == NOT_STARTED) {
    Begin();
    state = APPROACH;
  }
  if (state == APPROACH) {
    if (Approach()) {
      state = FADE_OUT;
      StartNormalToWhite(kFadeToWhiteSpeed);
    }
    return false;
  }
  if (state == FADE_OUT) {
    if (CheckLerpWithColorEnd()) {
      StartFight();
      state = FIGHT;
    }
    return false;
  }
  if (state == FIGHT && FightStep()) {
    ReleaseHero();
    return true;
  }
  return false;
}

void CFightBehavior::Reattach(CEntity* entity) {
  owner = entity;
  partner = partnerId != -1 ? FindReferencedEntity(entity, partnerId, partnerIsPlayer != 0) : nullptr;
  if (fightAnimation) fightAnimation->Reattach(entity);
  if (move) move->Reattach(entity);
  if (stay) stay->Reattach(entity);
}

// Saved after the records of the classes every saved game holds: the partner
// by ID, the arrival flags, the meeting point, the time of the fight
// animation, the state and the three sub-behaviours when set.
void CFightBehavior::Serialize(EntityArchive& ar) {
  CBehavior::Serialize(ar);
  ar.Index(partnerId);
  ar.Bool(partnerIsPlayer);
  ar.Bool(heroArrived);
  ar.Bool(fighterArrived);
  ar.Vec(meetingPoint);
  ar.Float(elapsed);
  ar.Int(state);
  if (ar.Loading() && (state < NOT_STARTED || state > FIGHT)) ar.Refuse("a fight state out of range");
  ar.OptionalBehavior(move);
  ar.OptionalBehavior(fightAnimation);
  ar.OptionalBehavior(stay);
}
