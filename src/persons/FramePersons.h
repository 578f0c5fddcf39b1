// Person services the frames and the set-up call; minimal homes until the
// person tables exist.
#pragma once

// Updates and draws the persons when they are enabled (pass 0: main pass).
void UpdatePersonsIfEnabled(int pass);
// Empties the model and person tables.
#include "persons/PersonTable.h"  // ClearModelAndPersonTables
