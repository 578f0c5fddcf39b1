// Physics services the frames and the set-up call; minimal homes until the
// physics world owns them.
#pragma once

void DrawVolumesDebug();
