// Static texts: text from a table or a whole file, the characters shown,
// header stripping, the looping colour interpolation, the XML loader, and
// drawing on the null device (and on the gl device, read back).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "GlTestDevice.h"
#include "scripts/interface/SIManager.h"
#include "scripts/interface/SIStaticText.h"
#include "NullTestDevice.h"
#include "UiTestSupport.h"
#include "core/Config.h"
#include "base/log/StartupLog.h"
#include "platform/d3d9/d3d9_testing.h"
#include "device/Font.h"
#include "device/RenderDevice.h"

// The font cache writes the start-up log in the user data folder; ctest runs
// tests as parallel processes, so each process gets a folder of its own.
__attribute__((constructor(102))) static void OwnUserDataFolder() {
  const char* base = std::getenv("XDG_DATA_HOME");
  const std::string folder = std::string(base ? base : "/tmp") + "/ui" + std::to_string(getpid());
  mkdir(folder.c_str(), 0755);
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
}

namespace {

class StaticText : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateStartupLog();
    ASSERT_TRUE(game.Write("txt/t.txt", uitest::Utf16(u"1 Hello\\nWorld\n"
                                                      u"2 12#Title\n"
                                                      u"3 1#2#Last\n")));
    ASSERT_TRUE(game.Write("txt/whole.txt", uitest::Utf16(u"Whole\r\nfile\n")));
    manager = new ScripInterfaceManager();
  }
  void TearDown() override {
    delete manager;
    ClearFontCache();
    delete MainFont;
    MainFont = nullptr;
    RenderDevice.device = nullptr;
  }
  Font* MakeFont(IDirect3DDevice9* device, int size) {
    Font* font = new Font("font", size, 0);
    EXPECT_EQ(font->InitDeviceObjects(device), S_OK);
    EXPECT_EQ(font->RestoreDeviceObjects(), S_OK);
    return font;
  }
  SIStaticText* Text(const std::string& name) {
    return static_cast<SIStaticText*>(manager->FindElementOfType(name, kSIStaticText));
  }

  uitest::GameFolder game;
  ScripInterfaceManager* manager = nullptr;
  uitest::ScreenSize screen;
};

// Triangles drawn since the record was cleared.
int Triangles(IDirect3DDevice9* device) {
  int n = 0;
  for (const d3d9::DrawRecord& d : d3d9::DeviceRecord(device).draws) n += static_cast<int>(d.primitiveCount);
  return n;
}

TEST_F(StaticText, TextsFromTablesAndFiles) {
  EXPECT_EQ(manager->AddStaticTextFromUniFile("a", "txt/t.txt", 1), 1);
  EXPECT_EQ(manager->AddStaticTextFromUniFile("a", "txt/t.txt", 2), 0);  // exists
  EXPECT_EQ(manager->AddStaticTextFromUniFile("", "txt/t.txt", 2), 0);
  EXPECT_EQ(Text("a")->GetText(), u"Hello\nWorld");
  EXPECT_EQ(Text("a")->numSymbols, 11);
  EXPECT_EQ(manager->AddStaticTextFromUniFile("w", "txt/whole.txt", -1), 1);
  EXPECT_EQ(Text("w")->GetText(), u"Whole\nfile\n");
  EXPECT_EQ(manager->AddStaticTextFromUniFile("m", "txt/t.txt", 99), 1);  // a missing line leaves it empty
  EXPECT_EQ(Text("m")->GetText(), u"");

  const struct {
    int line;
    std::u16string stripped;
  } headers[] = {{2, u"Title"}, {3, u"Last"}, {1, u"Hello\nWorld"}};
  for (const auto& h : headers) {
    SIStaticText t("", "txt/t.txt", h.line);
    t.StripHeader();
    EXPECT_EQ(t.GetText(), h.stripped);
  }
  SIStaticText narrow;
  narrow.SetTextNarrow("caf\xC3\xA9");
  EXPECT_EQ(narrow.GetText(), u"caf\u00E9");
  EXPECT_EQ(narrow.numSymbols, 4);
}

TEST_F(StaticText, LoopingColourInterpolation) {
  SIStaticText t;
  t.StartColorLerp(SIColor{255, 255, 0, 0}, 2.0f);
  t.colorLoop = true;
  // White to red in 0.5 s, then back, and so on (steps of 0.25 s; the swap
  // happens at the step that passes the end and starts from the other colour).
  t.StepColorLerp(0.25f, true);
  EXPECT_FLOAT_EQ(t.color.g, 127.5f);
  t.StepColorLerp(0.25f, true);
  EXPECT_FLOAT_EQ(t.color.g, 0.0f);
  t.StepColorLerp(0.25f, true);  // passes 1: swapped, from red again
  EXPECT_FLOAT_EQ(t.color.g, 0.0f);
  t.StepColorLerp(0.25f, true);
  EXPECT_FLOAT_EQ(t.color.g, 127.5f);
  t.StepColorLerp(0.25f, true);
  EXPECT_FLOAT_EQ(t.color.g, 255.0f);
  EXPECT_TRUE(t.colorLerpActive);
}

