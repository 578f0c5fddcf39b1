#include "app/GameWorker.h"

#include <cmath>
#include <deque>
#include <mutex>

#include "entity/brains/EventQueue.h"
#include "entity/Entity.h"
#include "core/StepTime.h"
#include "core/TestMode.h"
#include "entity/abilities/RpgAb.h"
#include "entity/scriptapi/EntityScriptApi.h"
#include "entity/control/EntityList.h"
#include "entity/control/GameMgr.h"
#include "base/log/LogMgr.h"
#include "scripts/interface/SIManager.h"
#include "physics/Physics.h"
#include "core/Config.h"
#include "core/Console.h"
#include "core/ConsoleVars.h"
#include "base/files/FileSystem.h"
#include "game/Menu.h"
#include "core/LoopState.h"
#include "game/PlayerController.h"
#include "game/Interface.h"
#include "persons/PersonTable.h"
#include "platform/win32/process.h"
#include "scene/DeferredPasses.h"
#include "device/FrameClock.h"
#include "effects/particles/ParticleSimulation.h"
#include "scene/SceneRender.h"
#include "device/video/Video.h"
#include "device/ViewFrustum.h"
#include "sound/SoundDevice.h"
#include "sound/SoundEmitters.h"
#include "sound/SoundStreams.h"
#include "device/CameraState.h"
#include "world/MapModels.h"
#include "world/NakModel.h"
#include "scene/visibility/Visibility.h"
#include "scene/shadows/SunShadowSplits.h"
#include "scene/shadows/ShadowLights.h"

MainThreadEventsRecord MainThreadEvents;
GameWorkerControlRecord GameWorkerControl;
std::atomic<float> StepAccumulator{0.0f};

