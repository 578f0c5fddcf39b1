#include "render/Trails.h"

void DrawTrails(bool) {}
void DrawEntityTrails() {}
