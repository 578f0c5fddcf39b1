/*
 * Runs two guard activities as small state machines that Update steps. Each owns its walk as a
 * sub-behaviour in move, replaces it for a new leg, and looks around between legs when the owner
 * has an animation for it. The patrol takes its points from the markers of a named route, the
 * patrol-at-point from NewWanderWalk. The patrol needs Start, or Reattach after loading, to set
 * its route and marker; without them Update reports it as finished.
 */
#include "entity/behaviours/PatrolBehavior.h"

#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/behaviours/AnimationBehavior.h"
#include "entity/behaviours/MoveBehavior.h"
#include "entity/behaviours/WanderBehavior.h"
#include "entity/brains/AIObjectRegistry.h"
#include "entity/Entity.h"
#include "core/StepTime.h"
#include "entity/helpers/AnimationHelper.h"
#include "entity/helpers/PatrolRoute.h"
#include "entity/helpers/WaypointSearch.h"
#include "entity/helpers/WebAnalizer.h"
#include "entity/behaviours/StayBehavior.h"
#include "entity/EntitySaveArchive.h"

namespace {
// Plays the owner's look-around animation; false when it has none.
bool PlayPatrolAnimation(CEntity* owner) {
  const CAnimationHelper* helper = GetAnimationHelper();
  const AnimationMappingEntry* entry = helper ? helper->GetPatrolAnimation(owner) : nullptr;
  if (!entry) return false;
  if (CAnimationAb* animation = owner->Ability<CAnimationAb>(kAnimationSlot)) animation->PlayAnimation(entry);
  return true;
}
}  // namespace

CPatrolBehavior::CPatrolBehavior() {
  typeId = 4;
  className = "CPatrolBehavior";
  motionSoundTimer = CAlarmTimer();
  motionSoundTimer.running = true;
}

CPatrolBehavior::CPatrolBehavior(const std::string& name) : CPatrolBehavior() {
  routeName = name;
  motionSoundTimer.duration = 30.0f;
  // The 30 seconds count from construction, not from Start.
  motionSoundTimer.startTime = GetStepTime()->now;
  motionSoundTimer.autoRestart = true;
  motionSoundTimer.autoCheck = true;
}

CPatrolBehavior::~CPatrolBehavior() {
  delete move;
  delete second;
}

void CPatrolBehavior::Start() {
  route = FindPatrolRoute(routeName);
  if (route && owner) {
    current = route->FindNearestMarker(owner->GetPosition());
    currentId = current ? current->id : -1;
  }
  state = kNothing;
}

void CPatrolBehavior::WalkToCurrent() {
  // The behaviour owns its walk, so the old one goes before it is replaced. Callers make sure that
  // current is not null.
  delete move;
  move = new CMoveBehavior(current->position, std::string());
  move->Attach(owner);
  move->Start();
  state = kWalking;
}

// True means finished, which happens here only when the owner, its person, the route or the
// current marker is missing.
bool CPatrolBehavior::Update() {
  if (!owner || !owner->GetPersRecord() || !route || !current) return true;
  bool arrived = false;
  if (state == kNothing) {
    WalkToCurrent();
  } else if (state == kLookAround) {
    arrived = AnimationStep();
  } else if (state == kWalking) {
    if (motionSoundTimer.running) {
      if (motionSoundTimer.autoCheck) motionSoundTimer.Update();
      if (motionSoundTimer.expired) PostOwnerPhrase(owner, "MOTIONSOUND");
    }
    if (!move || !move->Update()) return false;
    delete move;
    move = nullptr;
    // Without a look-around animation the stop is skipped and the next marker is taken within this
    // same update.
    if (PlayPatrolAnimation(owner)) {
      state = kLookAround;
    } else {
      arrived = true;
    }
  }
  if (arrived) {
    // At the end of a route the lookup gives null, so the direction is flipped and the lookup
    // repeated. On a route A, B, C with the owner at C and direction 1, the first call finds
    // nothing, direction becomes 0 and the second call gives B.
    AIObjNavigation* next = PatrolRoute::GetLinkedMarker(current, direction != 0);
    if (!next) {
      direction = direction ? 0 : 1;
      next = PatrolRoute::GetLinkedMarker(current, direction != 0);
    }
    current = next;
    // A marker with no link either way leaves current null, and the next Update then ends the
    // patrol.
    if (!current) {
      state = kNothing;
    } else {
      currentId = current->id;
      if (!move) {
        WalkToCurrent();
      } else {
        move->Absorb(new CMoveBehavior(current->position, std::string()));
      }
    }
  }
  return false;
}

