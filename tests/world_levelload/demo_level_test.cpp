// The demo level written by the level generator loads through the real map
// reader; a cut-short map is rejected and the load still finishes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <algorithm>
#include <string>

#include "../../tools/DemoLevel.h"
#include "../support/CompiledDemo.h"
#include "entity/helpers/WaypointSearch.h"
#include "entity/helpers/WebAnalizer.h"
#include "base/log/LogMgr.h"
#include "TestFiles.h"
#include "core/LevelRequest.h"
#include "app/LevelLoad.h"
#include "world/LevelMapFile.h"
#include "world/LevelText.h"
#include "world/NakModel.h"
#include "world/TriggerActions.h"
#include "scene/FixedCamera.h"
#include "world/LevelTrigger.h"

namespace {

class DemoLevelTest : public testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    oldDir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    mkdir("maps", 0755);
    mkdir("levels", 0755);
    log = std::make_unique<LogMgr>(dir.path() + "/scripts.html");
    saved = LevelLoadReaders;
    DaytimeFlag = 1;
  }
  void TearDown() override {
    LevelLoadReaders = saved;
    for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
    log.reset();
    EXPECT_EQ(chdir(oldDir.c_str()), 0);
  }
  testfiles::TempDir dir;
  std::string oldDir;
  std::unique_ptr<LogMgr> log;
  LevelLoadServices saved;
};

namespace {
// Without a device no texture can be made: the test records what was asked for.
std::vector<std::string> g_askedTextures;
int AskForMapTexture(const char* name, uint32_t, uint8_t, uint8_t) {
  g_askedTextures.push_back(name);
  return static_cast<int>(g_askedTextures.size() - 1);
}
}  // namespace

TEST_F(DemoLevelTest, GeneratedDemoLevelLoadsItsMainMap) {
  ASSERT_TRUE(compileddemo::WriteDemoLevel(dir.path()));
  g_askedTextures.clear();
  LevelLoadReaders.createMapTexture = &AskForMapTexture;
  LoadLevel("levels/demo.txt", 1);
  EXPECT_EQ(LevelLoadFailed.load(), 0);
  EXPECT_EQ(LoadingProgress.load(), 7);
  EXPECT_EQ(TriggersEnabled.load(), 1);
  const LevelMap& main = LevelMaps[0];
  EXPECT_EQ(main.loaded, 1);
  // The compiler's octree cells that hold polygons.
  EXPECT_GE(main.nodes.size(), 2u);
  // The two floor materials and the wall's (a collision material).
  EXPECT_EQ(main.materials.size(), 3u);
  EXPECT_EQ(LevelPolygonCount, main.polygonCount);
  // The floor tiles, the wall's three parts round the doorway, the ramp's
  // slope, its high end and its two sides.
  EXPECT_EQ(main.polygonCount, 2u * 25u + 3u + 4u);
  EXPECT_STREQ(LevelSettings.sceneName, "maps/demo.scn");
  EXPECT_STREQ(LevelSettings.music, "music/demo.ogg");
  EXPECT_EQ(GetLevelMusicName(), "music/menu.ogg");
  // Both floor materials were marked: their textures were asked for.
  EXPECT_GE(main.materials[0].value792, 0);
  ASSERT_FALSE(g_askedTextures.empty());
  EXPECT_EQ(g_askedTextures[0], "textures/demo/floor.dds");
  EXPECT_EQ(LevelMaps[2].loaded, 0);
  // The scene: two crates, the door, the post and its plank, the guard's
  // three navigation points and two triggers.
  ASSERT_EQ(NakModels.rows.size(), 8u);
  ASSERT_EQ(LevelTriggers.size(), 2u);
}

uint32_t g_fakeNow = 0;
uint32_t FakeNow() { return g_fakeNow; }

TEST_F(DemoLevelTest, DemoTriggerSetsItsGameVariableThenHidesTheDoor) {
  ASSERT_TRUE(compileddemo::WriteDemoLevel(dir.path()));
  GlobalFlags[5] = 0;
  LoadLevel("levels/demo.txt", 0);
  ASSERT_EQ(NakModels.rows.size(), 8u);
  NakModels.rows[1].active = 1;
  const TriggerRealTimeSource savedNow = TriggerRealTimeNow;
  TriggerRealTimeNow = &FakeNow;
  g_fakeNow = 100000;
  UpdateTriggers();
  EXPECT_EQ(GlobalFlags[5].load(), 1);
  EXPECT_EQ(NakModels.rows[1].active, 1);  // still in the one-second pause
  for (int i = 0; i < 4; ++i) {
    g_fakeNow += 1000;
    UpdateTriggers();
  }
  EXPECT_EQ(NakModels.rows[1].active, 0);
  TriggerRealTimeNow = savedNow;
  TriggersEnabled = 0;
  GlobalFlags[5] = 0;
}

