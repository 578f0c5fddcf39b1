// The widget save file: a layer of every kind written and read back, and
// damaged files (cut short, bytes changed, foreign data) refused with the
// layer left as it was.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "LUA/SIElementPanel.h"
#include "LUA/SIListBox.h"
#include "LUA/SIStaticImage.h"
#include "LUA/SISwitcher.h"
#include "LUA/SITextEdit.h"
#include "LUA/ScriptInterface.h"
#include "LUA/other/SIDigitCounter.h"
#include "LUA/siButton.h"
#include "WidgetKindsSupport.h"

namespace {

class WidgetSave : public widgettest::WidgetGame {
 protected:
  void BuildLayer() {
    ASSERT_EQ(addScriptSprite("tile", "sheet.dds", 0, 0, 16, 16), 1);
    ASSERT_EQ(addStaticImage("a_child", "tile", ""), 1);
    ASSERT_EQ(addImageSet("z_parent", ""), 1);
    imageSetAddSprite("z_parent", "tile");
    imageSetSetCurrent("z_parent", 0);
    siElementSetParent("a_child", "z_parent");
    siElementSetPosition("a_child", 0.1f, 0.2f, 0.3f, 0.4f);
    siElementSetFlashingParam("a_child", true, 0.25f);
    ASSERT_EQ(addButtonFromXml("ok", "scripts/interface/button.xml", "", false), 1);
    ASSERT_EQ(addInterfaceElement("c", kSICheck, "scripts/interface/check.xml"), 1);
    ASSERT_EQ(addInterfaceElement("bar", kSIBar, "scripts/interface/bar.xml"), 1);
    ASSERT_EQ(addListBox("lb", ""), 1);
    listBoxAddItem("lb", "one");
    listBoxAddItem("lb", "two");
    listBoxSelectItem("lb", "two");
    ASSERT_EQ(addTextEdit("ed", "scripts/interface/edit.xml"), 1);
    ASSERT_EQ(addDigitCounter("dc", 3, "", 0, 0, 0.3f, 0.1f), 1);
    for (int i = 0; i < 10; ++i) digitCounterAddSprite("dc", "tile");
    digitCounterSetValue("dc", 42);
    ASSERT_EQ(addCameraRender("cam", "", ""), 1);
  }
  std::string Saved() {
    std::ostringstream out;
    EXPECT_TRUE(manager->Save(out));
    return out.str();
  }
};

TEST_F(WidgetSave, EmptyLayerRoundTrip) {
  const std::string file = Saved();
  std::istringstream in(file);
  EXPECT_TRUE(manager->Load(in));
  EXPECT_TRUE(manager->Elements().empty());
  EXPECT_TRUE(manager->Sprites().empty());
}

TEST_F(WidgetSave, EveryKindComesBack) {
  BuildLayer();
  const size_t count = manager->Elements().size();
  const std::string file = Saved();
  std::istringstream in(file);
  ASSERT_TRUE(manager->Load(in));
  EXPECT_EQ(manager->Elements().size(), count);
  auto* child = static_cast<SIStaticImage*>(manager->FindElementOfType("a_child", kSIStaticImage));
  auto* parent = manager->FindElementOfType("z_parent", kSIImageSet);
  ASSERT_NE(child, nullptr);
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(child->parent, parent);
  ASSERT_EQ(parent->children.size(), 1u);
  EXPECT_EQ(parent->children[0], child);
  EXPECT_EQ(manager->Roots().count("a_child"), 0u);
  // The image and the sprite map hold one sprite object.
  EXPECT_EQ(child->sprite, manager->FindSprite("tile"));
  EXPECT_NE(manager->FindSprite("tile")->textureSlot, -1);
  EXPECT_FLOAT_EQ(child->rect.y2, 0.4f);
  EXPECT_TRUE(child->flashing);
  // Texts come back from their files only: the rows are there, empty.
  auto* lb = static_cast<SIListBox*>(manager->FindElementOfType("lb", kSIListBox));
  ASSERT_NE(lb, nullptr);
  EXPECT_EQ(lb->selected, 1);
  EXPECT_EQ(lb->rows.size(), 2u);
  auto* dc = static_cast<SIDigitCounter*>(manager->FindElementOfType("dc", kSIDigitCounter));
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(dc->value, 42);
  EXPECT_EQ(dc->digitImages.size(), 3u);
  EXPECT_NE(manager->FindElementOfType("bar", kSIBar), nullptr);
  EXPECT_NE(manager->FindElementOfType("c", kSICheck), nullptr);
  EXPECT_NE(manager->FindElementOfType("ed", kSITextEdit), nullptr);
  // The loaded layer works: drawn, then freed once.
  Mouse(100, 100, true);
  Frame();
  Mouse(100, 100, false);
  Frame();
  siElementDelete("z_parent");
  manager->Update(0.0f);
  EXPECT_EQ(manager->FindElement("a_child"), nullptr);
}

TEST_F(WidgetSave, DamagedFilesAreRefusedAndTheLayerStays) {
  BuildLayer();
  const std::string file = Saved();
  const size_t count = manager->Elements().size();
  std::vector<std::string> damaged = {"", "junk", std::string(100, '\0'), std::string(100, '\xff')};
  for (size_t cut = 1; cut < file.size(); cut += 7) damaged.push_back(file.substr(0, cut));
  for (size_t at = 40; at < file.size(); at += 13) {
    std::string f = file;
    f[at] = static_cast<char>(f[at] ^ 0xA5);
    damaged.push_back(f);
  }
  for (size_t at = 40; at + 8 < file.size(); at += 97) {
    std::string f = file;
    for (int k = 0; k < 8; ++k) f[at + k] = '\xff';  // a huge length or count
    damaged.push_back(f);
  }
  int refused = 0;
  for (const std::string& f : damaged) {
    std::istringstream in(f);
    if (!manager->Load(in)) {
      ++refused;
      EXPECT_EQ(manager->Elements().size(), count);
    }
    Frame();  // whatever was taken draws
    // Put the full layer back for the next case.
    std::istringstream again(file);
    ASSERT_TRUE(manager->Load(again));
  }
  EXPECT_GT(refused, static_cast<int>(damaged.size()) / 2);
}

// A record whose type code names another class than the object's own is
// used as what it is.
TEST_F(WidgetSave, TypeCodesFollowTheObjectsClass) {
  ASSERT_EQ(addButtonFromXml("ok", "scripts/interface/button.xml", "", false), 1);
  manager->FindElement("ok")->type = kSIStaticText;
  const std::string file = Saved();
  std::istringstream in(file);
  ASSERT_TRUE(manager->Load(in));
  EXPECT_EQ(manager->FindElement("ok")->type, kSIButton);
  EXPECT_EQ(staticTextSetText("ok", "x"), -1);
}

}  // namespace
