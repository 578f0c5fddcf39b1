// Minimal home of the drawing of the models hung on a person's bones: the
// bone-attached models are not built yet, so nothing is drawn.
#include "persons/PersonDraw.h"

void DrawPersonAttachedModels(PersonModelInstance&) {}
