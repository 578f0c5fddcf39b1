// What the projectiles reach of the entities and the AI, bound at start-up.
#pragma once

void BindWeaponEntityHooks();
