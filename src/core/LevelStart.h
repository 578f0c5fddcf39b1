// Level start on the main loop and the level-load thread.
//
// RequestLevelLoad records a request and sets LevelStartPending. While it is
// set the main loop calls RunLevelStart once per pass instead of drawing a
// frame: the first call resets the per-level state, resolves the level name,
// reads the loading-screen entry of the level file and wakes the load thread;
// every call draws one loading frame and decides whether the start is done.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/win32/win32_types.h"

struct IDirect3DTexture9;

struct LevelLoadControlRecord {
  HANDLE thread = nullptr;                   // written by StartLoadThread
  std::atomic<HANDLE> startEvent{nullptr};   // auto-reset: wakes the load thread
  std::atomic<HANDLE> doneEvent{nullptr};    // auto-reset: LoadLevel has returned
  char levelName[512] = {};                  // the requested level (relative to "levels/")
  uint8_t mode = 0;                          // 1: the level of the command line
  std::atomic<uint8_t> loadDone{0};          // set by the load thread when LoadLevel returned
  std::atomic<uint8_t> started{0};           // the first call of this start has run
  std::atomic<uint8_t> inStep{0};            // a RunLevelStart call is running the start
  std::atomic<uint8_t> skipRequested{0};     // Escape during the start
  std::atomic<uint8_t> sameLevel{0};         // the requested level is loaded now (fast restore)
  std::atomic<uint8_t> loadingTextHidden{0}; // set by LoadLevel: no loading text
  std::atomic<uint8_t> savedGamePending{0};  // set by LoadGameHeader: the header rest waits in savedGameFile
  FILE* savedGameFile = nullptr;             // the saved game's header file, left open by LoadGameHeader
  IDirect3DTexture9* loadingTexture = nullptr;
  IDirect3DTexture9* buttonTexture = nullptr;
  IDirect3DTexture9* buttonPressedTexture = nullptr;
  char levelMusicName[256] = {};             // use SetLevelMusicName / GetLevelMusicName
};
extern LevelLoadControlRecord LevelLoadControl;
// Set while a level start runs on the main loop.
extern std::atomic<uint8_t> LevelStartPending;

// The level now loaded (compared with a request).
extern char CurrentLevelName[512];
// The loading-screen picture named by the level file.
extern char ScreenName[256];
extern uint8_t HasScreenPicture;
extern int32_t ScreenPage;
extern uint8_t PageAdvance;
extern char16_t LoadingText[512];
extern float LoadingPulse;
extern uint8_t LoadingPulseFalling;
// Day map (1) or night map (0); read by LoadLevel.
extern std::atomic<int32_t> DaytimeFlag;

// The level's music, filled by LoadLevel on the load thread and read by the
// loading frames on the main thread.
void SetLevelMusicName(const char* name);
std::string GetLevelMusicName();

// Records a level request. The name is normalised (lower case, '/'
// separators). Names of 512 characters or more, names with a ".." component
// and absolute names are refused with a log row; returns false then and
// nothing changes.
bool RequestLevelLoad(const char* name, int mode);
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
