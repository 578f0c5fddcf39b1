#include "game/Projectiles.h"

void UpdateProjectiles() {}

void DrawProjectileModels() {}
