// The player's cursors and orders for the hero: the pick ray's dispatch by
// what it hits, the floor rules of the walk cursor, clicks that become move
// and action orders, orders kept while the hero is busy, the interface
// strips without picking, the trap installation bar and its script, and the
// start of the partner's fight. The entities are a fake behind the order
// hooks; the physics scene is real where the ray goes through it.
#include <gtest/gtest.h>

#include <lua.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "GameDir.h"
#include "NullTestDevice.h"
#include "PhysicsTestWorld.h"
#include "TextureFiles.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "device/RenderDevice.h"
#include "game/PlayerController.h"
#include "game/PlayerOrderHooks.h"
#include "physics/level/LevelVolumes.h"
#include "scene/FixedFrame.h"
#include "scene/WorldDraw.h"
#include "scripts/ScriptInterface.h"
#include "scripts/interface/SIStaticImage.h"
#include "scripts/scripts.h"
#include "world/SceneRecords.h"
#include "world/TriggerActions.h"

namespace {

// These ids appear as digits in the expected call strings, for example "fight 9 0 ..." is the
// partner fighting the hero and "action 0 5 ..." the hero acting on the guard, so changing one
// means changing those texts too.
constexpr int kHero = 0, kPartner = 9, kGuard = 5;
constexpr float kStep = 1.0f / 60.0f;

// What the entities answer, and what they were told.
struct FakeEntities {
  // An entry here is what makes an entity exist: the exists and position hooks both look the id
  // up, so erasing an id removes the entity for the controller.
  std::map<int, D3DXVECTOR3> positions;
  std::set<int> busy;  // answer the busy question
  std::map<int, OrderAnimationState> animations;
  std::map<int, int> behaviours;
  std::map<int, OrderInteraction> interactions;
  std::set<int> doors;
  std::map<int, D3DXVECTOR3> walkTo;  // answer the walk-to question with this point
  std::set<std::string> actionAnimations;
  std::set<std::string> items;  // the partner's
  // Keys are raw actor pointers from a physics scene, good only as long as that scene lives. A
  // test that builds several scenes clears the map between them.
  std::map<const NxActor*, int> actors;
  bool paths = true;
  std::vector<std::string> calls;
};
// The hook lambdas capture nothing and reach the running test's fake through this pointer, so they
// can be called only between SetUp and TearDown.
FakeEntities* g_fake = nullptr;

// Rounds to whole units, so the expected strings don't depend on small float errors. A value such
// as -0.2 would print as "-0" and not match "0".
std::string Point(const float p[3]) {
  char text[64];
  std::snprintf(text, sizeof text, "(%.0f %.0f %.0f)", p[0], p[1], p[2]);
  return text;
}

// Queries answer from the maps and sets of the fake, and orders append one line of text to its
// calls. Tests compare that list whole, which checks the order and the number of orders as well as
// their content.
PlayerOrderHooks FakeHooks() {
  PlayerOrderHooks h;
  h.exists = [](int id) { return g_fake->positions.count(id) != 0; };
  h.position = [](int id, float out[3]) {
    const auto it = g_fake->positions.find(id);
    if (it == g_fake->positions.end()) return false;
    out[0] = it->second.x, out[1] = it->second.y, out[2] = it->second.z;
    return true;
  };
  h.ask = [](int id, int kind, int, float answer[3]) {
    if (kind == kQuestionBusy) return g_fake->busy.count(id) != 0;
    // The busy question was answered above without touching the answer array. Here the walk-to
    // question succeeds just for ids with a stored point, and other kinds of question get false.
    const auto it = g_fake->walkTo.find(id);
    if (kind != kQuestionWalkTo || it == g_fake->walkTo.end()) return false;
    answer[0] = it->second.x, answer[1] = it->second.y, answer[2] = it->second.z;
    return true;
  };
  h.behaviorType = [](int id) {
    const auto it = g_fake->behaviours.find(id);
    return it == g_fake->behaviours.end() ? -1 : it->second;
  };
  // An entity has a target only while its behaviour is the action one, and that target is the
  // guard. This is where the 5 in "stay now 5" comes from when a running action is dropped.
  h.actionTarget = [](int id) { return g_fake->behaviours[id] == kBehaviorTypeAction ? kGuard : -1; };
  h.animation = [](int id, OrderAnimationState* out) {
    const auto it = g_fake->animations.find(id);
    if (it == g_fake->animations.end()) return false;
    *out = it->second;
    return true;
  };
  h.move = [](int id, const float p[3], const std::string& style) {
    g_fake->calls.push_back("move " + std::to_string(id) + " " + Point(p) + " '" + style + "'");
  };
  h.action = [](int id, int target, const std::string& action, const std::string& style) {
    g_fake->calls.push_back("action " + std::to_string(id) + " " + std::to_string(target) + " " + action + " '" +
                            style + "'");
  };
  h.stayInstant = [](int id) { g_fake->calls.push_back("stay now " + std::to_string(id)); };
  h.playAnimation = [](int id, const std::string& name) {
    g_fake->calls.push_back("play " + std::to_string(id) + " " + name);
  };
  h.stay = [](int id) { g_fake->calls.push_back("stay " + std::to_string(id)); };
  h.entityOfActor = [](const NxActor* a) {
    const auto it = g_fake->actors.find(a);
    return it == g_fake->actors.end() ? -1 : it->second;
  };
  h.interaction = [](int id, OrderInteraction* out) {
    const auto it = g_fake->interactions.find(id);
    if (it == g_fake->interactions.end()) return false;
    *out = it->second;
    return true;
  };
  h.isDoor = [](int id) { return g_fake->doors.count(id) != 0; };
  h.hasActionAnimation = [](int, int, const std::string& action) {
    return g_fake->actionAnimations.count(action) != 0;
  };
  h.hasItem = [](int id, const std::string& item) { return id == kPartner && g_fake->items.count(item) != 0; };
  h.fight = [](int id, int target, const float p[3]) {
    g_fake->calls.push_back("fight " + std::to_string(id) + " " + std::to_string(target) + " " + Point(p));
    return true;
  };
  h.setLocked = [](int id, bool locked) {
    g_fake->calls.push_back("locked " + std::to_string(id) + " " + (locked ? "1" : "0"));
  };
  // Both node arguments are ignored: one flag decides for the whole waypoint graph, so a test can
  // cut the hero off without building links.
  h.pathExists = [](int32_t, int32_t) { return g_fake->paths; };
  return h;
}

// Defaults give an enabled node of kind 0 and group 0, which the walk cursor accepts. The fight
// tests pass kind 1, because kind 0 nodes are not taken as fight points.
WaypointNode Node(float x, float y, float z, uint8_t kind = 0, int32_t group = 0) {
  WaypointNode n;
  n.position[0] = x, n.position[1] = y, n.position[2] = z;
  n.enabled = 1;
  n.kind = kind;
  n.group = group;
  return n;
}

class OrdersTest : public testing::Test {
 protected:
  // The order matters: the texture files and the device are in place before the cursor elements
  // are made, and g_fake is set before the hooks that read it are installed.
  void SetUp() override {
    ASSERT_TRUE(dir.entered());
    for (const char* t : {"cursor_base", "cursor_move", "cursor_interactive", "transition", "walk"})
      ASSERT_TRUE(dir.Write(std::string("textures/Interface/cursors/") + t + ".dds",
                            texfiles::SolidArgbDds(32, 32, 0xFFFFFFFFu)));
    ASSERT_TRUE(dir.Write("textures/Interface/hud.dds", texfiles::SolidArgbDds(256, 64, 0xFFFFFFFFu)));
    ASSERT_EQ(device.Open(NullTestDevice::Params(1024, 768)), D3D_OK);
    savedDevice = RenderDevice.device;
    RenderDevice.device = device.device;
    ScreenWidth = 1024;
    ScreenHeight = 768;
    manager = new ScripInterfaceManager();
    savedHooks = GetPlayerOrderHooks();
    g_fake = &fake;
    SetPlayerOrderHooks(FakeHooks());
    fake.positions[kHero] = D3DXVECTOR3(0, 0, 300);
    fake.behaviours[kHero] = kBehaviorTypeStay;
    // Node 0 is where the floor clicks at the origin lead, and node 1 is where the hero stands.
    // The links list is kept the same length as the nodes.
    Waypoints.nodes = {Node(0, 0, 0), Node(0, 0, 300)};
    Waypoints.links.assign(2, {});
    HeroControlBlocked = 0;
    PlayerInvisible = 0;
    cv::slowmo = 0;
    c.Reset();
    // The controller comes from Get() and is not made anew by the fixture. The set name and the
    // pending flags are therefore emptied by hand besides Reset, before CreateCursorElements works
    // with the new interface manager.
    c.cursorSetName.clear();
    c.pendingMoveFlag = c.pendingActionFlag = 0;
    c.CreateCursorElements();
    MouseCursor[0] = MouseState.posX = 512;
    MouseCursor[1] = MouseState.posY = 300;
    // The camera in front of the level, looking along +z.
    const D3DXVECTOR3 eye(0, 150, -800), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&FrameViewMatrix, &eye, &at, &up);
    MouseState = PrevMouseState = MouseEvent();
  }
  void TearDown() override {
    // The interface manager goes first, while the test device is still the current one. Likewise
    // the old hooks return before g_fake becomes null, so no installed hook can follow a null
    // pointer.
    delete manager;
    RenderDevice.device = savedDevice;
    SetPlayerOrderHooks(savedHooks);
    g_fake = nullptr;
    Waypoints.nodes.clear();
    Waypoints.links.clear();
    LevelVolumeRecords.clear();
    LevelVolumeGeometries.clear();
    HeroControlBlocked = 0;
    MouseState = PrevMouseState = MouseEvent();
  }
  // A press of the buttons in this update (released in the one before).
  static void Press(bool left, bool right) {
    // A press is a change between two states: all buttons up before, the chosen ones down now.
    // Until Hold or another Press, repeated calls in a test still see the same new press.
    PrevMouseState = MouseEvent();
    MouseState = MouseEvent();
    MouseState.b1Down = left;
    MouseState.b2Down = right;
  }
  // The buttons stay as they are: no new press.
  static void Hold() { PrevMouseState = MouseState; }
  static bool Visible(const std::string& name) { return siElementIsVisible(name) == 1; }
  // Element positions are fractions of the screen, so widths are too: a bar of 80 pixels on the
  // 1024 wide screen gives 80 / 1024 = 0.078125.
  static float Width(const std::string& name) {
    float x1, y1, x2, y2;
    siElementGetPosition(name, x1, y1, x2, y2);
    return x2 - x1;
  }

