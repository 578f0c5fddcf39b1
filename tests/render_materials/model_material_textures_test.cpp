// Model material textures on the null device, in a game folder of small
// generated pictures: the cache name rule, the cache time rule with
// controlled file times, the combined normal map built from a normal map and
// a height map, the single-map builds, mismatched sizes, caches that would
// lie outside the game folder, and the other textures of a material entry.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../../tools/DemoVideo.h"
#include "TextureFiles.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "base/files/ResourceManager.h"
#include "persons/models/ModelTable.h"
#include "persons/animation/Skeleton.h"
#include "platform/d3dx/d3dx_tex.h"
#include "platform/win32/window.h"
#include "device/video/VideoTexture.h"
#include "persons/models/ModelMaterialTextures.h"
#include "device/TextureTables.h"

using namespace texfiles;

namespace {

// Clearing the field first and copying at most its length less one byte keeps the name terminated;
// a longer name is cut short. A field filled to its last byte therefore can't be made with this
// helper.
void SetName(char (&field)[kMaterialNameLength], const std::string& name) {
  std::memset(field, 0, sizeof field);
  std::strncpy(field, name.c_str(), sizeof field - 1);
}

// The diffuse name is the same for each record, and most tests write no such file, so its texture
// simply doesn't load there. Slots not set here keep the record's default of -1, which the tests
// read as "source not loaded".
MaterialFileRecord Material(const std::string& normal, const std::string& height, float amplitude = 10.0f) {
  MaterialFileRecord m;
  SetName(m.diffuse, "mat/diffuse.tga");
  SetName(m.normalMap, normal);
  SetName(m.heightMap, height);
  m.amplitude = amplitude;
  return m;
}

// An RGBA picture of w x h texels, every texel `rgba` (R, G, B, A) except
// the right half, which gets `right`.
std::string Tga(int w, int h, const uint8_t (&rgba)[4], const uint8_t (&right)[4]) {
  // Rows are packed without padding, so texel (x, y) starts at (y * w + x) * 4. With w = 8,
  // columns 0 to 3 take `rgba` and columns 4 to 7 take `right`.
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) px[(size_t(y) * w + x) * 4 + c] = x < w / 2 ? rgba[c] : right[c];
  return PictureFile(Kind::Tga, w, h, 4, px);
}
std::string Tga(int w, int h, const uint8_t (&rgba)[4]) { return Tga(w, h, rgba, rgba); }

// Texels (B, G, R, A) of level 0 of a texture file decoded to A8R8G8B8.
struct Image {
  UINT width = 0, height = 0;
  std::vector<uint8_t> bgra;
  // There is no bounds check. A failed decode leaves width 0 and an empty vector, so tests assert
  // the width before they read a texel.
  const uint8_t* at(UINT x, UINT y) const { return &bgra[(size_t(y) * width + x) * 4]; }
};

// Returns an empty Image when the bytes can't be decoded. The texture exists just for the copy and
// is released before returning.
Image Decoded(IDirect3DDevice9* device, const std::string& bytes) {
  Image img;
  IDirect3DTexture9* t = nullptr;
  // The NONPOW2 defaults keep the file's own size instead of rounding it up to a power of two.
  // Asking for A8R8G8B8 unpacks DXT blocks into plain texels, and the managed pool lets the
  // texture be locked.
  if (FAILED(D3DXCreateTextureFromFileInMemoryEx(device, bytes.data(), UINT(bytes.size()), D3DX_DEFAULT_NONPOW2,
                                                 D3DX_DEFAULT_NONPOW2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                 D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t)))
    return img;
  D3DSURFACE_DESC d{};
  D3DLOCKED_RECT lr{};
  if (SUCCEEDED(t->GetLevelDesc(0, &d)) && SUCCEEDED(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY))) {
    img.width = d.Width;
    img.height = d.Height;
    for (UINT y = 0; y < d.Height; ++y) {
      // Pitch can be larger than width * 4, so rows are copied one at a time and the padding is
      // dropped. A8R8G8B8 lies in memory as B, G, R, A.
      const uint8_t* row = static_cast<const uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch);
      img.bgra.insert(img.bgra.end(), row, row + 4 * size_t(d.Width));
    }
    t->UnlockRect(0);
  }
  t->Release();
  return img;
}

