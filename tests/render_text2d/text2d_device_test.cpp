// Fonts and 2D quads on the null device: the font cache, the fonts' device
// objects, text drawing (pages, buffer flushes, wrapping, alignment and
// clipping), the quads' states and vertices, and the console overlay.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "GameFolder.h"
#include "core/Config.h"
#include "core/Console.h"
#include "device/ConsoleDraw.h"
#include "base/log/StartupLog.h"
#include "NullTestDevice.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/win32/process.h"
#include "platform/win32/window.h"
#include "device/Font.h"
#include "device/RenderDevice.h"
#include "device/LoadingScreen.h"
#include "device/ScreenDraw.h"

using text2dtest::GameFolder;

// The font cache writes the start-up log in the user data folder; ctest runs
// the tests as parallel processes, so each process gets a folder of its own
// (before the engine's static objects use it).
__attribute__((constructor(102))) static void OwnUserDataFolder() {
  // The process id makes the folder unique: with no XDG_DATA_HOME and process 123 it is /tmp/p123.
  // mkdir makes just the last level, so the base must already exist; a folder left by an earlier
  // process with the same id is simply used again. setenv copies the string, so the local may go
  // out of scope.
  const char* base = std::getenv("XDG_DATA_HOME");
  const std::string folder = std::string(base ? base : "/tmp") + "/p" + std::to_string(getpid());
  mkdir(folder.c_str(), 0755);
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
}

namespace {

// A non-null handle with no window behind it; it may be passed on and compared, but never
// dereferenced.
HWND FakeWindow() { return reinterpret_cast<HWND>(0x1234); }

// Base fixture: opens a null device, publishes it in the global RenderDevice that the drawing code
// reads, and fixes the screen at 1024 x 768, the size at which sizes for the virtual screen scale
// by 1. The screen size is global, so it is saved in SetUp and put back in TearDown.
class NullText2d : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(null.Open(NullTestDevice::Params(1024, 768, true, FakeWindow())), D3D_OK);
    device = null.device;
    RenderDevice.device = device;
    savedWidth = ScreenWidth;
    savedHeight = ScreenHeight;
    ScreenWidth = 1024;
    ScreenHeight = 768;
    CreateStartupLog();
  }
  void TearDown() override {
    // Fonts hold textures and vertex buffers of the device, so the cached ones, and MainFont
    // below, have to go before null.Close().
    ClearFontCache();
    // GetFont registers the game folder's font file as a private font for the
    // rest of the process; this folder goes away with the test, so its
    // registrations go too (a later test's face lookup must not find them).
    char cwd[1024] = {};
    GetCurrentDirectoryA(sizeof cwd, cwd);
    // The current directory is the game folder here. The folder member is destroyed only after
    // TearDown returns, so the path still names the registered file.
    const std::string registered = std::string(cwd) + "/font.ttf";
    // One call takes back one registration, and a test may have registered the file several times,
    // so the call repeats until it fails.
    while (RemoveFontResourceExA(registered.c_str(), FR_PRIVATE, nullptr)) {
    }
    // Tests that set MainFont leave it to this line, so it is freed even when an ASSERT ends the
    // test early; deleting a null pointer does nothing.
    delete MainFont;
    MainFont = nullptr;
    FontCharacterWrap = 0;
    ConsoleOpen = 0;
    RenderDevice.device = nullptr;
    ScreenWidth = savedWidth;
    ScreenHeight = savedHeight;
    null.Close();
  }
  // The record is live: it grows with each draw, so a test clears it just before the calls it
  // wants to count and copies out what it needs before clearing it again.
  const d3d9::CallRecord& Record() { return d3d9::DeviceRecord(device); }
  // A font of the game folder made as the start-up makes its fonts.
  Font* MakeFont(int size) {
    // The caller owns the font and deletes it, or hands it to MainFont or FontCache for TearDown.
    // Both calls are needed before drawing, since RestoreDeviceObjects makes the vertex buffers.
    // The checks are EXPECTs because ASSERT cannot be used in a function that returns a value.
    Font* font = new Font("font", size, 0);
    EXPECT_EQ(font->InitDeviceObjects(device), S_OK);
    EXPECT_EQ(font->RestoreDeviceObjects(), S_OK);
    return font;
  }
  // Expected advance of a text in pixels, from the font's own glyph table: texture coordinates are
  // fractions of the atlas side, so a glyph spanning 10/1024 of a 1024-pixel atlas is 10 pixels
  // wide. Spaces count like other glyphs.
  static float Width(const Font& font, const std::u16string& text) {
    float w = 0;
    for (char16_t c : text) {
      const GlyphRect& r = font.GlyphRectOf(c);
      w += (r.u1 - r.u0) * font.AtlasSide();
    }
    return w;
  }
  // The vertices a font's page buffer holds now.
  std::vector<FontVertex> BufferVertices(Font& font, int page, UINT count) {
    // Reads from the start of the buffer, where drawing left its vertices, six to a glyph. The
    // second of the six is the top-left corner, so v[1], v[7] and v[13] are the corners of the
    // first three glyphs. If the lock fails the vertices stay zero and the caller's position
    // checks fail.
    std::vector<FontVertex> out(count);
    void* data = nullptr;
    IDirect3DVertexBuffer9* vb = font.VertexBuffer(page);
    if (vb && vb->Lock(0, 0, &data, D3DLOCK_READONLY) >= 0 && data) {
      std::memcpy(out.data(), data, count * sizeof(FontVertex));
      vb->Unlock();
    }
    return out;
  }
  static std::string StartupLogText() { return testfiles::ReadFile(StartupLogPath()); }

  // Declared before the device, so it is destroyed after it; the font file is there for as long as
  // the fixture runs.
  GameFolder folder;
  NullTestDevice null;
  IDirect3DDevice9* device = nullptr;  // null.device
  float savedWidth = 0, savedHeight = 0;
};

