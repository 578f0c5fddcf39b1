// The texture tables and loaders on the null device, in a game folder of
// small generated files: the name rule, lookups, full tables, numbered
// chains, on-demand loading with eviction on a controlled clock, release at a
// level change, map textures with reduced quality, cube maps, mean colours,
// bump maps, grey distant levels, the normal-map cache and the failure lines.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "TextureFiles.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/DeviceSetup.h"
#include "platform/d3dx/d3dx_tex.h"
#include "effects/TextureProjectorBuffers.h"
#include "device/TextureTables.h"
#include "world/SceneRecords.h"
#include "device/FrameClock.h"

using namespace texfiles;

namespace {

// Gives every test the same start: a null device, a temporary game folder, default settings and
// empty texture tables. The tables, settings and clock are globals shared by all tests, so a slot
// number expected below, such as 0 for the first load, holds only because the tables are emptied
// before each test. Files stay in the folder for the length of a test, even when the test empties
// the tables midway.
class TextureTables : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs its loads against a
    // null device.
    ASSERT_NE(device.get(), nullptr);
    ResetTables();
    // The tests change these globals freely and mostly leave them changed; setting all of them
    // here is what keeps one test's choice, such as BumpMapping = 0, out of the next.
    TextureQuality = 0;
    TextureCompression = 1;
    TextureFormatSupport = TextureFormatFlags{};
    TextureFormatSupport.dxt1 = 1;
    BumpMapping = 1;
    cv::ps = 20;
    cv::drawmipmap = 0;
    MaterialTexturesOnDemand = 0;
    SceneClock = 0.0;
    CreateStartupLog();
  }
  // Runs before the fixture's members are destroyed, so the textures are released while their
  // device still exists.
  void TearDown() override { ResetTables(); }

  static void ResetTables() {
    // ReleaseLevelTextures skips slots marked keep, so the marks go first; otherwise a kept
    // texture would survive into the next test.
    for (auto& r : ModelTextureTable) r.keep = 0;
    ReleaseLevelTextures();
    ClearTextureTables();
    // Must come after the releases: zeroing the records also wipes their texture pointers, and a
    // texture still held there could no longer be released.
    std::memset(static_cast<void*>(ModelTextureTable), 0, sizeof ModelTextureTable);
    ModelTextureHighWater = 0;
    // Here -1 means no texture. Zero would not do, since 0 is a valid slot number.
    for (int32_t& i : InterfaceTextureIndices) i = -1;
    SafeRelease(GrayTexture);
    MipMapTestTextureIndex = -1;
  }

  // Width of the loaded texture: the fixtures tell their files apart by size.
  static UINT WidthOf(IDirect3DTexture9* t) {
    D3DSURFACE_DESC d{};
    // The placeholder is a marker and not a real texture, so it is compared and never called. A
    // width of 0 stands for nothing loaded, which no real texture can have.
    if (!t || t == kTexturePlaceholder || FAILED(t->GetLevelDesc(0, &d))) return 0;
    return d.Width;
  }
  static D3DFORMAT FormatOf(IDirect3DTexture9* t) {
    // The zeroed description makes a null or placeholder texture answer D3DFMT_UNKNOWN, so a check
    // against a real format fails instead of crashing.
    D3DSURFACE_DESC d{};
    if (t && t != kTexturePlaceholder) t->GetLevelDesc(0, &d);
    return d.Format;
  }

  NullDevice device;
  GameFolder game;
};

// Fills all four channels of every pixel with 90. The cast widens w before the multiplication, so
// the byte count is worked out in size_t.
std::string Tga(int w, int h) { return PictureFile(Kind::Tga, w, h, 4, std::vector<uint8_t>(size_t(w) * h * 4, 90)); }

// ---------------------------------------------------------------------------
// Names and lookups.

struct NameCase {
  const char* name;
  // Files written before the request. Where a case has two, they differ in size so that the loaded
  // width shows which one was read.
  std::vector<std::pair<const char*, std::string>> files;
  const char* request;
  const char* slotName;  // null: the call fails
  UINT loadedWidth;
};

