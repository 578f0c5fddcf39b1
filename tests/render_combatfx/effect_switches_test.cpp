// The console switches of the person wound decals and the screen distortion
// pass: two entries the scene set-up adds after the console's own table,
// whose typed values reach the switches the effects read.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>

#include "core/Console.h"
#include "render/DistortionPass.h"
#include "render/PersonWoundDecals.h"
#include "render/PostProcess.h"
#include "render/SceneSetup.h"

namespace {

void Enter(const std::string& text) {
  for (char c : text) Console::OnChar(static_cast<unsigned char>(c));
  Console::OnChar(13);
}

struct EffectSwitches : ::testing::Test {
  void SetUp() override {
    Console::ResetTable();
    Console::RegisterAll();
    ownEntries = ConsoleTableCount;
    RegisterEffectSwitches();
  }
  void TearDown() override {
    WoundDecalsOn = 0;
    DistortionEnabled = 0;
    std::lock_guard<std::mutex> lock(PostProcessLock);
    PostProcess.RadialBlurOn = 0;
    PostProcess.ColorFilterOn = 0;
    Console::ResetTable();
  }
  int ownEntries = 0;
};

TEST_F(EffectSwitches, TheConsoleSetsTheWoundAndDistortionSwitches) {
  ASSERT_EQ(ConsoleTableCount, ownEntries + 2) << "both after the console's own table";
  const ConsoleEntry* wounds = Console::Find("wound_decals");
  const ConsoleEntry* distortion = Console::Find("distortion");
  ASSERT_NE(wounds, nullptr);
  ASSERT_NE(distortion, nullptr);
  EXPECT_EQ(wounds->variable, &WoundDecalsOn);
  EXPECT_EQ(distortion->variable, &DistortionEnabled);
  EXPECT_EQ(wounds->type, ConsoleByte);
  EXPECT_EQ(distortion->type, ConsoleByte);
  EXPECT_EQ(WoundDecalsOn, 0) << "off at start-up";
  EXPECT_EQ(DistortionEnabled, 0) << "off at start-up";

  struct Case {
    const char* typed;
    uint8_t wounds, distortion;
  } cases[] = {{"wound_decals 1", 1, 0}, {"distortion 1", 1, 1}, {"WOUND_DECALS 0", 0, 1},
               {"distortion 0", 0, 0}, {"distortion 257", 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Enter(c.typed);
    EXPECT_EQ(WoundDecalsOn, c.wounds);
    EXPECT_EQ(DistortionEnabled, c.distortion);
  }
}

// What the distortion switch does to the frame: off, the pass switches the
// radial blur and the colour filter off; switched on at the console, it
// leaves them (no device here: no quad is drawn either way).
TEST_F(EffectSwitches, TheDistortionSwitchDecidesWhetherThePassTurnsTheBlurOff) {
  for (const char* typed : {"distortion 0", "distortion 1"}) {
    SCOPED_TRACE(typed);
    {
      std::lock_guard<std::mutex> lock(PostProcessLock);
      PostProcess.RadialBlurOn = 1;
      PostProcess.ColorFilterOn = 1;
    }
    Enter(typed);
    const uint8_t on = DistortionEnabled;
    EXPECT_EQ(on, std::strcmp(typed, "distortion 1") == 0 ? 1 : 0);
    EXPECT_FALSE(DrawDistortionPass());
    std::lock_guard<std::mutex> lock(PostProcessLock);
    EXPECT_EQ(PostProcess.RadialBlurOn, on);
    EXPECT_EQ(PostProcess.ColorFilterOn, on);
  }
}

}  // namespace
