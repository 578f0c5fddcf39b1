// LoadLevel: step order, loading progress, timing rows, failures, flag files
// and the map-slot routines.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/log/LogMgr.h"
#include "TestFiles.h"
#include "app/LevelLoad.h"
#include "world/LevelLoadEntry.h"
#include "core/Config.h"
#include "core/LevelRequest.h"
#include "core/LoopState.h"
#include "device/LevelFileTextures.h"
#include "device/TextureTables.h"
#include "app/LevelLoad.h"
#include "world/LevelMapFile.h"
#include "world/MapRenderSetup.h"
#include "world/LevelText.h"
#include "world/NakModel.h"
#include "world/LevelTrigger.h"
#include "world/TriggerActions.h"

namespace {

std::vector<std::string> g_events;
// A copy of the whole service table. It has to be put back after each test because SetUp points
// several entries at members of the fixture, which end with the test.
LevelLoadServices g_saved;

std::string Progress() { return std::to_string(LoadingProgress.load()); }

// A map reader that gives the slot one node, one material and some polygons.
void FakeLoadMap(LevelMap& slot, const char* name, uint8_t mode) {
  // The slot number is the distance from the start of the array in the service table, so it is
  // only meaningful for a slot inside that array.
  const int index = static_cast<int>(&slot - LevelLoadReaders.maps);
  // Kind and progress are read through the live table and the atomic counter, which shows what
  // LoadLevel had set before it called the reader, not what it leaves at the end.
  g_events.push_back("map" + std::to_string(index) + ":" + name + ":kind" +
                     std::to_string(*LevelLoadReaders.mapSlotKind) + ":p" + Progress());
  EXPECT_EQ(mode, kMapLoadLevel);
  slot.loaded = 1;
  // One node is enough to make the slot count as occupied: ClearMap goes by the nodes and would
  // skip the slot at the next load if there were none.
  slot.nodes.resize(1);
  // A different count for each slot makes the level's total reveal a slot that was left out or
  // counted twice.
  slot.polygonCount = 10 + static_cast<uint32_t>(index);
}
void FakeReleaseMap(LevelMap& slot) {
  g_events.push_back("release" + std::to_string(&slot - LevelLoadReaders.maps));
  // Emptying the nodes makes the slot free again; otherwise the following load would release it a
  // second time.
  slot.nodes.clear();
  slot.loaded = 0;
}
bool FakeLoadScene(const char* name) {
  g_events.push_back(std::string("scene:") + name + ":p" + Progress());
  return true;
}
void FakeFreeNak() { g_events.push_back("freeNak"); }
void FakeColliders() { g_events.push_back("colliders:p" + Progress()); }


// The map textures the load asks for, in order; each distinct name gets a slot.
struct MapTextureRequest {
  std::string name;
  uint32_t format = 0;
  uint8_t copyMips = 0;
  uint8_t scaleFromFile = 0;
};
std::vector<MapTextureRequest> g_mapRequests;
std::vector<std::string> g_mapNames;
int RecordMapTexture(const char* name, uint32_t format, uint8_t copyMips, uint8_t scaleFromFile) {
  if (!name || !std::strchr(name, '.')) return -1;
  g_mapRequests.push_back({name, format, copyMips, scaleFromFile});
  for (size_t i = 0; i < g_mapNames.size(); ++i)
    if (g_mapNames[i] == name) return static_cast<int>(i);
  g_mapNames.push_back(name);
  return static_cast<int>(g_mapNames.size() - 1);
}
// Only the requests are dropped. g_mapNames stays, so slot numbers go on counting through the
// whole test run and a test can rely on them being 0 or more, not on exact values.
void ClearMapTextureRequests() { g_mapRequests.clear(); }
std::vector<MapTextureRequest> GetMapTextureRequests() { return g_mapRequests; }

class LevelLoadTest : public testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    oldDir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    // The tests use the temporary folder as the game folder: levels/, flags/, maps/ and textures/
    // are all given relative to the current directory.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    mkdir("levels", 0755);
    mkdir("flags", 0755);
    log = std::make_unique<LogMgr>(dir.path() + "/scripts.html");
    // The copy must be taken before the first entry is replaced, or TearDown would put the fakes
    // back.
    g_saved = LevelLoadReaders;
    // The fixture brings its own slots, so each test starts with empty ones and a release event
    // can only come from a map loaded in the same test.
    maps = std::make_unique<LevelMap[]>(kLevelMapSlotCount);
    LevelLoadReaders.maps = maps.get();
    LevelLoadReaders.mapSlotKind = &slotKind;
    LevelLoadReaders.loadMapFile = &FakeLoadMap;
    LevelLoadReaders.releaseMap = &FakeReleaseMap;
    LevelLoadReaders.loadSceneFile = &FakeLoadScene;
    LevelLoadReaders.freeNakModelBuffers = &FakeFreeNak;
    LevelLoadReaders.initNakModelColliders = &FakeColliders;
    LevelLoadReaders.nakModels = &objects;
    LevelLoadReaders.createMapTexture = &RecordMapTexture;
    g_events.clear();
    DaytimeFlag = 1;
    TriggersEnabled = 0;
  }
  void TearDown() override {
    // This comes before the fixture's members are destroyed, since the table still points at maps,
    // slotKind and objects.
    LevelLoadReaders = g_saved;
    log.reset();
    EXPECT_EQ(chdir(oldDir.c_str()), 0);
  }
  std::string Html() const { return testfiles::ReadFile(log->Path()); }
  // The step names of the timing rows, in order.
  std::vector<std::string> TimingRows() const {
    std::vector<std::string> rows;
    const std::string html = Html();
    const std::string head = "loading time [";
    // Each row is cut out between the head and "] is [", so "loading time [Load Map] is [" gives
    // "Load Map". The search resumes one character past the last hit, which keeps the rows in log
    // order.
    for (size_t at = html.find(head); at != std::string::npos; at = html.find(head, at + 1)) {
      const size_t start = at + head.size();
      rows.push_back(html.substr(start, html.find("] is [", start) - start));
    }
    return rows;
  }

  testfiles::TempDir dir;
  std::string oldDir;
  std::unique_ptr<LogMgr> log;
  std::unique_ptr<LevelMap[]> maps;
  int32_t slotKind = 0;
  NakModelTable objects;
};

