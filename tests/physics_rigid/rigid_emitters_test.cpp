// Rigid emitters: the settings files that define their kinds, and the
// bodies they throw, in a physics world made by the game object.
#include <atomic>
#include <cmath>
#include <thread>

#include "../physics_world/PhysicsWorldFixture.h"
#include "Boxes/PhysicParticles.h"
#include "PhysX/ActorShapeUtils.h"
#include "core/MathUtilRandom.h"
#include "persons/ModelTable.h"

namespace {

// A model with one box collider of half size 5 cm, registered and loaded.
int DebrisModel(const char* name, bool withCollider = true) {
  ModelRecord r;
  std::snprintf(r.Name, sizeof r.Name, "%s", name);
  // Without a collider the model still loads, but no actor can be made from it, which the hollow
  // model relies on.
  if (withCollider) {
    r.Colliders[0].Enabled = 1;
    for (float& v : r.Colliders[0].HalfSize) v = 5.0f;
    r.ColliderCount = 1;
  }
  r.ModelKind = 2;
  r.Mass = 2.0f;
  // Registration comes before loading, so that the name is known when LoadModel asks for it.
  RegisterSceneModel(name, r);
  return LoadModel(name, 0, 0, 0);
}

// Gives each test a running physics world, a model with a collider, one without, and the factory
// owned by the game object. Tests feed it settings text, queue bursts with Request and advance it
// with Step.
class RigidEmittersTest : public PhysicsWorldTest {
 protected:
  void SetUp() override {
    PhysicsWorldTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so it must be checked
    // here before the world is used.
    if (HasFatalFailure()) return;
    rock = DebrisModel("models/test/rock.msh");
    hollow = DebrisModel("models/test/hollow.msh", false);
    ASSERT_GE(rock, 0);
    factory = GetRigidEmittersFactory();
    ASSERT_NE(factory, nullptr) << "the game object makes the factory";
    // A fixed seed keeps the random values the same from run to run.
    EngineSrand(7);
  }
  void TearDown() override {
    // The world goes down first, while the models its bodies were made from are still registered.
    PhysicsWorldTest::TearDown();
    ClearSceneModels();
  }
  // Queues a burst at height y, pointing up. Nothing is spawned until the next Step. Heights are
  // in game units, 100 to one unit of the physics world.
  void Request(const std::string& kind, float y = 100.0f) {
    const float at[3] = {0, y, 0};
    const float up[3] = {0, 1, 0};
    factory->CreateEmitter(kind, at, up);
  }
  int rock = -1, hollow = -1;
  RigidEmittersFactory* factory = nullptr;
};

TEST_F(RigidEmittersTest, SettingsValuesAreReadAsTheFileGivesThem) {
  // The text mixes the accepted forms on purpose: `=`, `:` or a tab after the key, spaces or
  // commas between vector parts, a comment line, and a section that is opened twice.
  factory->LoadSettingsText("scripts/particles/a.txt",
                            "# debris\n"
                            "[plain]\n"
                            "total_num = 2\n"
                            "mesh = 300; models/test/rock.msh\n"
                            "mesh = 255; models/test/rock.msh\n"
                            "rnd_type = 5\n"
                            "collision_type = 0\n"
                            "gravity = 0 -9.8 0\n"
                            "life_time: 4\n"
                            "[other]\n"
                            "total_num\t1\n"
                            "rnd_type = 1\n"
                            "collision_type = 10\n"
                            "velocity = 1,2,3\n"
                            "[nothing]\n"
                            "life_time = 3\n"
                            "[zero]\n"
                            "total_num = 0\n"
                            "[plain]\n"
                            "life_time = 6\n");
  RigidEmitterKind plain, other, none;
  ASSERT_TRUE(factory->FindKind("plain", plain));
  ASSERT_TRUE(factory->FindKind("other", other));
  EXPECT_FALSE(factory->FindKind("nothing", none)) << "no total_num: not a kind";
  EXPECT_FALSE(factory->FindKind("zero", none));
  EXPECT_EQ(plain.name, "plain");
  ASSERT_EQ(plain.meshes.size(), 1u) << "slot 255 is no slot";
  // The slot is cut to its low eight bits: 300 - 256 = 44. Slot 255 fits a byte but is refused, so
  // one mesh is left of the two lines.
  EXPECT_EQ(plain.meshes.begin()->first, 44) << "slot 300 wraps to a byte";
  EXPECT_EQ(plain.meshes.begin()->second, rock);
  EXPECT_EQ(plain.rndType, 0) << "a random type above 1 becomes 0";
  EXPECT_EQ(plain.collisionType, '0') << "the character code of the digit";
  EXPECT_EQ(plain.gravity[1], -9.8f);
  EXPECT_EQ(plain.lifeTime, 6.0f) << "a repeated section continues; the last line wins";
  EXPECT_EQ(plain.gravityLifeTime, 3.402823466e+38f) << "default: gravity for the whole life";
  EXPECT_EQ(other.rndType, 1);
  EXPECT_EQ(other.collisionType, 0) << "two characters do not convert";
  EXPECT_EQ(other.velocity[2], 3.0f);
  // The length is a setting of its own and is not derived from the velocity: 1,2,3 has a length of
  // about 3.74, yet the default 1 stays.
  EXPECT_EQ(other.velocityLen, 1.0f);
  EXPECT_EQ(other.minScale[0], 1.0f);

  // The first file that defines a name keeps it.
  factory->LoadSettingsText("scripts/particles/b.txt", "[plain]\ntotal_num = 9\n");
  // Repeated sections merge within one text but not across texts, so the total stays 2 and does
  // not become 9.
  ASSERT_TRUE(factory->FindKind("plain", plain));
  EXPECT_EQ(plain.totalNum, 2);
}

TEST_F(RigidEmittersTest, BrokenOrOutOfRangeSettingsAreLoggedWithTheFileName) {
  struct Case {
    const char* file;
    std::string text;
    const char* kind;  // the kind that must not be in the table
  };
  // A null kind marks a text whose section survives in spite of its bad lines. In the last case
  // the explicit length of 20 keeps the zero byte after the `1`, where a plain C string would end,
  // so the number does not convert.
  const Case cases[] = {
      {"scripts/particles/noname.txt", "[cut]\ntotal_num = 1\nmesh = 3\nemitter = 4;\n", nullptr},
      {"scripts/particles/huge.txt", "[huge]\ntotal_num = 100000000\nmesh = 0; models/test/rock.msh\n", "huge"},
      {"scripts/particles/neg.txt", "[neg]\ntotal_num = -4\n", "neg"},
      {"scripts/particles/many.txt", "[many]\ntotal_num = 1001\n", "many"},
      {"scripts/particles/binary.txt", std::string("[bin]\ntotal_num = 1\0\xff\x01", 20), "bin"},
  };
  for (const Case& c : cases) {
    factory->LoadSettingsText(c.file, c.text);
    EXPECT_NE(Log().find(c.file), std::string::npos) << c.file << ": a log row names the file";
    RigidEmitterKind k;
    if (c.kind) EXPECT_FALSE(factory->FindKind(c.kind, k)) << c.file;
  }
  // A slot without a file name adds no mesh; the rest of the section stays.
  RigidEmitterKind cut;
  // The section has a valid total_num, so it is a kind, while `mesh = 3` lacks the file part and
  // `emitter = 4;` has an empty one.
  ASSERT_TRUE(factory->FindKind("cut", cut));
  EXPECT_TRUE(cut.meshes.empty());
  EXPECT_TRUE(cut.emitters.empty());
}

TEST_F(RigidEmittersTest, IntegerConversionsNeedTheWholeText) {
  struct Case {
    const char* text;
    uint32_t u;
    int32_t i;
  };
  // The fallback is 7 throughout, so a 7 means the text was refused. "-3" converts only as signed,
  // and 4294967295 is the largest unsigned value but too big for a signed one. Hexadecimal,
  // trailing letters and overflow are refused by both.
  const Case cases[] = {{"12", 12, 12}, {"-3", 7, -3}, {"4x", 7, 7}, {"", 7, 7},
                        {"0x10", 7, 7}, {"99999999999", 7, 7}, {"4294967295", 4294967295u, 7}};
  for (const Case& c : cases) {
    EXPECT_EQ(rigidsettings::ParseUnsignedOr(c.text, 7), c.u) << c.text;
    EXPECT_EQ(rigidsettings::ParseIntOr(c.text, 7), c.i) << c.text;
  }
  // The result is the character code of the digit, not its value, so "5" gives '5' and a non-digit
  // gives the fallback.
  EXPECT_EQ(rigidsettings::ParseByteOr("5", 1), '5');
  EXPECT_EQ(rigidsettings::ParseByteOr("a", 1), 1);
}

TEST_F(RigidEmittersTest, BurstsAreSpreadOverStepsAtFivePerRequest) {
  factory->LoadSettingsText("k.txt",
                            "[pair]\ntotal_num = 3\nlife_time = 10\n"
                            "mesh = 0; models/test/rock.msh\nmesh = 1; models/test/rock.msh\n"
                            "[five]\ntotal_num = 5\nlife_time = 10\nmesh = 0; models/test/rock.msh\n");
  Request("pair");
  // The total counts for each mesh: 3 bodies times 2 meshes makes 6 pending.
  EXPECT_EQ(factory->PendingCount(), 6u);
  factory->Step(0.02f);
  // One request gives at most five bodies in a step, so the sixth waits for the next one.
  EXPECT_EQ(factory->ParticleCount(), 5u);
  factory->Step(0.02f);
  EXPECT_EQ(factory->ParticleCount(), 6u);
  EXPECT_EQ(factory->PendingCount(), 0u);

  factory->ClearParticles();
  for (int i = 0; i < 4; ++i) Request("five");
  factory->Step(0.02f);
  // A step goes on to the next request until it has made more than 10 bodies: 5, 10, 15, then it
  // stops. The count starts anew in each step, since the next one still adds the last five with 15
  // already alive.
  EXPECT_EQ(factory->ParticleCount(), 15u) << "after two groups the count is 10, not more than 10";
  factory->Step(0.02f);
  EXPECT_EQ(factory->ParticleCount(), 20u);

  // Unknown and empty names queue nothing; neither do non-finite points.
  Request("nosuch");
  Request("");
  const float bad[3] = {NAN, 0, 0}, up[3] = {0, 1, 0};
  factory->CreateEmitter("five", bad, up);
  EXPECT_EQ(factory->PendingCount(), 0u);
}

TEST_F(RigidEmittersTest, DebrisFallsByItsOwnGravityAndDiesAtTheEndOfItsLife) {
  // Both kinds start at rest because velocity_len is 0, so any change in height comes from gravity
  // alone. Only the first kind sets a gravity.
  factory->LoadSettingsText("k.txt",
                            "[debris]\ntotal_num = 1\nlife_time = 0.5\ngravity = 0 -20 0\n"
                            "velocity_len = 0\nmesh = 0; models/test/rock.msh\n"
                            "[floating]\ntotal_num = 1\nlife_time = 0.5\nvelocity_len = 0\ncollision_type = 1\n"
                            "mesh = 0; models/test/rock.msh\n");
  // Height 1000 in game units is 10 in the physics world, the height the checks at the end start
  // from.
  Request("debris", 1000.0f);
  Request("floating", 1000.0f);
  const float dt = 0.05f;
  factory->Step(dt);
  ASSERT_EQ(factory->ParticleCount(), 2u);
  RigidParticle debris, floating;
  ASSERT_TRUE(factory->ParticleAt(0, debris));
  ASSERT_TRUE(factory->ParticleAt(1, floating));
  ASSERT_NE(debris.actor, nullptr);
  ASSERT_NE(floating.actor, nullptr);
  NxShape* const* shapes = debris.actor->getShapes();
  // The debris kind sets no collision_type and keeps the default number 0, which gives group 18;
  // the text "1" gives group 2.
  EXPECT_EQ(shapes[0]->getGroup(), 18) << "collision type 0";
  EXPECT_EQ(floating.actor->getShapes()[0]->getGroup(), 2);

  int steps = 0;
  float debrisY = 0, floatingY = 0;
  // The limit of 100 steps ends the loop if the bodies are never deleted.
  while (factory->ParticleCount() == 2 && steps < 100) {
    factory->ApplyForces(dt);
    world->startSimulation(dt);
    world->fetchResults();
    ASSERT_TRUE(factory->ParticleAt(0, debris));
    ASSERT_TRUE(factory->ParticleAt(1, floating));
    // Positions must be read before Step, which may delete the bodies and their actors.
    debrisY = debris.actor->getGlobalPosition().y;
    floatingY = floating.actor->getGlobalPosition().y;
    factory->Step(dt);
    ++steps;
  }
  // The Step that spawned the bodies adds nothing to their age: ten later steps of 0.05 s make 0.5
  // s. If it counted, nine would be enough.
  EXPECT_EQ(steps, 10) << "deleted in the first step with age >= 0.5 s";
  EXPECT_EQ(factory->ParticleCount(), 0u);
  // Before the end: the kind's gravity pulled one down, the scene's did not
  // pull the other.
  EXPECT_LT(debrisY, 9.5f);
  EXPECT_NEAR(floatingY, 10.0f, 1e-3f);
}

TEST_F(RigidEmittersTest, ABodyWithoutAnActorIsDeletedByTheStepThatMadeIt) {
  // The model has no collider: no actor can be made for it.
  factory->LoadSettingsText("k.txt", "[ghost]\ntotal_num = 2\nlife_time = 30\nmesh = 0; models/test/hollow.msh\n");
  Request("ghost");
  factory->Step(0.02f);
  // The life of 30 s is far from over after one step of 0.02 s, so the missing actor is what
  // removes the bodies.
  EXPECT_EQ(factory->ParticleCount(), 0u);
  EXPECT_EQ(factory->PendingCount(), 0u);
}

TEST_F(RigidEmittersTest, TheFrameDrawsWhileTheStepSpawnsAndDeletes) {
  // The life of 0.01 s is shorter than a step of 0.02 s, so bodies come and go constantly while
  // the other thread draws.
  factory->LoadSettingsText("k.txt", "[spark]\ntotal_num = 3\nlife_time = 0.01\nmesh = 0; models/test/rock.msh\n");
  std::atomic<bool> stop{false};
  // This thread plays the physics step and the main thread the frame. The test checks no drawn
  // result; it has to get through 300 rounds without a crash or a deadlock.
  std::thread step([&] {
    for (int i = 0; i < 300; ++i) {
      Request("spark");
      factory->ApplyForces(0.02f);
      factory->Step(0.02f);
    }
    stop = true;
  });
  while (!stop) factory->Draw(0.02f);
  // The join must come before the factory is stepped from this thread, so that only one thread
  // does so at a time.
  step.join();
  // Sparks of the last round may still be alive here; one more round takes them past their life,
  // and none may be left.
  factory->ApplyForces(1.0f);
  factory->Step(0.02f);
  EXPECT_EQ(factory->ParticleCount(), 0u);
}

}  // namespace
