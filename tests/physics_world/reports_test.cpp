// Contact and trigger reports reaching the handler tables and the game
// bodies, the contact-modify clamp and the SDK utility classes.
#include <cstring>

#include "PhysicsWorldFixture.h"
#include "physics/bodies/DynamicBody.h"
#include "core/ConsoleVars.h"

namespace {

struct Seen {
  int starts = 0, ends = 0, touches = 0;
  int enters = 0, leaves = 0, stays = 0;
  NxActor* actor0 = nullptr;
};
Seen g_seen;

void RecordContact(NxContactPair& pair, NxU32 events) {
  if (events & NX_NOTIFY_ON_START_TOUCH) ++g_seen.starts;
  if (events & NX_NOTIFY_ON_END_TOUCH) ++g_seen.ends;
  if (events & NX_NOTIFY_ON_TOUCH) ++g_seen.touches;
  g_seen.actor0 = pair.actors[0];
}

void RecordTrigger(NxShape&, NxShape&, NxTriggerFlag status) {
  if (status & NX_TRIGGER_ON_ENTER) ++g_seen.enters;
  if (status & NX_TRIGGER_ON_LEAVE) ++g_seen.leaves;
  if (status & NX_TRIGGER_ON_STAY) ++g_seen.stays;
}

}  // namespace

TEST_F(PhysicsSceneTest, ContactStartAndEndReachTheTableAndTheGameBody) {
  g_seen = Seen();
  world->m_contactHandlers[kActorGroupGameBody][kActorGroupTerrain] = RecordContact;
  world->m_contactHandlers[kActorGroupTerrain][kActorGroupGameBody] = RecordContact;
  ASSERT_NE(MakeFloor(), nullptr);
  auto* body = new GameDynamicBody();
  // Set down just above the floor, so that it does not bounce.
  NxActor* box = MakeBox(0.255f, 0.25f, kActorGroupGameBody, 2);
  ASSERT_NE(box, nullptr);
  body->SetActor(box);
  world->m_gameDynBodies.push_back(body);
  Step(60);
  EXPECT_EQ(g_seen.starts, 1);
  EXPECT_EQ(g_seen.ends, 0);
  EXPECT_NE(body->m_gameObject->lastContactEvents, 0u);
  EXPECT_NE(body->m_gameObject->lastContactEvents, 0u);
  // Lifted clear of the floor: the contact ends, once.
  box->setGlobalPosition(NxVec3(0, 5, 0));
  box->setLinearVelocity(NxVec3(0, 0, 0));
  Step(3);
  EXPECT_EQ(g_seen.ends, 1);
  EXPECT_EQ(g_seen.starts, 1);
}

TEST_F(PhysicsSceneTest, ContactsBetweenGroupsWithoutAnEntryReachNoHandler) {
  g_seen = Seen();
  world->m_contactHandlers[kActorGroupRagdoll][kActorGroupTerrain] = RecordContact;
  ASSERT_NE(MakeFloor(), nullptr);
  auto* body = new GameDynamicBody();
  body->SetActor(MakeBox(0.3f, 0.25f, kActorGroupGameBody, 2));
  world->m_gameDynBodies.push_back(body);
  Step(30);
  EXPECT_EQ(g_seen.starts + g_seen.touches, 0);
  // The game body still took the contact.
  EXPECT_NE(body->m_gameObject->lastContactEvents, 0u);
}

TEST_F(PhysicsSceneTest, TriggerBoxReportsEnterAndLeaveOnceEach) {
  g_seen = Seen();
  const NxActorGroup triggerGroup = 5, moverGroup = 4;
  world->m_triggerHandlers[triggerGroup][moverGroup] = RecordTrigger;
  NxBoxShapeDesc zone;
  zone.dimensions = NxVec3(1, 1, 1);
  zone.shapeFlags |= NX_TRIGGER_ON_ENTER | NX_TRIGGER_ON_LEAVE;
  NxActorDesc zoneDesc;
  zoneDesc.shapes.pushBack(&zone);
  zoneDesc.group = triggerGroup;
  zoneDesc.globalPose.t = NxVec3(0, 1, 0);
  ASSERT_NE(scene().createActor(zoneDesc), nullptr);
  // A box that falls through the zone (no floor below).
  NxActor* box = MakeBox(4.0f, 0.2f, moverGroup, 2);
  ASSERT_NE(box, nullptr);
  Step(90);
  EXPECT_LT(box->getGlobalPosition().y, -1.0f);
  EXPECT_EQ(g_seen.enters, 1);
  EXPECT_EQ(g_seen.leaves, 1);
  EXPECT_EQ(g_seen.stays, 0);  // the zone does not ask for stay reports
}

TEST_F(PhysicsWorldTest, ContactModifyClampsTheImpulseByTheErrorLength) {
  const float mult1 = cv::mult1, mult2 = cv::mult2;
  cv::mult1 = 1.0f;
  cv::mult2 = 2.5f;
  NxContactCallbackData data;
  data.error = NxVec3(0, 0.1f, 0);
  NxU32 changed = 0;
  EXPECT_TRUE(world->m_contactModify.onContactConstraint(changed, nullptr, nullptr, 0, 0, data));
  EXPECT_EQ(changed, 3u);
  EXPECT_FLOAT_EQ(data.minImpulse, 0.1f);
  EXPECT_FLOAT_EQ(data.maxImpulse, 0.025f);
  cv::mult1 = mult1;
  cv::mult2 = mult2;
}

