#include "scene/persons/PersonsFrame.h"

#include "core/ConsoleVars.h"
#include "scene/persons/PersonDraw.h"
#include "persons/PersonTable.h"  // UpdatePersons
#include "scene/persons/PersonsUpdate.h"

// Poses come from the animation of the game step (published into the
// instances under their pose lock); the frame keeps the last published pose
// rather than clearing it, so a frame between two steps still draws.
void PersonsFrame(int skip) {
  if (skip) return;
  if (!cv::multicore.load()) {
    UpdatePersons();
    ApplyPendingPersonDecals();
  }
  DrawPersons(skip);
}

void UpdatePersonsIfEnabled(int skip) {
  if (cv::drawpersons) PersonsFrame(skip);
}
