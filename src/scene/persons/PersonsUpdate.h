// The per-frame view update of the persons: the standing pose of the hero
// persons, visibility of each person's box, camera distance and
// level-of-detail model, the scripted bone-scale step, the aim angles; and
// the pending wound decals of visible persons.
#pragma once

#include "persons/PersonTable.h"  // PersonIsActive

// Per-frame view update of every instance of PersonModelInstanceList
// (declared with the person table as UpdatePersons()).
void UpdatePersons();
// Adds the pending wound decals of visible persons.
void ApplyPendingPersonDecals();
// Level of detail for a camera distance: one step per 750 units, the last
// level for anything farther than the list reaches.
int PersonLodForDistance(float distance, int lodCount);
