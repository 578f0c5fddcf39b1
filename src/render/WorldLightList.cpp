/*
 * Defines the shared world light list, which starts empty.
 */
#include "render/WorldLightList.h"

std::vector<WorldLight> WorldLightList;