TEST_F(TextureTables, NameRuleChoosesTheFileAndTheSlotName) {
  const NameCase cases[] = {
      {"dds beside the named file wins", {{"stone.tga", Tga(2, 2)}, {"stone.dds", SolidArgbDds(4, 4, 0xFF0000FF)}},
       "stone.tga", "stone.tga", 4},
      {"a converted file names the slot", {{"rock.ddc", SolidArgbDds(8, 8, 0xFF00FF00)}}, "rock.tga", "rock.ddc", 8},
      {"dds before ddc", {{"sand.ddc", SolidArgbDds(8, 8, 0)}, {"sand.dds", SolidArgbDds(16, 16, 0)}}, "sand.tga",
       "sand.ddc", 16},
      {"the named file itself", {{"wood.tga", Tga(2, 2)}}, "wood.tga", "wood.tga", 2},
      {"names are normalised", {{"dir/grass.tga", Tga(2, 2)}}, "DIR\\Grass.TGA", "dir/grass.tga", 2},
      {"a long extension is cut", {{"leaf.tga", Tga(2, 2)}}, "leaf.tgax", "leaf.tga", 2},
      {"no extension", {}, "noext", nullptr, 0},
      {"dot only in a folder", {}, "dir.x/file", nullptr, 0},
      {"missing file", {}, "missing.dds", nullptr, 0},
      {"truncated file", {{"cut.dds", SolidArgbDds(4, 4, 0).substr(0, 150)}}, "cut.dds", nullptr, 0},
      {"not a picture", {{"text.tga", std::string("just some words, no picture here at all")}}, "text.tga", nullptr,
       0},
  };
  // The tables and the folder are not emptied between cases, so each case uses file names of its
  // own; a shared name would find the slot of an earlier case.
  for (const NameCase& c : cases) {
    for (const auto& f : c.files) game.Write(f.first, f.second);
    // Starts the log afresh, because the failure check below compares the whole log and not just
    // its end.
    CreateStartupLog();
    int32_t slot = CreateMdlTexture(c.request);
    if (!c.slotName) {
      EXPECT_EQ(slot, -1) << c.name;
      EXPECT_EQ(GameFolder::StartupLog(), std::string("CreateMdlTexture failed\n") + c.request + "\n") << c.name;
      // Leaves before the slot is used as an index, since it is -1 here.
      continue;
    }
    ASSERT_GE(slot, 0) << c.name;
    // Name and width are checked separately because they can come from different files: sand.tga
    // gets a slot named sand.ddc, yet its width of 16 is that of sand.dds.
    EXPECT_STREQ(ModelTextureTable[slot].name, c.slotName) << c.name;
    EXPECT_EQ(WidthOf(ModelTextureTable[slot].texture), c.loadedWidth) << c.name;
    EXPECT_EQ(ModelTextureTable[slot].resident, 1) << c.name;
    // Asking again finds the same slot and loads nothing (a long extension included).
    EXPECT_EQ(CreateMdlTexture(c.request), slot) << c.name;
    // Still 1 after two requests, which shows that the second was answered by the lookup and not
    // by another load.
    EXPECT_EQ(ModelTextureTable[slot].loadCount, 1) << c.name;
  }
}

// The size a texture projector takes from its texture: the top level of a
// loaded slot; nothing for an empty, on-demand or out-of-range slot.
TEST_F(TextureTables, ModelTextureSizeOfLoadedSlotsOnly) {
  // Width and height differ so that swapped results would be noticed.
  game.Write("proj.dds", SolidArgbDds(16, 8, 0xFF00FF00));
  const int32_t slot = CreateMdlTexture("proj.dds");
  ASSERT_GE(slot, 0);
  int width = -1, height = -1;
  ASSERT_TRUE(GetMdlTextureSize(slot, &width, &height));
  EXPECT_EQ(width, 16);
  EXPECT_EQ(height, 8);
  // Below the table, one past its end, and a slot inside it that nothing has filled.
  for (int32_t other : {-1, kModelTextureTableSize, slot + 1}) {
    // Reset for each index, so that the check after the call shows a failed call leaves the output
    // alone.
    width = height = -1;
    EXPECT_FALSE(GetMdlTextureSize(other, &width, &height)) << other;
    EXPECT_EQ(width, -1);
  }
  ModelTextureRecord& r = ModelTextureTable[slot];
  IDirect3DTexture9* loaded = r.texture;
  // Puts the slot in the state of an on-demand texture that has not been loaded yet. The real
  // pointer is put back afterwards, or the reset could not release that texture.
  r.texture = kTexturePlaceholder;
  EXPECT_FALSE(GetMdlTextureSize(slot, &width, &height));
  r.texture = loaded;
}

