// Explosion types from the settings text, the damage falloff, and what an
// explosion of an unknown type does.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../support/TestFiles.h"
#include "core/StepTime.h"
#include "base/log/LogMgr.h"
#include "physics/Explosions.h"

namespace {

// Feeds short XML texts to the explosion manager and checks the types it reads, the damage of a
// single explosion and how long active ones last. Each case sets its own types, and TearDown
// destroys the manager so that they don't carry over into the next case. An explosion is either
// built on the stack and asked directly, or added to the manager and aged by RunExplosions, which
// takes no step argument and relies on the shared step time.
class ExplosionTypesTest : public ::testing::Test {
 protected:
  void TearDown() override { DestroyExplosionManager(); }
};

TEST_F(ExplosionTypesTest, AttributesByNameAndLaterTypesReplaceEarlier) {
  // The lowercase maxhpdamage of 7 follows the real maxHpDamage of 100, so a match that ignored
  // case would leave 7. Grenade appears twice, with a lifeTime of 9 and then 0.3.
  SetExplosionManagerFromText(
      "<root>"
      "<Grenade maxHpDamage=\"1\" lifeTime=\"9\"/>"
      "<Mine maxHpDamage=\"100\" maxImpulse=\"-5\" scaleSpeed=\"1000\" lifeTime=\"0.5\" frontSize=\"50\""
      " sound1=\"a.wav\" bigsound=\"b.wav\" physXParticles1=\"stones\" emitter=\"e.emt\" emitter2=\"f.emt\""
      " other=\"x\" maxhpdamage=\"7\"/>"
      "<Grenade maxHpDamage=\"300\" scaleSpeed=\"1500\" lifeTime=\"0.3\" frontSize=\"200\"/>"
      "</root>");
  const ExplosionType* mine = GetExplosionManager()->FindType("Mine");
  ASSERT_NE(mine, nullptr);
  EXPECT_FLOAT_EQ(mine->maxHpDamage, 100.0f) << "attribute names are exact";
  EXPECT_FLOAT_EQ(mine->maxImpulse, -5.0f);
  EXPECT_FLOAT_EQ(mine->frontSize, 50.0f);
  EXPECT_EQ(mine->sounds, (std::vector<std::string>{"a.wav", "b.wav"}));
  EXPECT_EQ(mine->physXParticles, (std::vector<std::string>{"stones"}));
  EXPECT_EQ(mine->emitters, (std::vector<std::string>{"e.emt", "f.emt"}));
  const ExplosionType* grenade = GetExplosionManager()->FindType("Grenade");
  ASSERT_NE(grenade, nullptr);
  EXPECT_FLOAT_EQ(grenade->maxHpDamage, 300.0f);
  EXPECT_FLOAT_EQ(grenade->lifeTime, 0.3f) << "the later element replaces the earlier";
}

TEST_F(ExplosionTypesTest, DamageFallsToZeroAtTheReachAndGrowsPastIt) {
  SetExplosionManagerFromText("<root><Grenade maxHpDamage=\"300\" scaleSpeed=\"1500\" lifeTime=\"0.3\"/></root>");
  const float centre[3] = {100, 0, 0};
  CSphericalExplosion e(centre, "Grenade");
  const float step = 0.5f;
  struct Case {
    float x;
    float damage;
  };
  // Reach = lifeTime x scaleSpeed = 450.
  const Case cases[] = {{100, 150.0f}, {325, 75.0f}, {550, 0.0f}, {775, 75.0f}, {1000, 150.0f}};
  for (const Case& c : cases) {
    const float p[3] = {c.x, 0, 0};
    EXPECT_NEAR(e.DamageAt(p, step), c.damage, 1e-3f) << "at " << c.x;
  }
  EXPECT_FLOAT_EQ(e.frontRadius, 1.0f);
  EXPECT_TRUE(e.playerPass && e.personsPass && e.levelObjectsPass && e.bodiesPass);
}

TEST_F(ExplosionTypesTest, UnknownTypeIsZeroLoggedOnceAndFinishesAtOnce) {
  testfiles::TempDir dir;
  {
    LogMgr log(dir / "log.html");
    SetExplosionManagerFromText("<root><Grenade lifeTime=\"0.3\" scaleSpeed=\"10\"/></root>");
    const float at[3] = {0, 0, 0};
    GetStepTime()->step = 1.0f / 60.0f;
    for (int i = 0; i < 2; ++i) addSphericalExplosion(at, "Napalm");
    addSphericalExplosion(at, "Grenade");
    ASSERT_EQ(GetExplosionManager()->ActiveCount(), 3u);
    // Read before RunExplosions, which drops this explosion from the active list.
    const CExplosion& unknown = *GetExplosionManager()->Active().front();
    EXPECT_FALSE(unknown.known);
    EXPECT_EQ(unknown.maxHpDamage, 0.0f);
    EXPECT_EQ(unknown.remainingLife, 0.0f);
    EXPECT_EQ(unknown.lifeTime, 0.0f);
    RunExplosions();
    EXPECT_EQ(GetExplosionManager()->ActiveCount(), 1u) << "the unknown ones finish at their first update";
    // A life of 0.3 s is 18 steps of 1/60 s, so 20 more updates outlast the Grenade.
    for (int i = 0; i < 20; ++i) RunExplosions();
    EXPECT_EQ(GetExplosionManager()->ActiveCount(), 0u);
  }
  // Read only after the block above has destroyed the LogMgr writing this file.
  std::ifstream in(dir / "log.html");
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  size_t count = 0;
  for (size_t at = s.find("unknown explosion type Napalm"); at != std::string::npos;
       at = s.find("unknown explosion type Napalm", at + 1))
    ++count;
  // Two Napalm explosions were added, yet the name is logged once.
  EXPECT_EQ(count, 1u);
  DestroyStepTime();
}

}  // namespace
