// The Move behaviour on the demo level: the guard walks through the web on
// its character controller from the first room into the second by way of
// the doorway, never through the wall, playing its walk with the feet in
// step, and stops on arrival; a web that leads into the wall leaves it
// stuck in front of the wall until the move gives up; a target that no node
// reaches ends the move at once.
#include "BehaviorWorld.h"
#include "entity/behaviours/MoveBehavior.h"
#include "entity/helpers/WebAnalizer.h"
#include "persons/animation/AnimationMapping.h"
#include "world/SceneRecords.h"
#include "entity/brains/EventQueue.h"

namespace {

// A door stand-in: answers the passage question for the paths through node
// `node`, locked for its first `locks` answers, counting them in `*count`
// (the passage replaces the door's behaviour by its animation).
class DoorAnswer : public CBehavior {
 public:
  DoorAnswer(int32_t doorNode, int lockedAnswers, int* count) : node(doorNode), locks(lockedAnswers), answers(*count) {
    typeId = 77;
  }
  bool Update() override { return false; }
  bool HandleEvent(CEvent& event) override {
    if (event.type != kEventQuestion) return false;
    auto* record = static_cast<CQuestionEvent::Record*>(event.GetData());
    if (record->question != kQuestionDoorPass) return false;
    auto* door = static_cast<DoorDesc*>(record->argument);
    if (door->fromNode != node && door->toNode != node) return false;
    record->answered = 1;
    door->answering = owner;
    door->facing = 1.0f;
    door->animation = "look";  // a clip of the mapping plays the passage
    door->locked = locks-- > 0;
    ++answers;
    return true;
  }
  int32_t node;
  int locks;
  int& answers;
};

class MoveTest : public BehaviorWorldTest {
 protected:
  // Steps until the move ends (the ability has no current behaviour left);
  // the number of steps, -1 when it did not end. Checks the wall and the
  // floor on every step.
  int WalkUntilDone(CEntity* e, int limit) {
    for (int i = 0; i < limit; ++i) {
      const D3DXVECTOR3 before = e->GetPosition();
      Step();
      const D3DXVECTOR3& p = e->GetPosition();
      if ((before.x < 0.0f) != (p.x < 0.0f) && (p.z < 200.0f || p.z > 300.0f)) {
        ADD_FAILURE() << "crossed the wall at z " << p.z << " in step " << i;
        return -1;
      }
      if (std::fabs(p.y - floorY) > 10.0f) {
        ADD_FAILURE() << "left the floor: y " << p.y << " in step " << i;
        return -1;
      }
      if (!Behaviors(e)->GetCurrent()) return i + 1;
    }
    return -1;
  }
};

TEST_F(MoveTest, TheGuardWalksThroughTheDoorwayIntoTheSecondRoomAndStops) {
  CEntity* guard = LoadGuard();
  ASSERT_NE(guard, nullptr);
  Step(10);
  const D3DXVECTOR3 target(300.0f, floorY, 320.0f);
  auto* move = new CMoveBehavior(target, "");
  Behaviors(guard)->SetBehavior(move);
  Step();
  ASSERT_EQ(Behaviors(guard)->GetCurrent(), move);
  ASSERT_NE(move->path, nullptr) << "planned over the web";
  EXPECT_EQ(move->state, uint32_t(CMoveBehavior::MOVE));
  auto* animation = guard->Ability<CAnimationAb>(kAnimationSlot);
  ASSERT_NE(animation->CurrentEntry(), nullptr);
  EXPECT_EQ(animation->CurrentEntry()->name, "walk") << "the weapon's move set";
  // Each step asks for what the walk clip covers at its speed: its root
  // travels 150 units over its 31 frames at 30 a second.
  const float kClipSpeed = 150.0f * 30.0f / 31.0f;
  float walked = 0.0f;
  for (int i = 0; i < 60; ++i) {
    const D3DXVECTOR3 before = guard->GetPosition();
    Step();
    walked += std::hypot(guard->GetPosition().x - before.x, guard->GetPosition().z - before.z);
    const float step = D3DXVec3Length(&animation->PendingRootDisplacement());
    if (std::fabs(step - kClipSpeed / 60.0f) > 0.01f) ADD_FAILURE() << "a step of " << step << " in step " << i;
  }
  // The controller slides along what it brushes on the way.
  EXPECT_LE(walked, kClipSpeed + 1.0f);
  EXPECT_GT(walked, kClipSpeed * 0.75f);
  const int steps = WalkUntilDone(guard, 3000);
  ASSERT_GT(steps, 0) << "the move ends; the guard is at " << guard->GetPosition().x << ", "
                      << guard->GetPosition().z;
  const D3DXVECTOR3 end = guard->GetPosition() - target;
  EXPECT_LT(std::hypot(end.x, end.z), 20.0f) << "arrived at " << guard->GetPosition().x << ", "
                                             << guard->GetPosition().z;
  // Back on its default behaviour, it stands there.
  ASSERT_NE(Behaviors(guard)->GetDefault(), nullptr);
  EXPECT_EQ(Behaviors(guard)->GetDefault()->className, "CStayBehavior");
  const D3DXVECTOR3 rest = guard->GetPosition();
  Step(60);
  const D3DXVECTOR3 after = guard->GetPosition() - rest;
  EXPECT_LT(std::hypot(after.x, after.z), 2.0f) << "stopped";
  EXPECT_EQ(animation->CurrentEntry()->name, "idle");
}

TEST_F(MoveTest, AWebThatRunsIntoTheWallLeavesTheGuardStuckUntilTheMoveGivesUp) {
  CEntity* guard = LoadGuard();
  ASSERT_NE(guard, nullptr);
  Step(10);
  // Two nodes joined straight through the wall, away from the doorway.
  Waypoints.Clear();
  for (const float x : {-150.0f, 150.0f}) {
    WaypointNode n;
    n.group = 1;
    n.position[0] = x;
    n.position[1] = floorY;
    n.position[2] = 450.0f;
    n.enabled = 1;
    n.linkCount = 1;
    Waypoints.nodes.push_back(n);
  }
  Waypoints.links = {{1}, {0}};
  SetEntityPosition(guard, D3DXVECTOR3(-150.0f, floorY, 450.0f));
  Step(10);
  Behaviors(guard)->SetBehavior(new CMoveBehavior(D3DXVECTOR3(150.0f, floorY, 450.0f), ""));
  const int steps = WalkUntilDone(guard, 1200);
  ASSERT_GT(steps, 0) << "the move gives up";
  EXPECT_GT(steps, 5 * 60) << "after five seconds without progress";
  EXPECT_LT(guard->GetPosition().x, 0.0f) << "in front of the wall";
  EXPECT_GT(guard->GetPosition().x, -60.0f) << "it walked up to the wall";
}

TEST_F(MoveTest, ALockedDoorKeepsTheWalkerWaitingUntilItLetsItPass) {
  CEntity* guard = LoadGuard();
  ASSERT_NE(guard, nullptr);
  CEntity* door = Named("sentry");
  ASSERT_NE(door, nullptr);
  int answers = 0;
  auto* answer = new DoorAnswer(int32_t(demolevel::kWebDoorNode), 30, &answers);
  Behaviors(door)->SetBehaviorInstant(answer);
  Step(10);
  // Near the second room's front wall: seen from neither the guard nor the
  // first room's nodes, so the path turns at the doorway node.
  const D3DXVECTOR3 target(300.0f, floorY, 60.0f);
  auto* move = new CMoveBehavior(target, "");
  Behaviors(guard)->SetBehavior(move);
  Step();
  ASSERT_EQ(Behaviors(guard)->GetCurrent(), move);
  std::vector<uint32_t> states = {move->state};
  D3DXVECTOR3 waitedAt(0, 0, 0);
  float yawAtPassage = 0.0f;
  for (int i = 0; i < 3000 && Behaviors(guard)->GetCurrent() == move; ++i) {
    Step();
    if (Behaviors(guard)->GetCurrent() != move) break;
    if (states.empty() || states.back() != move->state) {
      states.push_back(move->state);
      if (move->state == CMoveBehavior::WAIT) waitedAt = guard->GetPosition();
      if (move->state == CMoveBehavior::TRANSITION) yawAtPassage = guard->GetYaw();
    }
    if (move->state == CMoveBehavior::WAIT) {
      const D3DXVECTOR3 d = guard->GetPosition() - waitedAt;
      ASSERT_LT(std::hypot(d.x, d.z), 3.0f) << "stands while it waits";
    }
  }
  ASSERT_EQ(Behaviors(guard)->GetCurrent(), nullptr) << "arrived";
  const std::vector<uint32_t> expected = {CMoveBehavior::MOVE, CMoveBehavior::WAIT, CMoveBehavior::TRANSITION,
                                          CMoveBehavior::NOTHING, CMoveBehavior::MOVE};
  ASSERT_GE(states.size(), expected.size());
  EXPECT_EQ(std::vector<uint32_t>(states.begin(), states.begin() + 5), expected);
  EXPECT_GT(answers, 30) << "asked again every step while locked";
  EXPECT_NEAR(yawAtPassage, 1.0f, 1e-4f) << "faces the door's heading for the passage";
  EXPECT_LT(std::fabs(waitedAt.x), 40.0f) << "waited at the doorway";
  const D3DXVECTOR3 end = guard->GetPosition() - target;
  EXPECT_LT(std::hypot(end.x, end.z), 20.0f);
}

// A running move given a new destination keeps its path for a destination
// less than 50 units from the old one, and plans again for one farther.
TEST_F(MoveTest, ANearNewDestinationKeepsThePathAFarOnePlansAgain) {
  CEntity* guard = LoadGuard();
  ASSERT_NE(guard, nullptr);
  Step(10);
  const D3DXVECTOR3 target(-350.0f, floorY, 400.0f);
  auto* move = new CMoveBehavior(target, "");
  Behaviors(guard)->SetBehavior(move);
  Step(3);
  ASSERT_EQ(Behaviors(guard)->GetCurrent(), move);
  ASSERT_NE(move->path, nullptr);
  Behaviors(guard)->SetBehavior(new CMoveBehavior(target + D3DXVECTOR3(30, 0, 0), ""));
  EXPECT_EQ(move->targetPoint, target + D3DXVECTOR3(30, 0, 0));
  EXPECT_EQ(move->path->goal, target) << "30 units: the old path stays";
  Behaviors(guard)->SetBehavior(new CMoveBehavior(target + D3DXVECTOR3(60, 0, 0), ""));
  ASSERT_NE(move->path, nullptr);
  EXPECT_EQ(move->path->goal, target + D3DXVECTOR3(60, 0, 0)) << "60 units: planned again";
  EXPECT_EQ(Behaviors(guard)->GetNext(), nullptr) << "the requests were absorbed";
}

TEST_F(MoveTest, WithoutAReachableNodeTheMoveEndsAtOnce) {
  CEntity* guard = LoadGuard();
  ASSERT_NE(guard, nullptr);
  Step(10);
  Waypoints.Clear();
  const D3DXVECTOR3 start = guard->GetPosition();
  Behaviors(guard)->SetBehavior(new CMoveBehavior(D3DXVECTOR3(300.0f, floorY, 300.0f), ""));
  Step();
  EXPECT_EQ(Behaviors(guard)->GetCurrent(), nullptr);
  const D3DXVECTOR3 d = guard->GetPosition() - start;
  EXPECT_LT(std::hypot(d.x, d.z), 1.0f);
}

}  // namespace
