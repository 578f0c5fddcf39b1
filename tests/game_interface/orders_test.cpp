// The hero's orders by mouse: what the pick ray under the cursor dispatches
// (floor, person, object, nothing), the interface strips where no pick
// happens, orders kept while the hero is busy, the timed trap installation
// and its script, and the cursor at the start of play.
#include <lua.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "InterfaceFixture.h"
#include "LUA/ScriptInterface.h"
#include "LUA/scripts.h"
#include "core/Config.h"
#include "game/Interface.h"
#include "render/CameraState.h"
#include "render/FixedFrame.h"
#include "render/WorldDraw.h"

namespace {

using ifacetest::InterfaceGame;

// The helpers are public because the dispatch table's lambdas call them through an OrdersTest
// reference, which protected access would not allow; w() hands the same lambdas the fake world.
class OrdersTest : public InterfaceGame {
 public:
  void SetUp() override {
    InterfaceGame::SetUp();
    CursorRecentreRequest = 0;
    MouseCursor[0] = 400;
    MouseCursor[1] = 300;
  }
  // One step of the controller's mouse part with the buttons as given (a
  // press: down now, up at the step before).
  void Step(bool left = false, bool right = false) {
    // The previous step left both buttons up, so a button passed here is a fresh press. Two
    // Step(true) calls in a row are therefore two clicks and not one long hold. A test that wants
    // a held button sets MouseState.b1Down before calling, and this line copies it into the
    // previous state.
    PrevMouseState = MouseState;
    MouseState.b1Down = left;
    MouseState.b2Down = right;
    // Each step is 0.1 s long; the trap tests count their steps by this.
    c.StepOrders(0.1f);
    PrevMouseState = MouseState;
    MouseState.b1Down = MouseState.b2Down = false;
  }
  // The hit point and the web node differ on purpose (100, 50 against 110, 60 in x and z), so the
  // order's text shows that the hero is sent to the node and not to the clicked point. hitY and
  // nodeY set the height between the two.
  void Floor(float hitY, float nodeY) {
    world.hit.kind = PickHit::kFloor;
    world.hit.point = D3DXVECTOR3(100, hitY, 50);
    world.hit.normal = D3DXVECTOR3(0, 1, 0);
    world.node = 4;
    world.nodePosition = D3DXVECTOR3(110, nodeY, 60);
  }
  // "default" is the action carried out with no item selected. Cases that need another answer
  // replace the list after this call.
  void Person(bool usable, bool hostile) {
    world.hit.kind = PickHit::kPerson;
    world.hit.entity = 7;
    world.info.usable = usable;
    world.info.hostile = hostile;
    world.info.textNumber = 12;
    world.actions = {"default"};
  }

