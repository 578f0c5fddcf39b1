// The per-step update (debris budget, frame counter), the counter roll-over
// with its on-screen texts and the statistics report "nx_stats".
#include "PhysicsWorldFixture.h"
#include "physics/PhysicsConsoleCommands.h"
#include "core/ConsoleVars.h"
#include "core/DebugQueues.h"

namespace {

// Makes a set whose parts are default values, since these tests only count them. The quota is the
// most parts one update takes from the set.
PendingDebrisSet DebrisSet(int parts, int quota) {
  PendingDebrisSet set;
  set.parts.resize(static_cast<size_t>(parts));
  set.quota = quota;
  return set;
}

}  // namespace

// The same call is made with m_active off and then on, which shows that the flag alone holds back
// both the debris and the frame counter.
TEST_F(PhysicsWorldTest, UpdateDoesNothingWhileStepsAreSwitchedOff) {
  // Three parts under a quota of 5 can all go in one update, so the set should be gone after the
  // first active one.
  world->m_pendingDebris.push_back(DebrisSet(3, 5));
  // The counter is a global that other tests advance too, so the checks are relative to its value
  // here.
  const uint32_t frames = LevelFrameCounter;
  world->m_active = false;
  world->update(1.0f / 60.0f);
  EXPECT_EQ(LevelFrameCounter, frames);
  EXPECT_EQ(world->m_pendingDebris.size(), 1u);
  world->m_active = true;
  world->update(1.0f / 60.0f);
  EXPECT_EQ(LevelFrameCounter, frames + 1);
  EXPECT_TRUE(world->m_pendingDebris.empty());
}

// An update takes the smaller of parts and quota from a set, and checks the running total only
// before starting another. In "small first set" it takes 5, goes on because 5 is not above 10, and
// takes 8 of 12. The total of 13 stops it, leaving 4 and an untouched 3.
TEST_F(PhysicsWorldTest, DebrisBudgetStartsNoFurtherSetOnceMoreThanTenWereTaken) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> sets;  // parts, quota
    std::vector<size_t> partsLeft;          // per set still queued after one update
  };
  const Case cases[] = {
      // A first set of 30 with quota 30 takes all 30; the next is not started.
      {"one large set", {{30, 30}, {4, 5}}, {4}},
      // A first set that takes 5 lets the next start; the total may pass 10.
      {"small first set", {{5, 5}, {12, 8}, {3, 3}}, {4, 3}},
      // Exactly 10 taken: the next set still starts.
      {"total of ten", {{10, 10}, {2, 2}, {1, 1}}, {1}},
      // Empty sets are skipped and dropped.
      {"empty sets", {{0, 5}, {2, 5}, {0, 1}}, {}},
  };
  for (const Case& c : cases) {
    // Sets left over from the previous case would be served first and use up this case's budget.
    world->m_pendingDebris.clear();
    for (const auto& s : c.sets) world->m_pendingDebris.push_back(DebrisSet(s.first, s.second));
    world->update(1.0f / 60.0f);
    std::vector<size_t> left;
    // Sets that were used up are removed from the queue, so the list of sizes also checks which
    // sets remain and in what order.
    for (const PendingDebrisSet& set : world->m_pendingDebris) left.push_back(set.parts.size());
    EXPECT_EQ(left, c.partsLeft) << c.name;
  }
}

TEST_F(PhysicsWorldTest, CountersRollOverAndShowWithAidebug) {
  (void)DebugTextList.TakeAll();
  // Three different values, so that a mix-up between the counters would show in the copies and in
  // the texts.
  world->m_raycastClosestCount = 7;
  world->m_raycastAnyCount = 3;
  world->m_charMoveCount = 2;
  const uint8_t aidebug = cv::aidebug;
  cv::aidebug = 1;
  world->updateCounters(1.0f / 60.0f);
  // Put back before the first expectation, because a failed ASSERT leaves the test early. The
  // second half needs this earlier value to be 0.
  cv::aidebug = aidebug;
  EXPECT_EQ(world->m_lastRaycastClosestCount, 7u);
  EXPECT_EQ(world->m_lastRaycastAnyCount, 3u);
  EXPECT_EQ(world->m_lastCharMoveCount, 2u);
  // The running counters restart from zero, so the "last" values cover one period and not a
  // growing total.
  EXPECT_EQ(world->m_raycastClosestCount, 0u);
  EXPECT_EQ(world->m_raycastAnyCount, 0u);
  EXPECT_EQ(world->m_charMoveCount, 0u);
  const std::vector<DebugText> texts = DebugTextList.TakeAll();
  // Fatal on a mismatch, because the loop below indexes three entries.
  ASSERT_EQ(texts.size(), 3u);
  const char* expected[] = {"charmoves [2]", "RayCastClosest [7]", "RayCastAny [3]"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(texts[i].text, expected[i]);
    EXPECT_EQ(texts[i].kind, kDebugTextScreen);
    EXPECT_EQ(texts[i].position.x, 10.0f);
    // One text every 20 units downwards: y is 100, 120 and 140.
    EXPECT_EQ(texts[i].position.y, 100.0f + 20.0f * float(i));
    EXPECT_EQ(texts[i].colour, 0xFF7F7F00u);
  }
  // Without "aidebug" the counts still roll over, and nothing is shown.
  world->m_raycastAnyCount = 9;
  world->updateCounters(1.0f / 60.0f);
  EXPECT_EQ(world->m_lastRaycastAnyCount, 9u);
  // The 7 from before is gone: the second roll-over copied the zero that the first one left
  // behind.
  EXPECT_EQ(world->m_lastRaycastClosestCount, 0u);
  // The queue was emptied by TakeAll above, so any entry here would come from the second call.
  EXPECT_EQ(DebugTextList.Size(), 0u);
}

