// The widget save file: a layer of every kind written and read back, and
// damaged files (cut short, bytes changed, foreign data, an entry naming an
// object of another class, sprite corners out of range) refused or made safe
// with the layer left as it was and nothing of a refused file kept.
#include <gtest/gtest.h>
#include <malloc.h>

#include <climits>
#include <cstring>
#include <sstream>
#include <string>

#include "scripts/interface/SIElementPanel.h"
#include "scripts/interface/SIListBox.h"
#include "scripts/interface/SIStaticImage.h"
#include "scripts/interface/SISwitcher.h"
#include "scripts/interface/SITextEdit.h"
#include "scripts/ScriptInterface.h"
#include "scripts/interface/SIDigitCounter.h"
#include "scripts/interface/siButton.h"
#include "WidgetKindsSupport.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WIDGET_SAVE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(WIDGET_SAVE_ASAN)
#define WIDGET_SAVE_ASAN 1
#endif
#ifdef WIDGET_SAVE_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace {

// Bytes of the heap in use.
size_t HeapInUse() {
#ifdef WIDGET_SAVE_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

// A text as the binary archive writes it: an 8-byte length and the bytes.
std::string ArchiveText(const std::string& s) {
  std::string out(8, '\0');
  const uint64_t n = s.size();
  std::memcpy(&out[0], &n, 8);
  return out + s;
}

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

// A sprite's corners far apart: its width does not overflow, and a file
// holding such corners loads them within the range of a texture.
TEST_F(WidgetSave, SpriteCornersOutOfRangeAreLimited) {
  SISprite wide("w", "sheet.dds", -1);
  wide.x1 = INT_MIN;
  wide.x2 = INT_MAX;
  wide.y1 = INT_MAX;
  wide.y2 = INT_MIN;
  EXPECT_EQ(wide.Width(), INT_MAX);
  EXPECT_EQ(wide.Height(), INT_MIN);

  ASSERT_EQ(addScriptSprite("tile", "sheet.dds", 0, 0, 16, 16), 1);
  ASSERT_EQ(addStaticImage("img", "tile", ""), 1);
  std::string file = Saved();
  // After the texture name: the texture slot, then the corners x1 y1 x2 y2.
  const size_t at = file.find(ArchiveText("sheet.dds"));
  ASSERT_NE(at, std::string::npos);
  const size_t corners = at + 8 + 9 + 4;
  int32_t c[4];
  std::memcpy(c, &file[corners], sizeof c);
  ASSERT_EQ(c[2], 16);
  const int32_t damaged[4] = {INT_MIN, INT_MIN, INT_MAX, INT_MAX};
  std::memcpy(&file[corners], damaged, sizeof damaged);
  std::istringstream in(file);
  ASSERT_TRUE(manager->Load(in));
  const SISprite* tile = manager->FindSprite("tile");
  ASSERT_NE(tile, nullptr);
  EXPECT_GT(tile->Width(), 0);
  EXPECT_LE(tile->Width(), 1 << 21);
  EXPECT_GT(tile->Height(), 0);
  Frame();  // the image draws with it
}

// Every entry of the element map that refers to an object read before,
// rewritten to name each other object of the file: an entry naming a sprite
// (or a widget of another class) as a widget is refused; whatever loads is
// made of widgets under their own names.
TEST_F(WidgetSave, EntryNamingAnObjectOfAnotherClassIsRefused) {
  BuildLayer();
  const std::string file = Saved();
  // "z_parent" was read first as the parent of "a_child": its map entry is a
  // reference (class number, object number) after its name. The name is in
  // the file three times: the widget's own, the map entry's, the root list's.
  std::vector<size_t> names;
  for (size_t at = file.find(ArchiveText("z_parent")); at != std::string::npos;
       at = file.find(ArchiveText("z_parent"), at + 1))
    names.push_back(at);
  ASSERT_EQ(names.size(), 3u);
  const size_t entry = names[1];
  const size_t number = entry + 16 + 2;
  int refused = 0;
  for (uint32_t id = 0; id < 64; ++id) {
    SCOPED_TRACE(id);
    std::string f = file;
    std::memcpy(&f[number], &id, 4);
    std::istringstream in(f);
    if (!manager->Load(in)) {
      ++refused;
    } else {
      for (const auto& [name, e] : manager->Elements()) {
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->name, name);
        EXPECT_NE(dynamic_cast<SIInterfaceElement*>(e), nullptr);
      }
      for (const auto& [name, sprite] : manager->Sprites()) EXPECT_EQ(sprite->name, name);
    }
    Frame();
    std::istringstream again(file);
    ASSERT_TRUE(manager->Load(again));
  }
  EXPECT_GT(refused, 32);
  EXPECT_NE(manager->FindElementOfType("z_parent", kSIImageSet), nullptr);
}

// A file refused at its last bytes, after every widget and sprite in it was
// made: loading it many times leaves the heap as it was.
TEST_F(WidgetSave, RefusedFilesKeepNothingOfWhatTheyMade) {
  BuildLayer();
  for (int i = 0; i < 100; ++i) {
    const std::string name = "img" + std::to_string(i);
    ASSERT_EQ(addStaticImage(name.c_str(), "tile", ""), 1);
  }
  const std::string file = Saved();
  const std::string cut = file.substr(0, file.size() - 1);
  const auto refuse = [&] {
    std::istringstream in(cut);
    EXPECT_FALSE(manager->Load(in));
  };
  refuse();
  const size_t before = HeapInUse();
  for (int i = 0; i < 20; ++i) refuse();
  const size_t after = HeapInUse();
  EXPECT_LT(after, before + 256 * 1024) << "grew by " << (after - before) << " bytes";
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