// The key holds the final size, not the requested size and the scale flag: 12 scaled by 2048 /
// 1024 gives 24, and a later unscaled request for 24 finds that same entry.
TEST_F(NullText2d, FontCacheFindsEqualKeysAndMakesNewFontsForOtherStyles) {
  const int a = GetFont("font.ttf", 12, false, false, false);
  ASSERT_GE(a, 0);
  EXPECT_EQ(GetFont("font.ttf", 12, false, false, false), a);
  const int bold = GetFont("font.ttf", 12, true, false, false);
  ASSERT_GE(bold, 0);
  EXPECT_NE(bold, a);
  EXPECT_EQ(FontCache[bold]->Style(), kFontBold);
  // Scaled to a 2048-pixel-wide screen the size doubles: another key.
  ScreenWidth = 2048;
  const int scaled = GetFont("font.ttf", 12, false, false, true);
  ASSERT_GE(scaled, 0);
  EXPECT_NE(scaled, a);
  EXPECT_EQ(FontCache[scaled]->Size(), 24);
  EXPECT_EQ(GetFont("font.ttf", 24, false, false, false), scaled);
  const std::string log = StartupLogText();
  EXPECT_NE(log.find("AddFontResource()"), std::string::npos);
  EXPECT_NE(log.find("Init font Ok"), std::string::npos);
}

TEST_F(NullText2d, StartUpFontsAreFoundByTheCache) {
  // Slot 0 stays empty on purpose: the lookup has to pass over it and find the match in slot 1
  // instead of making a new font in the first free place. The font was made under the name "font",
  // yet the request for "font.ttf" matches it.
  FontCache[1] = MakeFont(10);
  EXPECT_EQ(GetFont("font.ttf", 10, false, false, false), 1);
}

TEST_F(NullText2d, FontCacheFailuresAnswerMinusOneAndFullCacheAnswersZero) {
  EXPECT_EQ(GetFont("missing.ttf", 12, false, false, false), -1);
  EXPECT_EQ(GetFont("", 12, false, false, false), -1);
  EXPECT_EQ(GetFont(nullptr, 12, false, false, false), -1);
  // Without a device the atlas cannot be made: the entry is freed again.
  RenderDevice.device = nullptr;
  EXPECT_EQ(GetFont("font.ttf", 12, false, false, false), -1);
  EXPECT_NE(StartupLogText().find("Error init font: InitDeviceObjects"), std::string::npos);
  // No failed request may keep a slot, or the fill below would not get the indices 0, 1, 2 and so
  // on.
  for (Font* f : FontCache) EXPECT_EQ(f, nullptr);
  RenderDevice.device = device;
  for (int i = 0; i < kFontCacheSize; ++i) ASSERT_EQ(GetFont("font.ttf", 4 + i, false, false, false), i);
  // Size 30 must differ from the sizes made by the loop, which start at 4. That holds while
  // kFontCacheSize is at most 26 (last size 4 + 25 = 29); a larger cache would contain 30 and
  // answer its index. Note that 0 is also a valid index, unlike the -1 of a failure.
  EXPECT_EQ(GetFont("font.ttf", 30, false, false, false), 0);
}

