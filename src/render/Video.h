// Full-screen video playback.
#pragma once

#include <atomic>
#include <cstdint>

// Set while a full-screen video plays.
extern std::atomic<uint8_t> VideoPlaying;
// Starts playing a video file over the screen; false when it cannot play.
bool StartPlayVideo(const char* fileName);
void StopVideo();
