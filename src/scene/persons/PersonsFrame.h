// The renderers' entry into the person pass.
#pragma once

// When "drawpersons" is on, runs the persons step of the frame: unless skip
// is set or the game worker updates the persons, the per-frame update and
// the pending decals, then the drawing. A non-zero skip does nothing.
void UpdatePersonsIfEnabled(int skip);
// The persons step itself.
void PersonsFrame(int skip);
// Empties the model and person tables.
#include "persons/PersonTable.h"  // ClearModelAndPersonTables
