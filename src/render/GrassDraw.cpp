/*
 * Leaves the grass step empty, so calling it draws nothing.
 */
#include "render/GrassDraw.h"

void DrawGrass() {}
