/*
 * Checks the factories that create objects by name and the global objects that exist before any
 * test runs. Local factories with small Product creators establish the rules first: the first
 * registration wins, names are case-sensitive and an unknown name gives null. The same rules are
 * then applied to the program's behaviour, data, event and brain factories, whose full name sets
 * are compared with the expected ones. The remaining tests read the log file to prove the order in
 * which the log and the game object are created and destroyed. The factories and the log are
 * shared by the whole process, so a test must not leave a new name registered.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "entity/behaviours/Behavior.h"
#include "entity/behaviours/BehaviorCatalogue.h"
#include "entity/brains/Brain.h"
#include "entity/brains/EventQueue.h"
#include "entity/abilities/RpgAb.h"
#include "entity/EntityData.h"
#include "entity/Entity.h"
#include "entity/control/GameMgr.h"
#include "base/log/LogMgr.h"
#include "physics/GlobalsPhysX.h"
#include "TestFiles.h"
#include "base/NameFactory.h"
#include "core/Profiler.h"
#include "base/files/UserDataFolder.h"

using testfiles::ReadFile;

namespace {

struct Product {
  explicit Product(int v) : value(v) {}
  int value;
};
// Counts calls of the three creators below. It is shared between tests, so a test that reads it
// has to zero it first.
int g_calls = 0;
Product* MakeOne(int) { ++g_calls; return new Product(1); }
Product* MakeTwo(int) { ++g_calls; return new Product(2); }
Product* MakeArgument(int a) { ++g_calls; return new Product(a); }

// Reduces a creator map to its names, so that a comparison fails for a missing name as well as for
// a surplus one.
template <class Map>
std::set<std::string> Names(const Map& map) {
  std::set<std::string> names;
  for (const auto& entry : map) names.insert(entry.first);
  return names;
}

}  // namespace

TEST(NameFactory, FirstRegistrationOfANameWins) {
  NameFactory<Product, int> factory;
  EXPECT_TRUE(factory.Register("a", MakeOne));
  EXPECT_FALSE(factory.Register("a", MakeTwo));
  EXPECT_TRUE(factory.Register("b", MakeArgument));
  std::unique_ptr<Product> a(factory.Create("a", 7));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->value, 1);
  std::unique_ptr<Product> b(factory.Create("b", 7));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->value, 7);  // the argument reaches the creator
}

TEST(NameFactory, UnknownOrEmptyNameGivesNullAndCallsNothing) {
  NameFactory<Product, int> factory;
  factory.Register("Action", MakeOne);
  g_calls = 0;
  // A creator is registered as "Action", so a lookup that ignored case would find it and raise
  // g_calls.
  EXPECT_EQ(factory.Create("action", 0), nullptr);  // names are case-sensitive
  EXPECT_EQ(factory.Create("", 0), nullptr);
  EXPECT_EQ(CreateByName(factory.Creators(), "Nope", 0), nullptr);
  EXPECT_EQ(g_calls, 0);
  // A null creator never gets called either.
  std::map<std::string, Product* (*)(int)> map{{"null", nullptr}};
  EXPECT_EQ(CreateByName(map, "null", 0), nullptr);
}

TEST(StartupRegistrations, LaterRegistrationOfAStartupNameKeepsTheFirst) {
  // This creator returns null on purpose: had it replaced the registered one, the Create call that
  // follows would give null instead of a CStayBehavior.
  EXPECT_FALSE(BehaviorFactory::Instance().Register("Stay", [](const XmlNode*) -> CBehavior* { return nullptr; }));
  std::unique_ptr<CBehavior> made(BehaviorFactory::Instance().Create("Stay", nullptr));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->className, "CStayBehavior");
  EXPECT_EQ(BehaviorFactory::Instance().Create("stay", nullptr), nullptr) << "names are case-sensitive";
  EXPECT_EQ(GetBrainFactory().Create("NoSuchBrain", nullptr), nullptr);
  EXPECT_EQ(EventFactory::Instance().Create("NoSuchEvent"), nullptr);
  EXPECT_EQ(DataFactory::Instance().Create("NoSuchData", nullptr), nullptr);
}

// Every name the game's entity descriptions may use is registered before
// the entry runs, and each creates an object of the right base class.
TEST(StartupRegistrations, EveryNameIsRegisteredAndCreatesItsKind) {
  // The behaviours of the catalogue that the program has.
  std::map<std::string, std::string> behaviors;
  // Rows without a factory name or without a creator are left out, because the factory cannot be
  // expected to know them.
  for (const BehaviorCatalogueRow& row : BehaviorCatalogue())
    if (row.factoryName && row.creator) behaviors[row.factoryName] = row.className;
  const std::set<std::string> data = {"fatality", "npc_fatality"};
  const std::set<std::string> events = {"Damage", "DeathRequest", "EnemySpoted", "InteractiveObject",
                                        "Ping", "PositionIO", "Question", "Sound", "Dangerous",
                                        "Speaker", "Suffer", "Wander"};
  const std::set<std::string> brains = {
      "CoverAttack", "Damage", "DangerousSound", "Die", "DoorBrain", "EnemySpotted", "Fear",
      "FireOnSeen", "FoundCorpse", "Head", "HelicopterDie", "Light", "Marker", "Slot", "Speaker",
      "Spine", "Suffer", "Teeth", "UnDangerousSound", "Wander", "MissileLauncher", "SimpleTurret"};

  std::set<std::string> behaviorNames;
  for (const auto& b : behaviors) behaviorNames.insert(b.first);
  EXPECT_EQ(Names(BehaviorFactory::Instance().Creators()), behaviorNames);
  EXPECT_EQ(Names(DataFactory::Instance().Creators()), data);
  EXPECT_EQ(Names(EventFactory::Instance().Creators()), events);
  EXPECT_EQ(Names(GetBrainFactory().Creators()), brains);

  for (const auto& b : behaviors) {
    std::unique_ptr<CBehavior> made(BehaviorFactory::Instance().Create(b.first, nullptr));
    ASSERT_NE(made, nullptr) << b.first;
    EXPECT_EQ(made->className, b.second);
  }
  for (const std::string& name : data) {
    std::unique_ptr<CData> made(DataFactory::Instance().Create(name, nullptr));
    ASSERT_NE(made, nullptr) << name;
    // The set holds just two names, so whatever is not "fatality" is "npc_fatality" and must
    // report type 2.
    EXPECT_EQ(made->GetType(), name == "fatality" ? 1 : 2);
  }
  // The type codes are fixed numbers with a gap: 10 belongs to none of the registered events, so
  // Question is 11. An event added to the set above needs an entry here too, since at() throws for
  // an absent name.
  const std::map<std::string, int> codes = {{"Sound", 0},    {"Dangerous", 1},   {"EnemySpoted", 2},
                                            {"Speaker", 3},  {"DeathRequest", 4}, {"Damage", 5},
                                            {"Suffer", 6},   {"InteractiveObject", 7}, {"Wander", 8},
                                            {"Ping", 9},     {"Question", 11},  {"PositionIO", 12}};
  for (const std::string& name : events) {
    std::unique_ptr<CEvent> made(EventFactory::Instance().Create(name));
    ASSERT_NE(made, nullptr) << name;
    EXPECT_EQ(made->type, codes.at(name)) << name;
    EXPECT_NE(made->GetData(), nullptr) << name;
  }
  // Every brain kind is in the catalogue under its element name.
  for (const std::string& name : brains) EXPECT_NE(FindBrainCatalogueEntry(name), nullptr) << name;
}

TEST(StartupObjects, PhysicsReportsArePublished) {
  ASSERT_NE(g_MoverHitReport, nullptr);
  ASSERT_NE(g_RaycastReport, nullptr);
  // The report has to start without hits, so this holds only while nothing earlier in the process
  // has cast a ray through it.
  EXPECT_TRUE(g_RaycastReport->hits.empty());
}

TEST(StartupObjects, GameObjectIsCreatedAfterTheLogAndNotInitialised) {
  ASSERT_NE(g_LogMgr, nullptr);
  EXPECT_EQ(g_LogMgr->Path(), GetUserDataFolder() + "scripts.html");
  const std::string log = ReadFile(g_LogMgr->Path());
  const size_t created = log.find("Log manager created");
  const size_t game = log.find("Creating Game");
  ASSERT_NE(created, std::string::npos);
  ASSERT_NE(game, std::string::npos);
  EXPECT_LT(created, game);
  EXPECT_FALSE(::game()->Initialised());
  EXPECT_TRUE(::game()->NotInitialised());
}

// At exit the game object (and with it the profiler) goes before the log,
// so the profiler's report of a section left open still reaches the log,
// ahead of the log's own closing row.
TEST(StartupObjects, AtExitTheGameGoesBeforeTheLog) {
  const std::string path = g_LogMgr->Path();
  // The log already has rows from this process. Remembering its size lets the search below look
  // only at what the child adds.
  const size_t before = ReadFile(path).size();
  // The child inherits copies of unwritten stdio buffers and would write them again at its exit,
  // so they are emptied before the fork.
  fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The section is deliberately never ended, which gives the profiler something to report when
    // it is destroyed.
    GetProfilerManager()->StartSection("ExitProbe", 1);
    std::exit(0);  // runs the static destructors
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A crash inside a static destructor would end the child by a signal, which this check tells
  // apart from a normal exit.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string tail = ReadFile(path).substr(before);
  const size_t open = tail.find("ExitProbe started ");
  const size_t destroyed = tail.find("Destroying Log manager");
  ASSERT_NE(open, std::string::npos) << tail;
  ASSERT_NE(destroyed, std::string::npos) << tail;
  // The row about the open section must come first: if the log were destroyed before the game
  // object, the profiler would have nowhere left to write it.
  EXPECT_LT(open, destroyed);
  EXPECT_NE(tail.find(".\\Boxes\\Profiler\\profilerManager.cpp:32"), std::string::npos);
  EXPECT_NE(tail.find("</html>"), std::string::npos);
}
