// Path rules, the loose-file opener, relative names and aligned blocks.
#include <gtest/gtest.h>

#include <cstdint>

#include "GameFolder.h"
#include "base/files/FileSystem.h"

using pkgtest::Put;

// Letters A to Z become lower case and each run of slashes, of either kind or mixed, becomes one
// forward slash. A leading or trailing slash is kept, so the result may still be an absolute path.
TEST(FileSystem, NormalizePath) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Data\\\\Textures//Wall.DDS", "data/textures/wall.dds"},
      {"", ""},
      {"A", "a"},
      {"\\\\server\\x", "/server/x"},
      {"a///b\\/\\c/", "a/b/c/"},
      {"Mixed\xC0\xDF.TXT", "mixed\xC0\xDF.txt"},  // bytes above 0x7F stay
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    NormalizePath(s);
    EXPECT_EQ(s, c.out) << c.in;
    EXPECT_EQ(MakeNormalizedPath(c.in), c.out);
  }
  EXPECT_EQ(MakeNormalizedPath(nullptr), "");
}

// Names from outside input (level names, names read from level files) stay
// inside the game folder and the package.
TEST(FileSystem, ConfinedPathsStayInTheGameFolder) {
  // Dots count only when they are a whole component: a..b and .hidden.map pass, while . and .. are
  // refused wherever they stand, even if the path would end up inside the folder. A leading slash,
  // a trailing slash and a drive letter are refused too.
  struct Case {
    const char* in;
    const char* out;  // null: refused
  } cases[] = {
      {"maps/a.map", "maps/a.map"},
      {"Maps\\Sub//A.MAP", "maps/sub/a.map"},
      {"a..b/c.map", "a..b/c.map"},
      {"maps/.hidden.map", "maps/.hidden.map"},
      {"", nullptr},
      {"/etc/passwd", nullptr},
      {"//server/share/x", nullptr},
      {"\\\\server\\x", nullptr},
      {"../secret.txt", nullptr},
      {"maps/../../secret.txt", nullptr},
      {"maps\\..\\..\\x", nullptr},
      {"maps/..", nullptr},
      {"..", nullptr},
      {".", nullptr},
      {"./", nullptr},
      {"maps/./a.map", nullptr},
      {"maps/", nullptr},
      {"c:/windows/x", nullptr},
      {"C:x.map", nullptr},
  };
  for (const Case& c : cases) {
    char out[64] = "unchanged";
    EXPECT_EQ(NormalizeConfinedPath(c.in, out, sizeof out), c.out != nullptr) << c.in;
    if (c.out) EXPECT_STREQ(out, c.out) << c.in;
  }
  // The name needs 10 characters and a terminator, 11 bytes in all, so a buffer of 8 must give a
  // refusal and not a shortened name.
  char small[8];
  EXPECT_FALSE(NormalizeConfinedPath("maps/a.map", small, sizeof small));
  EXPECT_FALSE(NormalizeConfinedPath(nullptr, small, sizeof small));
}

TEST(FileSystem, DenormalizePath) {
  std::string s = "A/B/c.TXT";
  DenormalizePath(s);
  EXPECT_EQ(s, "a\\b\\c.txt");
  // Unlike NormalizePath, this turns slashes one for one and does not merge them: two in, two out.
  s = "x//y";
  DenormalizePath(s);
  EXPECT_EQ(s, "x\\\\y");
}

using DataFiles = GameFolder;

TEST_F(DataFiles, OpenDataFileCutsTheExtensionOfTheFileName) {
  Put("levels/a.lev", "level a");
  Put("Maps/Town.LEV", "town");
  Put("a.b", "ab");
  Put("readme", "r");
  Put("my.folder/file.txt", "dotted folder");
  // A longer extension is cut to three letters, so a.level finds a.lev. The dot must belong to the
  // file name: the one in my.folder or in a leading ./ is no extension. The files readme and a.b
  // exist and are still not opened.
  struct Case {
    const char* path;
    const char* expect;  // "<null>" when it does not open
  } cases[] = {
      {"levels/a.level", "level a"},
      {"levels/a.lev", "level a"},
      {"maps\\town.level", "town"},
      {"./levels/a.level", "level a"},
      {"../" , "<null>"},
      {"my.folder/file.txt", "dotted folder"},
      {"readme", "<null>"},
      {"a.b", "<null>"},
      {"levels/missing.level", "<null>"},
      {"levels", "<null>"},
  };
  for (const Case& c : cases) {
    // No file has this length, so the comparison below fails if the opener leaves it unset.
    int length = -1;
    FILE* f = OpenDataFile(c.path, "rt", &length, nullptr);
    std::string got = "<null>";
    if (f) {
      char buf[64] = {0};
      size_t n = std::fread(buf, 1, sizeof buf, f);
      got.assign(buf, n);
      EXPECT_EQ(length, int(n)) << c.path;
      std::fclose(f);
    }
    EXPECT_EQ(got, c.expect) << c.path;
  }
  std::string tooLong = std::string(600, 'n') + ".lev";
  EXPECT_EQ(OpenDataFile(tooLong.c_str(), "rb", nullptr, nullptr), nullptr);
  FILE* f = OpenDataFile("levels/a.level", "rb", nullptr, nullptr);  // no length wanted
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

TEST_F(DataFiles, GetRelFileName) {
  struct Case {
    const char* path;
    const char* delim;
    const char* out;
  } cases[] = {
      {"Textures/Level1/wall.dds", "textures", "level1/wall.dds"},
      {"C:\\Game\\Levels\\Town.lev", "levels", "town.lev"},
      {"textures", "textures", ""},
      {"textures/", "textures", ""},
      {"", "textures", ""},
      {"textures/a", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(getRelFileName(c.path, c.delim), c.out) << c.path;
  // Has to come before the call with models: the log only grows, and that call adds the very text
  // that must be absent here. A delimiter with nothing behind it gives an empty name and no row.
  EXPECT_EQ(LogText().find("not contain"), std::string::npos);

  // Without the delimiter in the path, the whole path comes back normalized and a row is logged.
  EXPECT_EQ(getRelFileName("Textures/Level1/wall.dds", "models"), "textures/level1/wall.dds");
  EXPECT_NE(LogText().find("getRelFileName (textures/level1/wall.dds) not contain delims (models)"),
            std::string::npos);
}

TEST(FileSystem, AlignedBlocksAreCounted) {
  // The counter is shared by the whole process, so the test compares with its starting value and
  // not with zero.
  int before = AlignedBlockCount();
  // A size of zero and an alignment that is no power of two both give null, and neither may be
  // counted.
  EXPECT_EQ(AllocAligned(0, 16), nullptr);
  EXPECT_EQ(AllocAligned(16, 3), nullptr);
  EXPECT_EQ(AlignedBlockCount(), before);
  void* blocks[4];
  size_t aligns[4] = {1, 16, 64, 4096};
  for (int i = 0; i < 4; ++i) {
    // 100 is no multiple of 16, 64 or 4096, so the size does not have to fit the alignment.
    blocks[i] = AllocAligned(100, aligns[i]);
    ASSERT_NE(blocks[i], nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % aligns[i], 0u);
  }
  EXPECT_EQ(AlignedBlockCount(), before + 4);
  for (void* b : blocks) FreeAligned(b);
  // Freeing null must not lower the count; otherwise the last check would find one less than
  // before.
  FreeAligned(nullptr);
  EXPECT_EQ(AlignedBlockCount(), before);
}