namespace {

// Set by StopGameWorkerThread; the worker checks it after every wake-up.
std::atomic<bool> g_workerStop{false};

// Posted commands not yet taken by the worker, with their tickets.
struct QueuedCommand {
  uint8_t command;
  uint32_t ticket;
};
std::mutex g_queueLock;
std::deque<QueuedCommand> g_queue;
// The ticket of the command the worker runs (read by the cull signal).
std::atomic<uint32_t> g_runningTicket{0};
// How long shutdown waits for the worker to end.
constexpr DWORD kWorkerStopWaitMs = 5000;

// The test mode's state rows: every entity's place, health and behaviour,
// and the camera's place, at a game turn.
void LogTestState(int64_t turn) {
  const long long t = static_cast<long long>(turn);
  if (EntityList* list = game()->m_pEM) {
    for (int id : list->ActiveIDs()) {
      CEntity* e = list->GetByID(id);
      if (!e) continue;
      const D3DXVECTOR3& p = e->GetPosition();
      const auto* rpg = e->Ability<CRpgAb>(kRpgSlot);
      TestRow("turn %lld entity %d %s at (%.2f, %.2f, %.2f) hp %.1f behaviour %d", t, id, e->GetName().c_str(),
              p.x, p.y, p.z, rpg ? rpg->Param(kRpgHP).floatValue : 0.0f, entityscript::GetEntityBehavior(e));
    }
  }
  TestRow("turn %lld camera at (%.2f, %.2f, %.2f)", t, CameraState.eye[0], CameraState.eye[1], CameraState.eye[2]);
}

// The fixed game step (one of at most one per frame).
void RunFixedStep(float step) {
  PollKeyboardAndMouse();
  StepTime* time = GetStepTime();
  time->previous = time->now;
  time->now += step;
  time->step = step;
  GameMgr* mgr = game();
  mgr->Update(step);
  mgr->UpdateLogic(step);
  mgr->StepPhysics(step);
  if (mgr->physics) mgr->physics->update(step);
  for (PersonRecord* person : PersonList)
    if (person) person->stepFlag = 0;
  const int64_t turn = CountTestTurn();
  if (TestStateEvery() > 0 && turn % TestStateEvery() == 0) LogTestState(turn);
  if (EntityList* list = mgr->m_pEM) {
    const unsigned count = list->GetActiveCount();
    for (unsigned i = 0; i < count; ++i) {
      CEntity* entity = list->GetActive(i);
      if (!entity) continue;
      entity->PostStepAbilities();
      CPingEvent ping;
      entity->SendEvent(ping);
    }
  }
}

void RunGameStepBlock() {
  const bool slowmo = cv::slowmo != 0;
  const float slowmoMult = cv::slowmomult;
  const GameStepPlan plan =
      PlanGameStep(StepAccumulator.load(), GetClampedFrameTime(), slowmo, slowmoMult, cv::bugs != 0);
  GameMgr* mgr = game();
  // An interface dialog froze game time: keep the interface alive.
  if (GameTimeFrozen()) {
    PollKeyboardAndMouse();
    GetGameInterface()->Update();
    if (mgr->widgets) mgr->widgets->Update(FrameTime.load());
    PlayerController::Update();
  }
  for (int i = 0; i < plan.steps; ++i) RunFixedStep(plan.step);
  StepAccumulator = plan.accumulator;
  if (slowmo && plan.steps == 0) PollKeyboardAndMouse();
  if (EntityList* list = mgr->m_pEM) {
    const unsigned count = list->GetActiveCount();
    for (unsigned i = 0; i < count; ++i) {
      CEntity* entity = list->GetActive(i);
      if (!entity) continue;
      CQuestionEvent question;
      question.record.question = 4;
      entity->SendEvent(question);
    }
    list->UpdateAbilities(kInventoryMask);
  }
}

void RunGameUpdate(bool signalCull) {
  CullMapModels(&CameraState);
  if (signalCull) {
    GameWorkerControl.culled = g_runningTicket.load();
    if (HANDLE cull = GameWorkerControl.cullEvent.load()) SetEvent(cull);
  }
  MusicFade.UpdateFade();
  startPlayMusic();
  UpdateAmbientStream();
  UpdateSoundEmitters();
  if (cv::slowmo) PlayerController::Tick();
  // The map screen pauses the game step.
  if (game()->Initialised() && MenuState == 0 && !VideoPlaying && !OverlayPageOpen && MapScreenState == 0)
    RunGameStepBlock();
  UpdatePersons();
  UpdateNakModelsFrame();
  // The world lights (and the cube faces of shadow-casting ones) the
  // deferred chain's light and shadow passes draw this frame, then the
  // caster lists of the visible shadow lights.
  {
    const VisibilityReadScope readScope;
    ClassifyWorldLights(D3DXVECTOR3(CameraState.eye[0], CameraState.eye[1], CameraState.eye[2]));
  }
}

void RunCommand(uint8_t command, bool onWorker) {
  switch (command) {
    case 0:
      RunGameUpdate(onWorker);
      break;
    case 1:
      SetupShadowSplit(0);
      break;
    case 2:
      SetupShadowSplit(1);
      break;
    case 3:
      SetupShadowSplit(2);
      SetupShadowSplit(1);
      SetupShadowSplit(0);
      break;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
      SetupShadowSplit(command - 1);
      break;
    case 10:
      UpdateSoundListener();
      break;
    case 11:
      for (int i = 0; i < 100; ++i) UpdateParticles();
      break;
    default:
      break;  // 9 and 12 and above: only the done signal
  }
}

HANDLE MakeOrClearEvent(std::atomic<HANDLE>& slot) {
  HANDLE event = slot.load();
  if (event) {
    ResetEvent(event);
  } else {
    event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    slot = event;
  }
  return event;
}

}  // namespace

GameStepPlan PlanGameStep(float accumulator, float clampedFrameTime, bool slowmo, float slowmoMult,
                          bool bugs) {
  GameStepPlan plan;
  plan.scale = slowmo ? slowmoMult : 1.0f;
  float acc = accumulator + clampedFrameTime * plan.scale;
  const float cap = 1.0f / 60.0f;
  const float limited = (bugs || clampedFrameTime < cap) ? clampedFrameTime : cap;
  plan.step = limited * plan.scale;
  while (acc >= plan.step && plan.step > 0.001f && plan.steps < 1) {
    ++plan.steps;
    acc -= plan.step;
  }
  // Keep only the remainder: time worth further whole steps is dropped.
  if (plan.step != 0.0f) acc = acc - std::trunc(acc / plan.step) * plan.step;
  plan.accumulator = acc;
  return plan;
}

void RunWorkerCommand(uint8_t command) { RunCommand(command, false); }

// The start request and the multithreaded-device flag that InitApp set stay.
void InitMainThreadEvents() {
  MainThreadEvents.workerStarted = 0;
  MainThreadEvents.spare = 0;
}

void GameWorkerControlRecord::Init() {
  MakeOrClearEvent(commandEvent);
  MakeOrClearEvent(doneEvent);
  MakeOrClearEvent(cullEvent);
  cv::multicore = 0;
  running = 0;
  idle = 0;
  command = 0;
  {
    std::lock_guard<std::mutex> lock(g_queueLock);
    g_queue.clear();
    finished = posted.load();
    culled = posted.load();
  }
  // In the test mode the frame runs the game's update itself, before it
  // draws: on the worker, what the update reads of the frame being drawn
  // (shapes placed on bones by the draw) would follow the threads' timing.
  cv::multicore = TestModeOn() ? 0 : 1;
}

