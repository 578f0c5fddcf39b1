// The weapon side of a freshly read tool: its held-model blocks completed
// (models loaded, offsets into engine units). Minimal form until the weapon
// effects exist: effect instances are not made (-1).
#pragma once

void InitToolWeaponEffects(int toolId, int keep);
