// The tools' effect blocks: each tool record carries two blocks, one per
// hand, each a small model shown at the weapon and two particle emitters
// with their offsets and directions. A block is in use while its model flag
// is set; blocks with the flag clear are skipped everywhere.
#pragma once

#include <cstdint>

// After a tool description is read: for each block in use, its model loaded
// (with `key`), its five offsets turned into engine units (x 0.1) and its two
// emitter instances made, stopped. The indices of a block not in use are -1.
void InitToolWeaponEffects(int toolId, int key);
// Level start: fresh emitter instances, stopped, for each block in use of
// the tool; nothing for an id without a tool file.
void CreateToolEmitters(int toolId);
// Stops the emitters of the tool the person holds in hand slot `handSlot`
// (2 or 4); nothing for person -1 or an empty slot.
void StopPersonWeaponEmitters(int32_t person, int32_t handSlot);