// Reports the format, size and level count stored in the file. Decoded can't show these, since it
// converts to A8R8G8B8 and loads one level.
D3DXIMAGE_INFO InfoOf(const std::string& bytes) {
  D3DXIMAGE_INFO info{};
  D3DXGetImageInfoFromFileInMemory(bytes.data(), UINT(bytes.size()), &info);
  return info;
}

// Sets access and modification time alike, in whole seconds. The ASSERT leaves this helper alone:
// a failure marks the test as failed, but its body runs on.
void SetFileTime(const std::string& path, time_t seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Each test gets a new fixture, but the texture tables and settings are globals that outlive it,
// so they are reset both before and after. TearDown runs before the members are destroyed, which
// means textures are released while the device still exists.
class MaterialTextures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(device.get(), nullptr);
    ResetTables();
    // These are globals, and some tests here set BumpMapping to 0 without putting it back, so each
    // test begins from the same values.
    TextureQuality = 0;
    BumpMapQuality = 0;
    TextureCompression = 0;
    BumpMapping = 1;
    MaterialTexturesOnDemand = 0;
    ReleaseVideoTextures();
    // The pictures are loose files in the game folder, so package use is off during a test;
    // TearDown turns it on again for whatever runs next.
    GetResourceManager()->SetUsePackage(false);
    // Starts at 1 so that a test can see the loader clear it when a material ends up without a
    // normal map.
    model.bumpMapping = 1;
  }
  void TearDown() override {
    ReleaseVideoTextures();
    ResetTables();
    GetResourceManager()->SetUsePackage(true);
  }

  // Empties the model texture table completely. Slot numbers and texture pointers taken before the
  // call are stale afterwards.
  static void ResetTables() {
    // The keep marks go first, so that no record enters ReleaseLevelTextures marked to be kept.
    for (auto& r : ModelTextureTable) r.keep = 0;
    ReleaseLevelTextures();
    for (auto& r : ModelTextureTable) {
      // Textures still in the table are released by hand and LiveTextureCount is lowered once for
      // each, so the count stays in step. The placeholder value is skipped.
      if (r.texture && r.texture != kTexturePlaceholder) {
        r.texture->Release();
        LiveTextureCount.fetch_sub(1);
      }
    }
    // Wiping the records drops their pointers, so this has to follow the release loop, or the
    // textures would leak.
    std::memset(static_cast<void*>(ModelTextureTable), 0, sizeof ModelTextureTable);
    ModelTextureHighWater = 0;
  }

  // The normals of a height map as the texture tables derive them.
  Image HeightNormals(const std::string& name, float amplitude) {
    // A negative slot means the texture could not be made; the caller then gets an image of width
    // 0.
    const int32_t slot = CreateMdlTexture(name.c_str(), 1, amplitude, 1, D3DFMT_A8R8G8B8);
    Image img;
    if (slot < 0) return img;
    // Borrowed from the table, not owned: there is no Release here because the ResetTables call
    // below does it.
    IDirect3DTexture9* t = ModelTextureTable[slot].texture;
    D3DSURFACE_DESC d{};
    D3DLOCKED_RECT lr{};
    if (SUCCEEDED(t->GetLevelDesc(0, &d)) && SUCCEEDED(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY))) {
      img.width = d.Width;
      img.height = d.Height;
      for (UINT y = 0; y < d.Height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch);
        img.bgra.insert(img.bgra.end(), row, row + 4 * size_t(d.Width));
      }
      t->UnlockRect(0);
    }
    // The texels are already copied. This empties the whole table, so HeightNormals must be called
    // before a test loads anything it wants to keep.
    ResetTables();
    return img;
  }

  // The entry must exist already: loading material i grows the list to at least i + 1. Assigning a
  // new ModelRecord to the model invalidates the reference.
  MaterialTextureEntry& Entry(int i = 0) { return model.materials[size_t(i)].textures; }
  std::string Cache(const std::string& name) { return testfiles::ReadFile(game.path() + "/" + name); }

  // Declared first and therefore destroyed last, after the game folder and the model.
  NullDevice device;
  GameFolder game;
  ModelRecord model;
};

// The two halves differ in all four channels, alpha included, because the built map stores 255 -
// alpha: 215 on the left and 85 on the right.
constexpr uint8_t kNormalLeft[4] = {200, 90, 230, 40};    // R, G, B, A
constexpr uint8_t kNormalRight[4] = {60, 180, 200, 170};
constexpr uint8_t kFlatHeight[4] = {100, 100, 100, 255};

