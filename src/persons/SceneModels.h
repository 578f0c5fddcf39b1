// Forwarding header kept for the widget code that still includes it; the
// engine includes persons/ModelTable.h and persons/Skeleton.h.
#pragma once

#include "persons/ModelTable.h"
#include "persons/Skeleton.h"