// The demo as the content generator writes it: a mirror at the end of the
// second room and a camera path that its third trigger plays ten seconds in;
// the path starts and ends at the start view and in between looks into the
// mirror from in front of it, without rolling the view.
TEST_F(DemoLevelTest, DemoViewsHaveAMirrorAndACameraPathThatLooksIntoIt) {
  ASSERT_TRUE(compileddemo::WriteDemoLevel(dir.path(), true));
  GlobalFlags[5] = 0;
  LoadLevel("levels/demo.txt", 0);
  ASSERT_EQ(LevelMaps[0].loaded, 1);
  ASSERT_EQ(MapMirrorCount, 1u);
  ASSERT_EQ(LevelTriggers.size(), 3u);
  const CameraPath& path = CameraPaths[0];
  const std::vector<demoviews::Key> keys = demoviews::PathKeys();
  ASSERT_EQ(path.keyCount, keys.size());

  struct Case {
    const char* name;
    float time;
    std::array<float, 3> eye, direction;
  } cases[] = {
      {"start", 0.0f, demoviews::kStartEye, keys.front().direction},
      {"in the second room", float(demoviews::kDownKeys + 10), demoviews::kMirrorEye, keys[demoviews::kDownKeys].direction},
      {"where it stops", float(path.keyCount - 2), demoviews::kStartEye, keys.front().direction},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CameraPathPose pose;
    ASSERT_TRUE(CameraPathPoseAt(path, c.time, &pose));
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(pose.eye[i], c.eye[i], 0.01f);
      EXPECT_NEAR(pose.direction[i], c.direction[i], 0.001f) << i;
    }
    EXPECT_NEAR(pose.roll, 0.0f, 0.001f);
  }
  // From the second room the mirror is in front of the eye, facing it.
  const D3DXVECTOR3 eye(demoviews::kMirrorEye.data());
  EXPECT_TRUE(MirrorFacesEye(MapMirrors[0], eye));
  EXPECT_GT(keys[demoviews::kDownKeys].direction[2], 0.9f);
  // Neighbouring keys are close enough to be played smoothly.
  for (size_t k = 1; k < keys.size(); ++k) {
    float d2 = 0.0f;
    for (int i = 0; i < 3; ++i) d2 += (keys[k].eye[i] - keys[k - 1].eye[i]) * (keys[k].eye[i] - keys[k - 1].eye[i]);
    EXPECT_LT(d2, 10000.0f) << k;
  }

  // The trigger plays path 0 once game variable 5 is set and its wait is over.
  const TriggerRealTimeSource savedNow = TriggerRealTimeNow;
  TriggerRealTimeNow = &FakeNow;
  CameraPathActive = 0;
  g_fakeNow = 100000;
  UpdateTriggers();
  EXPECT_EQ(GlobalFlags[5].load(), 1);
  for (int i = 0; i < 2 * demoviews::kPathDelay && CameraPathActive.load() == 0; ++i) {
    g_fakeNow += 1000;
    UpdateTriggers();
  }
  EXPECT_EQ(CameraPathActive.load(), 1);
  EXPECT_EQ(CameraPathIndex.load(), 0);
  CameraPathActive = 0;
  TriggerRealTimeNow = savedNow;
  TriggersEnabled = 0;
  GlobalFlags[5] = 0;
}

TEST_F(DemoLevelTest, CutShortMapIsRejectedAndTheLoadGoesOn) {
  ASSERT_TRUE(compileddemo::WriteDemoLevel(dir.path()));
  const std::string bytes = testfiles::ReadFile("maps/demo.map");
  for (size_t cut : {size_t(10), bytes.size() / 2, bytes.size() - 3}) {
    testfiles::WriteFile("maps/demo.map", bytes.substr(0, cut));
    LoadLevel("levels/demo.txt", 0);
    EXPECT_EQ(LoadingProgress.load(), 7) << cut;
    EXPECT_EQ(LevelMaps[0].loaded, 0) << cut;
    EXPECT_TRUE(LevelMaps[0].nodes.empty()) << cut;
    EXPECT_EQ(LevelPolygonCount, 0u) << cut;
  }
}

// The demo's waypoint web leads from the first room through the door into the
// second; A*, the next hops and the analyzer find the way.
TEST_F(DemoLevelTest, AStarFindsThePathBetweenTheRoomsThroughTheDoor) {
  ASSERT_TRUE(compileddemo::WriteDemoLevel(dir.path()));
  LoadLevel("levels/demo.txt", 0);
  const std::vector<demolevel::WebNode> web = demolevel::DemoWeb();
  ASSERT_EQ(Waypoints.nodes.size(), web.size());
  // From the far corner of the first room to the far corner of the second.
  AStartPathFinder finder;
  std::vector<uint32_t> path;
  ASSERT_TRUE(finder.FindPath(1, 6, path));
  ASSERT_GE(path.size(), 3u);
  EXPECT_EQ(path.front(), 1u);
  EXPECT_EQ(path.back(), 6u);
  EXPECT_NE(std::find(path.begin(), path.end(), demolevel::kWebDoorNode), path.end());
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    // Each step follows a link, and the path crosses the wall (x = 0) once,
    // at the door.
    const std::vector<uint32_t>& links = web[path[i]].links;
    EXPECT_NE(std::find(links.begin(), links.end(), path[i + 1]), links.end());
    const float x0 = Waypoints.nodes[path[i]].position[0], x1 = Waypoints.nodes[path[i + 1]].position[0];
    if ((x0 < 0) != (x1 < 0) && x0 != 0 && x1 != 0) ADD_FAILURE() << "crosses the wall between " << path[i];
  }
  // The next hops walk the same rooms: first room -> door -> second room.
  int32_t at = 0;
  int steps = 0;
  while (at >= 0 && at != 5 && steps++ < 10) {
    const int32_t next = GetWaypointNextHop(uint32_t(at), 5);
    if (next < 0) break;  // one link from the destination
    at = next;
  }
  EXPECT_GE(steps, 3);
  // The analyzer plans a walk from the first room to a goal in the second.
  CWebAnalizer probe;
  probe.group = 1;
  probe.Analize(D3DXVECTOR3(-400, 0, 100), 6000.0f);
  EXPECT_EQ(probe.Results().size(), web.size());
  Waypoints.Clear();
}

}  // namespace
