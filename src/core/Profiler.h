// The profiler's per-frame report.
#pragma once

void ProfilerFrameReport();
