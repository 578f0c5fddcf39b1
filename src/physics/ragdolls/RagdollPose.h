// Posing from ragdoll bodies: the pose of one body as a bone matrix, and the
// hand-over of a whole ragdoll to the person's drawn skeleton.
#pragma once

struct RagdollBody;

// The body's orientation as rows, its position in centimetres; a zero scale
// component collapses it. False when the body has no actor.
bool RagdollBodyMatrix(const RagdollBody& body, float out[16]);

// Poses the person's drawn model (its level of detail when one is chosen)
// from the ragdoll: the bones with a body take its matrix, the others follow
// their parent with their bind matrix; the bounds come from the bones, and
// the models' and the person's positions become 0 (the matrices hold world
// positions). The person's position; null for a person outside the table.
float* PoseModelFromRagdoll(int person);