// The level text lists its keys in another order than the load uses, so the expected events prove
// that LoadLevel sets the order: both collision maps, the environment map, the main map, then the
// scene. MAPN is named too but must not be read, because SetUp sets DaytimeFlag to 1.
TEST_F(LevelLoadTest, FullLevelRunsItsStepsInOrderAndEndsAtSeven) {
  testfiles::WriteFile("levels/full.txt",
                       "SCENED /maps/full.scn\nMAPD /maps/full.map\nMAPN /maps/night.map\n"
                       "ENVIRONMENT /maps/env.map\nCOLLIDEMAP2 /maps/c2.map\nCOLLIDEMAP1 /maps/c1.map\n");
  // These three start with values a load has to change; otherwise the checks after it would pass
  // even if nothing was reset.
  LocalFlags[3] = 9;
  FrameCounter = 40;
  MipMapTestTextureIndex = 3;
  LoadLevel("levels/full.txt", 0);
  // The frame count restarts (no autosave in the level's first frames) and
  // the mip-map test view is off.
  EXPECT_EQ(FrameCounter.load(), 0);
  EXPECT_EQ(MipMapTestTextureIndex, -1);

  // The leading slash of each value is gone in the name the reader gets. Progress stays at 0 for
  // the first three maps, is 2 at the main map and 3 at the scene, and has reached 7 when the
  // colliders are built.
  const std::vector<std::string> expected = {
      "freeNak",
      "map2:maps/c1.map:kind2:p0",
      "map3:maps/c2.map:kind2:p0",
      "map1:maps/env.map:kind1:p0",
      "map0:maps/full.map:kind0:p2",
      "scene:maps/full.scn:p3",
      "colliders:p7",
  };
  EXPECT_EQ(g_events, expected);
  EXPECT_EQ(LoadingProgress.load(), 7);
  // The kind went through 2, 2, 1 and 0; the main map is read last and leaves it at 0.
  EXPECT_EQ(slotKind, 0);
  EXPECT_EQ(LevelLoadFailed.load(), 0);
  EXPECT_EQ(TriggersEnabled.load(), 1);
  EXPECT_EQ(LevelLoaded.load(), 1);
  EXPECT_EQ(LocalFlags[3].load(), 0);  // zeroed at every load
  // One term for each of the four slots, 46 in total, so collision and environment maps count as
  // well as the main one.
  EXPECT_EQ(LevelPolygonCount, 10u + 11u + 12u + 13u);
  EXPECT_EQ(LevelSettings.environmentMap, 1);
  EXPECT_STREQ(LevelSettings.mainMapName, "maps/full.map");
  EXPECT_STREQ(LevelSettings.sceneName, "maps/full.scn");
  // This name stays with the environment map even though the main map is read after it.
  EXPECT_STREQ(LevelSettings.currentMapName, "maps/env.map");
  EXPECT_STREQ(LoadedLevelName, "full.txt");

  // The log is an HTML page, so the arrow in the first step name appears in its escaped form.
  const std::vector<std::string> rows = {
      "game()-&gt;release()", "Reinits and bla bla bla", "ClearMaps", "Load COLLIDEMAP1", "Load COLLIDEMAP2",
      "Load ENVIRONMENT", "Load Map", "InitMapMaterials", "Load Scene", "Load Map Textures", "InitShoots",
      "DeleteLoading", "InitPhisic", "InitNakModelCollider", "InitScriptParticles", "doStartUpScript",
      "LoadSavedGame", "RecallAllHeroTools", "LoadLevel End"};
  EXPECT_EQ(TimingRows(), rows);
  EXPECT_NE(Html().find("LOADLEVEL[levels/full.txt]"), std::string::npos);

  // A second load releases the loaded slots first.
  g_events.clear();
  LoadLevel("levels/full.txt", 0);
  // An assertion that stops the test, because the lines below index the list up to entry 4. Entry
  // 0 is freeNak, which runs before the slots are released.
  ASSERT_GE(g_events.size(), 5u);
  // Slots are released by number, 0 to 3, unlike the order 2, 3, 1, 0 in which they were loaded.
  EXPECT_EQ(g_events[1], "release0");
  EXPECT_EQ(g_events[2], "release1");
  EXPECT_EQ(g_events[3], "release2");
  EXPECT_EQ(g_events[4], "release3");
}

