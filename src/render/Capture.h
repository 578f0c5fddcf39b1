// Screen and movie capture settings.
#pragma once

// Reads "txt/video.txt" (movie capture settings).
void ReadVideoCaptureConfig();
