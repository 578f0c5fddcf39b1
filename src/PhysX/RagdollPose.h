// The pose of one ragdoll body as a bone matrix: the body's orientation as
// rows, its position in centimetres; a zero scale component collapses it.
#pragma once

struct RagdollBody;

// False when the body has no actor.
bool RagdollBodyMatrix(const RagdollBody& body, float out[16]);
