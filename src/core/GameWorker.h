// The game worker thread: runs the game step while the main thread draws.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win32/win32_types.h"

// Flags the main thread and the set-up share about the worker and the device.
struct MainThreadEventsRecord {
  std::atomic<uint8_t> workerStartRequest{0};  // set by InitApp; the main loop starts the worker
  std::atomic<uint8_t> workerStarted{0};       // set once the main loop has started the worker
  std::atomic<uint8_t> multithreadedDevice{0}; // the device was created for use from several threads
  std::atomic<uint8_t> spare{0};
};
extern MainThreadEventsRecord MainThreadEvents;

// Clears the started flag and the flags around it; the start request stays.
void InitMainThreadEvents();

struct GameWorkerControlRecord {
  HANDLE thread = nullptr;
  std::atomic<uint8_t> running{0};
  std::atomic<uint8_t> idle{0};
  std::atomic<uint8_t> command{0};
  HANDLE commandEvent = nullptr;
  HANDLE doneEvent = nullptr;
  HANDLE cullEvent = nullptr;
  // Creates the three events, clears the flags and switches "multicore" on.
  void Init();
};
extern GameWorkerControlRecord GameWorkerControl;

// Thread body of the game worker.
unsigned GameWorkerThreadProc(void*);
// Stores nothing itself: the poster sets GameWorkerControl.command first.
void PostWorkerCommand();
// Ends the worker thread at program shutdown and waits for it.
void StopGameWorkerThread();