  testfiles::GameDir dir;
  NullTestDevice device;
  IDirect3DDevice9* savedDevice = nullptr;
  ScripInterfaceManager* manager = nullptr;
  PlayerOrderHooks savedHooks;
  FakeEntities fake;
  PlayerController& c = PlayerController::Get();
};

TEST_F(OrdersTest, CursorElementsAreMadeOnceWithTheirFrames) {
  EXPECT_EQ(c.cursorSetName, "hud_cursors");
  EXPECT_EQ(imageSetGetCurrentName("hud_cursors"), "simple_cursor");
  const struct {
    const char* set;
    const char* last;
  } animated[] = {{"hud_cursor_special_1", "cursor_special_63"},
                  {"hud_move_cursor", "cursor_move_63"},
                  {"hud_use_cursor", "cursor_use_63"}};
  for (const auto& a : animated) {
    // Frames count from 0, so accepting 63 shows that the set holds at least 64 images, and the
    // name read back shows that they were added in number order.
    EXPECT_EQ(imageSetSetCurrent(a.set, 63), 1) << a.set;
    EXPECT_EQ(imageSetGetCurrentName(a.set), a.last);
    EXPECT_EQ(siElementGetRenderQueue(a.set), 17);
  }
  // The last tile of the 8 x 8 sheet.
  const SISprite* last = FindScriptSprite("cursor_move_63");
  ASSERT_NE(last, nullptr);
  // Tile 63 is column 7 of row 7, and with tiles of 32 pixels it starts at 7 * 32 = 224. The
  // texture file written in SetUp is just 32 x 32, so this comes from the sheet's layout and not
  // from the file.
  EXPECT_EQ(last->x1, 224);
  EXPECT_EQ(last->y1, 224);
  EXPECT_EQ(siElementGetRenderQueue("progressBack2"), 2);
  // A second call keeps what is there.
  c.CreateCursorElements();
  // The loop above left this set on frame 63, so finding it there shows that the second call did
  // not start the set over.
  EXPECT_EQ(imageSetGetCurrent("hud_move_cursor"), 63);
}

