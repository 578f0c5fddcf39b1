// The level-start set-up of everything shots use: the explosion sound bank,
// the cartridge cases, the trail textures, the tools' emitters, an empty
// projectile pool and impact model table, the impact emitters, the flight
// and hit sound bank, the materials' shot bursts, impact models and hit
// sounds, and the models a shot may throw about. Run by the level load (on
// the level-load thread, while no frame is drawn).
#pragma once

void InitProjectileEffects();