TEST_F(NullText2d, DeviceObjectsAreAlphaPagesAndOneDynamicBufferPerPage) {
  d3d9::ClearDeviceRecord(device);
  // Size 100 is large enough for the glyphs to need more than one page, so the one-buffer-per-page
  // count is tested with more than a single pair. The record was cleared first and so lists this
  // font's resources alone.
  Font* font = MakeFont(100);
  int pages = 0;
  while (pages < kFontPageCount && font->Page(pages)) ++pages;
  ASSERT_GE(pages, 2);
  int textures = 0, buffers = 0;
  for (const d3d9::ResourceCall& c : Record().creates) {
    if (c.type == D3DRTYPE_TEXTURE) {
      ++textures;
      EXPECT_EQ(c.length, 1024u);
      EXPECT_EQ(c.height, 1024u);
      EXPECT_EQ(c.fvfOrFormat, static_cast<DWORD>(D3DFMT_A8));
      EXPECT_EQ(c.pool, D3DPOOL_MANAGED);
    } else if (c.type == D3DRTYPE_VERTEXBUFFER) {
      ++buffers;
      // Room for one full batch: 2048 triangles x 3 vertices x 28 bytes = 172032.
      EXPECT_EQ(c.length, 172032u);
      EXPECT_EQ(c.usage, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY);
      EXPECT_EQ(c.pool, D3DPOOL_DEFAULT);
    }
  }
  EXPECT_EQ(textures, pages);
  EXPECT_EQ(buffers, pages);
  // Pages fill from index 0 without gaps, so everything after the first null one must be empty
  // too.
  for (int i = pages; i < kFontPageCount; ++i) {
    EXPECT_EQ(font->Page(i), nullptr);
    EXPECT_EQ(font->VertexBuffer(i), nullptr);
  }
  // Lost device: the buffers go and come back; the pages stay.
  font->InvalidateDeviceObjects();
  for (int i = 0; i < pages; ++i) {
    EXPECT_EQ(font->VertexBuffer(i), nullptr);
    EXPECT_NE(font->Page(i), nullptr);
  }
  EXPECT_EQ(font->RestoreDeviceObjects(), S_OK);
  for (int i = 0; i < pages; ++i) EXPECT_NE(font->VertexBuffer(i), nullptr);
  delete font;
}