TEST_F(LevelLoadTest, NightMapAndLevelWithoutMainMapEndsAtSix) {
  testfiles::WriteFile("levels/night.txt", "MAPD /maps/day.map\nMAPN /maps/night.map\n");
  // With the flag at 0 the MAPN value goes into slot 0 in place of the MAPD one. The level names
  // no scene, so the only events are freeNak, the map and the colliders.
  DaytimeFlag = 0;
  LoadLevel("night.txt", 0);
  ASSERT_EQ(g_events.size(), 3u);
  EXPECT_EQ(g_events[1], "map0:maps/night.map:kind0:p2");
  EXPECT_EQ(LoadingProgress.load(), 7);

  g_events.clear();
  testfiles::WriteFile("levels/nomap.txt", "SCENED /maps/only.scn\n");
  LoadLevel("nomap.txt", 0);
  // Without a main map one progress step is missing: the scene is read at 2 instead of 3 and the
  // load ends at 6 instead of 7. The release0 event comes from the night map still held from the
  // first load.
  EXPECT_EQ(LoadingProgress.load(), 6);
  const std::vector<std::string> expected = {"freeNak", "release0", "scene:maps/only.scn:p2", "colliders:p6"};
  EXPECT_EQ(g_events, expected);
}

// A level file that opens but is damaged (binary bytes, a cut file, a map
// line without a usable name) loads with an empty main map slot, and the log
// names the file.
TEST_F(LevelLoadTest, DamagedLevelFileSaysWhichFileHasNoMap) {
  struct Case {
    const char* name;
    // A std::string with an explicit length, since the binary case contains zero bytes at which a
    // plain C string would end.
    std::string text;
  } cases[] = {
      {"binary.txt", std::string("\x7f" "ELF\x02\x01\x00\x00 MAPD /maps/a.map\n\xff\xfe", 24)},
      {"empty.txt", ""},
      {"cut.txt", "SCENED /maps/a.scn\nMAP"},
      {"nomapname.txt", "MAPD x\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testfiles::WriteFile(std::string("levels/") + c.name, c.text);
    // The log keeps growing over the cases. Remembering its size lets the checks look only at what
    // this load wrote, so a row from an earlier case cannot satisfy them.
    const size_t before = Html().size();
    g_events.clear();
    LoadLevel(c.name, 0);
    // rfind with position 0 is a prefix test: no event may begin with "map0:", meaning the main
    // map reader was never called.
    for (const std::string& e : g_events) EXPECT_NE(e.rfind("map0:", 0), 0u) << e;
    const std::string rows = Html().substr(before);
    EXPECT_NE(rows.find(std::string("levels/") + c.name), std::string::npos) << rows;
    EXPECT_NE(rows.find("no usable MAPD line"), std::string::npos) << rows;
    // A file that opens but names no map is not a failed load; the flag is for a level file that
    // cannot be opened or is refused.
    EXPECT_EQ(LevelLoadFailed.load(), 0);
  }
}

// A map the level names that is not in the game folder: the load names it on
// stderr and in both logs and goes on without it; a map that is there is not
// named.
TEST_F(LevelLoadTest, MissingMapFilesAreNamedAndTheLevelLoadsWithoutThem) {
  LevelLoadReaders.loadMapFile = &LoadMapFile;  // the real reader, which passes over a missing file
  mkdir("maps", 0755);
  // The file exists but does not hold a map. It must not be reported as absent, which separates
  // the check for presence from the reading of the contents.
  ASSERT_TRUE(testfiles::WriteFile("maps/there.map", "not a map"));
  testfiles::WriteFile("levels/holes.txt",
                       "MAPD /maps/gone.map\nCOLLIDEMAP1 /maps/c1gone.map\nENVIRONMENT /maps/there.map\n");
  testing::internal::CaptureStderr();
  LoadLevel("levels/holes.txt", 0);
  const std::string err = testing::internal::GetCapturedStderr();
  for (const char* map : {"maps/gone.map", "maps/c1gone.map"}) {
    SCOPED_TRACE(map);
    // The message uses the normalised name, without the leading slash the level file has.
    const std::string said = std::string("level levels/holes.txt names the map file ") + map +
                             ", which is not in the game folder; the level loads without it";
    EXPECT_NE(err.find("engine: " + said + "\n"), std::string::npos) << err;
    EXPECT_NE(Html().find(said), std::string::npos);
  }
  EXPECT_EQ(err.find("maps/there.map"), std::string::npos) << err;
  EXPECT_EQ(LevelLoadFailed.load(), 0);
  // Progress still reaches 7, because the level does name a main map; only a level with no MAPD
  // line stops at 6.
  EXPECT_EQ(LoadingProgress.load(), 7);
  EXPECT_EQ(LevelLoaded.load(), 1);
}

TEST_F(LevelLoadTest, MissingOrRefusedLevelFileFailsTheLoad) {
  struct {
    const char* name;
    const char* row;
  } cases[] = {
      {"levels/nothere.txt", "Load level failed OpenFromResourse(nothere.txt)"},
      {"levels/../secret.txt", "level name outside the level folder"},
      {"levels/", "level name outside the level folder"},
  };
  // The file really exists in the game folder, so the second case can only fail because its name
  // leads out of levels/, not because nothing is there.
  testfiles::WriteFile("secret.txt", "MAPD /maps/a.map\n");
  for (const auto& c : cases) {
    // Set to 1 for each case so that the 0 checked below must come from the failed load.
    TriggersEnabled = 1;
    g_events.clear();
    LoadLevel(c.name, 0);
    EXPECT_EQ(LevelLoadFailed.load(), 1) << c.name;
    EXPECT_EQ(TriggersEnabled.load(), 0) << c.name;
    EXPECT_EQ(LevelLoaded.load(), 0) << c.name;
    EXPECT_EQ(LoadingProgress.load(), 0) << c.name;
    // The old model buffers are freed before the level file is opened, so this one event appears
    // even on failure, and no map, scene or collider step may follow it.
    EXPECT_EQ(g_events, std::vector<std::string>{"freeNak"}) << c.name;
    EXPECT_NE(Html().find(c.row), std::string::npos) << c.name;
  }
}

// File names read from the level file stay inside the game folder and the
// package: a hostile map or scene value is refused with a log row and loads
// nothing; a good one is normalised.
TEST_F(LevelLoadTest, HostileMapAndSceneNamesAreRefused) {
  struct Case {
    // The values are C++ literals, so a doubled backslash stands for one in the file. In the
    // second case backslashes become slashes, the double slash becomes one and the letters become
    // lower case: maps/sub/a.map. Refused are names that start at the root or a drive, climb with
    // "..", or end without a file name.
    const char* value;   // as written after the key
    const char* loaded;  // the name handed to the reader, null when refused
  } cases[] = {
      {"/maps/ok.map", "maps/ok.map"},
      {"/Maps\\Sub//A.MAP", "maps/sub/a.map"},
      {"//etc/passwd.map", nullptr},
      {"/../secret.map", nullptr},
      {"x../../etc/passwd", nullptr},
      {"/maps/../../x.map", nullptr},
      {"\\..\\x.map", nullptr},
      {"/c:/windows/x.map", nullptr},
      {"/C:\\x.map", nullptr},
      {"x/", nullptr},
      {"/", nullptr},
      {"x.", nullptr},
      {"/maps/", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The same value goes into both keys, so the map name and the scene name must each pass or
    // fail on their own.
    testfiles::WriteFile("levels/hostile.txt", std::string("MAPD ") + c.value + "\nSCENED " + c.value + "\n");
    const size_t before = Html().size();
    g_events.clear();
    LoadLevel("hostile.txt", 0);
    std::vector<std::string> reads;
    // Only the reader calls for the main map and the scene are kept, cut before ":p" because
    // progress does not matter here: "map0:maps/ok.map:kind0:p2" becomes "map0:maps/ok.map:kind0".
    for (const std::string& e : g_events)
      if (e.rfind("map0:", 0) == 0 || e.rfind("scene:", 0) == 0) reads.push_back(e.substr(0, e.find(":p")));
    const std::string rows = Html().substr(before);
    if (c.loaded) {
      const std::vector<std::string> expected = {std::string("map0:") + c.loaded + ":kind0",
                                                 std::string("scene:") + c.loaded};
      EXPECT_EQ(reads, expected);
      EXPECT_EQ(rows.find("names no file inside the game folder"), std::string::npos) << rows;
    } else {
      EXPECT_TRUE(reads.empty());
      EXPECT_NE(rows.find("MAPD value"), std::string::npos) << rows;
      EXPECT_NE(rows.find("SCENED value"), std::string::npos) << rows;
      EXPECT_NE(rows.find("names no file inside the game folder"), std::string::npos) << rows;
    }
  }
}

TEST_F(LevelLoadTest, CameraStartsFartherOnlyAtTheFirstLoad) {
  testfiles::WriteFile("levels/cam.txt", "");
  // LevelLoadCount lasts for the whole test program, so whether this is the first load depends on
  // which tests ran earlier. It has to be read before LoadLevel, and the expected position follows
  // from it.
  const bool first = LevelLoadCount == 0;
  LoadLevel("cam.txt", 0);
  EXPECT_FLOAT_EQ(MainHeroCameraPos.x.load(), first ? -1000.0f : 0.0f);
  EXPECT_FLOAT_EQ(MainHeroCameraPos.z.load(), first ? -2000.0f : 0.0f);
  LoadLevel("cam.txt", 0);
  EXPECT_FLOAT_EQ(MainHeroCameraPos.x.load(), 0.0f);
  EXPECT_FLOAT_EQ(MainHeroCameraPos.y.load(), 50.0f);
  EXPECT_FLOAT_EQ(MainHeroCameraPos.z.load(), 0.0f);
}

TEST_F(LevelLoadTest, FlagFilesStoreInRangeLinesOnlyAndOnlyForTheCommandLineStart) {
  // Local flags run from 0 to 1023. The lines cover a plain pair, a lone index, text, a negative
  // index, the first index past the end, the last valid one, and a number too large for 32 bits.
  testfiles::WriteFile("flags/local.txt", "12 5\n7\nabc\n-3 4\n1024 8\n1023 6\n99999999999 1\n");
  // Global flags run from 0 to 2047. Index 2048 is dropped, while a negative value such as -2 is
  // stored: the range applies to the index only.
  testfiles::WriteFile("flags/global.txt", "2047 3\n2048 4\n0 -2\n");
  testfiles::WriteFile("levels/flags.txt", "");
  // With 0 as the second argument the flag files are left unread, so flag 12 stays 0 although
  // local.txt sets it; the same level with 1 reads them.
  LoadLevel("flags.txt", 0);
  EXPECT_EQ(LocalFlags[12].load(), 0);
  LoadLevel("flags.txt", 1);
  EXPECT_EQ(LocalFlags[12].load(), 5);
  EXPECT_EQ(LocalFlags[7].load(), 5);  // no second number: the previous line's value
  EXPECT_EQ(LocalFlags[1023].load(), 6);
  EXPECT_EQ(GlobalFlags[2047].load(), 3);
  EXPECT_EQ(GlobalFlags[0].load(), -2);
  // Reading one past the last flag answers -1 instead of touching memory behind the table.
  EXPECT_EQ(GetLocalFlag(1024), -1);
  // The global flags are shared by all tests in the program, so the two that were written are set
  // back by hand.
  GlobalFlags[2047] = 0;
  GlobalFlags[0] = 0;
}

TEST_F(LevelLoadTest, MissingFlagFilesAreSkipped) {
  // SetUp creates the flags folder but puts nothing in it, so neither file can be opened.
  LoadFlagsFiles();
  EXPECT_EQ(LocalFlags[1].load(), 0);
}

// ---------------------------------------------------------------------------
// Map-slot routines
// ---------------------------------------------------------------------------

TEST_F(LevelLoadTest, UsedMaterialTableFindsPairsAndAnswersZeroWhenFull) {
  LevelMap& m = maps[0];
  EXPECT_EQ(FindOrAddUsedMaterial(m, 3, 1), 0u);
  // Both numbers form the key: (3, 1) and (3, 2) get separate entries, and asking for (3, 1) again
  // finds entry 0 instead of adding one.
  EXPECT_EQ(FindOrAddUsedMaterial(m, 3, 2), 1u);
  EXPECT_EQ(FindOrAddUsedMaterial(m, 3, 1), 0u);
  // Entries 0 and 1 are taken, so the loop starts at 2 and fills the table to its last place, each
  // new pair getting the next index.
  for (uint32_t i = 2; i < kUsedMaterialTableSize; ++i) EXPECT_EQ(FindOrAddUsedMaterial(m, 100, static_cast<uint16_t>(i)), i);
  EXPECT_EQ(FindOrAddUsedMaterial(m, 3, 2), 1u);
  // The answer for a full table is the same number as a real hit on the first entry, so a caller
  // cannot tell the two apart by the result.
  EXPECT_EQ(FindOrAddUsedMaterial(m, 9, 9), 0u);  // full
}

TEST_F(LevelLoadTest, CellGridAssignsEachNodeToTheFirstCellThatHoldsACorner) {
  LevelMap& m = maps[0];
  m.boundsMin = D3DXVECTOR3(0, 0, 0);
  // These bounds make every cell 10 units wide on each axis, so cell 0 covers 0 to 10 in x, y and
  // z.
  m.boundsMax = D3DXVECTOR3(80, 40, 80);
  m.nodes.resize(3);
  m.nodes[0].min = D3DXVECTOR3(1, 1, 1);
  m.nodes[0].max = D3DXVECTOR3(2, 2, 2);
  m.nodes[1].min = D3DXVECTOR3(3, 3, 3);
  m.nodes[1].max = D3DXVECTOR3(9, 9, 9);
  m.nodes[2].min = D3DXVECTOR3(10, 10, 10);  // on the faces of cell 0: inclusive, first cell wins
  m.nodes[2].max = D3DXVECTOR3(15, 15, 15);
  BuildMapCellGrid(m);
  EXPECT_EQ(m.cells[0].nodes, (std::vector<uint32_t>{0, 1, 2}));
  // An occupied cell gives up its grid box for the box around its nodes: 1 to 15 here, reaching
  // past the grid edge at 10, with its centre at (1 + 15) / 2 = 8.
  EXPECT_FLOAT_EQ(m.cells[0].min.x, 1.0f);
  EXPECT_FLOAT_EQ(m.cells[0].max.x, 15.0f);
  EXPECT_FLOAT_EQ(m.cells[0].centre.y, 8.0f);
  // Every other cell is empty and keeps its grid box; cell = layer*64 + column*8 + row.
  for (int c = 1; c < kMapCellCount; ++c) EXPECT_TRUE(m.cells[c].nodes.empty()) << c;
  // Layer 1, column 2, row 3 is cell 64 + 16 + 3 = 83. Column goes with x, layer with y and row
  // with z, which gives the corner (20, 10, 30).
  const MapCell& cell = m.cells[1 * 64 + 2 * 8 + 3];
  EXPECT_FLOAT_EQ(cell.min.x, 20.0f);
  EXPECT_FLOAT_EQ(cell.min.y, 10.0f);
  EXPECT_FLOAT_EQ(cell.min.z, 30.0f);
  // Half the sum of the three face areas of a 10 by 10 by 10 box: 150.
  EXPECT_FLOAT_EQ(cell.sizeValue, (100.0f + 100.0f + 100.0f) * 0.5f);
}

TEST_F(LevelLoadTest, CollisionMapTakesSurfaceMaterialsByNameIgnoringCase) {
  LevelMap& main = maps[0];
  LevelMap& collide = maps[2];
  main.loaded = collide.loaded = 1;
  main.nodes.resize(1);
  collide.nodes.resize(1);
  auto material = [](const char* name, uint8_t surface) {
    MapMaterial m{};
    m.value792 = -1;
    // Copying at most one character less than the array holds, into a zeroed struct, guarantees a
    // terminating zero.
    std::strncpy(m.textureName, name, sizeof m.textureName - 1);
    // A nonzero glow marks the material as used; InitMapMaterials and LoadMapTextures pass over
    // materials where it is 0.
    m.glow = 1;
    m.surfaceMaterial = surface;
    return m;
  };
  // The first two names differ only in case but carry surfaces 7 and 8, so the result shows which
  // of two equal matches is taken.
  main.materials = {material("textures/Stone.dds", 7), material("textures/stone.dds", 8),
                    material("textures/wood.dds", 9)};
  collide.materials = {material("TEXTURES/STONE.DDS", 0), material("textures/woo", 0),
                       material("textures/wood.dds", 0)};
  collide.materials[2].glow = 0;  // not marked: untouched
  InitMapMaterials(collide);
  EXPECT_EQ(collide.materials[0].surfaceMaterial, 7);  // first match wins
  EXPECT_EQ(collide.materials[1].surfaceMaterial, 0);  // a prefix does not match
  EXPECT_EQ(collide.materials[2].surfaceMaterial, 0);

  // The slot's loaded value is still 1; having no nodes is what makes it count as absent.
  main.nodes.clear();  // no main map: nothing happens
  // Back to 0, so that a copy made in spite of the missing main map would show up as 7.
  collide.materials[0].surfaceMaterial = 0;
  InitMapMaterials(collide);
  EXPECT_EQ(collide.materials[0].surfaceMaterial, 0);
}

TEST_F(LevelLoadTest, MapTexturesPreferDdsThenDdcThenJpgWithTheirLoadFlags) {
  // No file is made for textures/d in any format, so that case must fall back to asking for the
  // name as the material has it.
  mkdir("textures", 0755);
  testfiles::WriteFile("textures/a.dds", "x");
  testfiles::WriteFile("textures/b.ddc", "x");
  testfiles::WriteFile("textures/c.jpg", "x");
  testfiles::WriteFile("textures/e.dds", "x");
  LevelMap& m = maps[0];
  m.nodes.resize(1);
  struct Case {
    const char* name;
    // A nonzero blend or specular kind switches the flags: textures/e.dds is asked for with scale
    // 1 and no mip copy, while a plain material with a .dds or .ddc file gets the mip copy and no
    // scale.
    uint8_t blend, specular;
    const char* loaded;
    uint8_t copyMips, scale;
  } cases[] = {
      {"textures/a.tga", 0, 0, "textures/a.dds", 1, 0},
      {"textures/b.tga", 0, 0, "textures/b.ddc", 1, 0},
      {"textures/c.tga", 0, 0, "textures/c.jpg", 0, 0},
      {"textures/d.tga", 0, 0, "textures/d.tga", 0, 0},
      {"textures/e.tga", 4, 0, "textures/e.dds", 0, 1},
      {"textures/e.tga", 0, 2, "textures/e.dds", 0, 1},
  };
  m.materials.clear();
  for (const Case& c : cases) {
    MapMaterial mat{};
    mat.value792 = -1;
    std::strncpy(mat.textureName, c.name, sizeof mat.textureName - 1);
    mat.glow = 1;
    mat.blendKind = c.blend;
    mat.specularKind = c.specular;
    // A value other than 0, so the check below can see that loading resets it.
    mat.runtime284 = 5.0f;
    m.materials.push_back(mat);
  }
  // This one has a name that does have a file, textures/a.dds, so only its zero glow can keep it
  // from being loaded.
  MapMaterial skipped{};
  skipped.value792 = -1;
  std::strncpy(skipped.textureName, "textures/a.tga", sizeof skipped.textureName - 1);
  m.materials.push_back(skipped);
  // The quality setting is a global, so it is fixed at 1 for the call and put back straight after,
  // before any assertion can leave the test.
  const int32_t savedQuality = TextureQuality;
  TextureQuality = 1;
  ClearMapTextureRequests();
  LoadMapTextures(m);
  TextureQuality = savedQuality;
  const std::vector<MapTextureRequest> requests = GetMapTextureRequests();
  // Seven materials give six requests. The unmarked one is last, so request i, case i and material
  // i belong together in the loop.
  ASSERT_EQ(requests.size(), std::size(cases));
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].name, cases[i].loaded) << i;
    EXPECT_EQ(requests[i].copyMips, cases[i].copyMips) << i;
    EXPECT_EQ(requests[i].scaleFromFile, cases[i].scale) << i;
    EXPECT_EQ(requests[i].format, 0u) << i;
    EXPECT_FLOAT_EQ(m.materials[i].runtime284, 0.0f);
    EXPECT_GE(m.materials[i].value792, 0);
  }
  EXPECT_EQ(m.materials.back().value792, -1);  // unmarked material keeps its default
}

