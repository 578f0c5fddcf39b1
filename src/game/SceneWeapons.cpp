/*
 * Both services have empty bodies, so calls return without any effect.
 */
#include "game/SceneWeapons.h"

void DrawCartridgeCases() {}
void PlayImpactSoundSet(int, const float*) {}