unsigned GameWorkerThreadProc(void*) {
  GameWorkerControl.Init();
  HANDLE commandEvent = GameWorkerControl.commandEvent.load();
  HANDLE doneEvent = GameWorkerControl.doneEvent.load();
  if (!commandEvent || !doneEvent) {
    ENGINE_LOG(3, "game worker: events could not be created, the frame drivers run the game");
    cv::multicore = 0;
    return 1;
  }
  while (!g_workerStop) {
    if (WaitForSingleObject(commandEvent, INFINITE) != WAIT_OBJECT_0) continue;
    if (g_workerStop) break;
    // Run every queued command in order; a wake-up without one runs nothing.
    for (;;) {
      QueuedCommand next;
      {
        std::lock_guard<std::mutex> lock(g_queueLock);
        if (g_queue.empty()) break;
        next = g_queue.front();
        g_queue.pop_front();
        GameWorkerControl.running = 1;
      }
      g_runningTicket = next.ticket;
      RunCommand(next.command, true);
      {
        std::lock_guard<std::mutex> lock(g_queueLock);
        GameWorkerControl.finished = next.ticket;
        GameWorkerControl.idle = g_queue.empty() ? 1 : 0;
        GameWorkerControl.running = 0;
      }
      SetEvent(doneEvent);
      if (g_workerStop) break;
    }
    Sleep(0);
  }
  return 0;
}

uint32_t PostWorkerCommand() {
  uint32_t ticket;
  {
    std::lock_guard<std::mutex> lock(g_queueLock);
    ticket = GameWorkerControl.posted.load() + 1;
    GameWorkerControl.posted = ticket;
    g_queue.push_back({GameWorkerControl.command.load(), ticket});
    GameWorkerControl.idle = 0;
  }
  if (HANDLE event = GameWorkerControl.commandEvent.load()) SetEvent(event);
  return ticket;
}

uint32_t PostWorkerCommand(uint8_t command) {
  GameWorkerControl.command = command;
  return PostWorkerCommand();
}

bool StopGameWorkerThread() {
  cv::multicore = 0;
  HANDLE thread = GameWorkerControl.thread;
  if (!thread) return true;
  g_workerStop = true;
  // The worker checks the flag before every wait; when the event does not
  // exist yet, the worker has not reached its first wait and sees the flag.
  if (HANDLE event = GameWorkerControl.commandEvent.load()) SetEvent(event);
  if (WaitForThread(thread, kWorkerStopWaitMs) != WAIT_OBJECT_0) {
    ENGINE_LOG(3, "game worker did not end within %u ms", static_cast<unsigned>(kWorkerStopWaitMs));
    return false;
  }
  // A worker stopped during its start-up may have switched "multicore" on.
  cv::multicore = 0;
  g_workerStop = false;
  return true;
}

WorkerCommandScope::WorkerCommandScope(uint8_t command) {
  m_posted = cv::multicore.load() != 0 && GameWorkerControl.commandEvent.load() != nullptr;
  if (m_posted) {
    m_ticket = PostWorkerCommand(command);
  } else {
    RunCommand(command, false);
    m_cullConsumed = m_doneConsumed = true;
  }
  if (command != 0) m_cullConsumed = true;
}

WorkerCommandScope::~WorkerCommandScope() { WaitDone(); }

// Ticket comparison that survives the counter wrapping.
static bool Reached(uint32_t published, uint32_t ticket) { return int32_t(published - ticket) >= 0; }

void WorkerCommandScope::WaitCull() {
  if (m_cullConsumed) return;
  // A signal of an earlier command may still be set: wait for this one's.
  while (!Reached(GameWorkerControl.culled.load(), m_ticket))
    WaitForSingleObject(GameWorkerControl.cullEvent.load(), INFINITE);
  m_cullConsumed = true;
}

void WorkerCommandScope::WaitDone() {
  if (m_doneConsumed) return;
  while (!Reached(GameWorkerControl.finished.load(), m_ticket))
    WaitForSingleObject(GameWorkerControl.doneEvent.load(), INFINITE);
  // Take the signal of this command (or of a later-finished one) as well.
  WaitForSingleObject(GameWorkerControl.doneEvent.load(), 0);
  m_doneConsumed = true;
  // Command 0 signals culling before it is done: take that signal too, so the
  // next frame's cull wait does not return on a stale one.
  if (!m_cullConsumed) {
    WaitForSingleObject(GameWorkerControl.cullEvent.load(), 0);
    m_cullConsumed = true;
  }
}
