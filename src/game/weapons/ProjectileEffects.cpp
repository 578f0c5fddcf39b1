#include "game/weapons/ProjectileEffects.h"

#include "game/weapons/CartridgeCases.h"
#include "game/weapons/ExplosionSounds.h"
#include "game/weapons/ImpactEffects.h"
#include "game/weapons/ImpactModels.h"
#include "game/weapons/ProjectilePool.h"
#include "game/weapons/ProjectileSounds.h"
#include "game/weapons/ToolEffects.h"
#include "persons/models/ModelTable.h"
#include "physics/items/ToolTable.h"
#include "world/NakModelMotion.h"

namespace {

// Pieces a torn body throws about, loaded with the level so that no shot
// waits for a model file.
const char* const kGibModels[] = {
    "models/person/geebs/human/head.msh",        "models/person/geebs/human/l_calf.msh",
    "models/person/geebs/human/l_forearm.msh",   "models/person/geebs/human/meat_01.msh",
    "models/person/geebs/human/meat_02.msh",     "models/person/geebs/human/meat_03.msh",
    "models/person/geebs/human/meat_04.msh",     "models/person/geebs/human/meat_05.msh",
    "models/person/geebs/human/body_01.msh",     "models/person/geebs/human/body_02.msh",
    "models/person/geebs/human/body_03.msh",     "models/person/geebs/human/l_upper_arm.msh",
    "models/person/geebs/human/l_thing.msh",     "models/person/geebs/human/l_forearm.msh",
    "models/person/geebs/human/l_calf.msh",
};

}  // namespace

void InitProjectileEffects() {
  // The burning persons' emitters are made by the level's effect set-up
  // that follows (with the explosion pools).
  InitProjectileEffectResources();
  InitCartridgeCases();
  LoadTrailTextures();
  for (int tool = 0; tool <= kMaxToolId; ++tool) CreateToolEmitters(tool);
  ResetProjectilePool();
  ClearImpactModels();
  SetMaterialTextureSwitch();
  GetOrLoadModel("models/3dpart/sandy.msh", 0);
  LoadImpactEffectSet();
  LoadProjectileSoundBank();
  LoadMaterialShotEffects();
  LoadMaterialHitSounds();
  for (const char* model : kGibModels) GetOrLoadModel(model, 0);
}