// Maps a colour byte to a vector component: 128 gives 0, 255 gives 1 and 200 gives 72 / 127, about
// 0.567. The reverse is v * 127 + 128.
float Decode(uint8_t b) { return (float(b) - 128.0f) / 127.0f; }

// ---------------------------------------------------------------------------

TEST(MaterialNormalMapCache, NameComesFromTheHeightMapOrTheNormalMap) {
  struct Case {
    const char* normal;
    std::string height;
    std::string cache;
  } cases[] = {
      {"mat/n.tga", "mat/rock_h.tga", "mat/rock_h_mp.dds"},
      {"mat/n.tga", "a.tg", "mat/n_mp.dds"},        // a height-map name under 5 characters
      {"mat/n.tga", "", "mat/n_mp.dds"},
      {"mat/n.tga", "abcde", "abcde_mp.dds"},       // no dot: the whole name
      {"", "Mat\\Rock.Old.TGA", "mat/rock_mp.dds"},  // normalised, cut at the first dot
      {"../../x.tga", "", "_mp.dds"},
      {"n.tga", std::string(kMaterialNameLength, 'h'), std::string(kMaterialNameLength, 'h') + "_mp.dds"},
  };
  for (const Case& c : cases) {
    MaterialFileRecord m = Material(c.normal, "");
    // A field filled to its end has no terminator: it is read to its length.
    if (c.height.size() >= size_t(kMaterialNameLength))
      std::memcpy(m.heightMap, c.height.data(), kMaterialNameLength);
    else
      SetName(m.heightMap, c.height);
    // For "Mat\Rock.Old.TGA" the name is lowered and its slash turned, then cut to "mat/rock"
    // before the suffix is added. "../../x.tga" begins with a dot, so nothing is left in front of
    // the suffix.
    EXPECT_EQ(MaterialNormalMapCacheName(&m), c.cache) << c.height;
  }
}

TEST_F(MaterialTextures, CombinedMapIsBuiltFromTheNormalMapAndTheHeightMap) {
  // The halves meet at x = 4, which is also the border between the two 4 x 4 DXT blocks. Each
  // block thus holds one colour, and compression blurs nothing across the edge.
  game.Write("mat/rock_n.tga", Tga(8, 4, kNormalLeft, kNormalRight));
  game.Write("mat/rock_h.tga", Tga(8, 4, kFlatHeight));
  // Taken as the reference before the material is loaded, because HeightNormals empties the
  // tables. Its amplitude has to equal the material's, or the expected vectors would differ.
  const Image h = HeightNormals("mat/rock_h.tga", 10.0f);
  ASSERT_EQ(h.width, 8u);

  MaterialFileRecord m = Material("mat/rock_n.tga", "mat/rock_h.tga", 10.0f);
  LoadMaterialTextures(&m, &model, 0, 0);
  EXPECT_EQ(model.bumpMapping, 1);
  // Two slots are in play: the entry's normalSlot is the finished map loaded from the cache, while
  // the record's normalSlot is the source normal map.
  const int32_t slot = Entry().normalSlot;
  ASSERT_GE(slot, 0);
  EXPECT_STREQ(ModelTextureTable[slot].name, "mat/rock_h_mp.dds");
  EXPECT_EQ(ModelTextureTable[slot].resident, 1);
  // The height-derived slot and the built one are emptied (the cache may
  // load into either); the normal map stays loaded.
  ASSERT_GE(m.heightSlot, 0);
  ASSERT_GE(m.normalSlot, 0);
  EXPECT_NE(ModelTextureTable[m.normalSlot].texture, nullptr);
  for (int32_t i = 0; i < kModelTextureTableSize; ++i)
    if (i != m.normalSlot && i != slot) {
      EXPECT_EQ(ModelTextureTable[i].texture, nullptr) << i;
    }

  const std::string cache = Cache("mat/rock_h_mp.dds");
  const D3DXIMAGE_INFO info = InfoOf(cache);
  EXPECT_EQ(info.Format, D3DFMT_DXT5);
  EXPECT_EQ(info.Width, 8u);
  EXPECT_EQ(info.Height, 4u);
  // Full chain: 8 x 4, 4 x 2, 2 x 1, 1 x 1.
  EXPECT_EQ(info.MipLevels, 4u);
  const Image out = Decoded(device.get(), cache);
  ASSERT_EQ(out.width, 8u);
  for (UINT y = 0; y < 4; ++y)
    for (UINT x = 0; x < 8; ++x) {
      const uint8_t* n = x < 4 ? kNormalLeft : kNormalRight;
      const uint8_t* hn = h.at(x, y);
      // The source bytes are in R, G, B order but the decoded image is in B, G, R order, so hn[2]
      // pairs with n[0]. The expected normal is the normalised sum of both vectors. On the left
      // half, with a height normal of (128, 128, 255), x is 0.567 / 1.914 = 0.296, stored as 165,
      // and y is stored as 108.
      float vx = Decode(n[0]) + Decode(hn[2]);
      float vy = Decode(n[1]) + Decode(hn[1]);
      float vz = Decode(n[2]) + Decode(hn[0]);
      const float len = std::sqrt(vx * vx + vy * vy + vz * vz);
      // z counts towards the length but isn't scaled, since the cache doesn't store it: alpha
      // holds x, green holds y, and blue and red hold the inverted source alpha.
      vx /= len;
      vy /= len;
      const uint8_t* t = out.at(x, y);
      // The tolerances follow DXT5 precision: red and blue endpoints have 5 bits, green has 6 and
      // alpha has 8, hence 8, 4 and 2.
      EXPECT_NEAR(t[0], 255 - n[3], 8) << x << "," << y;
      EXPECT_NEAR(t[1], int(vy * 127.0f + 128.0f), 4) << x << "," << y;
      EXPECT_NEAR(t[2], 255 - n[3], 8) << x << "," << y;
      EXPECT_NEAR(t[3], int(vx * 127.0f + 128.0f), 2) << x << "," << y;
    }
}