TEST_F(LevelLoadTest, ClearMapLeavesEmptySlotsAlone) {
  LevelMap& m = maps[1];
  ClearMap(m);
  m.loaded = 1;
  ClearMap(m);  // no nodes
  EXPECT_TRUE(g_events.empty());
  // With nodes present the release service is called, and the single event shows that the two
  // calls before it did nothing.
  m.nodes.resize(2);
  ClearMap(m);
  EXPECT_EQ(g_events, std::vector<std::string>{"release1"});
}

TEST(LevelLoadGeometry, ClipPlaneBoxPlanesInOrder) {
  D3DXPLANE p[6];
  // The first vector is the upper corner and the second the lower one. Each plane has its normal
  // pointing out of the box, so a point inside gives a negative value on all six: the origin gives
  // -3, -30, -10, -1, -20 and -2.
  BuildClipPlaneBox(p, D3DXVECTOR3(10, 20, 30), D3DXVECTOR3(-1, -2, -3));
  const float expected[6][4] = {{0, 0, -1, -3}, {0, 0, 1, -30}, {1, 0, 0, -10},
                                {-1, 0, 0, -1}, {0, 1, 0, -20}, {0, -1, 0, -2}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(p[i].a, expected[i][0]) << i;
    EXPECT_FLOAT_EQ(p[i].b, expected[i][1]) << i;
    EXPECT_FLOAT_EQ(p[i].c, expected[i][2]) << i;
    EXPECT_FLOAT_EQ(p[i].d, expected[i][3]) << i;
  }
}

