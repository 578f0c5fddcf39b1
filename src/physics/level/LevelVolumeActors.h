// The level volumes as physics actors: property zones that can block
// movement (kinds 19, 4, 21, 23) and the water, ladder, gravity and
// damage-zone triggers, each a static box actor of the volume with its
// shape group, actor group and flags, listed in the physics world. Each
// builder walks the volume table once; a disabled row gets no actor.
#pragma once

class Physics;

void CreateVolumeBodiesKind19And4(Physics& world);
void CreateVolumeBodiesKind21(Physics& world);
void CreateVolumeBodiesKind23(Physics& world);
void CreateWaterTriggers(Physics& world);
void CreateLadderTriggers(Physics& world);
void CreateGravityTriggers(Physics& world);
void CreateDamageZoneTriggers(Physics& world);
// The seven in their order.
void CreateVolumeActors(Physics& world);
