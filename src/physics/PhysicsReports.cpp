/*
 * Passes a contact pair through optional debug lines, then one handler chosen by the two groups,
 * then separate handling of each actor. These stages are independent, so a pair without a table
 * handler still reaches its bodies. Triggers use the table lookup alone, and contact constraints
 * only get new impulse limits. Table entries are read at each callback, so a changed handler
 * applies from the next event.
 */
#include "physics/PhysicsReports.h"

#include <cmath>

#include "physics/bodies/DynamicBody.h"
#include "physics/Physics.h"
#include "physics/PhysicsHooks.h"
#include "physics/ragdolls/Ragdoll.h"
#include "core/ConsoleVars.h"
#include "core/DebugQueues.h"

namespace {

// Group of an actor as a table index; groups outside 0..23 have no entry.
bool TableIndex(const NxActor* actor, int& index) {
  // The index is written only on success, so callers must test the answer before using it. Group
  // 24 is the first one refused.
  if (!actor) return false;
  const int g = actor->getGroup();
  if (g < 0 || g >= kActorGroupCount) return false;
  index = g;
  return true;
}

// Per-body handling of one actor of a pair: game bodies keep the events and
// take the contact, ragdoll bodies go to the ragdoll filter.
void HandleActor(NxActor* actor, bool deleted, NxActor* other, NxContactPair& pair, NxU32 events) {
  // The deleted flag is tested before the actor is touched, because its pointer may no longer be
  // valid. The other actor is passed on even when deleted; pair.isDeletedActor tells which.
  if (!actor || deleted || !actor->isDynamic()) return;
  switch (actor->getGroup()) {
    case kActorGroupGameBody:
      if (auto* owner = static_cast<GameObject*>(actor->userData)) {
        // Stored even when the owner has no body, and overwritten by each further pair.
        owner->lastContactEvents = events;
        if (owner->body) owner->body->onContactNotify(other, pair, events);
      }
      break;
    case kActorGroupRagdoll:
      if (GetPhysicsHooks().ragdollContact) GetPhysicsHooks().ragdollContact(actor, other, pair, events);
      break;
    default:
      break;
  }
}

// Queues one green line per contact point, from the point against its normal.
void DrawContactPoints(NxPhysicsSDK* sdk, NxContactPair& pair) {
  // The scale is the line length in metres: at 0.3, a point at height 1 with an upward normal
  // gives a line from 100 down to 70 cm.
  const float scale = sdk->getParameter(NX_VISUALIZATION_SCALE);
  NxContactStreamIterator it(pair.stream);
  while (it.goNextPair()) {
    while (it.goNextPatch()) {
      // The normal belongs to the patch, so all its points share it.
      const NxVec3 n = it.getPatchNormal();
      while (it.goNextPoint()) {
        const NxVec3 p = it.getPoint();
        const D3DXVECTOR3 from(p.x * 100.0f, p.y * 100.0f, p.z * 100.0f);
        const D3DXVECTOR3 to((p.x - n.x * scale) * 100.0f, (p.y - n.y * scale) * 100.0f,
                             (p.z - n.z * scale) * 100.0f);
        DrawVector2Point(from, to, 0xFF00FF00u);
      }
    }
  }
}

}  // namespace

void ContactReport::onContactNotify(NxContactPair& pair, NxU32 events) {
  NxPhysicsSDK* sdk = m_world.sdk();
  if (sdk && sdk->getParameter(NX_VISUALIZE_CONTACT_POINT) > 0.0f) DrawContactPoints(sdk, pair);

  NxActor* a0 = pair.actors[0];
  NxActor* a1 = pair.actors[1];
  const bool deleted0 = pair.isDeletedActor[0];
  const bool deleted1 = pair.isDeletedActor[1];
  int g0 = 0, g1 = 0;
  // One deleted actor rules out the table handler, but the surviving actor still gets its own
  // handling below.
  if (!deleted0 && !deleted1 && TableIndex(a0, g0) && TableIndex(a1, g1)) {
    // The order of the pair matters: groups 2 and 1 look up [2][1], not [1][2].
    if (ContactHandler handler = m_world.m_contactHandlers[g0][g1]) handler(pair, events);
  }
  HandleActor(a0, deleted0, a1, pair, events);
  HandleActor(a1, deleted1, a0, pair, events);
}

bool ContactModify::onContactConstraint(NxU32& changeFlags, const NxShape*, const NxShape*, NxU32, NxU32,
                                        NxContactCallbackData& data) {
  const NxVec3& err = data.error;
  const float e = std::sqrt(err.x * err.x + err.y * err.y + err.z * err.z);
  // With mult1 2, mult2 8 and an error of (0.3, 0.4, 0), e is 0.5, the minimum 1 and the maximum
  // 2.
  data.minImpulse = cv::mult1 * e;
  data.maxImpulse = cv::mult2 * e * e;
  // Only the fields flagged here are taken over by the SDK; returning true keeps the contact.
  changeFlags = NX_CCC_MININPULSE | NX_CCC_MAXIMPULSE;
  return true;
}

void TriggerReport::onTrigger(NxShape& triggerShape, NxShape& otherShape, NxTriggerFlag status) {
  int gT = 0, gO = 0;
  // The trigger's group picks the row and the other shape's the column. The event is dropped if
  // either is outside the table.
  if (!TableIndex(&triggerShape.getActor(), gT) || !TableIndex(&otherShape.getActor(), gO)) return;
  if (TriggerHandler handler = m_world.m_triggerHandlers[gT][gO]) handler(triggerShape, otherShape, status);
}
