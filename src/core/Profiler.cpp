#include "core/Profiler.h"

void ProfilerFrameReport() {}