  // The controller is one object shared by the cases, so kept orders survive a step and even a
  // table row unless Reset is called.
  PlayerController& c = PlayerController::Get();
  ifacetest::FakeWorld& w() { return world; }
};

TEST_F(OrdersTest, PickDispatchTable) {
  // Each row prepares the world, clicks once and names the orders and cursors it expects. The rows
  // fix limits from both sides: a node 14 units above the hit is accepted and one 16 above is not.
  // The steep floor's normal has y = 0.6, a slope of about 53 degrees, and is refused.
  const struct {
    const char* what;
    void (*set)(OrdersTest&);
    bool right;
    std::vector<std::string> orders;
    bool moveCursor, useCursor;
  } cases[] = {
      {"floor", [](OrdersTest& t) { t.Floor(0, 10); }, false, {"move 110 10 60"}, true, false},
      {"floor, walking warily", [](OrdersTest& t) { t.Floor(0, 10); }, true, {"move 110 10 60 warily"}, true, false},
      {"floor, node 14 units up", [](OrdersTest& t) { t.Floor(0, 14); }, false, {"move 110 14 60"}, true, false},
      {"floor, node 16 units up", [](OrdersTest& t) { t.Floor(0, 16); }, false, {}, false, false},
      {"steep floor", [](OrdersTest& t) { t.Floor(0, 10), t.w().hit.normal = D3DXVECTOR3(0.8f, 0.6f, 0); }, false,
       {}, false, false},
      {"floor without a node", [](OrdersTest& t) { t.Floor(0, 10), t.w().node = -1; }, false, {}, false, false},
      {"floor the web does not reach", [](OrdersTest& t) { t.Floor(0, 10), t.w().reaches = false; }, false, {},
       false, false},
      {"floor of a closed node group", [](OrdersTest& t) { t.Floor(0, 10), t.w().nodeGroup = 2; }, false, {},
       false, false},
      {"usable person", [](OrdersTest& t) { t.Person(true, false); }, false, {"act 7 default"}, false, true},
      {"door answering with a point",
       [](OrdersTest& t) {
         // A door gets no "act" order: the hero walks to the point it answers with. In the next
         // row walkAnswer keeps its default, and the click gives neither an order nor a use
         // cursor.
         t.Person(true, false), t.w().info.door = true, t.w().walkAnswer = true;
         t.w().walkPoint = D3DXVECTOR3(1, 2, 3);
       },
       false, {"move 1 2 3"}, false, true},
      {"door not answering", [](OrdersTest& t) { t.Person(true, false), t.w().info.door = true; }, false, {}, false,
       false},
      {"hostile person", [](OrdersTest& t) { t.Person(false, true); }, false, {"fire 7"}, false, false},
      {"person of no use", [](OrdersTest& t) { t.Person(false, false); }, false, {}, false, false},
      {"other shape", [](OrdersTest& t) { t.w().hit.kind = PickHit::kOther; }, false, {}, false, false},
      {"nothing", [](OrdersTest&) {}, false, {}, false, false},
  };
  for (const auto& k : cases) {
    // The world and the controller are renewed before the row's own setup; otherwise the hit, the
    // recorded orders or a kept order of the row before would show up in this one.
    world = ifacetest::FakeWorld();
    c.Reset();
    k.set(*this);
    Step(!k.right, k.right);
    EXPECT_EQ(world.orders, k.orders) << k.what;
    EXPECT_EQ(siElementIsVisible("hud_move_cursor"), k.moveCursor ? 1 : 0) << k.what;
    EXPECT_EQ(siElementIsVisible("hud_use_cursor"), k.useCursor ? 1 : 0) << k.what;
    // Without a press the cursor changes but nothing is ordered.
    world.orders.clear();
    Step();
    EXPECT_TRUE(world.orders.empty()) << k.what;
  }
}

TEST_F(OrdersTest, AUsablePersonTakesTheSelectedItemOrIsLookedThrough) {
  Person(true, false);
  // The world now knows "key" and no longer "default", so the order can only come about if the
  // selected item's name is used as the action.
  world.actions = {"key"};
  Ui().AddItem("key", 5);
  Ui().selectedItem = Ui().items[0];
  Step(true);
  EXPECT_EQ(world.orders, std::vector<std::string>{"act 7 key"});
  EXPECT_TRUE(Ui().IsItemSelected("")) << "an order clears the selection";
  // No animation for the action nor for "no_action": the ray goes on to
  // the floor behind, which takes the click.
  world.orders.clear();
  world.actions.clear();
  int picks = 0;
  // The first pick gives the person and later ones the floor, like a ray that is sent on past the
  // first thing it met. The shared fake would return the same hit each time.
  struct Behind : ifacetest::FakeWorld {
    int* picks;
    PickHit Pick(const D3DXVECTOR3& o, const D3DXVECTOR3& d, float m) override {
      return ++*picks == 1 ? FakeWorld::Pick(o, d, m) : floor;
    }
    PickHit floor;
  } behind;
  behind.info = world.info;
  behind.hit = world.hit;
  behind.picks = &picks;
  behind.floor.kind = PickHit::kFloor;
  behind.floor.normal = D3DXVECTOR3(0, 1, 0);
  behind.node = 1;
  SetHeroWorld(&behind);
  Step(true);
  // Exactly two picks: one finds the person, the second the floor, and the search stops there.
  EXPECT_EQ(picks, 2);
  EXPECT_EQ(behind.orders, std::vector<std::string>{"move 0 0 0"});
}

TEST_F(OrdersTest, NoPickOverTheInterfaceStrips) {
  // Positions are fractions of the screen. At x = 0.9 the pick works at y = 0.7 and is off at 0.8,
  // so the strip's upper edge lies between them; in the middle column 0.85 is already inside a
  // strip.
  const struct {
    float x, y;
    bool picks;
  } cases[] = {{0.5f, 0.85f, false}, {0.9f, 0.8f, false}, {0.9f, 0.7f, true}, {0.5f, 0.5f, true}};
  for (const auto& k : cases) {
    world = ifacetest::FakeWorld();
    Floor(0, 0);
    MouseCursor[0] = k.x * ScreenWidth;
    MouseCursor[1] = k.y * ScreenHeight;
    Step(true);
    EXPECT_EQ(!world.orders.empty(), k.picks) << k.x << ", " << k.y;
  }
}

// The pick ray leaves the game camera's eye through the cursor, also while
// a reflective pass draws with a reflected camera (the mirror and water
// passes set the frame's view and eye for their drawing, and the game step
// may run meanwhile).
TEST_F(OrdersTest, ThePickRayIsTheGameCamerasWhileAReflectionDraws) {
  // Records the ray of the latest pick and leaves the answer to the base fake.
  struct RayWorld : ifacetest::FakeWorld {
    D3DXVECTOR3 origin{0, 0, 0}, direction{0, 0, 0};
    PickHit Pick(const D3DXVECTOR3& o, const D3DXVECTOR3& d, float m) override {
      origin = o;
      direction = d;
      return FakeWorld::Pick(o, d, m);
    }
  };
  RayWorld rays;
  SetHeroWorld(&rays);
  // ApplyCamera and the reflected pass below overwrite these globals, so they are kept here and
  // put back at the end for the cases that follow.
  const D3DXMATRIX frameView = FrameViewMatrix, gameView = GameViewMatrix;
  const auto camera = CameraState;
  float gameEye[3];
  std::copy(GameCameraEye, GameCameraEye + 3, gameEye);
  const float eye[3] = {0, 300, -500}, target[3] = {0, 0, 0}, up[3] = {0, 1, 0};
  PlayerController::ApplyCamera(eye, target, up);
  // With the cursor in the middle of the screen the ray must run along the camera's axis, which
  // makes the expected direction easy to state.
  MouseCursor[0] = ScreenWidth * 0.5f;
  MouseCursor[1] = ScreenHeight * 0.5f;
  for (const bool reflected : {false, true}) {
    if (reflected) {
      // What a mirror below the floor makes of the camera, for its pass.
      const D3DXVECTOR3 e(0, -300, -500), t(0, 0, 0), u(0, 1, 0);
      // Only the frame's view and eye are replaced; the game camera's own matrix and eye stay. A
      // ray built from the frame's values would start at y = -300 and fail the check below.
      D3DXMatrixLookAtLH(&FrameViewMatrix, &e, &t, &u);
      CameraState.eye[1] = -300.0f;
    }
    Step();
    EXPECT_NEAR(rays.origin.y, 300.0f, 0.01f) << "reflected: " << reflected;
    D3DXVECTOR3 d = rays.direction;
    D3DXVec3Normalize(&d, &d);
    // The axis has length sqrt(340000), about 583, so its direction is (0, -0.514, 0.857). A dot
    // product above 0.999 allows about 2.6 degrees of error, while the reflected view's axis would
    // give about 0.47.
    const D3DXVECTOR3 toTarget = D3DXVECTOR3(0, -300, 500) / std::sqrt(300.0f * 300.0f + 500.0f * 500.0f);
    EXPECT_GT(D3DXVec3Dot(&d, &toTarget), 0.999f) << "the ray through the middle of the view meets the target";
  }
  // The hero's world must stop pointing at rays before that local object goes out of scope.
  SetHeroWorld(&world);
  FrameViewMatrix = frameView;
  GameViewMatrix = gameView;
  CameraState = camera;
  std::copy(gameEye, gameEye + 3, GameCameraEye);
}

TEST_F(OrdersTest, BothButtonsInOneStepGiveOneLeftOrder) {
  Floor(0, 0);
  Step(true, true);
  // The missing "warily" shows that the left button won; the right one would have added it.
  EXPECT_EQ(world.orders, std::vector<std::string>{"move 110 0 60"});
}

TEST_F(OrdersTest, OrdersWaitForABusyHeroAndTheUnhideAnimationGoesFirst) {
  Floor(0, 0);
  world.free = false;
  Step(true);
  EXPECT_TRUE(world.orders.empty());
  EXPECT_EQ(c.pendingMove, 1);
  // A newer order replaces the kept one.
  world.nodePosition = D3DXVECTOR3(200, 0, 0);
  // The right button and the moved node make this order differ from the first in both place and
  // gait, so the order that finally runs tells which of the two was kept.
  Step(false, true);
  // With nothing under the cursor, the steps that follow can carry out nothing but the kept order.
  world.hit = PickHit();
  Step();
  EXPECT_TRUE(world.orders.empty());
  // Free again, with an unhide animation to play: it plays in one step,
  // the walk starts in the next.
  world.free = true;
  c.unhideAnimation = "unhide";
  Step();
  EXPECT_EQ(world.orders, std::vector<std::string>{"play unhide"});
  Step();
  EXPECT_EQ(world.orders, (std::vector<std::string>{"play unhide", "move 200 0 0 warily"}));
  EXPECT_EQ(c.pendingMove, 0);
  Step();
  // The kept order is used up when it starts; a further step must not repeat it.
  EXPECT_EQ(world.orders.size(), 2u);
  // A kept action on a busy hero starts once the hero is free.
  world.orders.clear();
  Person(true, false);
  world.free = false;
  Step(true);
  EXPECT_EQ(c.pendingAction, 1);
  world.free = true;
  world.hit = PickHit();
  Step();
  EXPECT_EQ(world.orders, std::vector<std::string>{"act 7 default"});
}

// Adds a script that counts its own runs in the Lua global trapRuns, so a test can tell not run,
// run once and run twice apart.
class TrapTest : public OrdersTest {
 protected:
  void SetUp() override {
    OrdersTest::SetUp();
    LuaState = GetOrCreateLuaState();
    ASSERT_NE(LuaState, nullptr);
    // The Lua state can outlive a case, so the counter is removed first; the script's "or 0" then
    // makes the first run give 1.
    lua_pushnil(LuaState);
    lua_setglobal(LuaState, "trapRuns");
    ASSERT_TRUE(game.Write("trap.script", "trapRuns = (trapRuns or 0) + 1"));
  }
  double Runs() {
    // An unset counter reads as 0. The value pushed by lua_getglobal is popped again, so repeated
    // calls do not grow the Lua stack.
    lua_getglobal(LuaState, "trapRuns");
    const double n = lua_isnumber(LuaState, -1) ? lua_tonumber(LuaState, -1) : 0;
    lua_pop(LuaState, 1);
    return n;
  }
};

TEST_F(TrapTest, TheBarFillsAndTheScriptRunsOnceAtTheEnd) {
  c.StartInstallTrap("trap.script", 2.0f);
  EXPECT_EQ(world.orders, std::vector<std::string>{"play jorvel_install_trap"});
  // 19 steps of 0.1 s make 1.9 s, just short of the 2 s asked for. Two more steps follow instead
  // of one, so rounding in the float sum cannot decide the result.
  for (int i = 0; i < 19; ++i) Step();
  EXPECT_EQ(c.installing, 1);
  EXPECT_EQ(siElementIsVisible("progressBack2"), 1);
  EXPECT_EQ(Runs(), 0);
  Step();
  Step();
  EXPECT_EQ(c.installing, 0);
  EXPECT_EQ(Runs(), 1);
  EXPECT_EQ(world.orders.back(), "stay");
  EXPECT_EQ(siElementIsVisible("progressBack"), 0);
  Step();
  EXPECT_EQ(Runs(), 1);
}

TEST_F(TrapTest, AClickCancelsTheInstallationWithoutTheScript) {
  c.StartInstallTrap("trap.script", 2.0f);
  Step();
  Floor(0, 0);
  Step(true);
  EXPECT_EQ(c.installing, 0);
  world.hit = PickHit();
  // 30 steps are 3 s, longer than the whole installation, so a script that was merely delayed by
  // the click would have run by now.
  for (int i = 0; i < 30; ++i) Step();
  EXPECT_EQ(Runs(), 0);
}

TEST_F(TrapTest, AScriptNameIsNeverRunAsScriptText) {
  // The name holds a quote and a closing bracket. Were it pasted into the text of a Lua call, the
  // rest would run as a statement and set the counter to 99; taken as a plain file name, it is
  // just not found.
  c.StartInstallTrap("x\") trapRuns = 99 --", 0.1f);
  Step();
  Step();
  EXPECT_EQ(Runs(), 0);
  EXPECT_NE(Log().find("trapRuns = 99"), std::string::npos) << "the failed name is reported";
}

TEST_F(OrdersTest, PlayStartsWithTheCursorInTheMiddleAndIgnoresTheLoadingScreensClick) {
  MouseCursor[0] = MouseCursor[1] = 0;
  SetGameCursor(0, 0);
  IgnoreFirstInterfaceClick();
  Floor(0, 0);
  MouseState.b1Down = true;  // still held from the loading screen
  // Step copies the held button into the previous state, so this is a button still down and not a
  // new press. The step with the button up further below is needed before a click counts again.
  Step(true);
  EXPECT_FLOAT_EQ(MouseCursor[0], ScreenWidth / 2);
  EXPECT_FLOAT_EQ(MouseCursor[1], ScreenHeight / 2);
  EXPECT_TRUE(world.orders.empty());
  Step();
  Step(true);
  EXPECT_EQ(world.orders.size(), 1u);
}

}  // namespace

