// The game step (a worker thread running the manager's update and script
// calls that create, change and delete widgets) and the frame (the main
// thread drawing) share the widget registry; run under ThreadSanitizer in
// the checking build.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "scripts/ScriptInterface.h"
#include "NullTestDevice.h"
#include "TextureFiles.h"
#include "GameDir.h"
#include "core/Config.h"
#include "base/log/StartupLog.h"
#include "device/RenderDevice.h"

namespace {

TEST(WidgetThreads, WorkerCreatesAndDeletesWhileTheMainThreadDraws) {
  CreateStartupLog();
  ScreenWidth = 1024;
  ScreenHeight = 768;
  testfiles::GameDir game;
  ASSERT_TRUE(game.Write("tile.dds", texfiles::SolidArgbDds(16, 16, 0xFF00FF00u)));
  NullTestDevice null;
  ASSERT_EQ(null.Open(NullTestDevice::Params(1024, 768)), D3D_OK);
  RenderDevice.device = null.device;
  ScripInterfaceManager* manager = new ScripInterfaceManager();
  ASSERT_EQ(addScriptSprite("tile", "tile.dds", 0, 0, 16, 16), 1);

  std::atomic<bool> done{false};
  std::atomic<int> made{0};
  std::thread worker([&] {
    for (int round = 0; round < 300; ++round) {
      const std::string root = "root" + std::to_string(round % 7);
      if (addImageSet(root, "") == 1) ++made;
      const std::string image = "img" + std::to_string(round);
      addStaticImage(image, "tile", root);
      siElementSetPosition(image, 0.1f, 0.1f, 0.3f, 0.3f);
      listBoxAddItem("list", "row" + std::to_string(round % 5));
      if (round % 3 == 0) siElementDelete(root);
      if (round % 11 == 0) siElementDeleteNow("img" + std::to_string(round - 1));
      manager->Update(0.01f);
    }
    done = true;
  });
  addListBox("list", "");
  int frames = 0;
  while (!done || frames < 10) {
    manager->Render(0.01f);
    siElementIsVisible("list");
    ++frames;
  }
  worker.join();
  EXPECT_GT(made.load(), 0);
  manager->Update(0.0f);
  delete manager;
  RenderDevice.device = nullptr;
}

}  // namespace
