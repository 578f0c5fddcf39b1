// Full-screen video playback.
#pragma once

#include <atomic>
#include <cstdint>

// Set while a full-screen video plays.
extern std::atomic<uint8_t> VideoPlaying;
// Starts playing a video file over the screen; false when it cannot play.
bool StartPlayVideo(const char* fileName);
void StopVideo();
// Plays the numbered cut-scene video n ("video/%2.2d.avi") with its timing text.
void PlayNumberedVideo(int n);
