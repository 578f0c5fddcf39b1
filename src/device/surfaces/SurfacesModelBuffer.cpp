/*
 * Defines the model vertex buffer slot and its size, both empty.
 */
#include "device/surfaces/SurfacesModelBuffer.h"

int32_t ModelVertexBufferSize = 0;
IDirect3DVertexBuffer9* ModelVertexBuffer = nullptr;