TEST_F(MaterialTextures, OneMapAloneIsRewrittenInPlaceAndNoMapSwitchesBumpMappingOff) {
  const uint8_t normal[4] = {210, 70, 240, 30};
  game.Write("mat/only_n.tga", Tga(4, 4, normal));
  game.Write("mat/only_h.tga", Tga(4, 4, kFlatHeight));
  const Image h = HeightNormals("mat/only_h.tga", 10.0f);
  ASSERT_EQ(h.width, 4u);
  // A lone map has its channels moved without adding or normalising: x 210 goes to alpha, y 70
  // stays in green, and alpha 30 becomes 225 in blue and red. The height-only row is filled from
  // `h`, so that must be computed first.
  struct Case {
    const char* what;
    const char* normal;
    const char* height;
    const char* cache;  // null: no normal map
    int expected[4];    // B, G, R, A
  } cases[] = {
      {"normal map only", "mat/only_n.tga", "", "mat/only_n_mp.dds", {255 - 30, 70, 255 - 30, 210}},
      {"height map only", "", "mat/only_h.tga", "mat/only_h_mp.dds", {255, h.at(1, 1)[1], 255, h.at(1, 1)[2]}},
      {"neither", "mat/none_n.tga", "mat/none_h.tga", nullptr, {}},
  };
  for (const Case& c : cases) {
    ResetTables();
    // A new model drops the entry and the cleared bumpMapping of the case before.
    model = ModelRecord{};
    model.bumpMapping = 1;
    MaterialFileRecord m = Material(c.normal, c.height, 10.0f);
    LoadMaterialTextures(&m, &model, 0, 0);
    if (!c.cache) {
      // Both names are given but neither file exists, so this tests missing files rather than
      // empty names.
      EXPECT_EQ(model.bumpMapping, 0) << c.what;
      EXPECT_EQ(Entry().normalSlot, -1) << c.what;
      EXPECT_FALSE(FileExists(game.path() + "/mat/none_h_mp.dds")) << c.what;
      continue;
    }
    EXPECT_EQ(model.bumpMapping, 1) << c.what;
    ASSERT_GE(Entry().normalSlot, 0) << c.what;
    EXPECT_STREQ(ModelTextureTable[Entry().normalSlot].name, c.cache) << c.what;
    const std::string cache = Cache(c.cache);
    EXPECT_EQ(InfoOf(cache).Format, D3DFMT_DXT5) << c.what;
    EXPECT_EQ(InfoOf(cache).MipLevels, 3u) << c.what;
    const Image out = Decoded(device.get(), cache);
    ASSERT_EQ(out.width, 4u) << c.what;
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(out.at(1, 1)[k], c.expected[k], k == 3 ? 2 : 8) << c.what << " " << k;
  }
}

