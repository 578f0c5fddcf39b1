#include "core/GameWorker.h"

#include <cmath>

#include "Entity/WorkerGameMgr.h"
#include "LUA/LogMgr.h"
#include "LUA/WorkerScripts.h"
#include "PhysX/Physics.h"
#include "core/Config.h"
#include "core/Console.h"
#include "core/ConsoleVars.h"
#include "core/FileSystem.h"
#include "game/Menu.h"
#include "game/PlayerController.h"
#include "game/WorkerGame.h"
#include "persons/WorkerPersons.h"
#include "platform/win32/process.h"
#include "render/DeferredPasses.h"
#include "render/FrameClock.h"
#include "render/SceneRender.h"
#include "render/Video.h"
#include "render/ViewFrustum.h"
#include "render/WorkerRender.h"
#include "sound/Sound.h"
#include "sound/WorkerSound.h"
#include "world/WorkerWorld.h"

MainThreadEventsRecord MainThreadEvents;
GameWorkerControlRecord GameWorkerControl;
std::atomic<float> StepAccumulator{0.0f};

namespace {

// Set by StopGameWorkerThread; the worker checks it after every wake-up.
std::atomic<bool> g_workerStop{false};
// How long shutdown waits for the worker to end.
constexpr DWORD kWorkerStopWaitMs = 5000;

// The fixed game step (one of at most one per frame).
void RunFixedStep(float step) {
  PollKeyboardAndMouse();
  StepTime* time = GetStepTime();
  time->previous = time->now;
  time->now += step;
  time->step = step;
  GameMgr* mgr = game();
  mgr->Update(step);
  mgr->UpdateAfterPhysics(step);
  mgr->StepPhysics(step);
  if (mgr->physics) mgr->physics->update(step);
  for (PersonRecord* person : PersonList)
    if (person) person->stepFlag = 0;
  if (EntityList* list = mgr->entities) {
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
  // An interface dialog holding the game with time stopped: keep the interface alive.
  if (GetGameInterface()->dialogHoldsGame && slowmoMult == 0.0f) {
    PollKeyboardAndMouse();
    GetGameInterface()->Update();
    if (mgr->widgets) mgr->widgets->Update(FrameTime.load());
    PlayerController::Update();
  }
  for (int i = 0; i < plan.steps; ++i) RunFixedStep(plan.step);
  StepAccumulator = plan.accumulator;
  if (slowmo && plan.steps == 0) PollKeyboardAndMouse();
  if (EntityList* list = mgr->entities) {
    const unsigned count = list->GetActiveCount();
    for (unsigned i = 0; i < count; ++i) {
      CEntity* entity = list->GetActive(i);
      if (!entity) continue;
      CQuestionEvent question;
      question.question = 4;
      entity->SendEvent(question);
    }
    list->UpdateAbilities(0x80);
  }
}

void RunGameUpdate(bool signalCull) {
  CullMapModels(&CameraState);
  if (signalCull) {
    if (HANDLE cull = GameWorkerControl.cullEvent.load()) SetEvent(cull);
  }
  SoundEmitter::UpdateFade(&MusicFader);
  startPlayMusic(CurrentMusicName, 0);
  UpdateAmbientStream(CurrentMusicName, 0);
  UpdateSoundEmitters();
  if (cv::slowmo) PlayerController::Tick();
  if (game()->Initialised() && MenuState == 0 && !VideoPlaying && !OverlayPageOpen) RunGameStepBlock();
  UpdatePersons();
  UpdateNakModelsFrame();
  ResetPersonsAlarmFlag();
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
  cv::multicore = 1;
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
    if (GameWorkerControl.idle) continue;  // a wake-up without a new command
    GameWorkerControl.running = 1;
    RunCommand(GameWorkerControl.command.load(), true);
    GameWorkerControl.idle = 1;
    GameWorkerControl.running = 0;
    SetEvent(doneEvent);
    Sleep(0);
  }
  return 0;
}

void PostWorkerCommand() {
  GameWorkerControl.idle = 0;
  if (HANDLE event = GameWorkerControl.commandEvent.load()) SetEvent(event);
}

void PostWorkerCommand(uint8_t command) {
  GameWorkerControl.command = command;
  PostWorkerCommand();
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
    PostWorkerCommand(command);
  } else {
    RunCommand(command, false);
    m_cullConsumed = m_doneConsumed = true;
  }
  if (command != 0) m_cullConsumed = true;
}

WorkerCommandScope::~WorkerCommandScope() { WaitDone(); }

void WorkerCommandScope::WaitCull() {
  if (m_cullConsumed) return;
  WaitForSingleObject(GameWorkerControl.cullEvent.load(), INFINITE);
  m_cullConsumed = true;
}

void WorkerCommandScope::WaitDone() {
  if (m_doneConsumed) return;
  WaitForSingleObject(GameWorkerControl.doneEvent.load(), INFINITE);
  m_doneConsumed = true;
  // Command 0 signals culling before it is done: take that signal too, so the
  // next frame's cull wait does not return on a stale one.
  if (!m_cullConsumed) {
    WaitForSingleObject(GameWorkerControl.cullEvent.load(), 0);
    m_cullConsumed = true;
  }
}