TEST_F(NullText2d, WideTextDrawsTwoTrianglesPerGlyphWithTextStates) {
  Font* font = MakeFont(16);
  d3d9::ClearDeviceRecord(device);
  // The fractions test the rounding: 10.7 becomes 10 and then 9.5, 20.2 becomes 20 and then 19.5.
  // The last argument, 77, is the alpha reference checked below.
  EXPECT_EQ(font->DrawTextWide(10.7f, 20.2f, 0xFF00FF00u, u"AB C\u0001DE", 77), S_OK);
  ASSERT_EQ(Record().draws.size(), 1u);
  const d3d9::DrawRecord& d = Record().draws[0];
  EXPECT_EQ(d.type, D3DPT_TRIANGLELIST);
  EXPECT_EQ(d.primitiveCount, 8u);  // A, B, space, C; the text ends at code 1
  EXPECT_EQ(d.fvf, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  // 16 bytes of position with rhw, 4 of colour and 8 of texture coordinates; FontVertex must keep
  // this layout.
  EXPECT_EQ(d.stride, 28u);
  EXPECT_EQ(d.textures[0], font->Page(0));
  EXPECT_EQ(d.renderStates[D3DRS_ALPHABLENDENABLE], TRUE);
  EXPECT_EQ(d.renderStates[D3DRS_SRCBLEND], D3DBLEND_SRCALPHA);
  EXPECT_EQ(d.renderStates[D3DRS_DESTBLEND], D3DBLEND_INVSRCALPHA);
  EXPECT_EQ(d.renderStates[D3DRS_ALPHAREF], 77u);
  EXPECT_EQ(d.renderStates[D3DRS_ZFUNC], D3DCMP_ALWAYS);
  EXPECT_EQ(d.renderStates[D3DRS_FOGENABLE], FALSE);
  EXPECT_EQ(d.stageStates[0][D3DTSS_ALPHAOP], D3DTOP_MODULATE);
  // The draw record keeps the states as they were at the draw; this asks the device for what is
  // left afterwards, when the depth test must be back for other drawing.
  DWORD zfunc = 0;
  device->GetRenderState(D3DRS_ZFUNC, &zfunc);
  EXPECT_EQ(zfunc, D3DCMP_LESSEQUAL);
  // Positions: rounded down, half a pixel back, glyph after glyph.
  const std::vector<FontVertex> v = BufferVertices(*font, 0, 18);
  EXPECT_FLOAT_EQ(v[1].x, 9.5f);  // top-left of 'A'
  EXPECT_FLOAT_EQ(v[1].y, 19.5f);
  EXPECT_EQ(v[1].colour, 0xFF00FF00u);
  EXPECT_FLOAT_EQ(v[7].x, 9.5f + Width(*font, u"A"));
  EXPECT_FLOAT_EQ(v[13].x, 9.5f + Width(*font, u"AB"));
  delete font;
}

TEST_F(NullText2d, CharactersWithoutGlyphsDrawNothing) {
  Font* font = MakeFont(16);
  d3d9::ClearDeviceRecord(device);
  // Unknown characters are no error: the call succeeds, and with no vertices collected no empty
  // draw is issued.
  EXPECT_EQ(font->DrawTextWide(0, 0, 0xFFFFFFFFu, u"\u0436\u0437", 0), S_OK);
  EXPECT_EQ(Record().drawCount, 0);
  delete font;
}

TEST_F(NullText2d, LongTextsFlushTheBufferEvery2048Triangles) {
  Font* font = MakeFont(8);
  // 1500 glyphs make 3000 triangles. The first 1024 glyphs fill a batch of 2048 triangles, and the
  // remaining 476 give 952.
  std::u16string text(1500, u'x');
  d3d9::ClearDeviceRecord(device);
  EXPECT_EQ(font->DrawTextWide(0, 0, 0xFFFFFFFFu, text.c_str(), 0), S_OK);
  ASSERT_EQ(Record().draws.size(), 2u);
  EXPECT_EQ(Record().draws[0].primitiveCount, 2048u);
  EXPECT_EQ(Record().draws[1].primitiveCount, 3000u - 2048u);
  delete font;
}

TEST_F(NullText2d, WrappedTextCountsLinesAndMovesY) {
  Font* font = MakeFont(16);
  // Limits are built from measured widths, so the cases do not depend on the font file's exact
  // metrics.
  const float a = Width(*font, u"aaa"), space = Width(*font, u" "), x = Width(*font, u"x");
  struct Case {
    const char16_t* text;
    // The right edge on the screen, not a width. Text starts at x = 100, so 100 + 3.5 * x leaves
    // room for three characters and ten of them break as 3 + 3 + 3 + 1, four lines. With the edge
    // at 100 nothing fits, yet each line still takes one character, so wrapping always moves on.
    float right;
    bool charWrap;
    int lines;
  } cases[] = {
      {u"", 1000, false, 0},
      {u"aaa aaa aaa", 1000, false, 1},
      {u"aaa aaa aaa", 100 + 2 * a + space + 1, false, 2},
      {u"aaa aaa aaa", 100 + a + 1, false, 3},
      {u"aaa\naaa", 1000, false, 2},
      {u"aaa\n", 1000, false, 2},
      {u"xxxxxxxxxx", 100 + 3.5f * x, false, 1},  // one word: no break without the switch
      {u"xxxxxxxxxx", 100 + 3.5f * x, true, 4},
      {u"xxxxxxxxxx", 100, true, 10},              // every character on a line of its own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    // A global switch read by the wrapping code; TearDown sets it back to 0.
    FontCharacterWrap = c.charWrap ? 1 : 0;
    float y = 50.4f;
    const int lines = font->DrawTextWideInRect(100, &y, 0xFFFFFFFFu, c.text, c.right, 20.5f, 0, nullptr, 0);
    EXPECT_EQ(lines, c.lines);
    // y starts at 50.4 and is rounded down to 50. Each break adds the line height as a whole 21,
    // while the end adds the unrounded 20.5: three lines give 50 + 42 + 20.5 = 112.5. An empty
    // text returns 0 lines but still moves y to 70.5.
    const int breaks = c.lines > 0 ? c.lines - 1 : 0;
    EXPECT_FLOAT_EQ(y, 50.0f + 21.0f * breaks + 20.5f);
  }
  delete font;
}

TEST_F(NullText2d, CentredLinesAreCentredOneByOne) {
  Font* font = MakeFont(16);
  d3d9::ClearDeviceRecord(device);
  float y = 0;
  const float w1 = Width(*font, u"aa"), w2 = Width(*font, u"aaaa");
  EXPECT_EQ(font->DrawTextWideInRect(100, &y, 0xFFFFFFFFu, u"aa\naaaa", 300, 20, 0, nullptr, kTextAlignCentre), 2);
  // Both lines sit in one buffer: the two glyphs of the first take 12 vertices, so v[13] is the
  // top-left corner of the second line's first glyph.
  const std::vector<FontVertex> v = BufferVertices(*font, 0, 36);
  EXPECT_FLOAT_EQ(v[1].x, 100 + std::floor((200 - w1) / 2) - 0.5f);
  EXPECT_FLOAT_EQ(v[13].x, 100 + std::floor((200 - w2) / 2) - 0.5f);
  EXPECT_FLOAT_EQ(v[13].y, 20 - 0.5f);
  delete font;
}

TEST_F(NullText2d, RightAlignedTextMovesItsClipRectangleWithIt) {
  Font* font = MakeFont(16);
  const float w = Width(*font, u"right");
  d3d9::ClearDeviceRecord(device);
  const RECT clip{300, 10, 500, 60};
  float y = 10;
  // With right alignment x is the edge where the text ends. For a text 40 pixels wide the glyphs
  // start at 459.5 and the clip's 300 to 500 becomes 260 to 460; top and bottom stay. The limit of
  // 2000 keeps the text from wrapping.
  EXPECT_EQ(font->DrawTextWideInRect(500, &y, 0xFFFFFFFFu, u"right", 2000, 20, 0, &clip, kTextAlignRight), 1);
  ASSERT_EQ(Record().draws.size(), 1u);
  const d3d9::DrawRecord& d = Record().draws[0];
  EXPECT_EQ(d.renderStates[D3DRS_SCISSORTESTENABLE], TRUE);
  EXPECT_EQ(d.scissor.left, 300 - static_cast<LONG>(w));
  EXPECT_EQ(d.scissor.right, 500 - static_cast<LONG>(w));
  EXPECT_EQ(d.scissor.top, 10);
  const std::vector<FontVertex> v = BufferVertices(*font, 0, 6);
  EXPECT_FLOAT_EQ(v[1].x, 500 - w - 0.5f);
  // Starting at 1 means that a FALSE below was really read from the device.
  DWORD scissor = 1, blend = 1;
  device->GetRenderState(D3DRS_SCISSORTESTENABLE, &scissor);
  device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
  EXPECT_EQ(scissor, FALSE);
  EXPECT_EQ(blend, FALSE);
  delete font;
}

TEST_F(NullText2d, CentredAndMeasuredText) {
  Font* font = MakeFont(16);
  float w = 0, h = 0;
  EXPECT_EQ(font->MeasureText(nullptr, &w, &h), E_FAIL);
  EXPECT_EQ(font->MeasureText(u"ab", nullptr, &h), E_FAIL);
  // The leading space counts towards the measured width.
  EXPECT_EQ(font->MeasureText(u" ab", &w, &h), S_OK);
  EXPECT_FLOAT_EQ(w, Width(*font, u" ab"));
  EXPECT_GT(h, 0);
  // Centred on an even pixel, at the rectangle's top.
  const RECT rect{0, 40, 301, 80};
  EXPECT_EQ(font->DrawTextWideCentered(0xFFFFFFFFu, u"ab", 0, &rect), S_OK);
  const float cw = Width(*font, u"ab");
  const std::vector<FontVertex> v = BufferVertices(*font, 0, 6);
  // The left edge is rounded up to an even pixel before the half-pixel shift. For a width of 20:
  // (301 - 20) / 2 = 140.5, rounded up to 142, giving 141.5.
  EXPECT_FLOAT_EQ(v[1].x, 2 * std::ceil((301 - cw) / 2 / 2) - 0.5f);
  EXPECT_FLOAT_EQ(v[1].y, 39.5f);
  delete font;
}

TEST_F(NullText2d, EightBitTextStartsNewLinesAtTheLineHeightAndSkipsOtherBytes) {
  Font* font = MakeFont(16);
  d3d9::ClearDeviceRecord(device);
  // Byte 1 is skipped here, whereas in wide text code 1 ends the string.
  EXPECT_EQ(font->DrawText(5, 7, 0xFFFFFF00u, "A\nB\x01\xE9 C", 0), S_OK);
  ASSERT_EQ(Record().draws.size(), 1u);
  EXPECT_EQ(Record().draws[0].primitiveCount, 6u);  // A, B, C: the space only advances
  const std::vector<FontVertex> v = BufferVertices(*font, 0, 18);
  EXPECT_FLOAT_EQ(v[1].y, 6.5f);
  // A line feed returns to the x passed in, 5, less the half pixel.
  EXPECT_FLOAT_EQ(v[7].x, 4.5f);
  EXPECT_FLOAT_EQ(v[7].y, 6.5f + font->LineHeight());
  EXPECT_FLOAT_EQ(v[13].x, 4.5f + Width(*font, u"B "));
  EXPECT_EQ(font->LineHeight(), 16 + 6);
  delete font;
}

// Adds a 128 x 32 texture to the base fixture. Its unequal sides would expose swapped width and
// height in the expected corners.
class NullQuads : public NullText2d {
 protected:
  void SetUp() override {
    NullText2d::SetUp();
    ASSERT_EQ(device->CreateTexture(128, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  }
  void TearDown() override {
    // Released while the device is still open; the base TearDown closes it.
    SafeRelease(texture);
    NullText2d::TearDown();
  }
  // The quads are drawn from user memory, so their bytes come from the draw record and not from a
  // vertex buffer. A record that is too short yields zeros instead of a read past its end.
  std::vector<ScreenVertex> Vertices(const d3d9::DrawRecord& d) {
    std::vector<ScreenVertex> v(4);
    if (d.vertices.size() >= sizeof(ScreenVertex) * 4) std::memcpy(v.data(), d.vertices.data(), sizeof(ScreenVertex) * 4);
    return v;
  }
  IDirect3DTexture9* texture = nullptr;
};

TEST_F(NullQuads, DocumentedCaseReachesTheDeviceAsAFan) {
  const int rect[4] = {32, 0, 32, 32};
  d3d9::ClearDeviceRecord(device);
  // The rectangle is x, y, width, height. Its 32 x 32 texels scaled by 2 cover 64 pixels, centred
  // on 100: 68 to 132. In u it spans 32/128 = 0.25, plus half a texel (1/256), to 64/128 = 0.5.
  DrawScreenImage(texture, 100, 100, rect, 0, 0, 0x80FF0000u, 2, 2, 0, 0, 1, 0);
  ASSERT_EQ(Record().draws.size(), 1u);
  const d3d9::DrawRecord& d = Record().draws[0];
  EXPECT_EQ(d.type, D3DPT_TRIANGLEFAN);
  EXPECT_EQ(d.primitiveCount, 2u);
  EXPECT_TRUE(d.userMemory);
  // These vertices carry no colour; the tint goes to the device as the texture factor, which is
  // the second colour argument of stage 0.
  EXPECT_EQ(d.fvf, D3DFVF_XYZRHW | D3DFVF_TEX1);
  EXPECT_EQ(d.stride, 24u);
  EXPECT_EQ(d.textures[0], texture);
  EXPECT_EQ(d.renderStates[D3DRS_TEXTUREFACTOR], 0x80FF0000u);
  EXPECT_EQ(d.renderStates[D3DRS_ZFUNC], D3DCMP_ALWAYS);
  EXPECT_EQ(d.renderStates[D3DRS_CULLMODE], D3DCULL_NONE);
  EXPECT_EQ(d.stageStates[0][D3DTSS_COLORARG2], D3DTA_TFACTOR);
  EXPECT_EQ(d.samplerStates[0][D3DSAMP_ADDRESSU], D3DTADDRESS_CLAMP);
  const std::vector<ScreenVertex> v = Vertices(d);
  EXPECT_FLOAT_EQ(v[0].x, 68);
  EXPECT_FLOAT_EQ(v[0].y, 68);
  EXPECT_FLOAT_EQ(v[2].x, 132);
  EXPECT_FLOAT_EQ(v[2].y, 132);
  EXPECT_FLOAT_EQ(v[0].u, 0.25f + 1.0f / 256);
  EXPECT_FLOAT_EQ(v[2].u, 0.5f);
  // Afterwards: wrap addressing, blending and alpha test off, depth less-or-equal.
  DWORD value = 0;
  device->GetSamplerState(0, D3DSAMP_ADDRESSU, &value);
  EXPECT_EQ(value, D3DTADDRESS_WRAP);
  device->GetRenderState(D3DRS_ZFUNC, &value);
  EXPECT_EQ(value, D3DCMP_LESSEQUAL);
  device->GetTextureStageState(0, D3DTSS_COLORARG2, &value);
  EXPECT_EQ(value, D3DTA_DIFFUSE);
}

TEST_F(NullQuads, BlendKindsFollowTheTable) {
  struct Case {
    uint8_t kind;
    DWORD enable, source, destination;
  } cases[] = {
      {0, FALSE, 0, 0},
      {1, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
      {2, TRUE, D3DBLEND_ONE, D3DBLEND_ONE},
      {3, TRUE, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR},
      {4, TRUE, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR},
      {7, FALSE, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // Blending is switched on first so that FALSE for kinds 0 and 7 shows the draw turned it off,
    // not that it was off already.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d3d9::ClearDeviceRecord(device);
    DrawScreenImage(texture, 0, 0, nullptr, c.kind, 0, 0xFFFFFFFFu, 1, 1, 0, 0, 0, 0);
    ASSERT_EQ(Record().draws.size(), 1u);
    const d3d9::DrawRecord& d = Record().draws[0];
    EXPECT_EQ(d.renderStates[D3DRS_ALPHABLENDENABLE], c.enable);
    // With blending off the factors have no effect, so they are not compared.
    if (c.enable) {
      EXPECT_EQ(d.renderStates[D3DRS_SRCBLEND], c.source);
      EXPECT_EQ(d.renderStates[D3DRS_DESTBLEND], c.destination);
    }
  }
}

TEST_F(NullQuads, FilteredFormKeepsTheCallersBlendForOtherKinds) {
  // A factor pair that none of the numbered kinds uses, so finding it at the draw proves it is the
  // caller's. Kind 7 in DrawScreenImage would switch blending off instead.
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
  d3d9::ClearDeviceRecord(device);
  DrawScreenImageFiltered(texture, 0, 0, nullptr, 7, 0, 0xFFFFFFFFu, 1, 1, 0, 0, 0, 0);
  ASSERT_EQ(Record().draws.size(), 1u);
  const d3d9::DrawRecord& d = Record().draws[0];
  EXPECT_EQ(d.renderStates[D3DRS_ALPHABLENDENABLE], TRUE);
  EXPECT_EQ(d.renderStates[D3DRS_SRCBLEND], D3DBLEND_DESTCOLOR);
  EXPECT_EQ(d.renderStates[D3DRS_DESTBLEND], D3DBLEND_ZERO);
  // The caller's blending lasts for this one draw only: it is off afterwards, and a caller that
  // wants it again must set it again.
  DWORD blend = 1;
  device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
  EXPECT_EQ(blend, FALSE);
}

TEST_F(NullQuads, OffsetsWrapAlphaReferenceTestsAndNullTextureDoesNothing) {
  d3d9::ClearDeviceRecord(device);
  // Just the u offset is non-zero, so u wraps while v stays clamped: addressing is chosen per
  // axis. An alpha reference of 90 also turns the alpha test on.
  DrawScreenImage(texture, 0, 0, nullptr, 0, 90, 0xFFFFFFFFu, 1, 1, 0.5f, 0, 0, 0);
  ASSERT_EQ(Record().draws.size(), 1u);
  const d3d9::DrawRecord& d = Record().draws[0];
  EXPECT_EQ(d.samplerStates[0][D3DSAMP_ADDRESSU], D3DTADDRESS_WRAP);
  EXPECT_EQ(d.samplerStates[0][D3DSAMP_ADDRESSV], D3DTADDRESS_CLAMP);
  EXPECT_EQ(d.renderStates[D3DRS_ALPHATESTENABLE], TRUE);
  EXPECT_EQ(d.renderStates[D3DRS_ALPHAREF], 90u);
  d3d9::ClearDeviceRecord(device);
  // A null texture must return before any state is set, so the record has to show no state changes
  // as well as no draws.
  DrawScreenImage(nullptr, 0, 0, nullptr, 1, 0, 0xFFFFFFFFu, 1, 1, 0, 0, 0, 0);
  DrawScreenImageFiltered(nullptr, 0, 0, nullptr, 1, 0, 0xFFFFFFFFu, 1, 1, 0, 0, 0, 0);
  DrawTextureAt(nullptr, 0, 0, 0, 0xFFFFFFFFu);
  DrawTextureAtAlpha(nullptr, 0, 0, nullptr);
  EXPECT_EQ(Record().drawCount, 0);
  EXPECT_TRUE(Record().renderStates.empty());
  EXPECT_TRUE(Record().samplerStates.empty());
  EXPECT_TRUE(Record().stageStates.empty());
}

TEST_F(NullQuads, ShortFormsDrawTheWholeTextureOrARectangleAtItsSize) {
  d3d9::ClearDeviceRecord(device);
  // Centred at its own size: 100 - 128 / 2 = 36 and 100 - 32 / 2 = 84, to 164 and 116.
  DrawTextureAt(texture, 100, 100, 1, 0xFF808080u);
  const int rect[4] = {0, 0, 16, 8};
  // The position is rounded down to (3, 4) and the 16 x 8 size added to it, giving a far corner of
  // (19, 12).
  DrawTextureAtAlpha(texture, 3.9f, 4.2f, rect);
  ASSERT_EQ(Record().draws.size(), 2u);
  std::vector<ScreenVertex> v = Vertices(Record().draws[0]);
  EXPECT_FLOAT_EQ(v[0].x, 36);
  EXPECT_FLOAT_EQ(v[0].y, 84);
  EXPECT_FLOAT_EQ(v[2].x, 164);
  EXPECT_FLOAT_EQ(v[2].y, 116);
  EXPECT_EQ(Record().draws[0].stageStates[0][D3DTSS_ALPHAOP], D3DTOP_SELECTARG1);
  v = Vertices(Record().draws[1]);
  EXPECT_FLOAT_EQ(v[0].x, 3);
  EXPECT_FLOAT_EQ(v[2].x, 19);
  EXPECT_FLOAT_EQ(v[2].y, 12);
}

TEST_F(NullQuads, ConsoleOverlayDrawsTheBandAndItsRows) {
  MainFont = MakeFont(14);
  // Sets the band's height: ten rows of 22 pixels reach down to 220.
  ConsoleRowHeight = 22;
  std::strcpy(ConsoleLines[0], "typed");
  std::strcpy(ConsoleLines[1], "newest");
  for (int i = 2; i < ConsoleLineCount; ++i) ConsoleLines[i][0] = 0;
  d3d9::ClearDeviceRecord(device);
  Console::Draw();
  EXPECT_EQ(Record().drawCount, 0);  // closed
  ConsoleOpen = 1;
  Console::Draw();
  ASSERT_GE(Record().draws.size(), 1u);
  const d3d9::DrawRecord& band = Record().draws[0];
  EXPECT_EQ(band.fvf, D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  EXPECT_EQ(band.renderStates[D3DRS_ALPHABLENDENABLE], TRUE);
  // Mirrors the band's vertex format, 20 bytes each. The size check before the copy keeps it from
  // reading past the recorded bytes if the format changes.
  struct BandVertex {
    float x, y, z, rhw;
    DWORD colour;
  } bv[4];
  ASSERT_EQ(band.vertices.size(), sizeof bv);
  std::memcpy(bv, band.vertices.data(), sizeof bv);
  EXPECT_FLOAT_EQ(bv[2].x, 1024);
  EXPECT_FLOAT_EQ(bv[2].y, 220);
  EXPECT_EQ(bv[0].colour, 0x80000000u);
  // Two star rows, eight ">>" rows and the two lines that hold text.
  EXPECT_EQ(Record().drawCount, 1 + 2 + 8 + 2);
  // The console lines are global and outlive the fixture, so the texts are removed for later
  // tests.
  ConsoleLines[0][0] = ConsoleLines[1][0] = 0;
}

TEST_F(NullQuads, LoadingScreenTextIsCentredInItsBand) {
  MainFont = MakeFont(14);
  float w = 0, h = 0;
  MainFont->MeasureText(u"Loading", &w, &h);
  LoadingScreenDrawText(MainFont, u"Loading", 0, 1024, 710, 0xFFFFFFFFu);
  const std::vector<FontVertex> v = BufferVertices(*MainFont, 0, 6);
  // The same even-pixel centring as DrawTextWideCentered, over the band from 0 to 1024: a width of
  // 50 gives 487, rounded up to 488, so the text starts at 487.5.
  EXPECT_FLOAT_EQ(v[1].x, 2 * std::ceil((1024 - w) / 2 / 2) - 0.5f);
  EXPECT_FLOAT_EQ(v[1].y, 709.5f);
  LoadingScreenDrawText(nullptr, u"x", 0, 10, 0, 0);  // no font: nothing
}

}  // namespace
