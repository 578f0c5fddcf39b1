// The script runtime's saved-game files: the script factory's ".sfsav" and
// the main hero's ".mhsav", written and read back, and damaged files
// refused with a log row naming them and nothing changed (the suite also
// runs under AddressSanitizer).
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "GameDir.h"
#include "base/log/LogMgr.h"
#include "scripts/ScriptFactory.h"
#include "scripts/heroScriptSystem.h"
#include "sound/AlarmMusic.h"
#include "world/LevelTrigger.h"
#include "world/SceneRecords.h"

namespace {

// Writes script factories and hero states into string streams, loads the bytes into second objects
// and compares the two. The fixture gives each test a game folder with two small scripts and a log
// inside it, and refusals are counted by searching that log. Both file kinds share one damage
// table, which receives the loader and the state check as callables. The hero test also works
// through the globals Waypoints, TriggersEnabled and the alarm music: it sets them before the
// save, spoils them before the load and clears the last one and the web at the end.
class ScriptSaveFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.entered());
    log = std::make_unique<LogMgr>(dir / "log.html");
    ASSERT_TRUE(dir.Write("scripts/a.script", "x = 1"));
    ASSERT_TRUE(dir.Write("scripts/b.script", "y = 2"));
  }
  // Destroys the log manager while `dir` still exists, because its log file lies in that folder.
  void TearDown() override { log.reset(); }
  // Counts occurrences, not lines: the search resumes one character after each hit. A row that
  // named the file twice would count as two, so the callers' rows + 1 asks for the name exactly
  // once.
  size_t Rows(const std::string& text) const {
    const std::string all = testfiles::ReadFile(dir / "log.html");
    size_t n = 0;
    for (size_t p = all.find(text); p != std::string::npos; p = all.find(text, p + 1)) ++n;
    return n;
  }
  // Every way of damaging `file` in the table: each load is refused with
  // one log row naming `name`, and `unchanged` still holds afterwards.
  template <class LoadFn, class CheckFn>
  void DamagedCopiesAreRefused(const std::string& file, const std::string& name, size_t versionAt, LoadFn load,
                               CheckFn unchanged) {
    struct Case {
      std::string what;
      std::string bytes;
    };
    std::vector<Case> cases;
    // Covers each proper prefix, from the empty file (cut 0) to the one that lacks only its last
    // byte; the whole file is not among them.
    for (size_t cut = 0; cut < file.size(); ++cut) cases.push_back({"cut at " + std::to_string(cut), file.substr(0, cut)});
    std::string version = file;
    version[versionAt] = char(0x7f);
    cases.push_back({"newer library version", version});
    // Has the length of the real file, so the refusal must come from the content.
    cases.push_back({"not an archive", std::string(file.size(), 'x')});
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // Counted afresh for each case, since the log keeps the rows of the earlier ones.
      const size_t rows = Rows(name);
      std::istringstream in(c.bytes);
      EXPECT_FALSE(load(in));
      EXPECT_EQ(Rows(name), rows + 1);
      unchanged();
    }
    // Bytes changed anywhere: refused or read, never a crash or an overread.
    for (size_t at = 0; at < file.size(); ++at) {
      std::string flipped = file;
      // XOR with 0xff inverts all eight bits, so the byte is certain to differ from the original.
      flipped[at] = char(flipped[at] ^ 0xff);
      std::istringstream in(flipped);
      // Neither the result nor `unchanged` is checked: a flip inside a stored number can still be
      // a readable file, and loading it replaces the state.
      load(in);
    }
  }

  testfiles::GameDir dir;
  std::unique_ptr<LogMgr> log;
};

