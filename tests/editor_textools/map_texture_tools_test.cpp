// The map batch cleaner and the texture converter: the file walk, the files
// the cleaner deletes, paths that would leave the game folder, and the
// converter's rule that a bitmap goes only once its conversion reads back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "../editor_compiler/compiler_util.h"
#include "GameDir.h"
#include "NullTestDevice.h"
#include "editor/MapTextureTools.h"
#include "platform/d3dx/d3dx_tex.h"
#include "world/LevelMapFile.h"

namespace fs = std::filesystem;

namespace {

// Writes the bytes as given, replacing a file that already exists, and makes the folders above it
// first. A bare file name has an empty parent path, so "." stands in and create_directories is not
// handed an empty path.
void Touch(const std::string& path, const std::string& bytes = "x") {
  fs::create_directories(fs::path(path).parent_path().empty() ? fs::path(".") : fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A w x h 24-bit bitmap of one colour.
std::string Bitmap(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  // Rows in a BMP are padded to a multiple of four bytes: w = 5 needs 15 bytes of colour and gets
  // 16, while w = 8 needs 24 and gets no padding.
  const int row = (w * 3 + 3) & ~3;
  std::string s = "BM";
  // The integers are copied in the machine's own byte order, which matches the BMP format only on
  // a little-endian host.
  auto u32 = [&](uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); };
  // Pixels start at 54, after a 14-byte file header and the 40-byte info header that follows. An 8
  // x 8 bitmap has 24-byte rows, so its size field is 54 + 192 = 246.
  u32(uint32_t(54 + row * h)), u16(0), u16(0), u32(54);
  u32(40), u32(uint32_t(w)), u32(uint32_t(h)), u16(1), u16(24), u32(0), u32(uint32_t(row * h)), u32(0), u32(0), u32(0),
      u32(0);
  for (int y = 0; y < h; ++y) {
    // BMP stores blue first, then green, then red. Every row is the same, so the format's
    // bottom-up row order makes no difference here.
    for (int x = 0; x < w; ++x) s += char(b), s += char(g), s += char(r);
    s.append(size_t(row - w * 3), '\0');
  }
  return s;
}

// A map in memory whose polygons use the given texture paths (one material
// each) and one material no polygon uses.
void MapUsing(LevelMap& map, const std::vector<std::string>& textures, const std::string& unused) {
  FreeLevelMapContents(map);
  map.materials.assign(textures.size() + 1, MapMaterial());
  for (size_t i = 0; i <= textures.size(); ++i) {
    MapMaterial& m = map.materials[i];
    std::memset(m.textureName, 0, sizeof m.textureName);
    const std::string& t = i < textures.size() ? textures[i] : unused;
    // Copies at most one byte less than the field, so the zeros set above always leave a
    // terminator; a longer path is cut short.
    std::memcpy(m.textureName, t.data(), std::min(t.size(), sizeof m.textureName - 1));
  }
  // The extra material sits at index textures.size() and is left out of the used list, which is
  // all that makes it unused.
  map.usedMaterialCount = uint32_t(textures.size());
  for (size_t i = 0; i < textures.size(); ++i) map.usedMaterials[i].material = uint16_t(i);
}

// Shared by the tests that log through kLog, so each one clears it before the run whose lines it
// checks.
std::vector<std::string> Logged;
const textools::LogLine kLog = [](const std::string& l) { Logged.push_back(l); };

// Both fragments must occur in the same line, in either order.
bool LoggedWith(const std::string& a, const std::string& b) {
  for (const std::string& l : Logged)
    if (l.find(a) != std::string::npos && l.find(b) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(FileWalk, FindsFilesBelowTheFolderSkippingDotFolders) {
  testfiles::GameDir dir;
  ASSERT_TRUE(dir.entered());
  Touch("maps/a.map");
  Touch("maps/sub/b.map");
  Touch("maps/.hidden/c.map");
  FindFilesRecursive("maps/*.*", true);
  std::vector<std::string> found = FoundFiles;
  // Sorted because the order in which a folder's entries are listed is not fixed.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"maps/a.map", "maps/sub/b.map"}));
  // Without clearing the list grows; a missing folder adds nothing.
  FindFilesRecursive("maps/sub/*.*", false);
  FindFilesRecursive("nothing/*.*", false);
  // The two files from the first walk plus maps/sub/b.map again: a file found twice is listed
  // twice.
  EXPECT_EQ(FoundFiles.size(), 3u);
}

TEST(MapCleaner, CandidatesOfATexturePath) {
  EXPECT_EQ(textools::CleanCandidates("textures/wall.bmp"),
            (std::vector<std::string>{"dextures/wall.dds", "dextures/wall.ddc", "dextures/wall.bmp"}));
  // The name is cut at its first dot, not its last, so "a.b.tga" gives "a" plus each extension,
  // and the backslash comes out as a slash.
  EXPECT_EQ(textools::CleanCandidates("textures\\a.b.tga"),
            (std::vector<std::string>{"dextures/a.dds", "dextures/a.ddc", "dextures/a.bmp"}));
  // Without a dot there is no extension to replace, so there are no candidates.
  EXPECT_TRUE(textools::CleanCandidates("noextension").empty());
  EXPECT_TRUE(textools::CleanCandidates("").empty());
}

TEST(MapCleaner, DeletesOnlyTheUsedTexturesCopiesInsideTheGameFolder) {
  testfiles::GameDir dir;
  ASSERT_TRUE(dir.entered());
  // A victim beside the game folder, and a link from inside to it.
  const fs::path outside = fs::path(dir.path()).parent_path() / ("victims_" + std::to_string(getpid()));
  fs::create_directories(outside);
  Touch((outside / "victim.dds").string());
  // Named so that the texture path "tlink/victim.bmp" leads into it once its first character
  // becomes 'd'.
  fs::create_directory_symlink(outside, "dlink");
  for (const char* f : {"dextures/wall.dds", "dextures/wall.ddc", "dextures/wall.bmp", "dextures/unused.dds",
                        "dextures/floor.ddc"})
    Touch(f);
  // Paths that would reach the victim: a drive and a linked folder are
  // refused; absolute paths and ".." lose their way by the name rule itself
  // (the first character becomes 'd', the extension follows the first '.').
  struct Row {
    const char* texture;
    const char* refusedPath;  // a candidate refused with a log line
  } rows[] = {
      {"C:/victim.bmp", "d:/victim.dds"},
      {"tlink/victim.bmp", "dlink/victim.dds"},
  };
  // The last two show the name rule at work: "/../../victim.bmp" is cut at its first dot and
  // becomes "d.dds", and the other becomes "d/.dds", both still inside the game folder.
  std::vector<std::string> textures = {"textures/wall.bmp", "textures\\floor.tga", "/../../victim.bmp",
                                       "x/../../victims/victim.bmp"};
  for (const Row& r : rows) textures.push_back(r.texture);
  LevelMap map;
  MapUsing(map, textures, "textures/unused.bmp");
  Logged.clear();
  // Three files for wall and one for floor. Candidates that don't exist on disk add nothing to the
  // count.
  EXPECT_EQ(textools::CleanLoadedMapTextures(map, kLog), 4);
  for (const char* gone : {"dextures/wall.dds", "dextures/wall.ddc", "dextures/wall.bmp", "dextures/floor.ddc"})
    EXPECT_FALSE(fs::exists(gone)) << gone;
  EXPECT_TRUE(fs::exists("dextures/unused.dds"));
  EXPECT_TRUE(fs::exists(outside / "victim.dds"));
  EXPECT_TRUE(LoggedWith("deleted", "dextures/wall.dds"));
  for (const Row& r : rows) EXPECT_TRUE(LoggedWith("refused", r.refusedPath)) << r.texture;
  FreeLevelMapContents(map);
  // This folder lies beside the game folder, so the test removes it itself.
  fs::remove_all(outside);
}

TEST(MapCleaner, WalksEveryMapBelowTheFolder) {
  // Two compiled maps, one in a subfolder, each using its own texture.
  auto compiled = [](const char* texture) {
    asewriter::Scene s;
    s.materials.push_back({"m", texture});
    s.objects.push_back(asewriter::Quad("floor", {-100, 0, -100}, {100, 0, -100}, {100, 0, 100}, {-100, 0, 100}));
    MemoryCompile c(asewriter::Write(s));
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a lambda that returns a
    // value.
    EXPECT_TRUE(c.ok) << c.error;
    return std::string(c.mapBytes.begin(), c.mapBytes.end());
  };
  const std::string a = compiled("textures\\a.bmp"), b = compiled("textures\\b.bmp");
  testfiles::GameDir dir;
  ASSERT_TRUE(dir.entered());
  Touch("maps/a.map", a);
  Touch("maps/sub/b.map", b);
  Touch("maps/sub/broken.map", "not a map");
  Touch("dextures/a.dds");
  Touch("dextures/b.bmp");
  Touch("dextures/c.dds");
  Logged.clear();
  // One deletion per readable map, a.dds and b.bmp. The broken map is logged and doesn't keep the
  // others from being cleaned.
  EXPECT_EQ(textools::CleanMapTexturesIn("maps", kLog), 2);
  EXPECT_FALSE(fs::exists("dextures/a.dds"));
  EXPECT_FALSE(fs::exists("dextures/b.bmp"));
  EXPECT_TRUE(fs::exists("dextures/c.dds"));
  EXPECT_TRUE(LoggedWith("cannot be read", "maps/sub/broken.map"));
}

TEST(TextureConverter, BitmapsGoOnlyOnceTheirConversionReadsBack) {
  NullTestDevice null;
  ASSERT_EQ(null.Open(NullTestDevice::Params(64, 64)), D3D_OK);
  testfiles::GameDir dir;
  ASSERT_TRUE(dir.entered());
  const std::string red = Bitmap(8, 8, 255, 0, 0);
  Touch("textures/a.bmp", red);
  // The upper-case extension checks that bitmaps are matched without regard to case.
  Touch("textures/sub/c.BMP", red);
  Touch("textures/old.back.bmp", red);
  Touch("textures/b.bmp", red);
  Touch("textures/b.ddc", "older conversion");
  // Starts with the bitmap signature but holds no picture, so the conversion itself has to fail.
  Touch("textures/broken.bmp", "BM not a picture");
  Logged.clear();
  const textools::ConvertCounts c = textools::ConvertTexturesIn(null.device, "textures", D3DFMT_DXT1, kLog);
  // The two converted are a.bmp and sub/c.BMP, and the failure is broken.bmp. Five bitmaps give
  // only four counts, so one of b.bmp and old.back.bmp is left alone without being counted.
  EXPECT_EQ(c.converted, 2);
  EXPECT_EQ(c.kept, 1);
  EXPECT_EQ(c.failed, 1);
  // A failed conversion must leave neither a .ddc nor a .ddc.part behind.
  struct Row {
    const char* path;
    bool exists;
  } rows[] = {
      {"textures/a.bmp", false},        {"textures/a.ddc", true},        {"textures/sub/c.BMP", false},
      {"textures/sub/c.ddc", true},     {"textures/old.back.bmp", true}, {"textures/old.back.ddc", false},
      {"textures/b.bmp", true},         {"textures/broken.bmp", true},   {"textures/broken.ddc", false},
      {"textures/broken.ddc.part", false},
  };
  for (const Row& r : rows) EXPECT_EQ(fs::exists(r.path), r.exists) << r.path;
  EXPECT_EQ(ReadText("textures/b.ddc"), "older conversion");
  // The conversion is a DXT1 texture with its mip chain.
  IDirect3DTexture9* t = nullptr;
  // Fatal on failure, because t would still be null and is dereferenced below.
  ASSERT_EQ(D3DXCreateTextureFromFileA(null.device, "textures/a.ddc", &t), D3D_OK);
  D3DSURFACE_DESC desc{};
  t->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Format, D3DFMT_DXT1);
  // The full chain of an 8 x 8 texture: 8, 4, 2 and 1.
  EXPECT_EQ(t->GetLevelCount(), 4u);
  t->Release();

  // Without a device nothing is converted and nothing deleted.
  Touch("textures/d.bmp", red);
  // The two failures are d.bmp and broken.bmp, which is still there from the first run.
  EXPECT_EQ(textools::ConvertTexturesIn(nullptr, "textures", D3DFMT_DXT1, kLog).failed, 2);
  EXPECT_TRUE(fs::exists("textures/d.bmp"));
}

TEST(TextureConverter, FoldersOutsideTheGameFolderAreRefused) {
  NullTestDevice null;
  ASSERT_EQ(null.Open(NullTestDevice::Params(64, 64)), D3D_OK);
  testfiles::GameDir outer;
  Touch("art/x.bmp", Bitmap(4, 4, 0, 255, 0));
  fs::create_directories("game");
  // From here "game" is the game folder and art lies beside it, outside.
  ASSERT_EQ(chdir("game"), 0);
  Logged.clear();
  // The same folder written as a relative and as an absolute path; both must be refused.
  for (const std::string folder : {std::string("../art"), (fs::path(outer.path()) / "art").string()}) {
    const textools::ConvertCounts c = textools::ConvertTexturesIn(null.device, folder, D3DFMT_DXT1, kLog);
    EXPECT_EQ(c.converted + c.kept + c.failed, 0) << folder;
    EXPECT_TRUE(fs::exists("../art/x.bmp")) << folder;
    EXPECT_FALSE(fs::exists("../art/x.ddc")) << folder;
    EXPECT_TRUE(LoggedWith("refused", folder)) << folder;
  }
  // Undoes the chdir above before outer is destroyed at the end of the test.
  ASSERT_EQ(chdir(".."), 0);
}
