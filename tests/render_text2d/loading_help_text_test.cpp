// The level file's help text (HELPTXT: an entry of the system texts) reaches
// the loading screen's texts at its place under the loading text; a level
// without one leaves the loading screen without it.
#include <gtest/gtest.h>

#include "GameFolder.h"
#include "base/files/ResourceManager.h"
#include "device/LoadingScreenTexts.h"
#include "world/LevelLoadEntry.h"
#include "world/LevelText.h"

namespace {

TEST(LoadingScreenHelp, LevelFileHelpTextIsShownUnderTheLoadingText) {
  text2dtest::GameFolder game(false);
  ASSERT_TRUE(game.Write("txt/system.txt", text2dtest::Utf16(u"5 Loading\r\n12 Hold Shift to run\r\n")));
  DeleteResourceManager();
  LevelFile file;
  file.LoadText("MAPD /maps/a.map\nHELPTXT 12\n");
  ReadLevelKeysBeforeMaps(file);
  std::vector<LevelScreenText> texts = GetLevelScreenTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, u"Hold Shift to run");
  EXPECT_EQ(texts[0].left, kHelpTextLeft);
  EXPECT_EQ(texts[0].right, kHelpTextRight);
  EXPECT_GT(texts[0].top, 710);  // under the loading text
  EXPECT_EQ(texts[0].colour, kHelpTextColour);

  LevelFile other;
  other.LoadText("MAPD /maps/b.map\n");
  ReadLevelKeysBeforeMaps(other);
  EXPECT_TRUE(GetLevelScreenTexts().empty());
  DeleteResourceManager();
}

}  // namespace
