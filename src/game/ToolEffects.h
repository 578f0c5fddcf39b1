// The effect blocks of the tools: per hand a small model at the weapon and
// two particle emitters. Prepared when a tool is read, their emitters made
// anew at every level start (stopped), and stopped when the holder goes.
#pragma once

#include <cstdint>

// After a tool is read: for each block in use, its model loaded with `keep`,
// its offsets scaled to engine units (x 0.1) and its two emitters made,
// stopped.
void InitToolWeaponEffects(int toolId, int keep);
// Level start: fresh, stopped emitters for the blocks in use of a loaded
// tool; nothing for an id without a tool.
void CreateToolEmitters(int toolId);
// Stops the emitters of the tool in the person's hand slot (2 or 4).
void StopPersonWeaponEmitters(int32_t person, int32_t handSlot);
