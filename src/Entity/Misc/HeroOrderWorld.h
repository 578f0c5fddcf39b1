// The hero and the level as the player controller's orders reach them: the
// pick ray (floor shapes of the physics scene, persons by their bodies'
// capsules), the waypoint web, the hero's behaviours and questions, and the
// scripted fight between the hero and the partner (entity 9).
#pragma once

class HeroWorld;

// The one world of the running game (entities of the game object).
HeroWorld* GetEntityHeroWorld();
