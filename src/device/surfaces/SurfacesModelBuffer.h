// The model vertex buffer that the device-object restore makes again, at the
// size the model file reader records.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

// Bytes of the model vertex buffer (0: none); set by the model file reader.
extern int32_t ModelVertexBufferSize;
extern IDirect3DVertexBuffer9* ModelVertexBuffer;