// A projector's positions and indices become managed buffers of their bytes;
// reading the projectors again releases the old buffers.
TEST_F(TextureTables, TextureProjectorBuffersHoldTheFileData) {
  // The second projector stays empty on purpose, to cover the case without data.
  TextureProjectors.assign(2, TextureProjector{});
  // Nine floats make the 36 bytes expected of the vertex buffer, and three 16-bit indices make the
  // 6 bytes compared in the index buffer.
  TextureProjectors[0].positions = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  TextureProjectors[0].indices = {0, 1, 2};
  for (int i = 0; i < 2; ++i) CreateTextureProjectorBuffers(i);
  ASSERT_EQ(TextureProjectorBuffers.size(), 2u);
  // A reference into the global list, so it must not be used once ReleaseTextureProjectorBuffers
  // has emptied that list.
  const TextureProjectorBufferPair& pair = TextureProjectorBuffers[0];
  ASSERT_NE(pair.vertices, nullptr);
  ASSERT_NE(pair.indices, nullptr);
  D3DVERTEXBUFFER_DESC vd{};
  pair.vertices->GetDesc(&vd);
  EXPECT_EQ(vd.Size, 36u);
  EXPECT_EQ(vd.FVF, static_cast<DWORD>(D3DFVF_XYZ));
  EXPECT_EQ(vd.Pool, D3DPOOL_MANAGED);
  void* data = nullptr;
  ASSERT_EQ(pair.vertices->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(std::memcmp(data, TextureProjectors[0].positions.data(), 36), 0);
  pair.vertices->Unlock();
  ASSERT_EQ(pair.indices->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(std::memcmp(data, TextureProjectors[0].indices.data(), 6), 0);
  pair.indices->Unlock();
  // No data, no buffers.
  EXPECT_EQ(TextureProjectorBuffers[1].vertices, nullptr);
  EXPECT_EQ(TextureProjectorBuffers[1].indices, nullptr);
  ReleaseTextureProjectorBuffers();
  EXPECT_TRUE(TextureProjectorBuffers.empty());
  // The fixture does not reset the projectors, so the test clears them itself.
  TextureProjectors.clear();
}

TEST_F(TextureTables, KeysTellSlotsOfOneNameApartAndFailedSlotsAreReused) {
  game.Write("water.dds", SolidArgbDds(4, 4, 0xFF808080));
  int32_t a = CreateMdlTexture("water.dds");
  int32_t b = CreateMdlTexture("water.dds", 2);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  // The name is normalised before the lookup while the key must match exactly, so this finds slot
  // 1 and not slot 0.
  EXPECT_EQ(CreateMdlTexture("WATER.DDS", 2), 1);
  EXPECT_EQ(CreateMdlTexture("gone.dds"), -1);
  game.Write("next.dds", SolidArgbDds(4, 4, 0));
  EXPECT_EQ(CreateMdlTexture("next.dds"), 2);  // the failed call left no slot behind
  // The high-water mark is one past the highest slot used: slots 0 to 2 give 3.
  EXPECT_EQ(ModelTextureHighWater, 3);
}

TEST_F(TextureTables, FullTablesAnswerMinusOne) {
  game.Write("late.dds", SolidArgbDds(4, 4, 0));
  // The resident flag alone makes a slot count as taken, even with no texture in it, so the table
  // can be filled without loading 1024 files.
  for (auto& r : ModelTextureTable) r.resident = 1;  // every slot in use
  EXPECT_EQ(CreateMdlTexture("late.dds"), -1);
  EXPECT_EQ(GameFolder::StartupLog(), "CreateMdlTexture failed\nlate.dds\n");
  for (auto& r : ModelTextureTable) r.resident = 0;

  // This table holds pointers, so filling it takes a record for every cell. The name differs from
  // late.dds, as a match would return that slot instead of reporting a full table.
  for (auto& cell : TextureTable) {
    cell = new ModelTextureRecord();
    cell->texture = kTexturePlaceholder;
    std::strcpy(cell->name, "other.dds");
  }
  CreateStartupLog();
  EXPECT_EQ(CreateMapTexture("late.dds", D3DFMT_UNKNOWN, 0, 0), -1);
  EXPECT_EQ(GameFolder::StartupLog(), "CreateMapTexture failed\nlate.dds\n");
  ClearTextureTables();

  // Cube slots are filled with real textures, the smallest practical kind: edge 2 and one level.
  // The reset in TearDown releases them.
  for (auto& c : CubeTextureTable) {
    ASSERT_EQ(device.get()->CreateCubeTexture(2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &c.texture, nullptr),
              D3D_OK);
    std::strcpy(c.name, "other.dds");
  }
  EXPECT_EQ(FindOrLoadCubeTexture("late.dds", 1), -1);
}

// ---------------------------------------------------------------------------
// Numbered chains.

TEST_F(TextureTables, NumberedFilesFillTheFollowingSlots) {
  // The widths double with the number, 4, 8 and 16, so a slot's width tells which file of the
  // chain it holds.
  for (int i = 0; i < 3; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "fx/wave%03d.dds", i);
    game.Write(name, SolidArgbDds(4u << i, 4, 0));
  }
  // One request for the first file loads the whole chain: wave000 goes to slot 0, wave001 to slot
  // 1 and wave002 to slot 2.
  int32_t first = CreateMdlTexture("fx/wave000.dds");
  EXPECT_EQ(first, 0);
  EXPECT_EQ(WidthOf(ModelTextureTable[1].texture), 8u);
  EXPECT_STREQ(ModelTextureTable[2].name, "fx/wave002.dds");
  EXPECT_EQ(ModelTextureHighWater, 3);

  // A chain that meets a used slot stops there with its lines in the log.
  ResetTables();
  game.Write("other.dds", SolidArgbDds(4, 4, 0));
  // Blocks the second slot of the chain. The first file still loads and the call still returns 0;
  // only the log tells of the stop, with the file name and the slot number 1.
  ModelTextureTable[1].resident = 1;
  ModelTextureTable[1].texture = nullptr;
  CreateStartupLog();
  EXPECT_EQ(CreateMdlTexture("fx/wave000.dds"), 0);
  EXPECT_EQ(GameFolder::StartupLog(), "CreateAnimMdlTexture failed, Slot used\nfx/wave001.dds\n1\n");
  ModelTextureTable[1].resident = 0;

  // A chain that runs past the last slot stops there.
  ResetTables();
  // Leaves just the last two slots free, 1022 and 1023. They take wave000 and wave001, and wave002
  // would need slot 1024, the number in the expected log.
  for (int i = 0; i < kModelTextureTableSize - 2; ++i) ModelTextureTable[i].resident = 1;
  CreateStartupLog();
  EXPECT_EQ(CreateMdlTexture("fx/wave000.dds"), kModelTextureTableSize - 2);
  EXPECT_EQ(WidthOf(ModelTextureTable[kModelTextureTableSize - 1].texture), 8u);
  EXPECT_EQ(ModelTextureHighWater, kModelTextureTableSize);
  EXPECT_EQ(GameFolder::StartupLog(), "CreateAnimMdlTexture failed, Slot used\nfx/wave002.dds\n1024\n");
  // Clears only the flags set by hand; the two slots with real textures keep theirs for the reset.
  for (auto& r : ModelTextureTable)
    if (!r.texture) r.resident = 0;
}

// ---------------------------------------------------------------------------
// On demand and eviction.

TEST_F(TextureTables, OnDemandSlotsLoadAtTheirBindAndIdleOnesAreEvictedOneAFrame) {
  // The files are DXT1, while the requests ask for A8R8G8B8 and two levels. The checks after the
  // bind can therefore tell whether the slot remembered its request or just took what the file
  // has.
  game.Write("a.dds", SolidDxt1Dds(8, 8, 0, 0x07E0));
  game.Write("b.dds", SolidDxt1Dds(8, 8, 0, 0x001F));
  int32_t a = CreateMdlTexture("a.dds", 0, 0.0f, 2, D3DFMT_A8R8G8B8, 0, 1);
  int32_t b = CreateMdlTexture("b.dds", 0, 0.0f, 2, D3DFMT_A8R8G8B8, 0, 1);
  ASSERT_EQ(a, 0);
  ASSERT_EQ(b, 1);
  EXPECT_EQ(ModelTextureTable[a].texture, kTexturePlaceholder);
  EXPECT_EQ(ModelTextureTable[a].resident, 0);
  EXPECT_EQ(ModelTextureTable[a].onDemand, 1);

  // The bind stamps the slot with the current scene time, so a was last used at 10 and b at 15.
  SceneClock = 10.0;
  LoadModelTexture(0, a);
  SceneClock = 15.0;
  LoadModelTexture(1, b);
  ASSERT_EQ(ModelTextureTable[a].resident, 1);
  EXPECT_EQ(FormatOf(ModelTextureTable[a].texture), D3DFMT_A8R8G8B8);  // the stored format
  EXPECT_EQ(ModelTextureTable[a].texture->GetLevelCount(), 2u);        // and level count
  IDirect3DBaseTexture9* bound = nullptr;
  device.get()->GetTexture(0, &bound);
  EXPECT_EQ(bound, ModelTextureTable[a].texture);
  // GetTexture adds a reference to the texture it returns, which has to be given back here.
  SafeRelease(bound);

  SceneClock = 40.0;  // a idle exactly 30 s: kept
  EvictModelTexture();
  EXPECT_EQ(ModelTextureTable[a].resident, 1);
  SceneClock = 46.0;  // both idle more than 30 s: the longer idle goes first, one per call
  // At 46 slot a has been idle for 36 s and b for 31 s. Both are past the limit, but one call
  // frees only a, and the next call frees b.
  EvictModelTexture();
  EXPECT_EQ(ModelTextureTable[a].resident, 0);
  EXPECT_EQ(ModelTextureTable[a].texture, kTexturePlaceholder);
  EXPECT_EQ(ModelTextureTable[b].resident, 1);
  EvictModelTexture();
  EXPECT_EQ(ModelTextureTable[b].resident, 0);

  LoadModelTexture(0, a);  // loaded again at its next bind
  EXPECT_EQ(ModelTextureTable[a].resident, 1);
  EXPECT_EQ(FormatOf(ModelTextureTable[a].texture), D3DFMT_A8R8G8B8);
  // The new bind renews the time of last use; without that the slot would be evicted again at
  // once.
  EXPECT_FLOAT_EQ(ModelTextureTable[a].lastUse, 46.0f);
  LoadModelTexture(0, -1);  // nothing
}

TEST_F(TextureTables, OnDemandChainsAndPicturesLoadAgainAtTheirBind) {
  game.Write("anim000.dds", SolidArgbDds(4, 4, 0));
  game.Write("anim001.dds", SolidArgbDds(8, 8, 0));
  // The on-demand flag passes to the following slots of the chain too, so slot 1 can be bound and
  // loaded by itself.
  int32_t first = CreateMdlTexture("anim000.dds", 0, 0.0f, 1, D3DFMT_UNKNOWN, 0, 1);
  ASSERT_EQ(first, 0);
  EXPECT_EQ(ModelTextureTable[1].onDemand, 1);
  LoadModelTexture(0, 1);
  EXPECT_EQ(WidthOf(ModelTextureTable[1].texture), 8u);

  // A picture that is not DDS is read at once but still counts as not resident.
  game.Write("flag.tga", Tga(2, 2));
  int32_t pic = CreateMdlTexture("flag.tga", 0, 0.0f, 1, D3DFMT_UNKNOWN, 0, 1);
  ASSERT_GE(pic, 0);
  EXPECT_EQ(ModelTextureTable[pic].resident, 0);
  EXPECT_EQ(WidthOf(ModelTextureTable[pic].texture), 2u);
  // The bind reads the picture a second time, since the slot is not marked resident. The count
  // stays level only if the new copy replaces the old one: one more, one less.
  const int live = LiveTextureCount.load();
  LoadModelTexture(0, pic);
  EXPECT_EQ(ModelTextureTable[pic].resident, 1);
  EXPECT_EQ(LiveTextureCount.load(), live);  // the first copy was released, not leaked
}

// ---------------------------------------------------------------------------
// Release.

TEST_F(TextureTables, LevelChangeKeepsOnlyKeptSlots) {
  for (const char* n : {"k0.dds", "k1.dds", "k2.dds", "k3.dds"}) game.Write(n, SolidArgbDds(4, 4, 0));
  game.Write("map.dds", SolidArgbDds(4, 4, 0));
  CreateMdlTexture("k0.dds");
  // The last argument sets the keep mark, so slots 1 and 2 survive the level change while 0 and 3
  // do not.
  CreateMdlTexture("k1.dds", 0, 0.0f, 0, D3DFMT_UNKNOWN, 0, 0, 0, 1);
  CreateMdlTexture("k2.dds", 0, 0.0f, 0, D3DFMT_UNKNOWN, 0, 0, 0, 1);
  CreateMdlTexture("k3.dds");
  // One interface index points at a slot about to be freed and the other at a kept one. The first
  // must become -1, or it would later name whatever texture takes slot 3.
  InterfaceTextureIndices[0] = 3;
  InterfaceTextureIndices[1] = 2;
  ASSERT_EQ(CreateMapTexture("map.dds", D3DFMT_UNKNOWN, 0, 0), 0);
  ASSERT_EQ(FindOrLoadCubeTexture("map.dds", 1), 0);

  // The highest kept slot is 2, so both the result and the new high-water mark are 3, although
  // slot 0 below it is now free.
  EXPECT_EQ(ReleaseLevelTextures(), 3);
  EXPECT_EQ(ModelTextureHighWater, 3);
  EXPECT_EQ(ModelTextureTable[0].texture, nullptr);
  EXPECT_EQ(ModelTextureTable[0].name[0], '\0');
  EXPECT_NE(ModelTextureTable[2].texture, nullptr);
  EXPECT_EQ(InterfaceTextureIndices[0], -1);
  EXPECT_EQ(InterfaceTextureIndices[1], 2);
  EXPECT_EQ(TextureTable[0], nullptr);
  EXPECT_EQ(CubeTextureTable[0].texture, nullptr);
  // The freed slot 0 is taken first by the next load.
  EXPECT_EQ(CreateMdlTexture("k3.dds"), 0);
  ReleaseModelTexture(1);  // kept: stays
  EXPECT_NE(ModelTextureTable[1].texture, nullptr);
  ReleaseModelTexture(-1);
}

// ---------------------------------------------------------------------------
// Map textures.

struct QualityCase {
  // Each step halves both sides: 64 x 32 at quality 2 becomes 16 x 8. Very small files stop
  // earlier, as 4 x 4 at quality 2 gives 2 x 2 and not 1 x 1.
  int32_t quality;
  // With either flag set, a reduced texture keeps the file's A8R8G8B8; with neither it becomes
  // DXT1. At quality 0 nothing is reduced and the format stays as it is.
  uint8_t copyMips, scaleFromFile;
  UINT fileW, fileH, wantW, wantH;
  D3DFORMAT wantFormat;
};

TEST_F(TextureTables, MapTexturesShrinkWithTheQualitySetting) {
  const QualityCase cases[] = {
      {0, 0, 0, 64, 32, 64, 32, D3DFMT_A8R8G8B8},
      {2, 0, 1, 64, 32, 16, 8, D3DFMT_A8R8G8B8},
      {2, 1, 0, 64, 32, 16, 8, D3DFMT_A8R8G8B8},
      {2, 0, 0, 64, 32, 16, 8, D3DFMT_DXT1},
      {2, 0, 1, 4, 4, 2, 2, D3DFMT_A8R8G8B8},
      {1, 0, 0, 1024, 512, 512, 256, D3DFMT_DXT1},
  };
  int n = 0;
  for (const QualityCase& c : cases) {
    // Emptied for each case, so every texture lands in index 0.
    ResetTables();
    TextureQuality = c.quality;
    std::string name = "map" + std::to_string(n++) + ".dds";
    game.Write(name, SolidArgbDds(c.fileW, c.fileH, 0xFF406080));
    int32_t index = CreateMapTexture(name.c_str(), D3DFMT_UNKNOWN, c.copyMips, c.scaleFromFile);
    ASSERT_EQ(index, 0) << name;
    IDirect3DTexture9* t = TextureTable[0]->texture;
    D3DSURFACE_DESC d{};
    ASSERT_EQ(t->GetLevelDesc(0, &d), D3D_OK);
    EXPECT_EQ(d.Width, c.wantW) << name;
    EXPECT_EQ(d.Height, c.wantH) << name;
    EXPECT_EQ(d.Format, c.wantFormat) << name;
    EXPECT_EQ(TextureTable[0]->resident, 1);
    // The lookup goes by name: other flags than at the first load still give the same entry.
    EXPECT_EQ(CreateMapTexture(name.c_str(), D3DFMT_UNKNOWN, 0, 0), 0);  // found again
  }
  TextureQuality = 0;
  CreateStartupLog();
  // A name without an extension fails before any file is tried, so it logs one failure. The absent
  // file reaches the D3DX loader and logs that failure as well.
  EXPECT_EQ(CreateMapTexture("noext", D3DFMT_UNKNOWN, 0, 0), -1);
  EXPECT_EQ(CreateMapTexture("absent.jpg", D3DFMT_UNKNOWN, 0, 0), -1);
  EXPECT_EQ(GameFolder::StartupLog(),
            "CreateMapTexture failed\nnoext\n"
            "ResD3DXCreateTextureFromFileExA Failed\nabsent.jpg\nCreateMapTexture failed\nabsent.jpg\n");
}

// ---------------------------------------------------------------------------
// Cube maps, mean colours, bump maps, grey levels.

TEST_F(TextureTables, CubeTexturesAreFoundByNameOrLoaded) {
  DdsLayout layout = Argb(2, 2);
  layout.caps2 = CAPS2_CUBE_ALL;
  // Six faces of 2 x 2 make the 24 texels.
  game.Write("sky.dds", DdsHeader(layout) + ArgbBytes(std::vector<uint32_t>(24, 0xFF102030)));
  game.Write("env.bmp", PictureFile(Kind::Bmp, 4, 4, 3, std::vector<uint8_t>(48, 100)));
  game.Write("env.dds", DdsHeader(layout) + ArgbBytes(std::vector<uint32_t>(24, 0xFF405060)));
  game.Write("plain.bmp", PictureFile(Kind::Bmp, 4, 4, 3, std::vector<uint8_t>(48, 100)));
  EXPECT_EQ(FindOrLoadCubeTexture("sky.dds", 1), 0);
  EXPECT_EQ(FindOrLoadCubeTexture("SKY.DDS", 1), 0);
  EXPECT_EQ(FindOrLoadCubeTexture("env.bmp", 1), 1);  // the DDS beside it, in its own format
  D3DSURFACE_DESC d{};
  CubeTextureTable[1].texture->GetLevelDesc(0, &d);
  EXPECT_EQ(d.Format, D3DFMT_A8R8G8B8);
  // There is no DDS beside this one, so the flat picture itself is loaded as a cube texture, and
  // it ends up in DXT1.
  EXPECT_EQ(FindOrLoadCubeTexture("plain.bmp", 1), 2);
  CubeTextureTable[2].texture->GetLevelDesc(0, &d);
  EXPECT_EQ(d.Format, D3DFMT_DXT1);
  EXPECT_EQ(FindOrLoadCubeTexture("none.dds", 1), -1);
  EXPECT_EQ(FindOrLoadCubeTexture("", 1), -1);
  EXPECT_EQ(FindOrLoadCubeTexture(nullptr, 1), -1);
}

TEST_F(TextureTables, MeanColourIsTheDoubledMeanOfASmallLevel) {
  // Without a texture the answer is opaque white.
  EXPECT_EQ(TextureMeanColour(nullptr, 0), 0xFFFFFFFFu);
  // 4 x 2 one level: the mean over all eight texels, not over height squared.
  std::vector<uint32_t> px = {0xFF000040, 0xFF000040, 0xFF000040, 0xFF000040,
                              0xFF200000, 0xFF200000, 0xFF200000, 0xFF200000};
  game.Write("wide.dds", DdsHeader(Argb(4, 2)) + ArgbBytes(px));
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileExA(device.get(), "wide.dds", D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 0,
                                         D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                         nullptr, &t),
            D3D_OK);
  // Half the texels have blue 0x40, so the mean is 0x20 and doubled it is 0x40 again; red goes
  // from 0x20 to 0x10 and back to 0x20.
  EXPECT_EQ(TextureMeanColour(t, 0), 0xFF200040u);
  t->Release();

  // Level 2 of a longer chain when the limit is asked for, else the last level.
  std::vector<uint32_t> chain = std::vector<uint32_t>(256, 0xFF101010);
  // Levels of 16, 8, 4, 2 and 1 texels a side. Only level 2 (0x30) and the last level (0x50)
  // differ from the rest, so the result shows which one was read.
  std::string file = DdsHeader(Argb(16, 16, 5)) + ArgbBytes(chain) + ArgbBytes(std::vector<uint32_t>(64, 0xFF101010)) +
                     ArgbBytes(std::vector<uint32_t>(16, 0xFF303030)) + ArgbBytes(std::vector<uint32_t>(4, 0xFF101010)) +
                     ArgbBytes({0xFF505050});
  ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device.get(), file.data(), UINT(file.size()), D3DX_DEFAULT,
                                                D3DX_DEFAULT, D3DX_FROM_FILE, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t),
            D3D_OK);
  // With the limit the 4 x 4 level is used, 0x30 doubled to 0x60; without it the last level is
  // used, 0x50 doubled to 0xA0.
  EXPECT_EQ(TextureMeanColour(t, 1), 0xFF606060u);
  EXPECT_EQ(TextureMeanColour(t, 0), 0xFFA0A0A0u);
  t->Release();
}