TEST_F(ScriptSaveFiles, ScriptObjectsAndVariablesComeBack) {
  ScriptFactory factory;
  factory.AddScript("level", "scripts/a.script", 0, -1);
  factory.AddScript("person 3", "scripts/b.script", 3, 3);
  ASSERT_EQ(factory.Count(), 2u);
  GameScript* level = factory.Find("level");
  level->RegVar("doors", 4.0f);
  // The four values differ from each other, so two fields swapped between Save and Load would
  // show.
  level->waiting = 1;
  level->waitCounter = 2.5f;
  level->frameCounter = 3;
  level->updateFrequency = 5;
  factory.Find("person 3")->active = 0;
  factory.Find("person 3")->deleteFlag = 1;
  factory.RegGlobalVar("alarm", 7.0f);
  std::ostringstream out;
  ASSERT_TRUE(factory.Save(out));
  const std::string file = out.str();

  ScriptFactory loaded;
  // A script already present has to vanish: the count expected after the load is 2, not 3, so
  // loading replaces the list and does not merge into it.
  loaded.AddScript("other", "scripts/b.script", 0, -1);
  std::istringstream in(file);
  ASSERT_TRUE(loaded.Load(in, "l.sfsav"));
  ASSERT_EQ(loaded.Count(), 2u);
  EXPECT_EQ(loaded.Find("other"), nullptr);
  GameScript* g = loaded.Find("level");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->file, "scripts/a.script");
  EXPECT_FLOAT_EQ(g->GetVar("doors"), 4.0f);
  EXPECT_EQ(g->waiting, 1);
  EXPECT_FLOAT_EQ(g->waitCounter, 2.5f);
  EXPECT_EQ(g->frameCounter, 3);
  EXPECT_EQ(g->updateFrequency, 5);
  EXPECT_EQ(g->ownerType, 0);
  GameScript* p = loaded.Find("person 3");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->active, 0);
  EXPECT_EQ(p->deleteFlag, 1);
  EXPECT_EQ(p->ownerId, 3);
  EXPECT_FLOAT_EQ(loaded.GetGlobalVar("alarm"), 7.0f);
  // The texts are read again from the script files.
  EXPECT_FALSE(loaded.Chunks().Find("scripts/a.script").empty());
  std::ostringstream again;
  ASSERT_TRUE(loaded.Save(again));
  // Comparing the bytes also covers fields not named above, and it needs scripts and variables to
  // be written in the same order after a load.
  EXPECT_EQ(again.str(), file);
}

TEST_F(ScriptSaveFiles, AnEmptyFactoryWritesTwoZeroCounts) {
  ScriptFactory empty;
  std::ostringstream out;
  ASSERT_TRUE(empty.Save(out));
  ScriptFactory loaded;
  // Set beforehand so that the stored zero count has something to clear.
  loaded.RegGlobalVar("x", 1.0f);
  std::istringstream in(out.str());
  ASSERT_TRUE(loaded.Load(in, "e.sfsav"));
  EXPECT_EQ(loaded.Count(), 0u);
  EXPECT_TRUE(loaded.globalVariables.empty());
}

TEST_F(ScriptSaveFiles, DamagedScriptFilesAreRefused) {
  ScriptFactory factory;
  factory.AddScript("level", "scripts/a.script", 0, -1);
  factory.Find("level")->RegVar("doors", 4.0f);
  factory.RegGlobalVar("alarm", 7.0f);
  std::ostringstream out;
  ASSERT_TRUE(factory.Save(out));
  // One factory is the target of all damaged copies in turn, so anything a refused load left
  // behind would still be there at the next check.
  ScriptFactory running;
  running.AddScript("keep", "scripts/b.script", 0, -1);
  running.RegGlobalVar("kept", 1.0f);
  // The library version follows the length-prefixed signature.
  DamagedCopiesAreRefused(
      out.str(), "damaged.sfsav", 8 + 22, [&](std::istream& in) { return running.Load(in, "damaged.sfsav"); },
      [&] {
        // An ASSERT inside a lambda returns from the lambda only, which is why the lambda must
        // return void.
        ASSERT_NE(running.Find("keep"), nullptr);
        EXPECT_FLOAT_EQ(running.GetGlobalVar("kept"), 1.0f);
      });
  // A script file name that leaves the game folder.
  ScriptFactory escaping;
  escaping.AddScript("level", "scripts/a.script", 0, -1);
  // Changed after AddScript, so the script is created from a real file and only the saved name
  // points outside. Save writes it without complaint; the refusal is Load's task.
  escaping.Find("level")->file = "../../etc/x.script";
  std::ostringstream bad;
  ASSERT_TRUE(escaping.Save(bad));
  ScriptFactory kept;
  kept.AddScript("keep", "scripts/b.script", 0, -1);
  std::istringstream in(bad.str());
  EXPECT_FALSE(kept.Load(in, "escaping.sfsav"));
  EXPECT_NE(kept.Find("keep"), nullptr);
}