TEST_F(StaticText, XmlDescription) {
  ASSERT_TRUE(game.Write("scripts/interface/caption.xml",
                         "<text text_file=\"txt/t.txt\" text_line_num=\"2\" position=\"512 384 612 400\" "
                         "color=\"255 10 20 30\" ignore_header=\"1\" font=\"missing.ttf 20 0 0\"/>"));
  ASSERT_TRUE(game.Write("scripts/interface/notext.xml", "<text position=\"1 2 3 4\"/>"));
  ScreenWidth = 2048;
  ScreenHeight = 1536;
  SIStaticText* t = manager->AddStaticText("caption", "scripts/interface/caption.xml");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetText(), u"Title");
  EXPECT_EQ(t->metricsMode, kMetricsAbsolute);
  EXPECT_FLOAT_EQ(t->rect.x1, 1024.0f);  // pixels of 1024 x 768 scaled to the screen
  EXPECT_FLOAT_EQ(t->rect.y2, 800.0f);
  EXPECT_FLOAT_EQ(t->color.b, 30.0f);
  EXPECT_EQ(t->fontNumber, 0);  // the font could not be made
  EXPECT_EQ(manager->AddStaticText("caption", "scripts/interface/notext.xml"), t);  // existing
  EXPECT_EQ(manager->AddStaticText("other", "scripts/interface/notext.xml"), nullptr);
  EXPECT_EQ(manager->AddStaticText("other", "scripts/interface/missing.xml"), nullptr);
  EXPECT_EQ(manager->AddStaticText("", "scripts/interface/caption.xml"), nullptr);
  EXPECT_EQ(manager->FindOrCreateStaticText("caption2", "StaticText", "scripts/interface/caption.xml")->name,
            "caption2");
  EXPECT_EQ(manager->FindOrCreateStaticText("caption3", "Image", "scripts/interface/caption.xml"), nullptr);
}

TEST_F(StaticText, DrawsTheCharactersShownOnTheNullDevice) {
  NullTestDevice null;
  ASSERT_EQ(null.Open(NullTestDevice::Params(1024, 768, true)), D3D_OK);
  RenderDevice.device = null.device;
  FontCache[0] = MakeFont(null.device, 16);
  ASSERT_EQ(manager->AddStaticTextFromUniFile("a", "txt/t.txt", 1), 1);
  SIStaticText* t = Text("a");
  t->SetFont(0);
  ASSERT_EQ(t->font, FontCache[0]);
  t->SetRect(0.1f, 0.1f, 0.5f, 0.2f);

  const struct {
    int numSymbols;
    int expectedAfter;
  } cases[] = {{3, 3}, {50, 11}, {0, 0}};
  std::vector<int> triangles;
  for (const auto& c : cases) {
    t->numSymbols = c.numSymbols;
    d3d9::ClearDeviceRecord(null.device);
    manager->Render(0.01f);
    EXPECT_EQ(t->numSymbols, c.expectedAfter);
    triangles.push_back(Triangles(null.device));
  }
  EXPECT_EQ(triangles[0], 6);   // "Hel": two triangles a glyph
  EXPECT_EQ(triangles[1], 10);  // one line ends at the line feed
  EXPECT_EQ(triangles[2], 0);

  // Absolute line layout wraps at x + rowWidth and records the bottom reached.
  t->numSymbols = 11;
  t->SetMetricsMode(kMetricsAbsolute);
  t->SetRect(100.0f, 50.0f, 300.0f, 400.0f);
  t->rowWidth = 200.0f;
  t->rowHeight = 20.0f;
  manager->Render(0.01f);
  EXPECT_GT(t->rect.y2, 50.0f + 20.0f);  // two lines at least
  FontCache[0] = nullptr;
  delete MainFont;
  MainFont = nullptr;
  ClearFontCache();
  null.Close();
}

TEST_F(StaticText, ShowsOnTheGlDevice) {
  GlTestDevice gl;
  if (!gl.Open(256, 64)) GTEST_SKIP() << GlTestDevice::kNoGL;
  ASSERT_NE(gl.device, nullptr);
  ScreenWidth = 256;
  ScreenHeight = 64;
  RenderDevice.device = gl.device;
  FontCache[0] = MakeFont(gl.device, 32);
  SIStaticText* t = new SIStaticText("gl", "", -1);
  t->SetParent(nullptr);
  t->SetFont(0);
  t->SetText(u"HHHH");
  t->SetRect(0.1f, 0.1f, 0.9f, 0.9f);
  gl.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  gl.device->BeginScene();
  manager->Render(0.01f);
  gl.device->EndScene();
  std::vector<uint32_t> pixels;
  UINT w = 0, h = 0;
  ASSERT_TRUE(gl.ReadBack(pixels, &w, &h));
  int lit = 0;
  for (uint32_t p : pixels)
    if ((p & 0x00FFFFFFu) > 0x00404040u) ++lit;
  EXPECT_GT(lit, 100);  // the white letters are on the black screen
  manager->DeleteElementNow("gl");
  ClearFontCache();
  RenderDevice.device = nullptr;
}

}  // namespace
