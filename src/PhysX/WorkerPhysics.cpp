#include "PhysX/WorkerPhysics.h"

#include <cstddef>

#include "world/NakModel.h"
#include "world/NakModelMotion.h"

// No physics scene exists yet; the step still moves the level objects that
// travel along their targets and waypoints, as the physics step does.
void Physics::update(float) {
  for (size_t i = 0; i < NakModels.rows.size(); ++i) UpdateNakModelMotion(static_cast<int32_t>(i));
}
