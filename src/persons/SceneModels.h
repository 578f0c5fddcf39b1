// The model table and bone lookups as the level objects and the scene file
// include them.
#pragma once

#include "persons/ModelTable.h"
#include "persons/Skeleton.h"