// The cache is used when it is not older than any source that exists; the
// cache file of the table is a 2 x 2 picture, a rebuilt one is 4 x 4.
TEST_F(MaterialTextures, CacheIsUsedWhenNotOlderThanItsSources) {
  const time_t t0 = 1700000000;
  // A time of 0 goes with a file that the case doesn't create, and is never applied. Equal times
  // count as current; one second older than either source forces a rebuild.
  struct Case {
    const char* what;
    bool heightExists;
    bool cacheExists;
    time_t cacheTime, heightTime, normalTime;
    bool rebuilt;
  } cases[] = {
      {"newer than both", true, true, t0 + 10, t0, t0, false},
      {"as old as both", true, true, t0, t0, t0, false},
      {"older than the height map", true, true, t0 - 1, t0, t0 - 5, true},
      {"older than the normal map", true, true, t0, t0 - 5, t0 + 1, true},
      {"no height map, newer than the normal map", false, true, t0 + 1, 0, t0, false},
      {"no height map, older than the normal map", false, true, t0 - 1, 0, t0, true},
      {"no cache", true, false, 0, t0, t0, true},
  };
  const uint8_t normal[4] = {128, 128, 255, 255};
  for (const Case& c : cases) {
    ResetTables();
    model = ModelRecord{};
    model.bumpMapping = 1;
    // The cache is named after the height map while that name is given.
    const std::string cacheName = "mat/t_h_mp.dds";
    // The game folder is shared by all cases, so files of the previous case must go. Removing a
    // file that isn't there just fails, and the result is ignored.
    std::remove((game.path() + "/mat/t_h.tga").c_str());
    std::remove((game.path() + "/" + cacheName).c_str());
    game.Write("mat/t_n.tga", Tga(4, 4, normal));
    // Has to come after the write, which stamps the file with the present time.
    SetFileTime(game.path() + "/mat/t_n.tga", c.normalTime);
    if (c.heightExists) {
      game.Write("mat/t_h.tga", Tga(4, 4, kFlatHeight));
      SetFileTime(game.path() + "/mat/t_h.tga", c.heightTime);
    }
    if (c.cacheExists) {
      game.Write(cacheName, SolidArgbDds(2, 2, 0xFF102030));
      SetFileTime(game.path() + "/" + cacheName, c.cacheTime);
    }
    MaterialFileRecord m = Material("mat/t_n.tga", "mat/t_h.tga");
    LoadMaterialTextures(&m, &model, 0, 0);
    ASSERT_GE(Entry().normalSlot, 0) << c.what;
    D3DSURFACE_DESC d{};
    ModelTextureTable[Entry().normalSlot].texture->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, c.rebuilt ? 4u : 2u) << c.what;
    // The file on disk is checked as well as the loaded texture: a current cache must stay
    // untouched and a stale one must be overwritten.
    EXPECT_EQ(InfoOf(Cache(cacheName)).Width, c.rebuilt ? 4u : 2u) << c.what;
    // Only a rebuild loads the sources.
    EXPECT_EQ(m.normalSlot != -1, c.rebuilt) << c.what;
  }
}