// Group numbers of the waypoint nodes: one node per group 0..9.
void MakeWeb() {
  // The web is global, so nodes from elsewhere must go before the ten are added.
  Waypoints.Clear();
  for (int g = 0; g < 10; ++g) {
    WaypointNode node;
    node.group = g;
    node.enabled = 1;
    Waypoints.nodes.push_back(node);
    // One empty link entry per node keeps `links` as long as `nodes`.
    Waypoints.links.emplace_back();
  }
}

TEST_F(ScriptSaveFiles, TheHeroStateKeepsItsValuesAndTheSwitchedOffGroups) {
  MakeWeb();
  HeroStateAbilities hero;
  hero.AddDisabledGroup(3);
  hero.AddDisabledGroup(7);
  // Adding 3 a second time changes nothing: 3, 7, 3 gives {3, 7}.
  hero.AddDisabledGroup(3);
  EXPECT_EQ(hero.DisabledGroups(), (std::vector<int32_t>{3, 7}));
  hero.saved.counters[1] = 12;
  hero.saved.index = 4;
  TriggersEnabled = 1;
  AlarmMusicManager::Instance()->m_AlarmLevel = 40.0f;
  std::ostringstream out;
  ASSERT_TRUE(hero.Save(out));
  const std::string file = out.str();

  HeroStateAbilities loaded;
  // Group 1 is missing from the file, so it must be gone after the load.
  loaded.AddDisabledGroup(1);
  // With all nodes off, the eight that end up on can only have been switched on by Load.
  for (WaypointNode& n : Waypoints.nodes) n.enabled = 0;
  TriggersEnabled = 0;
  AlarmMusicManager::Instance()->m_AlarmLevel = 0.0f;
  std::istringstream in(file);
  ASSERT_TRUE(loaded.Load(in, "l.mhsav")) << testfiles::ReadFile(dir / "log.html");
  EXPECT_EQ(loaded.DisabledGroups(), (std::vector<int32_t>{3, 7}));
  EXPECT_EQ(loaded.saved.counters[1], 12);
  EXPECT_EQ(loaded.saved.index, 4);
  // The test never sets this angle; the expected number is pi rounded to a float.
  EXPECT_FLOAT_EQ(loaded.saved.angles[0], 3.14159274f);
  EXPECT_EQ(TriggersEnabled.load(), 1);
  EXPECT_FLOAT_EQ(AlarmMusicManager::Instance()->m_AlarmLevel, 40.0f);
  // Every group but 3 and 7 is on, whatever it was before the load.
  for (const WaypointNode& n : Waypoints.nodes) EXPECT_EQ(n.enabled, n.group == 3 || n.group == 7 ? 0 : 1) << n.group;

  // Damaged copies change nothing: not the groups, not the alarm music.
  AlarmMusicManager::Instance()->m_AlarmLevel = 5.0f;
  // The version byte sits at 8 + 22 = 30, as in the script file: after the length prefix and the
  // signature.
  DamagedCopiesAreRefused(
      file, "damaged.mhsav", 8 + 22, [&](std::istream& i) { return loaded.Load(i, "damaged.mhsav"); },
      [&] {
        EXPECT_EQ(loaded.DisabledGroups(), (std::vector<int32_t>{3, 7}));
        // The file holds 40, so a load that applied the music level before failing would show
        // here.
        EXPECT_FLOAT_EQ(AlarmMusicManager::Instance()->m_AlarmLevel, 5.0f);
      });
  // The music manager and the web outlive the fixture, so they are cleared by hand.
  AlarmMusicManager::Destroy();
  Waypoints.Clear();
}

}  // namespace
