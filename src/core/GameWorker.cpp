#include "core/GameWorker.h"

#include "core/Config.h"
#include "core/Console.h"
#include "core/ConsoleVars.h"
#include "core/Pending.h"
#include "platform/win32/process.h"
#include "render/SceneRender.h"
#include "sound/Sound.h"

MainThreadEventsRecord MainThreadEvents;
GameWorkerControlRecord GameWorkerControl;

namespace {
std::atomic<bool> g_workerStop{false};
std::atomic<bool> g_workerRunning{false};

void RunCommand(uint8_t command) {
  switch (command) {
    case 0:
      // Map-model culling comes first; the frame driver may wait for it.
      SetEvent(GameWorkerControl.cullEvent);
      SoundEmitter::UpdateFade(&MusicFader);
      startPlayMusic(CurrentMusicName, 0);
      UpdateAmbientStream(CurrentMusicName, 0);
      UpdateSoundEmitters();
      break;
    default:
      break;  // the other jobs belong to subsystems not built yet
  }
}
}  // namespace

void InitMainThreadEvents() {
  MainThreadEvents.workerStarted = 0;
  MainThreadEvents.spare = 0;
}

void GameWorkerControlRecord::Init() {
  if (!commandEvent) commandEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!doneEvent) doneEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!cullEvent) cullEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  cv::multicore = 0;
  running = 0;
  idle = 0;
  command = 0;
  cv::multicore = 1;
}

unsigned GameWorkerThreadProc(void*) {
  g_workerRunning = true;
  GameWorkerControl.Init();
  while (!g_workerStop) {
    if (WaitForSingleObject(GameWorkerControl.commandEvent, INFINITE) != WAIT_OBJECT_0) continue;
    if (g_workerStop) break;
    if (GameWorkerControl.idle) continue;  // a wake-up without a new command
    GameWorkerControl.running = 1;
    RunCommand(GameWorkerControl.command);
    GameWorkerControl.idle = 1;
    GameWorkerControl.running = 0;
    SetEvent(GameWorkerControl.doneEvent);
    Sleep(0);
  }
  g_workerRunning = false;
  return 0;
}

void PostWorkerCommand() {
  GameWorkerControl.idle = 0;
  SetEvent(GameWorkerControl.commandEvent);
}

void StopGameWorkerThread() {
  if (!GameWorkerControl.thread) return;
  g_workerStop = true;
  if (GameWorkerControl.commandEvent) SetEvent(GameWorkerControl.commandEvent);
  WaitForThread(GameWorkerControl.thread, 2000);
}
