// The widget base and the widget manager: placement by metrics mode, render
// queue, fading, flashing, the tree and its destruction, the registry and
// deletion queue, the render order of roots, the mouse latch and the
// screen-text queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripts/interface/SIManager.h"
#include "scripts/interface/SIStaticText.h"
#include "UiTestSupport.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "device/surfaces/SurfacesShadows.h"

namespace {

std::vector<std::string> g_drawn;

class TestElement : public SIInterfaceElement {
 public:
  TestElement(const std::string& name, SIInterfaceElement* parent = nullptr)
      : SIInterfaceElement(kSIStaticImage, name, parent) {}
  void Draw(float dt) override {
    g_drawn.push_back(name);
    if (!FlashingShows(dt)) return;
    StepColorLerp(dt, false);
    UpdateFade(dt);
  }
};

class Widgets : public ::testing::Test {
 protected:
  void SetUp() override {
    before = GetWidgetManager();  // the game object's, when a level was loaded
    manager = new ScripInterfaceManager();
    ASSERT_EQ(GetWidgetManager(), manager);
    g_drawn.clear();
  }
  void TearDown() override {
    delete manager;
    EXPECT_EQ(GetWidgetManager(), before);
    MouseState = MouseEvent();
    PrevMouseState = MouseEvent();
  }
  // A root (or a child of parent) registered as the creation operations do.
  TestElement* Make(const std::string& name, SIInterfaceElement* parent = nullptr) {
    TestElement* e = new TestElement(name, parent);
    e->SetParent(parent);
    return e;
  }
  ScripInterfaceManager* manager = nullptr;
  ScripInterfaceManager* before = nullptr;
  uitest::ScreenSize screen;
};

TEST_F(Widgets, PlacementByMetricsMode) {
  TestElement* root = Make("root");
  root->SetRect(0.0f, 0.0f, 0.5f, 0.5f);
  const struct {
    int parentMode;
    SIRect parentRect;
    int mode;
    SIRect rect;
    SIRect expected;
  } cases[] = {
      {kMetricsRelative, {0, 0, 0.5f, 0.5f}, kMetricsRelative, {0.25f, 0.25f, 0.75f, 0.75f}, {0.125f, 0.125f, 0.375f, 0.375f}},
      {kMetricsRelative, {0, 0, 0.5f, 0.5f}, kMetricsClipByParent, {-0.5f, 0, 2, 1}, {0, 0, 0.5f, 0.5f}},
      {kMetricsClipByParent, {0, 0, 0.5f, 0.5f}, kMetricsInherited, {-0.5f, 0, 2, 1}, {-0.25f, 0, 1, 0.5f}},
      {kMetricsAbsolute, {5, 5, 100, 100}, kMetricsAbsolute, {10, 20, 110, 40}, {15, 25, 115, 45}},
  };
  for (const auto& c : cases) {
    TestElement* child = Make("child", root);
    root->SetMetricsMode(c.parentMode);
    root->SetRect(c.parentRect.x1, c.parentRect.y1, c.parentRect.x2, c.parentRect.y2);
    child->SetMetricsMode(c.mode);
    child->SetRect(c.rect.x1, c.rect.y1, c.rect.x2, c.rect.y2);
    EXPECT_FLOAT_EQ(child->absRect.x1, c.expected.x1);
    EXPECT_FLOAT_EQ(child->absRect.y1, c.expected.y1);
    EXPECT_FLOAT_EQ(child->absRect.x2, c.expected.x2);
    EXPECT_FLOAT_EQ(child->absRect.y2, c.expected.y2);
    manager->DeleteElementNow("child");
  }
}

TEST_F(Widgets, RootsDrawQueueByQueueAndRenderQueue32IsNeverDrawn) {
  Make("a")->SetRenderQueue(3);
  Make("b")->SetRenderQueue(3);
  Make("c")->SetRenderQueue(1);
  TestElement* hidden = Make("d");
  hidden->SetRenderQueue(40);
  EXPECT_EQ(hidden->renderQueue, 32);
  TestElement* childLate = Make("c_child", manager->FindElement("c"));
  childLate->SetRenderQueue(31);
  Make("c_child0", manager->FindElement("c"))->SetRenderQueue(0);
  manager->Render(0.01f);
  EXPECT_EQ(g_drawn, (std::vector<std::string>{"c", "c_child0", "c_child", "a", "b"}));
  // A hidden root hides its subtree; a child is never a root.
  EXPECT_EQ(manager->Roots().count("c_child"), 0u);
  manager->FindElement("c")->SetVisible(false);
  g_drawn.clear();
  manager->Render(0.01f);
  EXPECT_EQ(g_drawn, (std::vector<std::string>{"a", "b"}));
  // Nothing is drawn while "gui" is off.
  cv::gui = 0;
  g_drawn.clear();
  manager->Render(0.01f);
  EXPECT_TRUE(g_drawn.empty());
  cv::gui = 1;
}

TEST_F(Widgets, RootsWithARenderTargetDrawAfterTheOthers) {
  Make("a")->SetRenderQueue(3);
  Make("b")->SetRenderQueue(3);
  Make("c")->SetRenderQueue(1);
  RenderTargetTextureRecord record;
  RenderTargetTextures.push_back(&record);
  manager->SetElementRenderTarget("a", &record);
  EXPECT_EQ(manager->SetElementRenderTarget("nothere", &record), -1);
  manager->Render(0.01f);
  EXPECT_EQ(g_drawn, (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_FALSE(record.active);  // the pass ends on the target it started with
  RenderTargetTextures.pop_back();
  g_drawn.clear();
  manager->Render(0.01f);  // a record that is not listed: its root is not drawn
  EXPECT_EQ(g_drawn, (std::vector<std::string>{"c", "b"}));
}

TEST_F(Widgets, SetElementPosConsoleCommand) {
  TestElement* e = Make("e");
  const struct {
    const char* argument;
    float result;
    float x2;
  } cases[] = {{" e 0.1 0.2 0.3 0.4", 1.0f, 0.3f},
               {" e 0.5 0.6", 0.0f, 0.3f},
               {" nothere 1 2 3 4", 1.0f, 0.3f},
               {"", 0.0f, 0.3f},
               {" e 1 2 3 4 5", 0.0f, 0.3f}};
  for (const auto& c : cases) {
    EXPECT_EQ(ConsoleCmdSetElementPos("set_element_pos", c.argument), c.result) << c.argument;
    EXPECT_FLOAT_EQ(e->rect.x2, c.x2) << c.argument;
  }
}

TEST_F(Widgets, FadesAndFlashing) {
  TestElement* e = Make("e");
  e->FadeOut(2.0f);
  const float alphas[] = {255.0f, 191.25f, 127.5f, 63.75f, 0.0f};
  for (float a : alphas) {
    e->Draw(0.5f);
    EXPECT_FLOAT_EQ(e->color.a, a);
  }
  EXPECT_TRUE(e->visible);
  e->FadeOut(2.0f);  // same direction: no restart
  e->Draw(0.5f);
  EXPECT_FALSE(e->visible);  // the first Draw that finds the alpha at 0
  e->FadeIn(1.0f);
  EXPECT_TRUE(e->visible);
  e->Draw(0.25f);
  EXPECT_FLOAT_EQ(e->color.a, 0.0f);
  e->Draw(0.25f);
  EXPECT_FLOAT_EQ(e->color.a, 63.75f);
  e->FadeIn(0.0f);  // ignored
  EXPECT_FLOAT_EQ(e->fadeDuration, 1.0f);

  TestElement* f = Make("f");
  f->flashing = true;
  f->flashingTTL = 0.5f;
  f->flashingTimer = 1.0f;
  std::vector<bool> shown;
  for (int i = 0; i < 10; ++i) shown.push_back(f->FlashingShows(0.125f));
  // Shown while 0.5 < timer <= 1; the timer restarts at 1 once below 0.
  EXPECT_EQ(shown, (std::vector<bool>{true, true, true, false, false, false, false, false, false, true}));
}

TEST_F(Widgets, TreeCallbacksSizeModeAndDestruction) {
  TestElement* root = Make("root");
  TestElement* child = Make("child", root);
  Make("grandchild", child);
  // Setting the same parent again keeps the child once.
  child->SetParent(root);
  EXPECT_EQ(root->children.size(), 1u);
  root->AddChild(nullptr);
  EXPECT_EQ(root->children.size(), 1u);

  static std::vector<int> codes;
  codes.clear();
  child->SetEventCallback([](SIInterfaceElement*, int code) { codes.push_back(code); });
  EXPECT_EQ(codes, std::vector<int>{kSIEventCallbackSet});

  child->SetRect(0.1f, 0.2f, 0.3f, 0.4f);
  child->SetSizeMode(0);
  EXPECT_FLOAT_EQ(child->storedRect.x2, 0.0f);
  child->SetSizeMode(3);
  EXPECT_FLOAT_EQ(child->storedRect.x2, 0.3f);

  // Made a root again, the child is back among the roots.
  child->SetParent(nullptr);
  EXPECT_EQ(manager->Roots().count("child"), 1u);
  child->SetParent(root);
  EXPECT_EQ(manager->Roots().count("child"), 0u);

  manager->DeleteElementNow("root");
  EXPECT_TRUE(manager->Elements().empty());
  EXPECT_TRUE(manager->Roots().empty());
}

TEST_F(Widgets, DeletionQueueRunsInNameOrderAtTheNextUpdate) {
  TestElement* a = Make("a");
  Make("b", a);
  Make("z");
  Make("y", manager->FindElement("z"));
  manager->QueueElementDeletion("y");
  manager->QueueElementDeletion("z");
  manager->QueueElementDeletion("a");
  manager->QueueElementDeletion("b");  // gone with its parent "a" first
  manager->QueueElementDeletion("a");
  manager->Render(0.0f);
  EXPECT_EQ(g_drawn, (std::vector<std::string>{"a", "b", "z", "y"}));  // still drawn this frame
  manager->Update(0.0f);
  EXPECT_TRUE(manager->Elements().empty());
  EXPECT_EQ(manager->FindElement(""), nullptr);
  EXPECT_EQ(manager->FindElementOfType("nothere", kSIStaticText), nullptr);
}

TEST_F(Widgets, MouseLatchTimeline) {
  MouseLatchInput in;
  in.screenWidth = 1024;
  in.screenHeight = 768;
  struct Step {
    float wall, game;
    uint8_t b0, b1;
    float x;
    int wheel;
    bool b1Down, b1Click, b1Double, b2Up, b2Click;
    float posX;
    int wheelUp, wheelDown;
  } steps[] = {
      {10.0f, 0.0f, 0x80, 0, 10, 0, true, false, false, false, false, 10, 0, 0},
      {10.2f, 0.0f, 0, 0, 10, 0, false, true, false, false, false, 10, 0, 0},
      {10.4f, 0.0f, 0x80, 0x80, -5, -240, true, false, true, false, false, 0, 0, 240},
      {10.5f, 0.3f, 0, 0, 2000, 120, false, true, false, true, true, 1024, 120, 0},
      // 0.55 s after the press at 10.4; b2Up is left alone while the button is down.
      {10.95f, 0.3f, 0x80, 0x80, 0, 0, true, false, false, true, false, 0, 0, 0},
      {11.0f, 1.0f, 0x80, 0, 0, 0, true, false, false, true, false, 0, 0, 0},       // held 0.7 s: no click
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(n++);
    in.wallClock = s.wall;
    in.gameTime = s.game;
    in.buttons[0] = s.b0;
    in.buttons[1] = s.b1;
    in.cursorX = s.x;
    in.wheel = s.wheel;
    LatchMouse(in);
    EXPECT_EQ(MouseState.b1Down, s.b1Down);
    EXPECT_EQ(MouseState.b1Click, s.b1Click);
    EXPECT_EQ(MouseState.b1DoubleClick, s.b1Double);
    EXPECT_EQ(MouseState.b2Up, s.b2Up);
    EXPECT_EQ(MouseState.b2Click, s.b2Click);
    EXPECT_FLOAT_EQ(MouseState.posX, s.posX);
    EXPECT_EQ(MouseState.wheelUp, s.wheelUp);
    EXPECT_EQ(MouseState.wheelDown, s.wheelDown);
  }
  EXPECT_FLOAT_EQ(MouseState.wheelPos, -120.0f);
  EXPECT_FLOAT_EQ(PrevMouseState.posX, 0.0f);
  EXPECT_TRUE(PrevMouseState.b2Down);
  // Widgets read the position as a fraction of the screen.
  MouseState.posX = 512;
  MouseState.posY = 192;
  TestElement* e = Make("e");
  e->SetRect(0.25f, 0.2f, 0.75f, 0.3f);
  EXPECT_TRUE(e->IsMouseOver());
  e->SetRect(0.5f, 0.2f, 0.75f, 0.3f);  // on the edge: not inside
  EXPECT_FALSE(e->IsMouseOver());
}

TEST_F(Widgets, ScreenTextsWaitForARenderPassAndAreDroppedWhenTheInterfaceIsOff) {
  manager->AddScreenTextAt(0, 0.0f, 0.0f, "frame time = 0.01", 0xFF00FF00u, 128);
  manager->AddScreenText(0, 10.0f, 10.0f, u"boxed", 0xFFFFFFFFu, 100.0f, 20.0f, 128);
  EXPECT_EQ(manager->QueuedScreenTextCount(), 2u);
  manager->Render(0.01f);  // no widget at all: the texts are still drawn and freed
  EXPECT_EQ(manager->QueuedScreenTextCount(), 0u);
  manager->AddScreenTextAt(0, 0.0f, 0.0f, "x", 0xFF00FF00u, 128);
  cv::hudenable = 0;
  manager->Render(0.01f);
  cv::hudenable = 1;
  EXPECT_EQ(manager->QueuedScreenTextCount(), 0u);  // dropped, not piled up
}

TEST(NarrowText, WidenedAsUtf8) {
  EXPECT_EQ(WidenNarrowText("abc"), u"abc");
  EXPECT_EQ(WidenNarrowText("\xC3\xA9t\xC3\xA9"), u"\u00E9t\u00E9");
  EXPECT_EQ(WidenNarrowText("a\xFF" "b"), u"a\xFFFF" u"b");
  EXPECT_EQ(WidenNarrowText("\xC3"), u"\xFFFF");
}

}  // namespace
