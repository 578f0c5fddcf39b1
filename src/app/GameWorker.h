// The game worker thread: runs the game step while the main thread draws.
//
// Protocol: a frame driver posts one command byte while "multicore" is on
// (set the command, PostWorkerCommand), goes on with its own work and waits
// on doneEvent before it touches what the command changes; for command 0 it
// may first wait on cullEvent for the culled map models. One command is in
// flight at a time. WorkerCommandScope wraps this for a frame driver.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/winapi/win32_types.h"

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

// Worker commands.
enum WorkerCommand : uint8_t {
  kWorkerGameUpdate = 0,     // the per-frame game update
  kWorkerSplitCamera0 = 1,   // 1..8: shadow split cameras
  kWorkerSplitCamera1 = 2,
  kWorkerSplitCamera210 = 3,
  kWorkerNothing = 9,
  kWorkerSoundListener = 10,
  kWorkerParticles = 11,
  kWorkerSync = 12,          // 12 and above: only the done signal
};

// The worker's control record. "multicore" itself is the console variable
// cv::multicore (Pending.h / the console table).
struct GameWorkerControlRecord {
  HANDLE thread = nullptr;              // written by StartGameWorkerThread
  std::atomic<uint8_t> running{0};      // 1 while a command runs
  std::atomic<uint8_t> idle{0};         // 1 when the last command was taken and finished
  std::atomic<uint8_t> command{0};      // the command to run
  std::atomic<HANDLE> commandEvent{nullptr};  // auto-reset: posted by PostWorkerCommand
  std::atomic<HANDLE> doneEvent{nullptr};     // auto-reset: a command has finished
  std::atomic<HANDLE> cullEvent{nullptr};     // auto-reset: command 0 finished map-model culling
  // Tickets: every post gets the next number; the worker runs posted commands
  // in order (a post made while a command runs is queued, never lost) and
  // publishes the ticket of the last finished command and of the last
  // command 0 that finished culling, so a waiter can tell its own signal from
  // an earlier command's.
  std::atomic<uint32_t> posted{0};
  std::atomic<uint32_t> finished{0};
  std::atomic<uint32_t> culled{0};
  // Creates the three events (auto-reset, clear), clears the flags and then
  // switches "multicore" on.
  void Init();
};
extern GameWorkerControlRecord GameWorkerControl;

// Game time not yet consumed by fixed steps (seconds). Never reset by a level
// load; only the remainder rule bounds it.
extern std::atomic<float> StepAccumulator;

// What one frame of the fixed-step clock does, as a pure function of its inputs.
struct GameStepPlan {
  float scale = 1.0f;        // "slowmomult" in slow motion, else 1
  float step = 0.0f;         // length of a fixed step (game seconds)
  int steps = 0;             // fixed steps to run this frame: 0 or 1
  float accumulator = 0.0f;  // the accumulator after the frame (remainder rule applied)
};
// clampedFrameTime is the frame time capped at 0.2 s (GetClampedFrameTime).
GameStepPlan PlanGameStep(float accumulator, float clampedFrameTime, bool slowmo, float slowmoMult,
                          bool bugs);

// Runs one command on the calling thread: the worker's job, also run by a
// frame driver itself while "multicore" is off.
void RunWorkerCommand(uint8_t command);

// Thread body of the game worker.
unsigned GameWorkerThreadProc(void*);
// Queues the stored command, clears idle and signals commandEvent; the poster
// stored the command first. Does not wait. Returns the command's ticket.
uint32_t PostWorkerCommand();
// Stores the command and posts it.
uint32_t PostWorkerCommand(uint8_t command);
// Ends the worker thread at program shutdown: switches "multicore" off, sets
// the stop flag, wakes the worker and waits a bounded time for it.
// Returns true when the thread has ended (or none was started). The handle
// stays in the record, as thread handles are never closed.
bool StopGameWorkerThread();

// One posted command of a frame driver. "multicore" is read once, when the
// scope is made, so the post and the waits of one frame always agree even
// when the worker switches "multicore" on in between. Without the worker the
// command runs at once on the calling thread and the waits return at once.
// The destructor consumes doneEvent when the owner did not.
class WorkerCommandScope {
 public:
  explicit WorkerCommandScope(uint8_t command);
  ~WorkerCommandScope();
  WorkerCommandScope(const WorkerCommandScope&) = delete;
  WorkerCommandScope& operator=(const WorkerCommandScope&) = delete;
  // True when the worker runs the command (multicore was on at the post).
  bool Posted() const { return m_posted; }
  // Command 0 only: waits until map-model culling is done.
  void WaitCull();
  // Waits until the command is finished.
  void WaitDone();

 private:
  bool m_posted = false;
  uint32_t m_ticket = 0;
  bool m_cullConsumed = false;
  bool m_doneConsumed = false;
};