void CPatrolBehavior::Reattach(CEntity* entity) {
  owner = entity;
  if (currentId != -1) {
    AIObjectRegistry* registry = GetAIObjectRegistry();
    // The marker pointer is not saved, so it is found again by its id. The type is checked before
    // the static cast, because an id alone does not tell the marker's class.
    SpecAIObject* marker = registry ? registry->FindByID(currentId) : nullptr;
    current = marker && marker->type == AIObjectType::Navigation ? static_cast<AIObjNavigation*>(marker) : nullptr;
    if (!current) currentId = -1;
  }
  route = FindPatrolRoute(routeName);
  if (move) move->Reattach(entity);
  if (second) second->Reattach(entity);
}

void CPatrolBehavior::DebugDisplay() { DrawLabelText("Patrol"); }

CPatrolAtPointBehavior::CPatrolAtPointBehavior(const D3DXVECTOR3& c, float r) : centre(c), radius(r) {
  typeId = 5;
  className = "CPatrolAtPointBehavior";
}

CPatrolAtPointBehavior::~CPatrolAtPointBehavior() { delete move; }

void CPatrolAtPointBehavior::Start() {
  state = kNothing;
  // A centre of practically zero length counts as not given, and the owner's starting position
  // becomes the post.
  if (owner && D3DXVec3Length(&centre) < 1.1920929e-7f) centre = owner->GetPosition();
}

bool CPatrolAtPointBehavior::StartLookout() {
  if (!owner->Ability<CAnimationAb>(kAnimationSlot) || !PlayPatrolAnimation(owner)) return false;
  state = kLookout;
  return true;
}

void CPatrolAtPointBehavior::ChoosePoint() {
  delete move;
  // A radius of 5 gives a search radius of 5 * 200 = 1000. Without an RPG ability no walk comes
  // back and the state stays as it was, so from kNothing the choice is tried again at the next
  // update.
  move = NewWanderWalk(owner, centre, radius * 200.0f);
  if (!move) return;
  move->Attach(owner);
  move->Start();
  state = kMove;
}

bool CPatrolAtPointBehavior::Update() {
  if (!owner || !owner->GetPersRecord()) return true;
  switch (state) {
    case kNothing:
      ChoosePoint();
      break;
    case kMove:
      // The order of the conditions matters: the walk is stepped first, the look-around is tried
      // only once it has ended, and a new point is chosen directly only when there is no animation
      // to wait for.
      if (move && move->Update() && !StartLookout()) ChoosePoint();
      break;
    case kLookout:
      if (AnimationStep()) ChoosePoint();
      break;
    default:
      break;
  }
  return false;
}

void CPatrolAtPointBehavior::Reattach(CEntity* entity) {
  owner = entity;
  if (move) move->Reattach(entity);
}

void CPatrolAtPointBehavior::DebugDisplay() {
  static const char* const kStates[3] = {" : NOTHING", " : MOVE", " : LOOKOUT"};
  DrawLabelText(std::string("PatrolAtPoint") + (state >= 0 && state < 3 ? kStates[state] : ""));
}

// The same calls save and load, so their order is the layout of the record. The pointers route and
// current are left out; Reattach restores them from routeName and currentId.
void CPatrolBehavior::Serialize(EntityArchive& ar) {
  CBehavior::Serialize(ar);
  ar.Timer(motionSoundTimer);
  ar.Index(currentId);
  ar.Int(state);
  if (ar.Loading() && (state < kNothing || state > kWalking)) ar.Refuse("a patrol state out of range");
  ar.Text(routeName);
  ar.Bool(direction);
  ar.OptionalBehavior(move);
  // The second sub-behaviour is kept as a stay behaviour.
  CStayBehavior* stay = dynamic_cast<CStayBehavior*>(second);
  ar.OptionalBehavior(stay);
  if (ar.Loading() && stay) second = stay;
}

void CPatrolAtPointBehavior::Serialize(EntityArchive& ar) {
  CBehavior::Serialize(ar);
  ar.Int(state);
  if (ar.Loading() && (state < kNothing || state > kLookout)) ar.Refuse("a patrol-at-point state out of range");
  ar.Vec(centre);
  ar.Float(radius);
  ar.OptionalBehavior(move);
}
