/*
 * Applies settings to an actor's shapes, gathers its joints by walking the whole scene, and
 * measures or normalises matrix axes.
 */
#include "physics/bodies/ActorShapeUtils.h"

#include <cmath>

void SetActorShapesGroup(NxActor* actor, NxCollisionGroup group) {
  if (!actor) return;
  NxShape* const* shapes = actor->getShapes();
  // The test compares before it decrements, so the unsigned counter stops cleanly: 3 shapes give
  // 2, 1, 0, and no shapes skip the loop.
  for (NxU32 i = actor->getNbShapes(); i-- > 0;) shapes[i]->setGroup(group);
}

void SetActorShapeFlag(NxActor* actor, NxShapeFlag flag, bool on, int index) {
  if (!actor) return;
  const NxU32 count = actor->getNbShapes();
  NxShape* const* shapes = actor->getShapes();
  if (index == -1) {
    for (NxU32 i = count; i-- > 0;) shapes[i]->setFlag(flag, on);
  } else if (index >= 0 && NxU32(index) < count) {
    shapes[index]->setFlag(flag, on);
  }
}

void SetActorShapesCCDSkeleton(NxActor* actor, NxCCDSkeleton* skeleton) {
  if (!actor || !skeleton) return;
  NxShape* const* shapes = actor->getShapes();
  for (NxU32 i = actor->getNbShapes(); i-- > 0;) shapes[i]->setCCDSkeleton(skeleton);
}

NxMaterialIndex GetActorShapeMaterial(NxActor* actor, int index) {
  if (!actor || index < 0 || NxU32(index) >= actor->getNbShapes()) return 0;
  return actor->getShapes()[index]->getMaterial();
}

int CollectActorJoints(NxActor* actor, std::vector<NxJoint*>& joints) {
  if (!actor) return 0;
  joints.clear();
  NxScene& scene = actor->getScene();
  // The scene holds a single joint iterator, so without the reset an earlier unfinished walk would
  // make this one miss joints.
  scene.resetJointIterator();
  while (NxJoint* joint = scene.getNextJoint()) {
    NxActor* a = nullptr;
    NxActor* b = nullptr;
    joint->getActors(&a, &b);
    if (a == actor || b == actor) joints.push_back(joint);
  }
  return int(joints.size());
}

void MatrixAxisLengths(const D3DXMATRIX& m, D3DXVECTOR3& lengths) {
  // Rows 0 to 2 are the axes: a row (0, 3, 4) gives the length 5.
  for (int r = 0; r < 3; ++r)
    lengths[r] = std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
}

void NormalizeMatrixAxes(D3DXMATRIX& m) {
  for (int r = 0; r < 3; ++r) {
    D3DXVECTOR3 row(m.m[r][0], m.m[r][1], m.m[r][2]);
    D3DXVec3Normalize(&row, &row);
    m.m[r][0] = row.x, m.m[r][1] = row.y, m.m[r][2] = row.z;
  }
}
