/*
 * Groups the emitter, burning-person and sprite-batch resets of a level start by forwarding to
 * their own modules.
 */
#include "render/LevelStartRender.h"

#include "render/BurningPersons.h"
#include "render/EmitterInstances.h"
#include "render/SpriteLists.h"

void FreeLevelEmitterInstances() {
  FreeTemporaryEmitterInstances();
  ExtinguishAllPersons();
  SwitchOffRunTimeEmitters();
}
void FreeSpriteBatches() { ClearSpriteBatches(); }