TEST_F(OrdersTest, AnimatedCursorsStepTwentyFramesASecondAndLoop) {
  imageSetSetCurrent("hud_move_cursor", 62);
  // A frame lasts 0.05 s. The steps of 0.051 and 0.101 lie just past one and two frames, so
  // rounding cannot lose a frame, and the 0.001 left over is too little to add one.
  c.AnimateCursors(0.051f);
  EXPECT_EQ(imageSetGetCurrent("hud_move_cursor"), 63);
  c.AnimateCursors(0.101f);  // two frames: 63 -> 0 -> 1
  EXPECT_EQ(imageSetGetCurrent("hud_move_cursor"), 1);
}

// The pick ray down onto one box of the actor group through a real scene.
TEST_F(OrdersTest, PickDispatchByActorGroup) {
  const struct {
    const char* what;
    int group;  // -1: nothing to hit
    bool walkCursor, entityCaught, framesCleared;
  } cases[] = {
      {"level terrain", 1, true, false, false},
      {"placed map model", 7, true, false, false},
      {"person's body", 3, false, true, false},
      {"game body", 2, false, false, true},
      {"nothing", -1, false, false, false},
  };
  // The guard is usable and has the "default" action in every case, so whether it is caught
  // depends on the actor group alone.
  fake.interactions[kGuard].usable = true;
  fake.actionAnimations.insert("default");
  for (const auto& k : cases) {
    // A new scene for each case keeps the box of the case before out of the ray's way.
    PhysicsTestWorld physics;
    ASSERT_TRUE(physics.Ready());
    if (k.group >= 0) {
      // Box dimensions are half sizes in metres. With the centre at y = -1 and a half height of 1,
      // the top face lies at y = 0, level with waypoint node 0.
      NxBoxShapeDesc box;
      box.dimensions = NxVec3(2, 1, 2);
      NxActorDesc desc;
      desc.shapes.pushBack(&box);
      desc.globalPose.t = NxVec3(0, -1, 0);
      desc.group = NxActorGroup(k.group);
      fake.actors[physics.world->scene()->createActor(desc)] = kGuard;
    }
    // Frame 5 is a marker: after the pick, a set still on 5 was left alone and a set on 0 was
    // rewound.
    for (const char* set : {"hud_move_cursor", "hud_cursor_special_1", "hud_use_cursor"})
      imageSetSetCurrent(set, 5);
    siElementHide("hud_move_cursor");
    siElementHide("hud_use_cursor");
    // The ray starts in game units, 100 to the metre, so y = 500 is 5 m above the box. Its
    // direction has length 3 on purpose: the pick has to work without a unit vector.
    c.PickUnderCursor(D3DXVECTOR3(0, 500, 0), D3DXVECTOR3(0, -3, 0));
    EXPECT_EQ(Visible("hud_move_cursor"), k.walkCursor) << k.what;
    EXPECT_EQ(Visible("hud_use_cursor"), k.entityCaught) << k.what;
    EXPECT_EQ(c.entityUnderCursor, k.entityCaught ? kGuard : -1) << k.what;
    // The condition groups as (framesCleared or walkCursor) ? 0 : 5. Walk ground and a game body
    // rewind the use cursor, while a caught person or an empty ray leaves the marker.
    EXPECT_EQ(imageSetGetCurrent("hud_use_cursor"), k.framesCleared || k.walkCursor ? 0 : 5) << k.what;
    // The pointers die with this pass's scene, and an actor of the next scene could get the same
    // address.
    fake.actors.clear();
  }
}