// du/dv over an exact-size image: the last column and row use themselves,
// differences wrap to a byte, nothing past the image is read.
TEST_F(TextureTables, BumpRuleStaysInsideTheRowAndTheImage) {
  const uint32_t w = 3, h = 2;
  std::vector<uint8_t> src = {10, 0, 0, 0, 12, 0, 0, 0, 9, 0, 0, 0,  // row 0 (h in the first byte)
                              0, 0, 0, 0, 20, 0, 0, 0, 255, 0, 0, 0};
  // The four-byte output starts as 0xEE, so the zeros checked below in bytes 2 and 3 must have
  // been written.
  std::vector<uint8_t> uv(w * h * 2), xrgb(w * h * 4, 0xEE);
  BuildBumpDuDv(src.data(), w * 4, w, h, uv.data(), w * 2, 2);
  BuildBumpDuDv(src.data(), w * 4, w, h, xrgb.data(), w * 4, 4);
  // Each pair is the height minus its right neighbour, then minus the one below. For the middle
  // texel of row 0 that is 12 - 9 = 3 and 12 - 20 = -8, stored as 248.
  const std::vector<uint8_t> want = {uint8_t(10 - 12), uint8_t(10 - 0), uint8_t(12 - 9), uint8_t(12 - 20), 0,
                                     uint8_t(9 - 255), uint8_t(0 - 20), 0, uint8_t(20 - 255), 0, 0, 0};
  EXPECT_EQ(uv, want);
  for (uint32_t i = 0; i < w * h; ++i) {
    EXPECT_EQ(xrgb[4 * i], want[2 * i]);
    EXPECT_EQ(xrgb[4 * i + 1], want[2 * i + 1]);
    EXPECT_EQ(xrgb[4 * i + 2], 0);
    EXPECT_EQ(xrgb[4 * i + 3], 0);
  }
}