namespace {

TEST_F(OrdersTest, AClickOnAWidgetIsTheWidgetsNotAnOrder) {
  ASSERT_TRUE(game.Write("scripts/interface/button.xml",
                         "<b texture_name=\"textures/interface/hud.dds\" unactive_sprite_texture_coord=\"0 0 16 16\" "
                         "position=\"0 0 102.4 76.8\"/>"));
  ASSERT_EQ(addButtonFromXml("ok", "scripts/interface/button.xml", "", false), 1);
  // The button covers a tenth of the screen each way (102.4 of 1024, 76.8 of 768), so 0.05 lies on
  // it and 0.5 beside it. Hidden, it lets the same click through to the floor.
  const struct {
    float x, y;
    bool shown;
    bool order;
  } cases[] = {{0.05f, 0.05f, true, false}, {0.05f, 0.05f, false, true}, {0.5f, 0.5f, true, true}};
  for (const auto& k : cases) {
    world = ifacetest::FakeWorld();
    Floor(0, 0);
    siElementSetVisible("ok", k.shown);
    manager->Render(0.0f);  // a frame places the widget on the screen
    MouseCursor[0] = k.x * ScreenWidth;
    MouseCursor[1] = k.y * ScreenHeight;
    Step(true);
    EXPECT_EQ(!world.orders.empty(), k.order) << k.x << ", " << k.y << (k.shown ? " shown" : " hidden");
  }
}

}  // namespace
