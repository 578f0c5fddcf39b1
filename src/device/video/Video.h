// Full-screen video: the logo videos at start-up and the numbered cut-scene
// videos with their timed dialog lines, decoded on the media layer's
// streaming thread into a frame buffer that the frame code uploads into a
// texture and draws over the screen.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

// Set while a full-screen video plays.
extern std::atomic<uint8_t> VideoPlaying;
// A frame was delivered into the frame buffer.
extern std::atomic<uint8_t> FrameReady;
// Videos started since the program began.
extern int32_t StartedVideoCount;

// Starts playing a video file over the screen: 1 playing, 0 not (video
// disabled, or a set-up step failed: logged to the start-up log), or a
// failure code of the graph.
int32_t StartPlayVideo(const char* fileName);
// Stops the video, releases it and restores the music; the end of the first
// video started starts "video/logo2.avi".
void StopVideo();
// Stops and releases the graph objects and closes the timing file.
void ReleaseVideo();
// Plays the numbered cut-scene video n ("video/%2.2d.avi") with its timing
// file ("video/%2.2d.txt", optional).
void PlayNumberedVideo(int n);
// Once a frame while a video plays: uploads and draws the latest frame, then
// StepVideo.
void DrawVideoFrame();
// Timed dialog lines, the end-of-stream event and the lost-frame-buffer check.
void StepVideo();

// One entry of a timing file.
struct VideoTimingEntry {
  float start = 0.0f;
  float end = 0.0f;
  int32_t dialog = -1;
};
// Reads lines (up to 1024 characters) until one parses as "START_TIME %f",
// then until "END_TIME %f", then until "DIALOG %d". True when the whole entry
// was read; false at the end of the file (the fields read so far are set).
bool ReadVideoTimingEntry(FILE* file, VideoTimingEntry* entry);

// The timing state of the playing video.
struct VideoTimingState {
  FILE* file = nullptr;
  bool needEntry = false;
  bool armed = false;
  bool showing = false;
  VideoTimingEntry entry;
};
extern VideoTimingState VideoTiming;

// What a full-screen video changes beyond its picture: the game's sounds and
// streams (silent while it plays, back afterwards) and the timed dialog
// lines with their subtitle time. Bound by the application at start-up; an
// unset step is skipped.
struct VideoHooks {
  void (*setAllSoundsVolume)(int32_t level) = nullptr;
  void (*saveStreamPositions)() = nullptr;     // music, then ambience
  void (*restoreStreamPositions)() = nullptr;  // music, then ambience
  void (*setStreamVolumes)(int32_t percent) = nullptr;  // music, then ambience
  void (*startDialog)(int32_t line, int32_t speaker) = nullptr;
  float* subtitleDisplayTime = nullptr;
  // The menu drawing's 2D screen offset in pixels (0 while unbound), which
  // the video picture follows.
  const float* screenOffsetX = nullptr;
  const float* screenOffsetY = nullptr;
};
void SetVideoHooks(const VideoHooks& hooks);
