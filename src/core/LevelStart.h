// Level start on the main loop and the level-load thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win32/win32_types.h"

struct LevelLoadControlRecord {
  HANDLE thread = nullptr;
  HANDLE startEvent = nullptr;
  HANDLE doneEvent = nullptr;
  char levelName[512] = {};
  uint8_t mode = 0;
  std::atomic<uint8_t> loadDone{0};
  std::atomic<uint8_t> started{0};
  std::atomic<uint8_t> skipRequested{0};
};
extern LevelLoadControlRecord LevelLoadControl;
// Set while a level start runs on the main loop.
extern std::atomic<uint8_t> LevelStartPending;

// Records a level request (a path relative to "levels/"); names of 512
// characters or more are refused with a log row. Returns false when refused.
bool RequestLevelLoad(const char* name, int mode);
// One step of a pending level start (one loading-screen frame).
void RunLevelStart();
// Thread body of the level-load thread.
unsigned LoadThreadProc(void*);
// Ends the level-load thread at program shutdown and waits for it.
void StopLoadThread();