TEST_F(TextureTables, BumpModeBuildsDuDvTexturesOnlyWhileBumpMappingIsOn) {
  game.Write("bump000.dds", SolidArgbDds(4, 4, 0xFF000010));
  cv::ps = 14;
  int32_t slot = CreateMdlTexture("bump000.dds", 2, 0.0f, 101);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(FormatOf(ModelTextureTable[slot].texture), D3DFMT_V8U8);
  // The request value 101 is a mode and not a count: a 4 x 4 texture gets its full chain of 4, 2
  // and 1.
  EXPECT_EQ(ModelTextureTable[slot].texture->GetLevelCount(), 3u);
  ResetTables();
  cv::ps = 20;
  slot = CreateMdlTexture("bump000.dds", 2, 0.0f, 101);
  EXPECT_EQ(FormatOf(ModelTextureTable[slot].texture), D3DFMT_X8R8G8B8);
  ResetTables();
  BumpMapping = 0;
  CreateStartupLog();
  EXPECT_EQ(CreateMdlTexture("bump000.dds", 2, 0.0f, 101), -1);
  EXPECT_EQ(GameFolder::StartupLog(), "CreateMdlTexture failed\nbump000.dds\n");
  // The failed request must leave the slot empty, or it would be lost to later loads.
  EXPECT_EQ(ModelTextureTable[0].texture, nullptr);
  EXPECT_EQ(ModelTextureTable[0].resident, 0);
}

