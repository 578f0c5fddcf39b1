#include "physics/bodies/BodyUtils.h"

#include <cmath>

#include "base/log/LogMgr.h"
#include "physics/bodies/BodyPoses.h"
#include "physics/bodies/DynamicBody.h"
#include "physics/PhysXUtils.h"
#include "physics/Physics.h"
#include "world/NakModel.h"

namespace {
void LogMover(const char* text, int line) { LogWrite(4, text, ".\\Boxes\\ODEutils", line); }
}  // namespace

void MoverSetPosition(int32_t row, const float position[3], const D3DXMATRIX& rotation) {
  NakModel* o = row >= 0 ? GetNakModel(row) : nullptr;
  if (!o || static_cast<size_t>(row) >= GameBodies.size()) return;
  NxActor* actor = GameBodies[size_t(row)].actor;
  if (!actor || !actor->isDynamic() || o->bodyLocked || !actor->readBodyFlag(NX_BF_KINEMATIC)) return;
  const NxVec3 p(position[0] * 0.01f, position[1] * 0.01f, position[2] * 0.01f);
  NxMat33 m;
  MatrixToNxMat33(m, rotation);
  // A non-finite pose would poison the scene: the move is dropped.
  if (!p.isFinite()) {
    LogMover("MoverSetPosition !nxVec.isFinite()", __LINE__);
    return;
  }
  if (!m.isFinite()) {
    LogMover("MoverSetPosition !nxMat.isFinite()", __LINE__);
    return;
  }
  // The actor reaches the pose at the next step; the level object is
  // placed there now, its box carried along by the move.
  const NxVec3 shift = p - actor->getGlobalPosition();
  actor->moveGlobalPosition(p);
  actor->moveGlobalOrientation(m);
  // The box of the moved actor in cm (centre and size).
  BodyBounds bounds;
  ComputeActorBounds(actor, bounds);
  for (int k = 0; k < 3; ++k) {
    const float centre = ((bounds.min[k] + bounds.max[k]) * 0.5f + shift[k]) * 100.0f;
    const float half = (bounds.max[k] - bounds.min[k]) * 0.5f;
    bounds.min[k] = centre - half;
    bounds.max[k] = centre + half;
  }
  NxMat34 pose(m, p);
  SyncNakModelFromBody(row, pose, bounds);
}

void PerpendicularOffset(const float d[3], float a, float b, float out[3]) {
  float u[3], v[3];
  if (std::fabs(d[2]) > 0.70710678f) {
    const float s = std::sqrt(d[1] * d[1] + d[2] * d[2]);
    u[0] = 0.0f;
    u[1] = -d[2] / s;
    u[2] = d[1] / s;
    v[0] = s;
    v[1] = -d[0] * d[1] / s;
    v[2] = -d[0] * d[2] / s;
  } else {
    const float s = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    u[0] = -d[1] / s;
    u[1] = d[0] / s;
    u[2] = 0.0f;
    v[0] = -d[2] * d[0] / s;
    v[1] = -d[2] * d[1] / s;
    v[2] = s;
  }
  for (int k = 0; k < 3; ++k) out[k] = d[k] + a * u[k] + b * v[k];
}
