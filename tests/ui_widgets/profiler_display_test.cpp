// The profiler's display reaches the widget manager's screen-text queue and
// the debug drawer's screen rectangles.
#include <gtest/gtest.h>

#include "app/ServiceBindings.h"
#include "scripts/interface/SIManager.h"
#include "physics/DebugDraw.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/Profiler.h"

namespace {

int64_t g_now = 0;
int64_t Counter() { return g_now; }
int64_t Frequency() { return 1000; }

TEST(ProfilerDisplay, TextsGoToTheScreenTextQueueAndBarsToTheDebugDrawer) {
  BindCoreServices();  // the profiler's screen output, as the program binds it
  ScreenWidth = 1024.0f;
  ScreenHeight = 768.0f;
  GetDebugDraw()->Flush();  // empty the frame's buffer (no device: nothing drawn)
  ScripInterfaceManager manager;
  ProfilerManager profiler(Counter, Frequency);
  cv::profile = 1;
  profiler.StartSection("world", 1);
  g_now += 5;
  profiler.StopSection("world");
  g_now += 5;
  profiler.Report();
  cv::profile = 0;
  EXPECT_EQ(manager.QueuedScreenTextCount(), 2u);   // the frame time and one row
  EXPECT_EQ(GetDebugDraw()->RectCount(), 2u);  // the row's two bars
  GetDebugDraw()->Flush();
  EXPECT_EQ(GetDebugDraw()->RectCount(), 0u);
  // The drawer keeps at most 100 rectangles a frame.
  for (int i = 0; i < 150; ++i) GetDebugDraw()->AddRect(0, 0, 1, 1, 0xFFFFFFFFu);
  EXPECT_EQ(GetDebugDraw()->RectCount(), 100u);
  GetDebugDraw()->Flush();
}

}  // namespace