TEST_F(TextureTables, GreyModeOverwritesTheDistantLevels) {
  // The grey source is built by hand, and the fixture's reset releases it. Its texels are 0x80 in
  // each colour, unlike the red of the file.
  ASSERT_EQ(device.get()->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &GrayTexture, nullptr), D3D_OK);
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(GrayTexture->LockRect(0, &lr, nullptr, 0), D3D_OK);
  // Rows are stepped by Pitch because a locked row may be longer than its 8 texels.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + 4 * x, "\x80\x80\x80\xFF", 4);
  GrayTexture->UnlockRect(0);
  game.Write("floor.dds", SolidArgbDds(8, 8, 0xFFFF0000));
  // The request value 100 gives the full chain of 8, 4, 2 and 1 and paints it grey from level 2
  // on; levels 0 and 1 keep the red.
  int32_t slot = CreateMdlTexture("floor.dds", 0, 0.0f, 100, D3DFMT_A8R8G8B8);
  ASSERT_GE(slot, 0);
  IDirect3DTexture9* t = ModelTextureTable[slot].texture;
  ASSERT_EQ(t->GetLevelCount(), 4u);
  for (UINT level = 0; level < 4; ++level) {
    ASSERT_EQ(t->LockRect(level, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t v;
    std::memcpy(&v, lr.pBits, 4);
    t->UnlockRect(level);
    EXPECT_EQ(v, level >= 2 ? 0xFF808080u : 0xFFFF0000u) << "level " << level;
  }
}

TEST_F(TextureTables, HeightMapsBecomeNormalMaps) {
  game.Write("height.dds", SolidArgbDds(4, 4, 0x7F808080));
  // The key is 1, the bump strength 2.0, and the last argument asks for the conversion to a normal
  // map.
  int32_t slot = CreateMdlTexture("height.dds", 1, 2.0f, 1, D3DFMT_UNKNOWN, 1);
  ASSERT_GE(slot, 0);
  IDirect3DTexture9* t = ModelTextureTable[slot].texture;
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  uint32_t v;
  std::memcpy(&v, lr.pBits, 4);
  t->UnlockRect(0);
  EXPECT_EQ(v, 0x7F8080FFu);  // flat: straight up, with the height's alpha copied
  // The lookup compares name and key only, so leaving out the conversion flag still finds the
  // converted texture.
  EXPECT_EQ(CreateMdlTexture("height.dds", 1, 2.0f, 1), slot);
  EXPECT_NE(CreateMdlTexture("height.dds"), slot);  // key 0 is another slot
}

TEST_F(TextureTables, MipMapViewBindsATestTextureBySize) {
  game.Write("textures/mip_map0.dds", SolidArgbDds(4, 4, 0));
  game.Write("textures/mip_map1.dds", SolidArgbDds(4, 4, 0));
  game.Write("textures/mip_map2.dds", SolidArgbDds(4, 4, 0));
  game.Write("tile.dds", SolidArgbDds(8, 8, 0));
  ASSERT_EQ(CreateMapTexture("tile.dds", D3DFMT_UNKNOWN, 0, 0), 0);
  cv::drawmipmap = 1;
  SetTextureByIndex(0, 0);
  // The test textures are loaded when the view first needs them, so the index has left the -1 set
  // by the fixture.
  ASSERT_NE(MipMapTestTextureIndex, -1);
  IDirect3DBaseTexture9* bound = nullptr;
  device.get()->GetTexture(0, &bound);
  EXPECT_NE(bound, nullptr);
  // In this view the tile's own texture is replaced by a test texture; with the view off, the bind
  // below gives the tile itself.
  EXPECT_NE(bound, TextureTable[0]->texture);
  SafeRelease(bound);
  cv::drawmipmap = 0;
  SetTextureByIndex(3, 0);
  device.get()->GetTexture(3, &bound);
  EXPECT_EQ(bound, TextureTable[0]->texture);
  SafeRelease(bound);
  SetTextureByIndex(3, -1);
}

// ---------------------------------------------------------------------------
// Normal-map caches.

TEST_F(TextureTables, NormalMapCacheIsBuiltSavedAndReused) {
  GetResourceManager()->SetUsePackage(false);
  std::vector<uint8_t> rgba(8 * 8 * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = 200;      // R: becomes the alpha (X of the normal)
    rgba[i + 1] = 100;  // G stays
    rgba[i + 2] = 50;
    rgba[i + 3] = 30;  // A: becomes red and blue
  }
  game.Write("mat/brick.tga", PictureFile(Kind::Tga, 8, 8, 4, rgba));
  // The slot holds the cache and not the source, so its name is that of the generated file.
  int32_t slot = LoadNormalMapTexture("mat/brick.tga", 0);
  ASSERT_GE(slot, 0);
  EXPECT_STREQ(ModelTextureTable[slot].name, "mat/brick_pnrm.dds");
  std::string cache = testfiles::ReadFile(game.path() + "/mat/brick_pnrm.dds");
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(cache.data(), UINT(cache.size()), &info), D3D_OK);
  EXPECT_EQ(info.Format, D3DFMT_DXT5);
  EXPECT_EQ(info.MipLevels, 4u);
  // Read back: (B, G, R, A) = (30, 100, 30, 200).
  IDirect3DTexture9* back = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device.get(), cache.data(), UINT(cache.size()), D3DX_DEFAULT,
                                                D3DX_DEFAULT, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                D3DX_DEFAULT, 0, nullptr, nullptr, &back),
            D3D_OK);
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(back->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  const uint8_t* t = static_cast<const uint8_t*>(lr.pBits);
  // DXT5 stores its colour endpoints in 5:6:5 bits, so the colours come back only nearly equal.
  // Alpha endpoints have a full 8 bits, so an even 200 returns exactly.
  EXPECT_NEAR(t[0], 30, 4);
  EXPECT_NEAR(t[1], 100, 4);
  EXPECT_NEAR(t[2], 30, 4);
  EXPECT_EQ(t[3], 200);
  back->UnlockRect(0);
  back->Release();

  // A cache not older than its source is used as it is.
  struct stat before {};
  ASSERT_EQ(stat((game.path() + "/mat/brick_pnrm.dds").c_str(), &before), 0);
  // Without this the second request would find the loaded slot and never look at the cache file. A
  // rebuild would change the file's modification time.
  ResetTables();
  EXPECT_GE(LoadNormalMapTexture("mat/brick.tga", 0), 0);
  struct stat after {};
  ASSERT_EQ(stat((game.path() + "/mat/brick_pnrm.dds").c_str(), &after), 0);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(LoadNormalMapTexture("abc", 0), -1);
  GetResourceManager()->SetUsePackage(true);
}

