#include "game/Projectiles.h"

void UpdateProjectiles() {}
