// Models that are light volumes (beams under lamps, shafts through windows),
// drawn additively over the composed frame.
#pragma once

struct LevelMap;

// The volumetric models of the map's instances, the level objects and the
// lamps of visible world lights.
void DrawVolumetricLightModels(LevelMap& map);