TEST(LevelLoadGeometry, CollisionBoundsOverEnabledRotatedBoxes) {
  std::vector<ModelCollisionBox> boxes(3);
  boxes[0].enabled = 1;
  boxes[0].centre[0] = 10.0f;
  boxes[0].halfExtents[0] = 1.0f;
  boxes[0].halfExtents[1] = 2.0f;
  boxes[0].halfExtents[2] = 3.0f;
  boxes[1].enabled = 1;  // a quarter turn of yaw swaps its x and z extents
  boxes[1].halfExtents[0] = 4.0f;
  boxes[1].halfExtents[1] = 1.0f;
  boxes[1].halfExtents[2] = 1.0f;
  // After the turn this box reaches 1 in x and 4 in z. Joined with the first box, x 9 to 11 and z
  // -3 to 3, that gives x -1 to 11 and z -4 to 4.
  boxes[1].yawPitchRoll[0] = 1.5707963f;
  boxes[2].enabled = 0;
  // Disabled but huge: if it were counted, the half extent in x would be 1000 instead of 6.
  boxes[2].halfExtents[0] = 1000.0f;
  float centre[3], half[3], corners[8][3];
  ASSERT_TRUE(ComputeCollisionBounds(boxes, centre, half, corners));
  EXPECT_NEAR(centre[0], 5.0f, 1e-4);  // x from -1 to 11
  EXPECT_NEAR(half[0], 6.0f, 1e-4);
  EXPECT_NEAR(half[1], 2.0f, 1e-4);
  EXPECT_NEAR(half[2], 4.0f, 1e-4);  // z from -4 to 4
  // The corner index works like three bits: 4 selects the upper x, 2 the upper y and 1 the upper
  // z, so corner 0 is (-1, -2, -4).
  EXPECT_NEAR(corners[0][0], -1.0f, 1e-4);
  EXPECT_NEAR(corners[0][2], -4.0f, 1e-4);
  EXPECT_NEAR(corners[1][2], 4.0f, 1e-4);   // (-x,-y,+z)
  EXPECT_NEAR(corners[2][1], 2.0f, 1e-4);   // (-x,+y,-z)
  EXPECT_NEAR(corners[4][0], 11.0f, 1e-4);  // (+x,-y,-z)
  // With no enabled box there is nothing to bound, and the function reports that by returning
  // false.
  std::vector<ModelCollisionBox> none(1);
  EXPECT_FALSE(ComputeCollisionBounds(none, centre, half, corners));
}

}  // namespace

// The level start clears the same debug hit counter as the level load.
TEST(LevelCounter, LevelStartClearsTheDebugHitCounter) {
  // A nonzero start value, so the 0 below must come from the reset.
  LevelDebugHitCounter = 5;
  ResetLevelCounter();
  EXPECT_EQ(LevelDebugHitCounter, 0);
}
