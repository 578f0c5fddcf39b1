// Level start on the main loop and the level-load thread.
//
// RequestLevelLoad records a request and sets LevelStartPending. While it is
// set the main loop calls RunLevelStart once per pass instead of drawing a
// frame: the first call resets the per-level state, resolves the level name,
// reads the loading-screen entry of the level file and wakes the load thread;
// every call draws one loading frame and decides whether the start is done.
#pragma once

#include <cstdint>
#include <string>

// One step of a pending level start (one loading-screen frame).
void RunLevelStart();
// Runs LoadLevel for the recorded request (on the load thread).
void LoadLevelOld();
// Loads page `page` of the loading-screen picture into loadingTexture:
// 0 on success, -1 when there is no such page (the previous picture stays).
int LoadScreenTexture(const char* name, int page);
// Thread body of the level-load thread.
unsigned LoadThreadProc(void*);
// Ends the level-load thread at program shutdown: sets the stop flag, wakes
// the thread and waits a bounded time for it. True when it has ended (or none
// was started); the handle stays in the record.
bool StopLoadThread();

// Pure helpers of the level start.
// The picture name of a "SCREEN" word: cut after its first '.' and the three
// characters that follow.
std::string CutScreenName(const char* word);
// The level-file text behind "levels" (or "Levels", "LEVELS") and its
// separator in a chosen file path; empty when the path has none of them.
std::string LevelNameFromChosenPath(const char* path);
// Width in pixels of the progress bar: progress / 7 of 547 pixels; a complete
// count shows as 0.95 until the load thread has finished.
int LoadingBarWidth(int32_t progress, bool loadDone);
