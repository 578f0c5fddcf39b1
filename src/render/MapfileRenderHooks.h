// Forwarding header kept for the entity code that still includes it; the
// engine includes the units themselves.
#pragma once

#include "render/DeviceObjects.h"
#include "render/DynamicLights.h"
#include "render/FixedCamera.h"
#include "render/FixedFrame.h"
#include "render/TextureTables.h"
#include "render/VisualEffects.h"
#include "render/WorldDraw.h"
#include "render/WorldLights.h"
