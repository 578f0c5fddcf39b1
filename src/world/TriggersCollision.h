// The trigger look-at test's segment query lives with the collision queries.
#pragma once

#include "world/CollisionQueries.h"
