// The glyph atlas built with FreeType: atlas sizes, cell placement, pages,
// which characters get glyphs (code points 32 to 254 and the characters of
// the game's text files), and the text-file scan.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GameFolder.h"
#include "platform/win32/window.h"
#include "device/Font.h"
#include "device/GameTextFiles.h"

using text2dtest::GameFolder;
using text2dtest::Utf16;

namespace {

// The ink of a glyph's cell in its page, in pixels of the rectangle.
long InkInRect(const Font& font, char16_t c) {
  const GlyphRect& r = font.GlyphRectOf(c);
  const int side = static_cast<int>(font.AtlasSide());
  const std::vector<uint8_t>& page = font.PageImages()[font.GlyphPageOf(c)];
  long ink = 0;
  for (int y = static_cast<int>(std::lround(r.v0 * side)); y < std::lround(r.v1 * side); ++y)
    for (int x = static_cast<int>(std::lround(r.u0 * side)); x < std::lround(r.u1 * side); ++x)
      ink += page[static_cast<size_t>(y) * side + x];
  return ink;
}

TEST(GlyphAtlas, SideIs512BelowSize41And1024From41) {
  GameFolder folder;
  struct Case {
    int size;
    UINT maxWidth;
    UINT side;
    float scale;
  } cases[] = {{10, 4096, 512, 1}, {40, 4096, 512, 1}, {41, 4096, 1024, 1}, {20, 256, 256, 0.5f}, {41, 512, 512, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Font font("font", c.size, 0);
    ASSERT_EQ(font.BuildGlyphAtlas(c.maxWidth), S_OK);
    EXPECT_EQ(font.AtlasSide(), c.side);
    EXPECT_FLOAT_EQ(font.AtlasScale(), c.scale);
    ASSERT_GE(font.PageCount(), 1);
    EXPECT_EQ(font.PageImages()[0].size(), static_cast<size_t>(c.side) * c.side);
  }
}

TEST(GlyphAtlas, CellsGoLeftToRightWithGapsThenDownByCellHeightPlusEight) {
  GameFolder folder;
  const int size = 30, cell = size + 4;
  Font font("font", size, 0);
  ASSERT_EQ(font.BuildGlyphAtlas(0), S_OK);
  const float side = static_cast<float>(font.AtlasSide());
  // The space comes first, at the origin, as wide as its advance.
  const GlyphRect& space = font.GlyphRectOf(u' ');
  EXPECT_EQ(space.u0, 0.0f);
  EXPECT_EQ(space.v0, 0.0f);
  EXPECT_GT(space.u1, 0.0f);
  // '!' follows 8 pixels after the space's cell.
  EXPECT_FLOAT_EQ(font.GlyphRectOf(u'!').u0 * side, space.u1 * side + 8);
  // The first cell of the second row starts at x 0, one cell height plus 8 down.
  bool foundRow = false;
  for (char16_t c = 33; c < 255 && !foundRow; ++c) {
    if (!font.HasGlyph(c)) continue;
    const GlyphRect& r = font.GlyphRectOf(c);
    if (r.v0 > 0) {
      EXPECT_EQ(r.u0, 0.0f) << static_cast<int>(c);
      EXPECT_FLOAT_EQ(r.v0 * side, static_cast<float>(cell + 8)) << static_cast<int>(c);
      foundRow = true;
    }
  }
  EXPECT_TRUE(foundRow);
  // Every rectangle lies within the atlas and the glyph's ink lies in it.
  for (char16_t c = 32; c < 255; ++c) {
    if (!font.HasGlyph(c)) continue;
    const GlyphRect& r = font.GlyphRectOf(c);
    EXPECT_GE(r.u0, 0.0f);
    EXPECT_LE(r.u1, 1.0f);
    EXPECT_GE(r.v0, 0.0f);
    EXPECT_LE(r.v1, 1.0f);
  }
  EXPECT_GT(InkInRect(font, u'H'), 0);
  EXPECT_GT(InkInRect(font, u'A'), 0);
  EXPECT_EQ(InkInRect(font, u' '), 0);
  // Capital letters stand on the same base line: their cells end at y + C.
  const GlyphRect& h = font.GlyphRectOf(u'H');
  EXPECT_FLOAT_EQ(h.v1 * side - h.v0 * side, static_cast<float>(cell));
}

TEST(GlyphAtlas, LargeFontsSpillOntoFurtherPagesStartingAtTheOrigin) {
  GameFolder folder;
  Font font("font", 100, 0);
  ASSERT_EQ(font.BuildGlyphAtlas(0), S_OK);
  ASSERT_GE(font.PageCount(), 2);
  bool first = true;
  for (char16_t c = 32; c < 255; ++c) {
    if (!font.HasGlyph(c) || font.GlyphPageOf(c) != 1) continue;
    if (first) {
      EXPECT_EQ(font.GlyphRectOf(c).u0, 0.0f);
      EXPECT_EQ(font.GlyphRectOf(c).v0, 0.0f);
      first = false;
    }
    EXPECT_GT(InkInRect(font, c) + (c == u' ' ? 1 : 0), 0) << static_cast<int>(c);
  }
  EXPECT_FALSE(first);
}

TEST(GlyphAtlas, ExtremeSizesNeverWriteOutsideThePages) {
  // Cells taller or wider than a page: glyphs are clipped to the page and
  // at most 16 pages are made.
  GameFolder folder;
  for (int size : {1, 600}) {
    SCOPED_TRACE(size);
    Font font("font", size, 0);
    ASSERT_EQ(font.BuildGlyphAtlas(0), S_OK);
    EXPECT_LE(font.PageCount(), kFontPageCount);
  }
}

TEST(GlyphAtlas, CharactersOfTheGameTextFilesGetGlyphsOthersAboveAsciiDoNot) {
  GameFolder folder;
  // dialogs.txt: a Cyrillic line; a character after a tab (below 14) on the
  // same line is not counted; the next line is.
  ASSERT_TRUE(folder.Write("txt/dialogs.txt", Utf16(u"1 \u0416\u0401\t\u0449\r\n2 \u042F\r\n")));
  ASSERT_TRUE(folder.Write("txt/notes/news19.txt", Utf16(u"\u03A9")));
  Font font("font", 16, 0);
  ASSERT_EQ(font.BuildGlyphAtlas(0), S_OK);
  for (char16_t c : {u'\u0416', u'\u0401', u'\u042F', u'\u03A9'}) {
    EXPECT_TRUE(font.IsNeeded(c)) << static_cast<int>(c);
    EXPECT_TRUE(font.HasGlyph(c)) << static_cast<int>(c);
    EXPECT_GT(InkInRect(font, c), 0) << static_cast<int>(c);
  }
  for (char16_t c : {u'\u0449', u'\u0436', u'\uFEFF'}) {
    EXPECT_FALSE(font.IsNeeded(c)) << static_cast<int>(c);
    EXPECT_FALSE(font.HasGlyph(c)) << static_cast<int>(c);
    EXPECT_EQ(font.GlyphRectOf(c).u1, 0.0f);
  }
  // Code points 32 to 254 that the face has are always there; 255 is not placed.
  EXPECT_TRUE(font.HasGlyph(u'\u00E9'));
  EXPECT_FALSE(font.HasGlyph(u'\u00FF'));
}

TEST(GlyphAtlas, MissingFaceFailsAndRegisteredPrivateFontIsFoundByFaceName) {
  GameFolder folder(false);
  {
    Font font("font", 16, 0);
    EXPECT_EQ(font.BuildGlyphAtlas(0), E_FAIL);
  }
  // The file registered as a private font serves its face name.
  testfiles::TempDir elsewhere;
  const std::string file = elsewhere / "Font.ttf";
  ASSERT_TRUE(testfiles::WriteFile(file, testfiles::ReadFile(text2dtest::kSystemFont)));
  ASSERT_NE(AddFontResourceExA(file.c_str(), FR_PRIVATE, nullptr), 0);
  Font font("font", 16, 0);
  EXPECT_EQ(font.BuildGlyphAtlas(0), S_OK);
  EXPECT_TRUE(font.HasGlyph(u'A'));
  RemoveFontResourceExA(file.c_str(), FR_PRIVATE, nullptr);
}

TEST(FontRecord, NameKeyAndLineHeight) {
  Font plain("font", 14, 0), boldItalic("arial", 20, kFontBold | kFontItalic);
  EXPECT_STREQ(plain.Name(), "font.ttf");
  EXPECT_EQ(plain.Key(), "font.ttf1400");
  EXPECT_EQ(boldItalic.Key(), "arial.ttf2011");
  // A face name too long for the 80-character field is cut, not overflowed.
  Font longName(std::string(200, 'x').c_str(), 10, 0);
  EXPECT_LT(std::string(longName.Name()).size(), 80u);
}

class GlyphScan : public ::testing::Test {
 protected:
  std::vector<uint8_t> needed = std::vector<uint8_t>(kGlyphTableSize, 0);
  int Count() const {
    int n = 0;
    for (uint8_t b : needed) n += b;
    return n;
  }
};

TEST_F(GlyphScan, MissingFileIsSkipped) {
  GameFolder folder(false);
  EXPECT_FALSE(ScanTextFileForGlyphs("txt/objectives.txt", needed.data()));
  EXPECT_EQ(Count(), 0);
}

TEST_F(GlyphScan, NamesAreFoundIgnoringLetterCase) {
  GameFolder folder(false);
  ASSERT_TRUE(folder.Write("txt/Dialogs.TXT", Utf16(u"\u0416")));
  EXPECT_TRUE(ScanTextFileForGlyphs("txt/dialogs.txt", needed.data()));
  EXPECT_TRUE(needed[0x416]);
}

TEST_F(GlyphScan, LinesStopAtTheFirstControlCharacterAndLongLinesContinue) {
  GameFolder folder(false);
  // A line longer than 4999 characters is read in two parts: the rest of it
  // counts as a line of its own.
  std::u16string longLine(4999, u'a');
  longLine += u"\u0101\u0007\u0102\n\u0103\u0000\u0104\n";
  ASSERT_TRUE(folder.Write("t.txt", Utf16(longLine)));
  EXPECT_TRUE(ScanTextFileForGlyphs("t.txt", needed.data()));
  EXPECT_TRUE(needed[u'a']);
  EXPECT_TRUE(needed[0x101]);
  EXPECT_FALSE(needed[0x102]);
  EXPECT_TRUE(needed[0x103]);
  EXPECT_FALSE(needed[0x104]);
  EXPECT_FALSE(needed[0x7]);
  EXPECT_EQ(Count(), 3);
}

TEST_F(GlyphScan, ShortAndOddFilesReadNoMoreThanTheyHold) {
  GameFolder folder(false);
  const struct {
    const char* name;
    std::string bytes;
    int count;
  } cases[] = {
      {"empty.txt", "", 0},
      {"bom.txt", "\xFF\xFE", 0},
      {"one.txt", "\xFF", 0},
      {"odd.txt", std::string("\xFF\xFE\x41\x00\x42", 5), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::fill(needed.begin(), needed.end(), 0);
    ASSERT_TRUE(folder.Write(c.name, c.bytes));
    EXPECT_TRUE(ScanTextFileForGlyphs(c.name, needed.data()));
    EXPECT_EQ(Count(), c.count);
  }
}

}  // namespace