TEST_F(PhysicsSceneTest, NxStatsWritesScriptAndSceneStatisticsByArgument) {
  // The floor is the only actor, which gives the one actor, one static shape and no dynamic ones
  // expected in the report.
  MakeFloor();
  // The report prints the rolled-over counts. They are set directly because no update runs in this
  // test.
  world->m_lastRaycastClosestCount = 4;
  world->m_lastRaycastAnyCount = 6;
  // No argument: nothing, 0.
  EXPECT_EQ(ConsoleCmdNxStats("nx_stats", ""), 0.0f);
  // The log only grows, so both checks for a missing report have to come before the call that
  // writes one.
  EXPECT_EQ(Log().find("STATISTICS"), std::string::npos);
  // 0: neither part, 1.
  EXPECT_EQ(ConsoleCmdNxStats("nx_stats", "0"), 1.0f);
  EXPECT_EQ(Log().find("STATISTICS"), std::string::npos);
  // 1: both parts in order, 1.
  EXPECT_EQ(ConsoleCmdNxStats("nx_stats", "1"), 1.0f);
  std::string missing;
  // Each text is searched for after the end of the one before. Rows that end in an open bracket
  // leave the number unchecked.
  EXPECT_TRUE(InOrder(Log(),
                      {"SCRIPTS STATISTICS", "scripts updates [0] average ticks [0.000000]", "SCRIPTS STATISTICS END",
                       "SCENE STATISTICS", "collisions:", "numContacts [", "numPairs [", "sleep:",
                       "numDynamicActorsInAwakeGroups [", "solver:", "numAxisConstraints [", "numSolverBodies [",
                       "scene:", "numActors [1] maxActors [", "numDynamicActors [0]", "numStaticShapes [1]",
                       "numDynamicShapes [0]", "numJoints [0]", "raycastClosest [4] raycastAny [6]"},
                      &missing))
      << missing;
  // Physics switched off: the script part still, then 0.
  PhysicsEnabledFlag = 0;
  // The switch may stay off, because the fixture sets it again for each test.
  EXPECT_EQ(PrintPhysicsStatistics("stats", "2"), 0.0f);
  EXPECT_EQ(PrintPhysicsStatistics("stats", ""), 0.0f);
}

// For the commands that need the physics switch, 1 means that the command acted and 0 that it did
// not.
TEST_F(PhysicsSceneTest, ConsoleCommandsActOnlyWithAnArgumentAndThePhysicsSwitch) {
  EXPECT_EQ(ConsoleCmdNxAct("nx_act", ""), 0.0f);
  EXPECT_TRUE(world->m_active);
  EXPECT_EQ(ConsoleCmdNxAct("nx_act", "0"), 1.0f);
  // This is the flag that makes the world's update do nothing.
  EXPECT_FALSE(world->m_active);
  EXPECT_EQ(ConsoleCmdNxTraceContacts("nx_trace_contacts", "1"), 1.0f);
  EXPECT_TRUE(world->m_traceContacts);
  EXPECT_EQ(ConsoleCmdNxVis("nx_vis", "2"), 1.0f);
  EXPECT_TRUE(world->m_visualize);
  // Read back from the SDK, so the command must have passed its values on and not merely set
  // m_visualize.
  EXPECT_FLOAT_EQ(world->sdk()->getParameter(NX_VISUALIZATION_SCALE), 0.6f);
  EXPECT_FLOAT_EQ(world->sdk()->getParameter(NX_VISUALIZE_COLLISION_AABBS), 1.0f);
  EXPECT_FLOAT_EQ(world->sdk()->getParameter(NX_VISUALIZE_COLLISION_SKELETONS), 2.0f);
  EXPECT_EQ(ConsoleCmdNxCr("nx_cr", "0"), 1.0f);
  // The pair flags are read from the scene itself. Argument 0 makes actors of group 2 ignore each
  // other, and 1 asks for start-touch and touch reports between groups 2 and 3.
  EXPECT_EQ(scene().getActorGroupPairFlags(2, 2), NxU32(NX_IGNORE_PAIR));
  EXPECT_EQ(ConsoleCmdNxCr("nx_cr", "1"), 1.0f);
  EXPECT_EQ(scene().getActorGroupPairFlags(2, 3), NxU32(NX_NOTIFY_ON_START_TOUCH | NX_NOTIFY_ON_TOUCH));
  // The raycast switch works whatever the physics switch, and answers its value.
  PhysicsEnabledFlag = 0;
  // With the physics switch off this command is refused, and m_hardwareSwitch keeps its value.
  EXPECT_EQ(ConsoleCmdNxActHW("nx_actHW", "0"), 0.0f);
  EXPECT_TRUE(world->m_hardwareSwitch);
  EXPECT_EQ(ConsoleCmdNxDisableRaycast("nx_disable_raycast", "1"), 1.0f);
  EXPECT_TRUE(world->m_raycastsDisabled);
  // Here 0 is the new value of the switch and not a refusal, as the cleared flag shows.
  EXPECT_EQ(ConsoleCmdNxDisableRaycast("nx_disable_raycast", "0"), 0.0f);
  EXPECT_FALSE(world->m_raycastsDisabled);
}