TEST_F(MaterialTextures, TouchingTheHeightMapRebuildsTheCache) {
  game.Write("mat/r_n.tga", Tga(4, 4, kNormalLeft));
  game.Write("mat/r_h.tga", Tga(4, 4, kFlatHeight));
  SetFileTime(game.path() + "/mat/r_n.tga", 1700000000);
  SetFileTime(game.path() + "/mat/r_h.tga", 1700000000);
  MaterialFileRecord m = Material("mat/r_n.tga", "mat/r_h.tga");
  LoadMaterialTextures(&m, &model, 0, 0);
  const std::string path = game.path() + "/mat/r_h_mp.dds";
  ASSERT_TRUE(FileExists(path));
  // The fresh cache carries the time of the test run. A known time, 100 seconds after the sources,
  // makes any later rewrite visible.
  SetFileTime(path, 1700000100);

  // Loaded again: the cache is current, nothing is built.
  ResetTables();
  // A new record is needed because the slots in `m` refer to the table that was just emptied.
  MaterialFileRecord again = Material("mat/r_n.tga", "mat/r_h.tga");
  LoadMaterialTextures(&again, &model, 1, 0);
  EXPECT_GE(Entry(1).normalSlot, 0);
  EXPECT_EQ(again.normalSlot, -1);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // An unchanged time shows that the file wasn't written again.
  EXPECT_EQ(st.st_mtim.tv_sec, 1700000100);

  // The height map changes: the cache is rebuilt and overwritten.
  SetFileTime(game.path() + "/mat/r_h.tga", 1700000200);
  ResetTables();
  MaterialFileRecord third = Material("mat/r_n.tga", "mat/r_h.tga");
  LoadMaterialTextures(&third, &model, 2, 0);
  EXPECT_GE(Entry(2).normalSlot, 0);
  EXPECT_NE(third.normalSlot, -1);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // A rewrite stamps the present time, so the value set above must be gone.
  EXPECT_NE(st.st_mtim.tv_sec, 1700000100);
}

TEST_F(MaterialTextures, MapsOfDifferentSizesShowTheErrorBoxAndKeepTheNormalMap) {
  game.Write("mat/s_n.tga", Tga(4, 4, kNormalLeft));
  game.Write("mat/s_h.tga", Tga(8, 8, kFlatHeight));
  MaterialFileRecord m = Material("mat/s_n.tga", "mat/s_h.tga");
  // BuildMaterialNormalMap is called directly here, so both source slots are filled by hand
  // instead of by LoadMaterialTextures.
  m.normalSlot = CreateMdlTexture("mat/s_n.tga", 0, 0.0f, 1, D3DFMT_A8R8G8B8);
  m.heightSlot = CreateMdlTexture("mat/s_h.tga", 1, 10.0f, 1, D3DFMT_A8R8G8B8);
  ASSERT_GE(m.normalSlot, 0);
  ASSERT_GE(m.heightSlot, 0);
  // The box count runs on across calls, so the checks compare with this starting value.
  const int boxes = GetMessageBoxCount();
  EXPECT_EQ(BuildMaterialNormalMap(&m), m.normalSlot);
  EXPECT_EQ(GetMessageBoxCount(), boxes + 1);
  // The text says that the normal map and the height map must have the same size; the caption
  // means "Error".
  EXPECT_STREQ(GetLastMessageBoxText(), "Размер карты нормалей и карты высот должен быть одинаковый.");
  EXPECT_STREQ(GetLastMessageBoxCaption(), "Ошибка");

  // Through the material: the normal map is cached as it was loaded.
  ResetTables();
  MaterialFileRecord fresh = Material("mat/s_n.tga", "mat/s_h.tga");
  LoadMaterialTextures(&fresh, &model, 0, 0);
  EXPECT_EQ(GetMessageBoxCount(), boxes + 2);
  EXPECT_GE(Entry().normalSlot, 0);
  // The cache is still named after the height map, but it holds the 4 x 4 normal map, not the 8 x
  // 8 picture. Its format is A8R8G8B8, where a built map would be DXT5.
  const D3DXIMAGE_INFO info = InfoOf(Cache("mat/s_h_mp.dds"));
  EXPECT_EQ(info.Width, 4u);
  EXPECT_EQ(info.Format, D3DFMT_A8R8G8B8);
}

// A cache name from data that would lie outside the game folder is never
// written: the material gets no normal map, as when both maps are missing.
TEST_F(MaterialTextures, CachesOutsideTheGameFolderAreNotWritten) {
  testfiles::TempDir outside;
  // The normal map really exists, so a missing source can't be what leaves the material without
  // one.
  testfiles::WriteFile(outside / "rock_n.tga", Tga(4, 4, kNormalLeft));
  testfiles::WriteFile(outside / "rock_h.tga", Tga(4, 4, kFlatHeight));
  const std::string backslashed = [&] {
    std::string s = outside.path() + "/rock_h.tga";
    for (char& ch : s)
      if (ch == '/') ch = '\\';
    return s;
  }();
  // The same absolute path with either kind of slash, then a drive letter with and without a slash
  // after it.
  const std::string heights[] = {outside.path() + "/rock_h.tga", backslashed, "c:/rock_h.tga", "d:rock_h.tga"};
  for (const std::string& height : heights) {
    ResetTables();
    model = ModelRecord{};
    model.bumpMapping = 1;
    MaterialFileRecord m = Material(outside.path() + "/rock_n.tga", height);
    LoadMaterialTextures(&m, &model, 0, 0);
    EXPECT_EQ(model.bumpMapping, 0) << height;
    EXPECT_EQ(Entry().normalSlot, -1) << height;
    EXPECT_EQ(m.normalSlot, -1) << height;  // nothing was loaded for a build
    EXPECT_FALSE(FileExists(outside / "rock_h_mp.dds")) << height;
  }
}

