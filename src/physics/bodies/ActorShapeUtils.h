// Small helpers over an actor's shapes (all at once, last shape first), one
// shape's material, the joints of an actor, and the two matrix utilities
// used when models are placed on bodies.
#pragma once

#include <cstdint>
#include <vector>

#include "base/winapi/d3dx_math.h"
#include "platform/physx/physx.h"

// Sets the collision group of every shape of the actor.
void SetActorShapesGroup(NxActor* actor, NxCollisionGroup group);
// Sets or clears a shape flag on shape `index`, or on every shape for -1;
// an index at or beyond the shape count does nothing.
void SetActorShapeFlag(NxActor* actor, NxShapeFlag flag, bool on, int index);
// Gives every shape the skeleton; nothing for a null actor or skeleton.
void SetActorShapesCCDSkeleton(NxActor* actor, NxCCDSkeleton* skeleton);
// The material index of shape `index`; 0 for a null actor, no shapes or an
// index out of range.
NxMaterialIndex GetActorShapeMaterial(NxActor* actor, int index);
// Empties `joints` and appends every joint of the actor's scene that has the
// actor at either end; the number appended. 0, the vector untouched, for a
// null actor.
int CollectActorJoints(NxActor* actor, std::vector<NxJoint*>& joints);
// The lengths of the matrix's first three rows (its scale along x, y, z).
void MatrixAxisLengths(const D3DXMATRIX& m, D3DXVECTOR3& lengths);
// Normalises the first three rows in place (the translation row stays).
void NormalizeMatrixAxes(D3DXMATRIX& m);
