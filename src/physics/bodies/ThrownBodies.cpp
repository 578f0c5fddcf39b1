/*
 * Builds a crack-piece body from a request, gives it its linear and angular impulse and its
 * lifetime, and enters it in the physics world's list.
 */
#include "physics/bodies/ThrownBodies.h"

#include <cmath>
#include <algorithm>
#include <memory>

#include "physics/bodies/DynamicBody.h"
#include "physics/Physics.h"

GameDynamicBody* CreateThrownBody(const ThrownBodyRequest& request) {
  Physics* world = GetPhysics();
  if (!world || !world->scene() || request.model < 0) return nullptr;
  // A pose whose rotation part is degenerate (a bone not posed yet) keeps
  // its position and turns nothing.
  float pose[16];
  std::copy(request.pose, request.pose + 16, pose);
  const float* m = pose;
  const float det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                    m[2] * (m[4] * m[9] - m[5] * m[8]);
  // The negated test also catches a NaN determinant, which compares false with everything. Only
  // the first 12 floats are replaced, so the position at pose[12] survives.
  if (!(std::fabs(det) > 1e-6f)) {
    const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    std::copy(identity, identity + 12, pose);
  }
  std::unique_ptr<GameDynamicBody> body(new GameDynamicBody());
  if (!body->CreateCrackPiece(request.model, request.scale, &pose[12], pose,
                              static_cast<uint16_t>(request.actorGroup), false))
    return nullptr;
  // Not a piece of a tool item.
  body->m_gameObject->objIndex = -1;
  NxActor* actor = body->m_actor;
  actor->addForce(NxVec3(request.impulse[0], request.impulse[1], request.impulse[2]), NX_IMPULSE);
  actor->addTorque(NxVec3(request.angularImpulse[0], request.angularImpulse[1], request.angularImpulse[2]),
                   NX_IMPULSE);
  body->m_keep = request.keep;
  body->m_life = body->m_initialLife = request.life;
  // The list takes the raw pointer while the unique_ptr still owns the body; release() then gives
  // up that ownership, so the body outlives this function.
  world->m_levelDynBodies.push_back(body.get());
  return body.release();
}
