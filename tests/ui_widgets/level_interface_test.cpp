// The level's interface description of the demo: built at the level start,
// its button steps a game variable and its bar follows it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "scripts/interface/SISwitcher.h"
#include "scripts/ScriptInterface.h"
#include "WidgetKindsSupport.h"
#include "game/LevelInterface.h"
#include "world/LevelTrigger.h"

namespace {

class LevelInterface : public widgettest::WidgetGame {
 protected:
  void LoadDemoPanel() {
    const std::string copy = std::string("mkdir -p scripts/interface textures/Interface && cp ") + ENGINE_SOURCE_DIR +
                             "/demo/scripts/interface/*.xml scripts/interface/ && cp sheet.dds "
                             "textures/Interface/widgets.dds && cp sheet.dds textures/Interface/kvlogo.dds";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    GlobalFlags[100] = 0;
    LoadLevelInterface();
  }
  // A click on the panel's button: (800, 104) to (992, 152) of 1024 x 768.
  void ClickTheButton() {
    for (int i = 0; i < 30; ++i) {
      Mouse(896, 128, false);
      Frame(0.02f);
    }
    Mouse(896, 128, true);
    for (int i = 0; i < 15; ++i) Frame(0.02f);
    Mouse(896, 128, false);
    for (int i = 0; i < 15; ++i) Frame(0.02f);
  }
};

TEST_F(LevelInterface, DemoPanelButtonStepsTheVariableTheBarFollows) {
  LoadDemoPanel();
  if (HasFatalFailure()) return;
  for (const char* name : {"demo", "step_demo", "logo_demo", "demo_check", "demo_bar", "demo_list", "demo_edit"})
    EXPECT_NE(manager->FindElement(name), nullptr) << name;
  auto* bar = static_cast<SIBar*>(manager->FindElementOfType("demo_bar", kSIBar));
  ASSERT_NE(bar, nullptr);
  ClickTheButton();
  EXPECT_EQ(GlobalFlags[100].load(), 2);
  manager->Update(0.0f);  // the step: the bar follows the variable
  EXPECT_NEAR(bar->GetValue(), 0.2f, 0.01f);
  // A second load replaces the widgets of the first.
  LoadLevelInterface();
  EXPECT_NE(manager->FindElement("demo_bar"), nullptr);
  ReleaseLevelInterface();
  EXPECT_EQ(manager->FindElement("demo_bar"), nullptr);
  EXPECT_EQ(manager->FindElement("step_demo"), nullptr);
  GlobalFlags[100] = 0;
}

// The panel read back from a saved game's widget file (the quick load):
// its widgets carry no handlers, yet after the next game step its button
// steps the variable and the bar follows, as on a fresh panel.
TEST_F(LevelInterface, LoadedPanelButtonStepsTheVariableTheBarFollows) {
  LoadDemoPanel();
  if (HasFatalFailure()) return;
  std::ostringstream saved;
  ASSERT_TRUE(manager->Save(saved));
  std::istringstream in(saved.str());
  ASSERT_TRUE(manager->Load(in));
  manager->Update(0.0f);  // the game step after the load
  ClickTheButton();
  EXPECT_EQ(GlobalFlags[100].load(), 2);
  manager->Update(0.0f);
  auto* bar = static_cast<SIBar*>(manager->FindElementOfType("demo_bar", kSIBar));
  ASSERT_NE(bar, nullptr);
  EXPECT_NEAR(bar->GetValue(), 0.2f, 0.01f);
  ClickTheButton();
  EXPECT_EQ(GlobalFlags[100].load(), 4);
  ReleaseLevelInterface();
  GlobalFlags[100] = 0;
}

}  // namespace
