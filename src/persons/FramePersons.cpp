#include "persons/FramePersons.h"

#include "persons/ModelDraw.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonTable.h"  // ClearModelAndPersonTables
#include "render/FrameClock.h"
#include "render/MapfileRenderHooks.h"

namespace {
float g_personClock = 0.0f;  // seconds of main passes drawn, for the built-in idle
}  // namespace

// Until the per-frame person update and the person drawing exist, every
// person is drawn through the model drawing at the pose its animation
// published, or at its model's built-in idle animation.
void UpdatePersonsIfEnabled(int pass) {
  if (pass == 0 && MainPassFlag) g_personClock += FrameTime.load();
  for (PersonModelInstance* instance : PersonModelInstanceList)
    if (instance) DrawPersonInstance(*instance, g_personClock);
}
