// The level request and the record the level start shares between the main
// loop, the level-load thread and whoever asks for a level (menus, scripts,
// triggers, saved games).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/winapi/win32_types.h"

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
