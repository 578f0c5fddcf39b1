// Per-step work of the physics world outside the simulation, the counter
// roll-over and the statistics report ("nx_stats").
#include <cmath>
#include <cstdlib>
#include "base/log/LogMgr.h"
#include "physics/Physics.h"
#include "physics/PhysicsHooks.h"
#include "core/ConsoleVars.h"
#include "core/DebugQueues.h"
#include "world/NakModel.h"
#include "world/NakModelMotion.h"

namespace {
// Debris bodies made in one step before no further set is started.
constexpr int kDebrisPerStep = 10;
}  // namespace

// Breaks and moves level objects, spawns waiting debris within a budget, then advances the frame
// counter. The time argument is unused. If the hook is unset or reports that the game isn't
// running, all of this is skipped, the counter included.
void Physics::update(float) {
  bool (*running)() = GetPhysicsHooks().gameRunning;
  if (!m_active.load() || !running || !running()) return;

  for (size_t i = 0; i < NakModels.rows.size(); ++i) {
    NakModel& o = NakModels.rows[i];
    if (!o.active || !o.visible || o.removed || o.model == -1) continue;
    const uint32_t row = static_cast<uint32_t>(i);
    // Only break codes 1 to 9 trigger a break; 0 or 10 leaves the object whole.
    if (const NakModelBreakState* b = GetNakModelBreak(row); b && b->code >= 1 && b->code <= 9) BreakLevelObject(row);
    // The flags are tested again because BreakLevelObject() may have changed them since the check
    // at the top of the loop.
    if (o.motionKind != 0 && o.active && !o.removed && o.visible) UpdateNakModelMotion(static_cast<int32_t>(i));
  }

  int taken = 0;
  for (PendingDebrisSet& set : m_pendingDebris) {
    if (set.parts.empty()) continue;
    // The budget is checked between sets, so a set that was started is never cut short here. If
    // sets return 6, 5 and 4, the first two bring the total to 11 and the third waits for the next
    // step. A total of exactly 10 still lets one more start.
    if (taken > kDebrisPerStep) break;
    taken += set.Spawn();
  }
  // Keeps the sets that still have parts, in their old order, so those passed over by the budget
  // come first next time. Emptied sets are destroyed with the old vector.
  std::vector<PendingDebrisSet> left;
  for (PendingDebrisSet& set : m_pendingDebris)
    if (!set.parts.empty()) left.push_back(std::move(set));
  m_pendingDebris.swap(left);

  if (PhysicsEnabled()) ++LevelFrameCounter;
}

void Physics::updateCounters(float) {
  // exchange() reads and zeroes a counter in one atomic operation, so a count added by another
  // thread at that moment is not lost. This happens before the debug test, so the m_last values
  // stay current with the display off.
  m_lastRaycastClosestCount = m_raycastClosestCount.exchange(0);
  m_lastRaycastAnyCount = m_raycastAnyCount.exchange(0);
  m_lastCharMoveCount = m_charMoveCount.exchange(0);
  if (!cv::aidebug) return;
  const DWORD colour = 0xFF7F7F00u;
  DrawScriptText2(LogFormat("charmoves [%d]", static_cast<int>(m_lastCharMoveCount)), D3DXVECTOR3(10, 100, 0),
                  colour, 0);
  DrawScriptText2(LogFormat("RayCastClosest [%d]", static_cast<int>(m_lastRaycastClosestCount)),
                  D3DXVECTOR3(10, 120, 0), colour, 0);
  DrawScriptText2(LogFormat("RayCastAny [%d]", static_cast<int>(m_lastRaycastAnyCount)), D3DXVECTOR3(10, 140, 0),
                  colour, 0);
}

namespace {
void Row(int level, const std::string& text) { LogWrite(level, text, LogSourceName(__FILE__), __LINE__); }
}  // namespace

// An empty argument prints nothing and returns 0. "0" or text without a leading number skips the
// script section and just tells whether physics is enabled, as 1 or 0. Another number prints the
// script section even with physics off, then the scene section if physics is on.
float PrintPhysicsStatistics(const char*, const std::string& argument) {
  if (argument.empty()) return 0.0f;
  const int n = std::atoi(argument.c_str());
  if (n != 0) {
    std::vector<std::pair<std::string, int32_t>> runs;
    uint32_t updates = 0;
    float averageTicks = 0.0f;
    // The hook is optional; without it the section is still printed, with no script rows and zero
    // totals.
    if (GetPhysicsHooks().scriptStatistics) GetPhysicsHooks().scriptStatistics(&runs, &updates, &averageTicks);
    Row(1, "SCRIPTS STATISTICS");
    for (const auto& entry : runs) Row(2, LogFormat("[%s] num call [%d]", entry.first.c_str(), entry.second));
    Row(2, LogFormat("scripts updates [%d] average ticks [%f]", static_cast<int>(updates), averageTicks));
    Row(1, "SCRIPTS STATISTICS END");
  }
  if (!PhysicsEnabled()) return 0.0f;
  if (n == 0) return 1.0f;
  Physics* world = GetPhysics();
  NxSceneStats s;
  // With no scene, the rows below show whatever the default constructor put in s.
  if (world && world->scene()) world->scene()->getStats(s);
  Row(2, "SCENE STATISTICS");
  Row(2, "collisions:");
  Row(2, LogFormat("numContacts [%d] maxContacts [%d]", int(s.numContacts), int(s.maxContacts)));
  Row(2, LogFormat("numPairs [%d] maxPairs [%d]", int(s.numPairs), int(s.maxPairs)));
  Row(2, "sleep:");
  Row(2, LogFormat("numDynamicActorsInAwakeGroups [%d] maxDynamicActorsInAwakeGroups [%d]",
                   int(s.numDynamicActorsInAwakeGroups), int(s.maxDynamicActorsInAwakeGroups)));
  Row(2, "solver:");
  Row(2, LogFormat("numAxisConstraints [%d] maxAxisConstraints [%d]", int(s.numAxisConstraints),
                   int(s.maxAxisConstraints)));
  Row(2, LogFormat("numSolverBodies [%d] maxSolverBodies [%d]", int(s.numSolverBodies), int(s.maxSolverBodies)));
  Row(2, "scene:");
  Row(2, LogFormat("numActors [%d] maxActors [%d]", int(s.numActors), int(s.maxActors)));
  Row(2, LogFormat("numDynamicActors [%d] maxDynamicActors [%d]", int(s.numDynamicActors), int(s.maxDynamicActors)));
  Row(2, LogFormat("numStaticShapes [%d] maxStaticShapes [%d]", int(s.numStaticShapes), int(s.maxStaticShapes)));
  Row(2, LogFormat("numDynamicShapes [%d] maxDynamicShapes [%d]", int(s.numDynamicShapes), int(s.maxDynamicShapes)));
  Row(2, LogFormat("numJoints [%d] maxJoints [%d]", int(s.numJoints), int(s.maxJoints)));
  // These are the totals latched by the last updateCounters() call, not the counts still running.
  Row(2, LogFormat("raycastClosest [%d] raycastAny [%d]", int(world ? world->m_lastRaycastClosestCount : 0),
                   int(world ? world->m_lastRaycastAnyCount : 0)));
  return 1.0f;
}
