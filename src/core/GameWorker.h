// The game worker thread's control records.
#pragma once

#include <atomic>
#include <cstdint>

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
