#include "render/Video.h"

// Minimal home until the full-screen video path plays numbered videos.
void PlayNumberedVideo(int) {}