TEST_F(MaterialTextures, EntryTakesTheRecordFieldsAndTheOtherTextures) {
  game.Write("mat/diffuse.tga", Tga(2, 2, kNormalLeft));
  game.Write("mat/special_h.tga", Tga(4, 4, kFlatHeight));
  // A cube map has six faces; at 2 x 2 each needs 4 texels, which gives the 24 values.
  game.Write("mat/sky.dds", DdsHeader([] {
               DdsLayout s = Argb(2, 2);
               s.caps2 = CAPS2_CUBE_ALL;
               return s;
             }()) + ArgbBytes(std::vector<uint32_t>(6 * 4, 0xFF00FF00)));
  BumpMapping = 0;  // no normal map at all
  // The record holds thousandths: 2500 becomes 2.5 in the entry, as 1000 and -500 in `values`
  // become 1 and -0.5.
  MaterialFileRecord m = Material("mat/special_n.tga", "mat/special_h.tga", 2500.0f);
  m.special = 1;
  m.values[0] = 1000.0f;
  m.values[1] = -500.0f;
  m.parameter = 7;
  m.copiedByte = 9;
  m.detailFlag = 1;
  m.detailBlend = 3;
  m.detailValues[0] = 2.0f;
  SetName(m.detail, "mat/missing_detail.tga");
  m.environmentFlag = 1;
  m.environmentBlend = 5;
  SetName(m.environment, "mat/sky.dds");
  // Loading index 2 into an empty model creates entries 0 and 1 too, hence the size of 3.
  LoadMaterialTextures(&m, &model, 2, 1);
  ASSERT_EQ(model.materials.size(), 3u);
  const MaterialTextureEntry& e = Entry(2);
  EXPECT_STREQ(e.name, "mat/diffuse.tga");
  EXPECT_EQ(e.special, 1);
  EXPECT_FLOAT_EQ(e.amplitude, 2.5f);
  EXPECT_FLOAT_EQ(e.values[0], 1.0f);
  EXPECT_FLOAT_EQ(e.values[1], -0.5f);
  EXPECT_EQ(e.parameter, 7);
  EXPECT_EQ(e.copiedByte, 9);
  // A detail texture that does not load clears the detail flag.
  EXPECT_EQ(e.detailSlot, -1);
  EXPECT_EQ(e.detailFlag, 0);
  EXPECT_EQ(e.detailBlend, 3);
  ASSERT_GE(e.diffuseSlot, 0);
  EXPECT_EQ(ModelTextureTable[e.diffuseSlot].keep, 1);
  // Special materials: model flags and the height map as DXT1.
  EXPECT_EQ(model.specialMaterial, 1);
  EXPECT_EQ(model.hasSpecialMaterials, 1);
  ASSERT_GE(e.secondSlot, 0);
  D3DSURFACE_DESC d{};
  ModelTextureTable[e.secondSlot].texture->GetLevelDesc(0, &d);
  EXPECT_EQ(d.Format, D3DFMT_DXT1);
  // With "bump" off no normal map is loaded and no cache is written.
  EXPECT_EQ(e.normalSlot, -1);
  EXPECT_EQ(m.normalSlot, -1);
  // Unlike a material whose maps are missing, the global switch leaves the model's own flag alone.
  EXPECT_EQ(model.bumpMapping, 1);
  EXPECT_FALSE(FileExists(game.path() + "/mat/special_h_mp.dds"));
  EXPECT_EQ(e.environmentFlag, 1);
  EXPECT_EQ(e.environmentBlend, 5);
  EXPECT_GE(e.cubeIndex, 0);
}

