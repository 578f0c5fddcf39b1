// The trail textures the projectile effects load for the visual effects at
// each level load: the normal texture as 32-bit X8R8G8B8, -1 for a texture
// that does not load.
#include <string>
#include <vector>

#include "TextureFiles.h"
#include "WeaponEffectsFixture.h"
#include "device/TextureTables.h"
#include "effects/TrailTextures.h"
#include "game/weapons/ExplosionSounds.h"

namespace {

class LevelResourcesTest : public WeaponEffectsTest {
 protected:
  void SetUp() override {
    WeaponEffectsTest::SetUp();
    ASSERT_TRUE(OpenDevice());
    ClearTextureTables();
    ASSERT_EQ(system("mkdir -p textures/eff"), 0);
  }
  void TearDown() override {
    ReleaseLevelTextures();  // the textures belong to the test's device
    TrailTexture = TrailNormalTexture = -1;
    WeaponEffectsTest::TearDown();
  }
  static D3DFORMAT Format(int32_t slot) {
    D3DSURFACE_DESC d{};
    IDirect3DTexture9* t = ModelTextureTable[slot].texture;
    if (!t || t == kTexturePlaceholder || FAILED(t->GetLevelDesc(0, &d))) return D3DFMT_UNKNOWN;
    return d.Format;
  }
};

TEST_F(LevelResourcesTest, TrailTexturesLoadIntoTheSlotsTheEffectsRead) {
  ASSERT_TRUE(dir_.Write("textures/eff/trail.dds", texfiles::SolidArgbDds(8, 8, 0xFF808080u)));
  const std::vector<uint8_t> pixels(8 * 8 * 3, 128);
  ASSERT_TRUE(dir_.Write("textures/eff/trail_norm.bmp",
                         texfiles::PictureFile(texfiles::Kind::Bmp, 8, 8, 3, pixels)));
  LoadTrailTextures();
  ASSERT_GE(TrailTexture, 0);
  ASSERT_GE(TrailNormalTexture, 0);
  EXPECT_NE(TrailTexture, TrailNormalTexture);
  EXPECT_EQ(Format(TrailTexture), D3DFMT_A8R8G8B8) << "as stored";
  EXPECT_EQ(Format(TrailNormalTexture), D3DFMT_X8R8G8B8);
}

TEST_F(LevelResourcesTest, TrailTextureThatDoesNotLoadLeavesMinusOne) {
  ASSERT_TRUE(dir_.Write("textures/eff/trail.dds", texfiles::SolidArgbDds(8, 8, 0xFF808080u)));
  TrailNormalTexture = 5;  // from an earlier level
  LoadTrailTextures();
  EXPECT_GE(TrailTexture, 0);
  EXPECT_EQ(TrailNormalTexture, -1);
}

}  // namespace