// A name from data never gets a cache written outside the game folder; the
// caller falls back as for a missing normal map.
TEST_F(TextureTables, NormalMapCachesNeverLeaveTheGameFolder) {
  GetResourceManager()->SetUsePackage(false);
  ASSERT_EQ(mkdir("game", 0755), 0);
  // The source really exists outside the folder, so the refusal below is not just the answer for a
  // missing file.
  testfiles::WriteFile(game.path() + "/outside.tga", Tga(4, 4));
  ASSERT_EQ(chdir("game"), 0);
  // An absolute name would put its cache beside the source, outside: refused.
  CreateStartupLog();
  EXPECT_EQ(LoadNormalMapTexture((game.path() + "/outside.tga").c_str(), 0), -1);
  // A relative name through ".." is cut at its first dot: the cache stays inside.
  LoadNormalMapTexture("../outside.tga", 0);
  LoadNormalMapTexture("..\\outside.tga", 0);
  struct stat st {};
  EXPECT_NE(stat((game.path() + "/outside_pnrm.dds").c_str(), &st), 0);
  // Back to the fixture's own folder, which relative names refer to.
  ASSERT_EQ(chdir(".."), 0);
  GetResourceManager()->SetUsePackage(true);
}

TEST_F(TextureTables, BumpFireTextureFollowsThePixelShaderLevel) {
  game.Write("textures/eff/shader_02.dds", SolidArgbDds(64, 64, 0xFF808080));
  game.Write("textures/eff/shader_02.bmp", PictureFile(Kind::Bmp, 64, 64, 3, std::vector<uint8_t>(64 * 64 * 3, 7)));
  cv::ps = 20;
  ASSERT_TRUE(CreateBumpFire());
  EXPECT_EQ(FormatOf(BumpFireTexture), D3DFMT_A8R8G8B8);
  // The texture is 128 wide although the file is 64, so its size does not follow the file's.
  EXPECT_EQ(WidthOf(BumpFireTexture), 128u);
  cv::ps = 11;
  ASSERT_TRUE(CreateBumpFire());
  EXPECT_EQ(FormatOf(BumpFireTexture), D3DFMT_V8U8);
  // Eight levels are the full chain from 128 down to 1.
  EXPECT_EQ(BumpFireTexture->GetLevelCount(), 8u);
  // The fixture's reset does not cover this global, so it is released here while the device still
  // exists.
  SafeRelease(BumpFireTexture);
}

}  // namespace
