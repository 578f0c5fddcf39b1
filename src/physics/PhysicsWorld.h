// The one physics world of the game, behind one pointer: the game object
// makes and owns it (its `physics` member is this slot).
#pragma once

class Physics;

// The physics world, null when there is none.
Physics* GetPhysics();
Physics*& PhysicsWorldSlot();
