// Player, weapons and projectiles as the rest of the engine calls them: the
// projectile pool, its hits, the impact effects and sounds, the impact
// models, the explosion sound bank, the cartridge cases, the tools' effect
// blocks, the hero's items and the weapon-effect tables.
#pragma once

#include <cstdint>

#include "game/CartridgeCases.h"
#include "game/ExplosionSounds.h"
#include "game/HeroItems.h"
#include "game/ImpactEffects.h"
#include "game/ImpactModels.h"
#include "game/Projectiles.h"
#include "game/ToolEffects.h"
#include "game/WeaponEffects.h"
#include "render/SceneSetup.h"
// The aim cursor values, the grenade tool numbers and the cartridge cases'
// field of view are the scene set-up's (render/SceneSetup.h).
