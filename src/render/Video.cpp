#include "render/Video.h"

std::atomic<uint8_t> VideoPlaying{0};

// Video decoding is not available yet: nothing plays and start-up goes on.
bool StartPlayVideo(const char*) { return false; }

void StopVideo() { VideoPlaying = 0; }
