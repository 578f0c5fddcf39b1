/*
 * Runs the debug queues against a recording renderer, with no graphics device. Producer calls such
 * as DrawVector2Point and DrawScriptText2 append entries, and DrawDebugQueues hands them to the
 * installed renderer and empties the queues. The recorder keeps what arrives, so the tests can
 * compare texts, lines, colours and call order. Queues, renderer pointer and cv::debug are global
 * state, so the fixture drains the queues and restores the rest around its tests. The last test
 * lets several threads append while the main thread draws.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/ConsoleVars.h"
#include "core/DebugQueues.h"

namespace {

// One DrawText call as the recorder received it, with the position already in screen pixels for
// world texts too.
struct DrawnText {
  float x, y;
  DWORD colour;
  std::string text;
};

// Records what DrawDebugQueues draws; only the main thread touches it.
class RecordingRenderer : public DebugQueueRenderer {
 public:
  // The camera sits at the origin and looks along +Z with a vertical field of view of 90 degrees.
  // At depth z the view therefore reaches z up and down and 4/3 z to each side, which makes the
  // expected results easy to work out by hand.
  RecordingRenderer() {
    D3DXVECTOR3 eye(0, 0, 0), at(0, 0, 1), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 1.5707964f, 4.0f / 3.0f, 1.0f, 1000.0f);
    D3DXMatrixIdentity(&world);
  }
  void GetProjection(D3DVIEWPORT9* vp, D3DXMATRIX* v, D3DXMATRIX* p, D3DXMATRIX* w) override {
    *vp = viewport;
    *v = view;
    *p = projection;
    *w = world;
  }
  void DrawText(float x, float y, DWORD colour, const std::string& text) override {
    texts.push_back({x, y, colour, text});
    // One letter per call (t for a text, b for the start of a line batch, l for a line) lets a
    // test compare the whole call sequence as one string.
    order.push_back('t');
  }
  void BeginLines() override {
    ++lineBatches;
    order.push_back('b');
  }
  void DrawLine(const DebugLine& line) override {
    lines.push_back(line);
    order.push_back('l');
  }

  // The 800 x 600 size has the same 4:3 shape as the projection, and its centre is (400, 300).
  D3DVIEWPORT9 viewport = {0, 0, 800, 600, 0.0f, 1.0f};
  D3DXMATRIX view, projection, world;
  std::vector<DrawnText> texts;
  std::vector<DebugLine> lines;
  int lineBatches = 0;
  std::string order;
};

// Gives each test empty queues and a fresh recorder, and puts cv::debug back afterwards because
// one test changes it.
class DebugQueuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The renderer is removed before the draw so that entries left by an earlier test are
    // discarded and never reach this test's recorder.
    SetDebugQueueRenderer(nullptr);
    DrawDebugQueues();  // start empty
    SetDebugQueueRenderer(&renderer);
    savedDebug = cv::debug;
  }
  void TearDown() override {
    // The recorder is a member of the fixture and dies with it, so the global pointer must be
    // cleared before the next test runs.
    SetDebugQueueRenderer(nullptr);
    DrawDebugQueues();
    cv::debug = savedDebug;
  }
  RecordingRenderer renderer;
  uint8_t savedDebug = 0;
};

}  // namespace

TEST_F(DebugQueuesTest, LinesKeepTheirOwnColoursAndEndPoints) {
  DrawVector2Point(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(4, 5, 6), 0xFFFF0000u);
  // DrawVector takes a start, a direction and a length factor: the end is 1 + 0.5 * 4 = 3 in y,
  // while x stays at 1 because the direction has no x part.
  DrawVector(D3DXVECTOR3(1, 1, 1), D3DXVECTOR3(0, 0.5f, 0), 4.0f, 0xFF00FF00u);
  DrawDebugQueues();
  ASSERT_EQ(renderer.lines.size(), 2u);
  EXPECT_EQ(renderer.lineBatches, 1);
  EXPECT_EQ(renderer.lines[0].colour, 0xFFFF0000u);
  EXPECT_EQ(renderer.lines[0].to.z, 6.0f);
  EXPECT_EQ(renderer.lines[1].colour, 0xFF00FF00u);
  EXPECT_EQ(renderer.lines[1].from.y, 1.0f);
  EXPECT_EQ(renderer.lines[1].to.y, 3.0f);
  EXPECT_EQ(renderer.lines[1].to.x, 1.0f);
  // Entries live for one frame.
  DrawDebugQueues();
  EXPECT_EQ(renderer.lines.size(), 2u);
  // The second draw found no lines, so it did not start a batch either; the count stays at 1.
  EXPECT_EQ(renderer.lineBatches, 1);
}

TEST_F(DebugQueuesTest, TextsBeforeLinesInQueueOrder) {
  DrawVector2Point(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 1);
  DrawScriptText2("first", D3DXVECTOR3(10, 20, 0), 0xFFFFFFFFu, kDebugTextScreen);
  DrawScriptText2("second", D3DXVECTOR3(30, 40, 0), 0xFF0000FFu, kDebugTextScreen);
  DrawDebugQueues();
  // The line was queued first but comes last: both texts are drawn, then one batch is opened for
  // the line.
  EXPECT_EQ(renderer.order, "ttbl");
  ASSERT_EQ(renderer.texts.size(), 2u);
  EXPECT_EQ(renderer.texts[0].text, "first");
  EXPECT_EQ(renderer.texts[0].x, 10.0f);
  EXPECT_EQ(renderer.texts[0].y, 20.0f);
  EXPECT_EQ(renderer.texts[1].colour, 0xFF0000FFu);
}

// DrawScriptText checks cv::debug when it is called, not when the queue is drawn, and only the
// value 3 lets the text in. DrawScriptText2 has no such check.
TEST_F(DebugQueuesTest, ScriptTextOnlyWhileDebugIsThree) {
  struct Case {
    uint8_t debug;
    bool drawn;
  };
  for (const Case c : {Case{2, false}, Case{0, false}, Case{3, true}}) {
    // The recorder lives across the cases, so the texts of the previous case have to go first.
    renderer.texts.clear();
    cv::debug = c.debug;
    DrawScriptText("gated", D3DXVECTOR3(0, 0, 0), 1, kDebugTextScreen);
    DrawScriptText2("always", D3DXVECTOR3(0, 0, 0), 1, kDebugTextScreen);
    cv::debug = 3;  // a later change does not bring back a text that was never queued
    DrawDebugQueues();
    std::vector<std::string> names;
    for (const DrawnText& t : renderer.texts) names.push_back(t.text);
    if (c.drawn)
      EXPECT_EQ(names, (std::vector<std::string>{"gated", "always"})) << int(c.debug);
    else
      EXPECT_EQ(names, (std::vector<std::string>{"always"})) << int(c.debug);
  }
}

// Only the first point survives. The second is behind the eye, the third lies past the far plane
// at 1000, and the fourth is at x = 100 where the view at depth 10 reaches only about 13.3 to the
// side.
TEST_F(DebugQueuesTest, WorldTextsAreProjectedAndDroppedOutsideTheView) {
  DrawScriptText2("ahead", D3DXVECTOR3(0, 0, 10), 1, kDebugTextWorld);
  DrawScriptText2("behind", D3DXVECTOR3(0, 0, -10), 2, kDebugTextWorld);
  DrawScriptText2("beyond far plane", D3DXVECTOR3(0, 0, 5000), 3, kDebugTextWorld);
  DrawScriptText2("off to the side", D3DXVECTOR3(100, 0, 10), 4, kDebugTextWorld);
  DrawDebugQueues();
  ASSERT_EQ(renderer.texts.size(), 1u);
  EXPECT_EQ(renderer.texts[0].text, "ahead");
  // A point on the view axis lands in the middle of the 800 x 600 viewport.
  EXPECT_FLOAT_EQ(renderer.texts[0].x, 400.0f);
  EXPECT_FLOAT_EQ(renderer.texts[0].y, 300.0f);
  // The dropped ones are removed all the same.
  renderer.texts.clear();
  DrawDebugQueues();
  EXPECT_TRUE(renderer.texts.empty());
  EXPECT_EQ(DebugTextList.Size(), 0u);
}

// Calls ProjectDebugText directly to show that the viewport's Y offset takes part both in the
// result and in the visibility test. At depth 10 the view reaches 10 up and down, so y = -9 lies
// 0.9 of the way down: 100 + 200 * 1.9 = 480. That is more than the height of 400 but still above
// the lower edge at 500.
TEST(DebugTextProjection, ViewportRectangleIsMeasuredFromItsCorner) {
  D3DXMATRIX view, projection, world;
  D3DXVECTOR3 eye(0, 0, 0), at(0, 0, 1), up(0, 1, 0);
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixPerspectiveFovLH(&projection, 1.5707964f, 2.0f, 1.0f, 100.0f);
  D3DXMatrixIdentity(&world);
  // A letterboxed viewport: 800 x 400 starting 100 pixels down.
  const D3DVIEWPORT9 viewport = {0, 100, 800, 400, 0.0f, 1.0f};
  struct Case {
    D3DXVECTOR3 point;
    bool visible;
    float y;
  };
  const Case cases[] = {
      {D3DXVECTOR3(0, 0, 10), true, 300.0f},     // centre of the viewport
      {D3DXVECTOR3(0, -9.0f, 10), true, 480.0f}, // low in the viewport, below its height
      {D3DXVECTOR3(0, 11.0f, 10), false, 0.0f},  // above the viewport
      {D3DXVECTOR3(0, 0, 0.5f), false, 0.0f},    // before the near plane
  };
  for (const Case& c : cases) {
    float x = -1, y = -1;
    EXPECT_EQ(ProjectDebugText(c.point, viewport, view, projection, world, &x, &y), c.visible)
        << c.point.y << " " << c.point.z;
    // The position is compared only for visible points; the y given for the others is a filler.
    if (c.visible) {
      EXPECT_NEAR(y, c.y, 1e-3f);
    }
  }
}

// An entry must not pile up while no renderer is installed, so drawing empties both queues even
// then.
TEST_F(DebugQueuesTest, WithoutARendererEntriesAreStillRemoved) {
  SetDebugQueueRenderer(nullptr);
  DrawVector2Point(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1), 1);
  DrawScriptText2("x", D3DXVECTOR3(0, 0, 0), 1, kDebugTextScreen);
  DrawDebugQueues();
  EXPECT_EQ(DebugLineList.Size(), 0u);
  EXPECT_EQ(DebugTextList.Size(), 0u);
}

// Producers on several threads (as the game worker's AI and animation code)
// append while the main thread draws and empties the queues: every entry is
// drawn exactly once, each producer's entries in the order it queued them.
TEST_F(DebugQueuesTest, ProducerThreadsWhileTheMainThreadDraws) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 2000;
  std::atomic<int> running{kThreads};
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing t; the counter is
    // shared by reference and outlives the threads, which are joined below.
    producers.emplace_back([t, &running] {
      for (int i = 0; i < kPerThread; ++i) {
        // The colour carries the identity of the entry: thread number in the upper 16 bits,
        // running index in the lower 16. Entry 5 of thread 2 becomes 0x00020005. The index must
        // stay below 65536, which 2000 per thread does.
        const DWORD tag = static_cast<DWORD>(t << 16 | i);
        DrawVector2Point(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), tag);
        DrawScriptText2(std::to_string(i), D3DXVECTOR3(1, 2, 0), tag, kDebugTextScreen);
      }
      --running;
    });
  }
  while (running.load() > 0) DrawDebugQueues();
  for (std::thread& p : producers) p.join();
  // A producer may append between the main thread's last draw and the end of the loop, so one more
  // draw is needed after the join.
  DrawDebugQueues();  // what came after the last frame

  ASSERT_EQ(renderer.lines.size(), static_cast<size_t>(kThreads * kPerThread));
  ASSERT_EQ(renderer.texts.size(), static_cast<size_t>(kThreads * kPerThread));
  // Next index expected from each thread. Entries of different threads may be mixed in any way,
  // but within one thread a lost, repeated or swapped entry breaks the count.
  std::vector<int> nextLine(kThreads, 0), nextText(kThreads, 0);
  for (const DebugLine& l : renderer.lines) {
    const int t = static_cast<int>(l.colour >> 16), i = static_cast<int>(l.colour & 0xFFFF);
    // Stops the test before a damaged tag could index past the end of the vector.
    ASSERT_LT(t, kThreads);
    EXPECT_EQ(i, nextLine[t]++);
  }
  for (const DrawnText& d : renderer.texts) {
    const int t = static_cast<int>(d.colour >> 16), i = static_cast<int>(d.colour & 0xFFFF);
    ASSERT_LT(t, kThreads);
    EXPECT_EQ(d.text, std::to_string(i));
    EXPECT_EQ(i, nextText[t]++);
  }
}
