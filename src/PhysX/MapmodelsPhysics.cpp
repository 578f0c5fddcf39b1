/*
 * Keeps one matrix per object; a later call overwrites the earlier one.
 */
#include "PhysX/MapmodelsPhysics.h"

std::map<int32_t, D3DXMATRIX> MoverPositions;

void MoverSetPosition(int32_t object, const D3DXMATRIX& world) { MoverPositions[object] = world; }