// A material's video byte opens the diffuse name as a video texture in mode
// (byte - 1); a video that is missing leaves the material without a diffuse
// texture (-1).
TEST_F(MaterialTextures, VideoMaterialsOpenTheirVideoTextureInTheirMode) {
  demovideo::VideoLayout clip;
  clip.width = 16;
  clip.height = 16;
  clip.frames = 4;
  clip.audio = false;
  // Writing this empty file creates the video folder, so that WriteVideo has somewhere to put the
  // clip.
  game.Write("video/keep.txt", "");
  ASSERT_TRUE(demovideo::WriteVideo(game.path() + "/video/screen.avi", clip));
  // The video byte is read from the model's entry, not from the file record, so the entries must
  // exist and be set before loading. Byte 2 gives mode 1, which runs by the clock; byte 1 gives
  // mode 0.
  model.materials.resize(3);
  model.materials[0].textures.videoMode = 2;
  model.materials[1].textures.videoMode = 1;
  model.materials[2].textures.videoMode = 2;
  MaterialFileRecord clock = Material("", "");
  SetName(clock.diffuse, "video/screen.avi");
  MaterialFileRecord own = Material("", "");
  // The same clip in other letter case, which must still be found.
  SetName(own.diffuse, "VIDEO/Screen.AVI");
  MaterialFileRecord missing = Material("", "");
  SetName(missing.diffuse, "video/none.avi");
  BumpMapping = 0;
  LoadMaterialTextures(&clock, &model, 0, 0);
  LoadMaterialTextures(&own, &model, 1, 0);
  LoadMaterialTextures(&missing, &model, 2, 0);
  ASSERT_GE(Entry(0).diffuseSlot, 0);
  ASSERT_GE(Entry(1).diffuseSlot, 0);
  // One record per name and mode.
  EXPECT_NE(Entry(0).diffuseSlot, Entry(1).diffuseSlot);
  // For a video material diffuseSlot indexes VideoTextureList, not ModelTextureTable.
  const VideoTexture& byClock = *VideoTextureList[size_t(Entry(0).diffuseSlot)];
  const VideoTexture& byRate = *VideoTextureList[size_t(Entry(1).diffuseSlot)];
  EXPECT_EQ(byClock.open, 1);
  EXPECT_STREQ(byClock.name, "video/screen.avi");
  EXPECT_EQ(byClock.byClock, 1);
  EXPECT_EQ(byRate.byClock, 0);
  EXPECT_NE(byClock.texture, nullptr);
  EXPECT_EQ(Entry(2).diffuseSlot, -1);

  // A drawn material marks its video texture for this frame's decode.
  EXPECT_EQ(byClock.requested, 0);
  MarkVideoTextureUsed(Entry(0).diffuseSlot);
  EXPECT_EQ(byClock.requested, 1);
  EXPECT_EQ(byRate.requested, 0);
  // Indexes outside the list must be ignored; -1 is what a material with a missing video carries.
  MarkVideoTextureUsed(-1);
  MarkVideoTextureUsed(99);
}

TEST_F(MaterialTextures, CombinedMapIsFoundByTheJoinedNames) {
  game.Write("mat/a.tga", Tga(2, 2, kNormalLeft));
  game.Write("mat/b.tga", Tga(2, 2, kFlatHeight));
  MaterialFileRecord m = Material("mat/a.tga", "mat/b.tga");
  EXPECT_EQ(FindCombinedNormalMap(&m), -1);  // both -1
  m.normalSlot = CreateMdlTexture("mat/a.tga", 0, 0.0f, 1, D3DFMT_A8R8G8B8);
  m.heightSlot = CreateMdlTexture("mat/b.tga");
  ASSERT_GE(m.heightSlot, 0);
  // Both sources are loaded, but no record bears the joined name yet.
  EXPECT_EQ(FindCombinedNormalMap(&m), -1);
  const int32_t joined = CreateMdlTexture("mat/b.tga", 1, 4.0f, 1, D3DFMT_A8R8G8B8);
  ASSERT_GE(joined, 0);
  // The key is the normal map's name followed directly by the height map's, with no separator. The
  // upper-case half shows that letter case doesn't matter.
  std::strcpy(ModelTextureTable[joined].name, "MAT/A.TGAmat/b.tga");
  EXPECT_EQ(FindCombinedNormalMap(&m), joined);
  m.heightSlot = -1;
  // The joined record is still in the table, yet one missing source slot is enough to give -1.
  EXPECT_EQ(FindCombinedNormalMap(&m), -1);
}

}  // namespace