TEST(PhysXSdkUtils, MemoryWriteBufferGrowsBySizePlus4096AndReadsBack) {
  MemoryWriteBuffer out;
  const char ten[10] = "012345678";
  out.storeBuffer(ten, 10);
  EXPECT_EQ(out.maxSize, 10u + 4096u);
  std::vector<char> big(5000, 'x');
  out.storeBuffer(big.data(), 5000);
  EXPECT_EQ(out.currentSize, 5010u);
  EXPECT_EQ(out.maxSize, 5010u + 4096u);
  out.storeDword(0xA1B2C3D4u).storeFloat(1.5f).storeByte(7).storeWord(0x1234).storeDouble(-2.25);
  EXPECT_EQ(out.readDword(), 0u);  // reads of a write buffer do nothing
  MemoryReadBuffer in(out.data, out.currentSize);
  char first[10];
  in.readBuffer(first, 10);
  EXPECT_EQ(std::memcmp(first, ten, 10), 0);
  std::vector<char> skip(5000);
  in.readBuffer(skip.data(), 5000);
  EXPECT_EQ(in.readDword(), 0xA1B2C3D4u);
  EXPECT_EQ(in.readFloat(), 1.5f);
  EXPECT_EQ(in.readByte(), 7);
  EXPECT_EQ(in.readWord(), 0x1234);
  EXPECT_EQ(in.readDouble(), -2.25);
  // Past the end: zeros, never a read beyond the block.
  EXPECT_EQ(in.readDword(), 0u);
}

TEST_F(PhysicsWorldTest, ErrorStreamLogsAssertionsAndPrintsButNotErrors) {
  ErrorStream& stream = world->m_errorStream;
  stream.reportError(NXE_INVALID_PARAMETER, "quiet error", "f.cpp", 1);
  EXPECT_EQ(stream.reportAssertViolation("bad thing", "sdk.cpp", 42), NX_AR_BREAKPOINT);
  stream.print("sdk says hello");
  const std::string log = Log();
  EXPECT_EQ(log.find("quiet error"), std::string::npos);
  EXPECT_NE(log.find("access violation : bad thing (sdk.cpp line 42)"), std::string::npos);
  EXPECT_NE(log.find("sdk says hello"), std::string::npos);
}

TEST_F(PhysicsSceneTest, OnlyDynamicGameBodiesTakeTheirContacts) {
  // A static actor in the game-body group with an owner record: a box
  // landing on it is handled, the static actor is not.
  NxBoxShapeDesc slab;
  slab.dimensions = NxVec3(2, 0.1f, 2);
  slab.group = 2;
  NxActorDesc slabDesc;
  slabDesc.shapes.pushBack(&slab);
  slabDesc.group = kActorGroupGameBody;
  NxActor* ground = scene().createActor(slabDesc);
  ASSERT_NE(ground, nullptr);
  auto* staticBody = new GameDynamicBody();
  staticBody->SetActor(ground);
  auto* falling = new GameDynamicBody();
  falling->SetActor(MakeBox(0.8f, 0.2f, kActorGroupGameBody, 2));
  world->m_gameDynBodies = {staticBody, falling};
  Step(60);
  EXPECT_NE(falling->m_gameObject->lastContactEvents, 0u);
  EXPECT_EQ(staticBody->m_gameObject->lastContactEvents, 0u);
}

// A body that keeps the event bits of every contact it takes, with the other actor.
class RecordingBody : public GameDynamicBody {
 public:
  void onContactNotify(NxActor* other, NxContactPair&, NxU32 events) override { seen.push_back({other, events}); }
  std::vector<std::pair<NxActor*, NxU32>> seen;
};

TEST_F(PhysicsSceneTest, ReleasedActorSkipsTheTableButTheOtherBodyIsStillHandled) {
  g_seen = Seen();
  world->m_contactHandlers[kActorGroupGameBody][kActorGroupGameBody] = RecordContact;
  ASSERT_NE(MakeFloor(), nullptr);
  auto* lower = new RecordingBody();
  lower->SetActor(MakeBox(0.201f, 0.2f, kActorGroupGameBody, 2));
  NxActor* upper = MakeBox(0.605f, 0.2f, kActorGroupGameBody, 2);
  ASSERT_NE(upper, nullptr);
  world->m_gameDynBodies = {lower};
  Step(60);
  ASSERT_EQ(g_seen.starts, 1);  // the two boxes touch
  const int endsBefore = g_seen.ends;
  lower->seen.clear();
  scene().releaseActor(*upper);
  Step(2);
  EXPECT_EQ(g_seen.ends, endsBefore);  // the pair named a released actor
  int endsWithReleased = 0;
  for (const auto& e : lower->seen)
    if (e.first == upper && (e.second & NX_NOTIFY_ON_END_TOUCH)) ++endsWithReleased;
  EXPECT_EQ(endsWithReleased, 1);
}
