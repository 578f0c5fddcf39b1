// Writing the rendered image to files: single screenshots, numbered movie
// frames, debug cube-map snapshots at the camera, and the level objects'
// environment cubes (BuildCubeTex), which are saved, loaded back as DXT1 and
// kept in the cube texture table for reflections.
#pragma once

#include <cstdint>
#include <string>

struct NakModelTable;

// The movie frame name pattern: "sshoots/move000000.bmp", or the first line
// of "txt/video.txt". The six characters before its first '.' and the rest
// are replaced by the frame number and ".bmp" for each frame.
constexpr int kMovieFramePatternSize = 512;
extern char MovieFramePattern[kMovieFramePatternSize];
// The three counters; they start at 0 and only grow.
extern int32_t MovieFrameNumber;
extern int32_t CubeSnapshotNumber;
extern int32_t ScreenshotNumber;

// Reads "txt/video.txt" (from disk) at start-up: its first line replaces
// MovieFramePattern when it is a safe pattern (see MovieFramePatternIsSafe);
// an unsafe line is refused with a log row and the pattern stays.
void ReadVideoCaptureConfig();
// A pattern is safe when its first '.' has at least six characters before it
// and the name is relative, with no drive prefix and no ".." component, so
// the frames can only land inside the game folder. A pattern with no '.' is
// accepted (it saves nothing).
bool MovieFramePatternIsSafe(const char* pattern);
// The file name of movie frame `number` for the pattern; empty when the
// pattern has no '.' or fewer than six characters before it.
std::string MovieFrameFileName(const char* pattern, int32_t number);

// At the end of a frame, when requested: the current render target as BMP.
void SaveMovieFrame();
// Into "sshoots" of the user data folder, "shot%6.6d.bmp", skipping numbers
// whose file exists.
void SaveScreenshot();
// A 256 x 256 cube around the camera into "sshoots/cube%6.6d.dds" (the first
// number whose file does not exist). Device failures end it silently.
void CaptureCubeMap();

// Renders the level's environment cube at `point`, saves it ("saves/cubetemp.dds",
// or "cubetemp.dds" in the menu's save folder on the deferred renderer),
// loads it back as DXT1 into the first free cube texture record and returns
// that record's index (also when the reload failed); -1 when the table is
// full or the capture could not start. Main thread only.
int BuildCubeTex(const float point[3]);

// Cube builds asked for on the level-load thread run later on the main
// thread. The loader forgets what an earlier load asked for, then queues one
// request per level object; the level start runs them once the load is done.
void ClearCubeTexRequests();
void RequestCubeTex(NakModelTable* table, int32_t row, const float point[3]);
// Main thread: runs the queued builds in order, storing each cube index in
// its row's cubeTexture (rows that no longer exist are skipped). Returns the
// number of builds run.
int RunCubeTexRequests();
int PendingCubeTexRequests();
