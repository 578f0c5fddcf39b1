// The level start of the projectile effects with some of its resources
// missing or damaged: each gives a log row naming the file and what is used
// instead (a silent explosion kind, a trail texture of -1); the rest loads
// and nothing crashes.
#include "../sound_system/SoundSystemFixture.h"
#include "LUA/LogMgr.h"
#include "NullTestDevice.h"
#include "TestFiles.h"
#include "game/ExplosionSounds.h"
#include "game/ImpactEffects.h"
#include "render/RenderDevice.h"
#include "render/TextureTables.h"
#include "render/Trails.h"

namespace {

class LevelStartResources : public soundtest::SoundSystemTest {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    if (HasFatalFailure()) return;
    previousLog = g_LogMgr;
    log.reset(new LogMgr(dir / "log.html"));
    ASSERT_EQ(null.Open(NullTestDevice::Params(64, 64)), D3D_OK);
    RenderDevice.device = null.device;
  }
  void TearDown() override {
    RenderDevice.device = nullptr;
    log.reset();
    g_LogMgr = previousLog;
    SoundSystemTest::TearDown();
  }
  std::string LogText() const { return testfiles::ReadFile(dir / "log.html"); }

  NullTestDevice null;
  std::unique_ptr<LogMgr> log;
  LogMgr* previousLog = nullptr;
};

TEST_F(LevelStartResources, MissingAndDamagedFilesAreLoggedWithWhatIsUsedInstead) {
  // Explosion kinds 0 and 2 have their files; kind 1's is missing, kind 3's
  // is no sound at all. The trail texture is missing, its normal texture
  // damaged.
  Wav("sounds/predmet/explosion/explosion_01.wav");
  Wav("sounds/predmet/explosion/explosion_plazma.wav");
  ASSERT_TRUE(dir.Write("sounds/predmet/explosion/watersplash.wav", std::string(300, 'x')));
  ASSERT_TRUE(dir.Write("textures/eff/trail_norm.bmp", "BM damaged"));

  InitProjectileEffects();

  const std::string text = LogText();
  const struct {
    int kind;
    const char* file;
    bool loaded;
  } kinds[] = {{0, "sounds/predmet/explosion/explosion_01.wav", true},
               {1, "sounds/predmet/explosion/explosion_02.wav", false},
               {2, "sounds/predmet/explosion/explosion_plazma.wav", true},
               {3, "sounds/predmet/explosion/watersplash.wav", false}};
  for (const auto& k : kinds) {
    const std::string row = std::string("Explosion sound ") + k.file + " not loaded: no voice, explosions of kind " +
                            std::to_string(k.kind) + " are silent";
    EXPECT_EQ(text.find(row) != std::string::npos, !k.loaded) << row;
    for (const auto& copy : ExplosionSounds.copies) {
      EXPECT_EQ(copy.count[k.kind], k.loaded ? 8u : 0u) << "kind " << k.kind;
      for (int32_t voice : copy.voices[k.kind]) EXPECT_EQ(voice == -1, !k.loaded) << "kind " << k.kind;
    }
  }
  EXPECT_EQ(TrailFixedTexture, -1);
  EXPECT_EQ(TrailEffectTexture, -1);
  EXPECT_NE(text.find("Trail texture textures/eff/trail.dds not loaded: texture -1, trails drawn untextured"),
            std::string::npos);
  EXPECT_NE(text.find("Trail texture textures/eff/trail_norm.bmp not loaded: texture -1, no trails in the shader path"),
            std::string::npos);

  // The silent kinds play nothing; the loaded ones still play.
  const float at[3] = {0, 0, 0};
  PlayExplosionSound(1, at);
  PlayExplosionSound(3, at);
  PlayExplosionSound(0, at);
  EXPECT_TRUE(GetSoundVoice(ExplosionSounds.copies[0].voices[0][0])->Playing);
}

TEST_F(LevelStartResources, WithTheFilesInPlaceNothingIsLogged) {
  for (const char* name : {"explosion_01", "explosion_02", "explosion_plazma", "watersplash"})
    Wav(std::string("sounds/predmet/explosion/") + name + ".wav");
  InitProjectileEffectResources();
  const std::string text = LogText();
  EXPECT_EQ(text.find("Explosion sound"), std::string::npos);
  for (int kind = 0; kind < 4; ++kind) EXPECT_EQ(ExplosionSounds.copies[7].count[kind], 8u);
}

}  // namespace