TEST_F(OrdersTest, FloorRulesForTheWalkCursorAndTheOrder) {
  const struct {
    const char* what;
    float nodeHeight;
    float normalY;
    bool paths;
    int32_t group;
    bool ordered;
  } cases[] = {
      {"node 14 units higher", 14, 1, true, 0, true},
      {"node 16 units higher", 16, 1, true, 0, false},
      {"steep floor", 0, 0.7f, true, 0, false},
      {"no path to the hero", 0, 1, false, 0, false},
      {"node of waypoint group 2", 0, 1, true, 2, false},
  };
  for (const auto& k : cases) {
    // The node lies 40 units to the side of the clicked point and its height varies. Heights 14
    // and 16 bracket the limit, so the test does not depend on what happens exactly at it.
    Waypoints.nodes[0] = Node(40, k.nodeHeight, 0, 0, k.group);
    fake.paths = k.paths;
    fake.calls.clear();
    c.pendingMoveFlag = 0;
    siElementHide("hud_move_cursor");
    Press(true, false);
    c.HandleFloorHit(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, k.normalY, 0));
    EXPECT_EQ(Visible("hud_move_cursor"), k.ordered) << k.what;
    // The one accepted case has height 14, hence the fixed text. It also shows that the hero is
    // sent to the node at x = 40 and not to the clicked point at x = 0.
    const std::vector<std::string> expected =
        k.ordered ? std::vector<std::string>{"move 0 (40 14 0) ''"} : std::vector<std::string>{};
    EXPECT_EQ(fake.calls, expected) << k.what;
    // A refused click must not be stored either, or the hero would set off later to a place the
    // floor rules reject.
    EXPECT_EQ(c.pendingMoveFlag, 0) << k.what;
  }
  // Beyond 150 units there is no node at all.
  Waypoints.nodes[0] = Node(151, 0, 0);
  fake.calls.clear();
  // The other node, 300 units off, is out of reach too. The press from the last pass still counts
  // as new, so the missing order is due to the distance.
  c.HandleFloorHit(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(OrdersTest, ClicksGiveOneOrderAStepLeftFirst) {
  const struct {
    bool left, right;
    const char* order;
  } cases[] = {
      {true, true, "move 0 (0 0 0) ''"},
      {false, true, "move 0 (0 0 0) 'warily'"},
      {true, false, "move 0 (0 0 0) ''"},
  };
  // The left button gives the plain style and the right one 'warily'. With both down the left
  // wins, and one order is given instead of two.
  for (const auto& k : cases) {
    fake.calls.clear();
    Press(k.left, k.right);
    c.HandleFloorHit(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(fake.calls, std::vector<std::string>{k.order});
    // Held down, the buttons order nothing more.
    Hold();
    c.HandleFloorHit(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(fake.calls.size(), 1u) << k.order;
  }
}

TEST_F(OrdersTest, BusyHeroKeepsTheMoveUntilFreeAfterItsUnhideStep) {
  // With an unhide animation set, the stored move needs two free steps: the first plays the
  // animation and clears the name, the second gives the move.
  c.unhideAnimation = "unhide_box";
  fake.busy.insert(kHero);
  Press(false, true);
  c.HandleFloorHit(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_EQ(c.pendingMoveFlag, 1);
  Hold();
  // At 0.9 of the height the cursor is over the interface, so RunStep does not pick and cannot
  // replace the stored move with a new one.
  MouseCursor[1] = MouseState.posY = 0.9f * 768;  // over the bottom strip: no more picks
  c.RunStep(kStep);
  EXPECT_TRUE(fake.calls.empty()) << "still busy";
  fake.busy.clear();
  c.RunStep(kStep);
  EXPECT_EQ(fake.calls, std::vector<std::string>{"play 0 unhide_box"});
  c.RunStep(kStep);
  // The move still carries 'warily' from the right click made while the hero was busy, so the
  // style is stored along with the point.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"play 0 unhide_box", "move 0 (0 0 0) 'warily'"}));
  EXPECT_EQ(c.pendingMoveFlag, 0);
  EXPECT_TRUE(c.unhideAnimation.empty());
}

TEST_F(OrdersTest, ClicksOnPersonsActWalkOrWait) {
  PhysicsTestWorld physics;
  ASSERT_TRUE(physics.Ready());
  NxBoxShapeDesc box;
  // Half sizes again: the body stands on the floor from y = 0 to y = 2 m, under a ray that comes
  // down from 5 m.
  box.dimensions = NxVec3(0.3f, 1, 0.3f);
  NxActorDesc desc;
  desc.shapes.pushBack(&box);
  desc.globalPose.t = NxVec3(0, 1, 0);
  desc.group = 3;
  NxActor* body = physics.world->scene()->createActor(desc);
  fake.actors[body] = kGuard;
  // In PickDispatchByActorGroup just the usable flag is set and the use cursor appears. This
  // fuller interaction brings up the special cursor instead.
  fake.interactions[kGuard] = OrderInteraction{true, 12, "specail"};
  // The hero starts in the middle of an action, so a new action order first has to stop the old
  // target.
  fake.behaviours[kHero] = kBehaviorTypeAction;
  const D3DXVECTOR3 above(0, 500, 0), down(0, -1, 0);

  // No animation for the item nor "no_action": the ray passes on (and the
  // person's own body is met again, a bounded number of times).
  Press(true, false);
  c.PickUnderCursor(above, down);
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_EQ(c.entityUnderCursor, -1);

  // "default" is there: the hero's running action is dropped (its target
  // stands at once) and the new one starts; the special cursor shows.
  fake.actionAnimations = {"no_action"};
  // Only "no_action" is offered at this point, and that name goes into the order. The left press
  // made above has not been held yet, so it still counts as a click.
  c.PickUnderCursor(above, down);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"stay now 5", "action 0 5 no_action ''"}));
  EXPECT_EQ(c.entityUnderCursor, kGuard);
  EXPECT_TRUE(Visible("hud_cursor_special_1"));
  EXPECT_FALSE(Visible("hud_use_cursor"));

  // A door that names a point: the hero walks there.
  fake.calls.clear();
  // With the hero back to standing there is no running action to drop, so no "stay now 5" comes
  // before the move.
  fake.behaviours[kHero] = kBehaviorTypeStay;
  fake.doors.insert(kGuard);
  // This point matches no waypoint, so seeing it in the order shows that the door's own answer is
  // used and not a nearby node.
  fake.walkTo[kGuard] = D3DXVECTOR3(70, 0, 20);
  Press(false, true);
  c.PickUnderCursor(above, down);
  EXPECT_EQ(fake.calls, std::vector<std::string>{"move 0 (70 0 20) 'warily'"});

  // Busy: a door stores a move, anything else an action, neither is given now.
  fake.calls.clear();
  fake.busy.insert(kHero);
  Press(true, false);
  c.PickUnderCursor(above, down);
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_EQ(c.pendingMoveFlag, 1);
  EXPECT_EQ(c.pendingMovePoint, D3DXVECTOR3(70, 0, 20));
  // Cleared by hand, since the hero is still busy and would otherwise keep the door's move beside
  // the action stored next.
  c.pendingMoveFlag = 0;
  fake.doors.clear();
  fake.walkTo.clear();
  fake.actionAnimations = {"default"};
  c.PickUnderCursor(above, down);
  EXPECT_EQ(c.pendingActionFlag, 1);
  fake.busy.clear();
  // Called directly and not through RunStep, so no new pick can add an order of its own.
  c.RunPendingAction();
  EXPECT_EQ(fake.calls, std::vector<std::string>{"action 0 5 default ''"});
  EXPECT_EQ(c.pendingActionFlag, 0);
}

TEST_F(OrdersTest, InterfaceStripsShowThePlainCursorWithoutPicking) {
  const struct {
    float x, y;
    bool picks;
  } cases[] = {{0.5f, 0.85f, false}, {0.9f, 0.8f, false}, {0.9f, 0.7f, true}, {0.5f, 0.5f, true}};
  for (const auto& k : cases) {
    MouseCursor[0] = MouseState.posX = k.x * 1024;
    MouseCursor[1] = MouseState.posY = k.y * 768;
    // 77 is a marker. There is nothing to hit in this test, so a pick sets the entity to -1, and a
    // step without a pick leaves 77.
    c.entityUnderCursor = 77;
    imageSetSetCurrent("hud_move_cursor", 9);
    c.UpdateCursor(kStep);
    EXPECT_EQ(c.entityUnderCursor == -1, k.picks) << k.x << " " << k.y;
    // Over the strips the walk cursor is rewound to frame 0. Where picking goes on it keeps its 9,
    // as one step of 1/60 s is shorter than a frame of 0.05 s.
    EXPECT_EQ(imageSetGetCurrent("hud_move_cursor") == 0, !k.picks) << k.x << " " << k.y;
    float x1, y1, x2, y2;
    siElementGetPosition("hud_cursors", x1, y1, x2, y2);
    EXPECT_NEAR(x1, k.x, 1e-5f);
    // The cursor element hangs from the mouse point and is 45 pixels high: at y = 0.5 its lower
    // edge is 0.5 + 45 / 768, about 0.559.
    EXPECT_NEAR(y2, k.y + 45.0f / 768, 1e-5f);
  }
}

TEST_F(OrdersTest, IdleHeroFidgetsAfterTenSeconds) {
  // 599 steps make about 9.98 s and the double step below brings it to about 10.02 s. Staying
  // clear of exactly 10 keeps the summed float error out of the result.
  for (int i = 0; i < 599; ++i) c.UpdateCursor(kStep);
  EXPECT_TRUE(fake.calls.empty());
  c.UpdateCursor(2 * kStep);
  EXPECT_EQ(fake.calls, std::vector<std::string>{"play 0 fun_stay"});
  // Any behaviour other than standing would do here: the update has to put the idle time back to
  // exactly 0, not just stop counting.
  fake.behaviours[kHero] = 40;
  c.UpdateCursor(kStep);
  EXPECT_EQ(c.idleTime, 0.0f);
}

class TrapTest : public OrdersTest {
 protected:
  void SetUp() override {
    OrdersTest::SetUp();
    // The script counts its own runs in a global variable, so a test can tell one run from none or
    // from two.
    ASSERT_TRUE(dir.Write("scripts/trap.lua", "trapRuns = (trapRuns or 0) + 1"));
    L = GetOrCreateLuaState();
    ASSERT_NE(L, nullptr);
    // The Lua state can outlive a test, so the counter is removed first. Runs then reads the
    // missing value as 0.
    lua_pushnil(L);
    lua_setglobal(L, "trapRuns");
    MouseCursor[1] = MouseState.posY = 0.9f * 768;  // no picks in the steps
  }
  double Runs() {
    lua_getglobal(L, "trapRuns");
    const double n = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0;
    lua_pop(L, 1);
    return n;
  }
  lua_State* L = nullptr;
};

TEST_F(TrapTest, BarFillsOverTwoSecondsThenTheScriptRunsOnce) {
  c.StartInstallTrap("scripts/trap.lua", 2.0f);
  EXPECT_EQ(fake.calls, std::vector<std::string>{"play 0 jorvel_install_trap"});
  float last = -1.0f;
  int steps = 0;
  // The limit of 1000 steps, against the 120 expected, ends the test if the installation never
  // finishes.
  while (c.installing && steps < 1000) {
    c.RunStep(kStep);
    ++steps;
    // The step that completes the installation also hides the bar, so the checks below apply only
    // to steps before it.
    if (!c.installing) break;
    EXPECT_TRUE(Visible("progressBack2"));
    const float width = Width("progressBack2");
    // The width has to grow at every step. Starting last at -1 lets the first width pass even if
    // it is 0.
    EXPECT_GT(width, last);
    EXPECT_LE(width, 0.078125f + 1e-6f);
    EXPECT_NEAR(Width("progressBack"), 0.078125f, 1e-6f);
    last = width;
  }
  EXPECT_NEAR(steps * kStep, 2.0f, 2 * kStep);
  // One step adds 0.078125 / 120, about 0.00065, so the last width seen may fall a step short of
  // full and still be within 0.002.
  EXPECT_NEAR(last, 0.078125f, 0.002f);
  // The sprite is cut along with the bar, up to 200 texture pixels. A step is about 1.7 pixels,
  // which the tolerance of 2 covers.
  EXPECT_NEAR(FindScriptSprite("progressBack2sprite")->x2, 200, 2);
  EXPECT_EQ(Runs(), 1.0);
  EXPECT_EQ(fake.calls.back(), "stay 0");
  EXPECT_FALSE(Visible("progressBack"));
  EXPECT_FALSE(Visible("progressBack2"));
  c.RunStep(kStep);
  EXPECT_EQ(Runs(), 1.0);
}

TEST_F(TrapTest, AClickCancelsTheInstallationWithoutTheScript) {
  c.StartInstallTrap("scripts/trap.lua", 2.0f);
  // Half a second in, a quarter of the two seconds, so the click meets an installation that is
  // really under way.
  for (int i = 0; i < 30; ++i) c.RunStep(kStep);
  Press(true, false);
  c.HandleFloorHit(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
  EXPECT_EQ(c.installing, 0);
  EXPECT_FALSE(Visible("progressBack"));
  Hold();
  // Three seconds is longer than the whole installation, so a timer that had kept running would
  // have reached the script by now.
  for (int i = 0; i < 180; ++i) c.RunStep(kStep);
  EXPECT_EQ(Runs(), 0.0);
}

TEST_F(TrapTest, TheScriptNameIsNeverRunAsScriptText) {
  // Pasted between quotes into script text, this name would set the counter.
  c.trapScript = "scripts/none.lua\" .. (function() trapRuns = 99 end)() .. \"";
  // The whole text is taken as a file name. No such file was written, so nothing runs and the
  // counter stays at 0.
  c.RunInstallTrapScript();
  EXPECT_EQ(Runs(), 0.0) << "the quote in the name closed no string";
  c.trapScript = "scripts/trap.lua";
  // The same call with the real file counts one run, so the 0 above is not simply a runner that
  // does nothing.
  c.RunInstallTrapScript();
  EXPECT_EQ(Runs(), 1.0);
}

class FightTest : public OrdersTest {
 protected:
  void SetUp() override {
    OrdersTest::SetUp();
    // A room 10 m wide around the hero and the partner.
    LevelVolumeRecord room;
    room.kind = 24;
    room.SetI32(LevelVolumeLayout::kKind, 24);
    for (int k = 0; k < 3; ++k) {
      room.SetF32(LevelVolumeLayout::kPosition + 4 * k, 0.0f);
      // Half extents of 500 around the origin give a room from -500 to 500 on each axis. The
      // starting places of the hero and the partner are both inside.
      room.SetF32(LevelVolumeLayout::kHalfExtents + 4 * k, 500.0f);
    }
    // A second volume with the same box but kind 23 is put first in the list, so taking the first
    // volume that holds the hero would not be enough to find the room.
    LevelVolumeRecord other = room;
    other.kind = 23;
    LevelVolumeRecords = {other, room};
    UpdateLevelVolumes();
    fake.positions[kHero] = D3DXVECTOR3(100, 0, 100);
    fake.positions[kPartner] = D3DXVECTOR3(-200, 0, 0);
    fake.behaviours[kPartner] = kBehaviorTypeStay;
    MouseCursor[1] = MouseState.posY = 0.9f * 768;
  }
};

TEST_F(FightTest, FightPointIsTheNearestRoomNodeElseTheHerosPosition) {
  c.RunStep(kStep);
  // The nodes from the base SetUp lie inside the room, but they are of kind 0 and do not count, so
  // the hero's own position is used.
  EXPECT_EQ(fake.calls, std::vector<std::string>{"fight 9 0 (100 0 100)"});
  EXPECT_EQ(c.fightState, 2);
  EXPECT_EQ(HeroControlBlocked.load(), 1);
  c.RunStep(kStep);
  EXPECT_EQ(fake.calls.size(), 1u) << "the fight starts once";

  c.fightState = 0;
  fake.calls.clear();
  // From the hero at (100, 100) in XZ, the first node is about 400 away and the second about 300.
  // The third is only about 14 away but gets blocked below, and the fourth at x = 900 is outside
  // the room, so the second wins.
  Waypoints.nodes = {Node(90, 0, -300, 1), Node(400, 50, 90, 1), Node(110, 0, 110, 1, 0), Node(900, 0, 100, 1)};
  Waypoints.nodes[2].blocked = 1;
  c.RunStep(kStep);
  EXPECT_EQ(fake.calls, std::vector<std::string>{"fight 9 0 (400 50 90)"}) << "XZ distance; blocked and outside skipped";
}

TEST_F(FightTest, NoFightWhenHiddenBusyOrApart) {
  const struct {
    const char* what;
    // Each case spoils a single condition of a scene that would otherwise start the fight, so a
    // failure names the rule that broke.
    void (*arrange)(FakeEntities&);
  } cases[] = {
      {"hero busy", [](FakeEntities& f) { f.busy.insert(kHero); }},
      {"partner busy", [](FakeEntities& f) { f.busy.insert(kPartner); }},
      {"hero ignores actions", [](FakeEntities& f) { f.animations[kHero].ignoreAction = true; }},
      {"hero not visible", [](FakeEntities& f) { f.animations[kHero].notVisible = true; }},
      {"partner outside", [](FakeEntities& f) { f.positions[kPartner] = D3DXVECTOR3(900, 0, 0); }},
      {"no partner", [](FakeEntities& f) { f.positions.erase(kPartner); }},
      {"player invisible", [](FakeEntities&) { PlayerInvisible = 1; }},
  };
  for (const auto& k : cases) {
    // The hooks point at the fake object itself, so copying it out and assigning it back restores
    // the scene without installing them again. PlayerInvisible lies outside it and is reset
    // separately.
    FakeEntities saved = fake;
    k.arrange(fake);
    c.fightState = 0;
    HeroControlBlocked = 0;
    c.RunStep(kStep);
    EXPECT_EQ(c.fightState, 0) << k.what;
    EXPECT_EQ(HeroControlBlocked.load(), 0) << k.what;
    EXPECT_TRUE(fake.calls.empty()) << k.what;
    fake = saved;
    PlayerInvisible = 0;
  }
}

TEST_F(FightTest, TeaTrayDelaysTheFightWhileThePlayerStaysBlocked) {
  // With the tray in hand the fight goes to state 1 first: the partner is told to put it away, and
  // the hero's control is blocked from that step on.
  fake.items.insert("tea_tray_in_hands");
  c.RunStep(kStep);
  EXPECT_EQ(fake.calls, std::vector<std::string>{"play 9 darvinea_put_away_teatray"});
  EXPECT_EQ(c.fightState, 1);
  EXPECT_EQ(HeroControlBlocked.load(), 1);
  // Playing it: not asked again.
  fake.animations[kPartner].name = "darvinea_put_away_teatray";
  c.RunStep(kStep);
  EXPECT_EQ(fake.calls.size(), 1u);
  // The tray is away but the put-away still runs under another behaviour.
  fake.items.clear();
  c.RunStep(kStep);
  EXPECT_EQ(fake.calls.size(), 1u);
  EXPECT_EQ(c.fightState, 1);
  // Back to the dummy behaviour: the fight starts.
  fake.behaviours[kPartner] = kBehaviorTypeDummy;
  c.RunStep(kStep);
  EXPECT_EQ(fake.calls.back(), "fight 9 0 (100 0 100)");
  EXPECT_EQ(c.fightState, 2);
}

// The seven script functions under their Lua names.
std::string Lua(const std::string& code) {
  lua_State* L = GetOrCreateLuaState();
  LuaStackGuard guard(L);
  if (RunLuaText(L, code.data(), code.size()) != 0) return std::string("error: ") + lua_tostring(L, -1);
  // lua_isstring also accepts numbers but not booleans, which is why the tests wrap boolean
  // results in tostring. Code that returns nothing gives "ok".
  return lua_isstring(L, -1) ? lua_tostring(L, -1) : "ok";
}

TEST_F(OrdersTest, ScriptFunctions) {
  EXPECT_EQ(Lua("SetUnhideAnim('hide_out') return GetUnhideAnim()"), "hide_out");
  // Plays the stored animation and empties the name, so the same unhide step cannot play twice.
  EXPECT_EQ(Lua("StartUnhide()"), "ok");
  EXPECT_EQ(fake.calls, std::vector<std::string>{"play 0 hide_out"});
  EXPECT_EQ(Lua("return GetUnhideAnim()"), "");
  c.fightState = 2;
  EXPECT_EQ(Lua("return tostring(IsHeroFight())"), "true");
  EXPECT_EQ(Lua("ClearFightState() return tostring(IsHeroFight())"), "false");
  // Ending the fight state also unlocks the hero, which shows up as the locked order with 0.
  EXPECT_EQ(fake.calls.back(), "locked 0 0");
  EXPECT_EQ(Lua("SetEndFightTime(7)"), "ok");
  EXPECT_EQ(c.endFightTime, 7.0f);
  // Times that are not finite numbers are refused; wrong types are errors.
  EXPECT_EQ(Lua("SetEndFightTime(0/0)"), "ok");
  EXPECT_EQ(c.endFightTime, 7.0f);
  EXPECT_EQ(Lua("StartInstallTrap('scripts/trap.lua', 1/0)"), "ok");
  EXPECT_EQ(c.installing, 0);
  EXPECT_NE(Lua("StartInstallTrap(3)"), "ok");
  EXPECT_NE(Lua("SetUnhideAnim({})"), "ok");
  // This test never writes the script file and runs no step after the call, so only the start of
  // the installation is checked.
  EXPECT_EQ(Lua("StartInstallTrap('scripts/trap.lua', 2)"), "ok");
  EXPECT_EQ(c.installing, 1);
  EXPECT_EQ(c.trapScript, "scripts/trap.lua");
  c.installing = 0;
}

TEST(OrdersDirection, ThroughTheCursorIntoTheView) {
  D3DXMATRIX view, projection;
  const D3DXVECTOR3 eye(0, 0, -500), at(0, 0, 0), up(0, 1, 0);
  // The eye looks along +z with no turn, so view and world axes agree and the expected directions
  // can be read off directly.
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 4.0f / 3.0f, 1.0f, 10000.0f);
  // The centre looks straight ahead; the edges by the half angles.
  D3DXVECTOR3 d = PlayerController::ScreenToWorldDirection(512, 384, 1024, 768, view, projection);
  EXPECT_NEAR(d.x, 0, 1e-5f);
  EXPECT_NEAR(d.y, 0, 1e-5f);
  EXPECT_NEAR(d.z, 1, 1e-5f);
  d = PlayerController::ScreenToWorldDirection(1024, 0, 1024, 768, view, projection);
  // The field of view of 1 radian is vertical, so the top edge lies at tan(0.5), about 0.546, for
  // a depth of 1. Pixel row 0 gives a positive y, because screen y runs down and world y runs up.
  EXPECT_NEAR(d.y, std::tan(0.5f), 1e-4f) << "the top edge";
  // The width follows from the 4:3 aspect: 0.546 * 4 / 3 is about 0.728. These values hold for a
  // depth of 1 and not for unit length, so callers get a longer vector away from the centre.
  EXPECT_NEAR(d.x, std::tan(0.5f) * 4.0f / 3.0f, 1e-4f) << "the right edge";
}

}  // namespace
