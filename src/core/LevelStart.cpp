/*
 * Passes a level start between the main loop and the load thread through two auto-reset events and
 * the flags in LevelLoadControl. RequestLevelLoad clears started, the next RunLevelStart wakes the
 * thread, and a later call sees loadDone and ends the start.
 */
#include "core/LevelStart.h"

#include <cstring>

#include "LUA/LogMgr.h"
#include "platform/win32/process.h"

LevelLoadControlRecord LevelLoadControl;
std::atomic<uint8_t> LevelStartPending{0};

namespace {
std::atomic<bool> g_loadStop{false};

HANDLE StartEvent() {
  // Created once, on the first call from either thread, so both sides share one event whichever
  // runs first.
  static HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  return event;
}
HANDLE DoneEvent() {
  static HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  return event;
}
}  // namespace

bool RequestLevelLoad(const char* name, int mode) {
  if (!name) return false;
  size_t len = strnlen(name, sizeof LevelLoadControl.levelName);
  if (len >= sizeof LevelLoadControl.levelName) {
    ENGINE_LOG(3, "level name too long (%zu characters or more), request ignored", len);
    return false;
  }
  std::memset(LevelLoadControl.levelName, 0, sizeof LevelLoadControl.levelName);
  std::memcpy(LevelLoadControl.levelName, name, len);
  LevelLoadControl.mode = static_cast<uint8_t>(mode);
  LevelLoadControl.started = 0;
  LevelStartPending = 1;
  return true;
}

// Until level loading exists a start completes at once.
void RunLevelStart() {
  if (!LevelLoadControl.started) {
    LevelLoadControl.started = 1;
    // Cleared before the wake-up; done afterwards, it could wipe out the thread's answer and the
    // start would never end.
    LevelLoadControl.loadDone = 0;
    SetEvent(LevelLoadControl.startEvent ? LevelLoadControl.startEvent : StartEvent());
    return;
  }
  if (LevelLoadControl.loadDone) {
    LevelStartPending = 0;
    LevelLoadControl.started = 0;
    LevelLoadControl.skipRequested = 0;
  }
}

unsigned LoadThreadProc(void*) {
  LevelLoadControl.startEvent = StartEvent();
  LevelLoadControl.doneEvent = DoneEvent();
  while (!g_loadStop) {
    if (WaitForSingleObject(LevelLoadControl.startEvent, INFINITE) != WAIT_OBJECT_0) continue;
    // StopLoadThread signals the same event, so the flag is tested again to tell a shutdown from a
    // load.
    if (g_loadStop) break;
    LevelLoadControl.loadDone = 1;
    SetEvent(LevelLoadControl.doneEvent);
  }
  return 0;
}

void StopLoadThread() {
  if (!LevelLoadControl.thread) return;
  g_loadStop = true;
  SetEvent(StartEvent());
  WaitForThread(LevelLoadControl.thread, 2000);
}
