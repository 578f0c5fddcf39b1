// Forwarding header kept for code outside the renderer that still includes
// it; the engine includes render/RenderDevice.h.
#pragma once

#include "render/RenderDevice.h"
