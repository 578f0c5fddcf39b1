// The effect sets in a game folder of small generated effect files on the null
// device: cache names, the cache time rule with corrupt caches, the sets filled
// with missing and failing files, "reloadfx", and the deferred variants.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "GameDir.h"
#include "NullTestDevice.h"
#include "TestFiles.h"
#include "core/ConsoleVars.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/d3dx/d3dx_effect.h"
#include "platform/win32/process.h"
#include "device/DeferredEffects.h"
#include "device/EffectSets.h"
#include "base/log/LogMgr.h"
#include "core/Config.h"
#include "device/RenderDevice.h"
#include "device/surfaces/RenderSurfaces.h"

using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

// A pixel-shader effect with the given techniques (each one pass).
std::string EffectWith(const std::vector<std::string>& techniques, const std::string& extra = "") {
  // The text holds one parameter and one pixel shader, and `extra` lands before the first
  // technique. With `extra` empty, the first "technique" in the text starts the technique list,
  // which the cache test relies on when it cuts the source there.
  std::string s = "float4 Tint;\nfloat4 PS() : COLOR { return Tint; }\n" + extra;
  for (const std::string& t : techniques)
    s += "technique " + t + " { pass { PixelShader = compile ps_2_0 PS(); } }\n";
  return s;
}

// Sets access and last-write time to a whole second with zero nanoseconds, so two files given the
// same number compare as exactly equal. A failed ASSERT here only leaves this helper; the calling
// test records the failure and goes on.
void SetTime(const std::string& path, time_t seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Gives each test its own game folder with a "pshaders" directory and a null device, and points
// the global `RenderDevice` at that device. The effect sets are globals that outlive a test, so
// the fixture empties them again while the device still exists.
class EffectSets : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.entered());
    mkdir("pshaders", 0755);
    ASSERT_EQ(null_.Open(NullTestDevice::Params(64, 64, false, reinterpret_cast<HWND>(0x5153))), D3D_OK);
    RenderDevice.d3d = null_.d3d;
    RenderDevice.device = null_.device;
    // The blur taps of the depth-of-field effect are divided by this size; the expected values
    // below use 800 and 600.
    CopyTexWidth = 800;
    CopyTexHeight = 600;
    // With the switch at 0 a load leaves the deferred set empty; tests that want its 49 variants
    // turn it on themselves.
    cv::deffered = 0;
  }
  void TearDown() override {
    // The effects were created on this test's device, so they go before `null_.Close()`; what
    // stayed in these global sets would also be seen by the next test.
    for (EffectSet* s : {&HdrEffectSet, &DeferredEffectSet, &DecalEffectSet, &DofEffectSet,
                         &WaterEffectSet, &PostEffectSet, &MiscEffectSet, &SceneEffectSet})
      ClearEffectSet(*s);
    // Holds something only when an ASSERT left a test before its own release.
    SafeRelease(slot_);
    // `null_` opened the device and closes it below; the globals only borrow the pointers and must
    // not keep them past that.
    RenderDevice.device = nullptr;
    RenderDevice.d3d = nullptr;
    null_.Close();
    EXPECT_TRUE(dir_.Leave());
  }
  // A null effect counts as one without the technique, so callers need no check of their own.
  bool HasTechnique(ID3DXEffect* e, const char* name) {
    return e && e->GetTechniqueByName(name) != nullptr;
  }

  NullTestDevice null_;
  testfiles::GameDir dir_;
  ID3DXEffect* slot_ = nullptr;
};

TEST(EffectCacheNames, SourceLosesItsLastFourCharacters) {
  struct Case {
    const char* source;
    uint32_t word;
    int number;
    const char* cache;
  };
  // The rule counts characters, not extensions: "ab.fx" loses "b.fx" and keeps "a", while "x.hlsl"
  // loses "hlsl" and keeps its dot, "x.". The word follows as eight lower-case hex digits with
  // leading zeros, then the number in decimal.
  const Case cases[] = {
      {"pshaders/shdrs.psh", 0, 1, "pshaders/shdrs_00000000_1_.fxc"},
      {"pshaders/effects.psh", 0x80000000u, 0, "pshaders/effects_80000000_0_.fxc"},
      {"pshaders/deffered.psh", 0, 66, "pshaders/deffered_00000000_66_.fxc"},
      {"pshaders/ab.fx", 0, 2, "pshaders/a_00000000_2_.fxc"},
      {"pshaders/x.hlsl", 0xabcdef12u, 7, "pshaders/x._abcdef12_7_.fxc"},
  };
  for (const Case& c : cases) EXPECT_EQ(EffectCacheName(c.source, c.word, c.number), c.cache);
}

// Each row builds one state of source and cache on disk, calls `LoadEffectCached` once, then
// checks two results: which technique the effect has, which tells where it came from, and whether
// the cache file changed.
TEST_F(EffectSets, CacheIsUsedOnlyWhenStrictlyNewerOrTheSourceIsAbsent) {
  const std::string source = "pshaders/test.psh", cache = "pshaders/test_00000000_3_.fxc";
  // A cache that can be told apart from the source: compiled from other text.
  ID3DXEffectCompiler* compiler = nullptr;
  // The technique name is the marker: an effect with "FromCache" can only have come from these
  // bytes, one with "FromSource" only from compiling the source.
  const std::string other = EffectWith({"FromCache"});
  ASSERT_EQ(D3DXCreateEffectCompiler(other.c_str(), static_cast<UINT>(other.size()), nullptr,
                                     nullptr, 0, &compiler, nullptr),
            D3D_OK);
  ID3DXBuffer* blob = nullptr;
  ASSERT_EQ(compiler->CompileEffect(0, &blob, nullptr), D3D_OK);
  // Built with an explicit length because compiled data may contain zero bytes, and copied before
  // the blob is released.
  const std::string cacheBytes(static_cast<const char*>(blob->GetBufferPointer()),
                               blob->GetBufferSize());
  blob->Release();
  compiler->Release();

  // The damaged kinds also get the newer time, so it is their content and not their age that rules
  // them out.
  enum Cache { kNone, kOlder, kEqual, kNewer, kCorruptNewer, kTruncated };
  enum Source { kCompiles, kFails, kNoTechnique };
  struct Case {
    const char* what;
    bool sourcePresent;
    Source sourceKind;
    Cache cache;
    const char* expectTechnique;  // null: no effect
    // False demands that the file keeps its exact bytes, or stays missing where the row had none.
    bool cacheRewritten;
  };
  // With a source present, the cache serves only if it is strictly newer and readable; at equal
  // times the source is compiled. With the source absent, the age no longer matters, but a damaged
  // cache still gives no effect.
  const Case cases[] = {
      {"no cache", true, kCompiles, kNone, "FromSource", true},
      {"older cache", true, kCompiles, kOlder, "FromSource", true},
      {"cache of equal time", true, kCompiles, kEqual, "FromSource", true},
      {"newer cache", true, kCompiles, kNewer, "FromCache", false},
      {"source absent, older cache", false, kCompiles, kOlder, "FromCache", false},
      {"source absent, no cache", false, kCompiles, kNone, nullptr, false},
      {"newer cache that is corrupt", true, kCompiles, kCorruptNewer, "FromSource", true},
      {"source absent, truncated cache", false, kCompiles, kTruncated, nullptr, false},
      {"source that fails, no cache", true, kFails, kNone, nullptr, false},
      // A source that gives no effect never replaces a good cache.
      {"source that fails, older cache", true, kFails, kOlder, "FromCache", false},
      {"source cut before its techniques, older cache", true, kNoTechnique, kOlder, "FromCache",
       false},
      {"source cut before its techniques, no cache", true, kNoTechnique, kNone, nullptr, false},
  };
  LogMgr log(dir_.path() + "/log.html");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous row left; on the first row there is nothing to remove and the
    // failure is ignored.
    remove(source.c_str());
    remove(cache.c_str());
    if (c.sourcePresent) {
      // Cutting at the first "technique" leaves a parameter and a shader function, which is valid
      // text with nothing to draw with. The failing kind differs: it names the undeclared `nope`,
      // so it does not compile at all.
      const std::string full = EffectWith({"FromSource"});
      ASSERT_TRUE(WriteFile(source, c.sourceKind == kCompiles ? full
                                    : c.sourceKind == kNoTechnique
                                        ? full.substr(0, full.find("technique"))
                                        : "float4 PS() : COLOR { return nope; }\n"
                                          "technique T { pass { PixelShader = "
                                          "compile ps_2_0 PS(); } }\n"));
      SetTime(source, 1000000);
    }
    // Stays empty when the row has no cache, so the comparison after the load then means that no
    // cache content appeared.
    std::string written;
    if (c.cache != kNone) {
      written = cacheBytes;
      if (c.cache == kCorruptNewer) written.resize(written.size() - 3);
      if (c.cache == kTruncated) written.resize(written.size() / 2);
      ASSERT_TRUE(WriteFile(cache, written));
      // The source is at 1000000, so these are 1000 seconds before it, the same second, or 1000
      // seconds after it; the last branch serves the newer, corrupt and truncated kinds.
      const time_t t = c.cache == kOlder ? 999000 : c.cache == kEqual ? 1000000 : 1001000;
      SetTime(cache, t);
    }
    // The 3 must agree with the number in `cache`; with another one the loader would use a
    // different file and the row would test nothing.
    LoadEffectCached(RenderDevice.device, source.c_str(), nullptr, &slot_, 3, 0);
    if (c.expectTechnique) {
      ASSERT_NE(slot_, nullptr);
      EXPECT_TRUE(HasTechnique(slot_, c.expectTechnique));
    } else {
      EXPECT_EQ(slot_, nullptr);
    }
    const std::string now = ReadFile(cache);
    if (c.cacheRewritten) {
      EXPECT_NE(now, written);
      // Technique names stay readable in the compiled bytes, so a plain text search shows which
      // source the cache was made from.
      EXPECT_NE(now.find("FromSource"), std::string::npos);
    } else {
      EXPECT_EQ(now, written);
    }
    // Holds for every row, including those where compiling fails: no temporary file may be left
    // beside the cache.
    EXPECT_FALSE(Exists(cache + ".tmp"));
    if (c.sourcePresent && c.sourceKind == kNoTechnique) {
      EXPECT_NE(ReadFile(log.Path()).find("effect pshaders/test.psh (variant 3) has no technique"),
                std::string::npos);
    }
    // The next row must start from a null slot, or a row that expects no effect would find this
    // one.
    SafeRelease(slot_);
  }
  // An empty source path does nothing.
  LoadEffectCached(RenderDevice.device, "", nullptr, &slot_, 0, 0);
  EXPECT_EQ(slot_, nullptr);
}

TEST_F(EffectSets, SetsFillWithMissingAndFailingFiles) {
  ASSERT_TRUE(WriteFile("pshaders/shdrs.psh",
                        EffectWith({"HDR_Scene", "PortalsD"},
                                   "float4 ClipPlane0;\n"
                                   "#ifdef CONTUR\ntechnique ConturOnly { pass { PixelShader = "
                                   "compile ps_2_0 PS(); } }\n#endif\n")));
  // Slot 0 of the misc set (ZBUF, EMPTY without FOG) fails to compile.
  ASSERT_TRUE(WriteFile("pshaders/effects.psh",
                        "#if defined(EMPTY) && !defined(FOG)\n#error no plain variant\n#endif\n" +
                            EffectWith({"Water", "Rain"})));
  ASSERT_TRUE(WriteFile("pshaders/decals.psh", EffectWith({"ReliefMapping", "SkinMeshDecals4Bone"},
                                                          "float4 fBumpScale;\n")));
  ASSERT_TRUE(WriteFile("pshaders/dof.psh",
                        EffectWith({"CalcDOF"}, "float4 vFilterTaps[12];\n"
                                                "#ifdef GLOW_ENABLE\nfloat fMaxCoC;\n#endif\n")));
  LoadEffectSets();

  // These six slots are the ones the scene set fills from this source; the slot number is also the
  // number in the cache name.
  for (int slot : {0, 1, 2, 10, 11, 12}) {
    SCOPED_TRACE(slot);
    ASSERT_NE(SceneEffectSet.effects[slot], nullptr);
    // A handle row has a fixed position for each known name, whether or not the file has it: a
    // name that the effect lacks leaves null at its index and does not shift the others.
    EXPECT_NE(SceneEffectSet.handles[slot][80], nullptr);   // HDR_Scene
    EXPECT_NE(SceneEffectSet.handles[slot][155], nullptr);  // PortalsD
    EXPECT_NE(SceneEffectSet.handles[slot][58], nullptr);   // ClipPlane0
    EXPECT_EQ(SceneEffectSet.handles[slot][0], nullptr);    // WorldViewProj: not in the file
    EXPECT_EQ(SceneEffectSet.handles[slot][81], nullptr);
    EXPECT_TRUE(Exists("pshaders/shdrs_00000000_" + std::to_string(slot) + "_.fxc"));
  }
  // The technique sits behind `#ifdef CONTUR`, so its presence shows which slots were compiled
  // with that define: 1 and 11 have it, 12 does not.
  EXPECT_TRUE(HasTechnique(SceneEffectSet.effects[1], "ConturOnly"));
  EXPECT_TRUE(HasTechnique(SceneEffectSet.effects[11], "ConturOnly"));
  EXPECT_FALSE(HasTechnique(SceneEffectSet.effects[12], "ConturOnly"));
  EXPECT_EQ(SceneEffectSet.effects[3], nullptr);

  // Misc: slot 0 failed, so no slot gets handles; caches carry 80000000.
  EXPECT_EQ(MiscEffectSet.effects[0], nullptr);
  // The failure of slot 0 does not stop the load: the other three variants are still compiled and
  // cached.
  for (int slot = 1; slot < 4; ++slot) {
    SCOPED_TRACE(slot);
    ASSERT_NE(MiscEffectSet.effects[slot], nullptr);
    EXPECT_EQ(MiscEffectSet.handles[slot][80], nullptr);
    EXPECT_TRUE(Exists("pshaders/effects_80000000_" + std::to_string(slot) + "_.fxc"));
  }
  // A variant that fails to compile leaves no cache file.
  EXPECT_FALSE(Exists("pshaders/effects_80000000_0_.fxc"));

  // Decals: techniques right after the parameters.
  ASSERT_NE(DecalEffectSet.effects[0], nullptr);
  EXPECT_NE(DecalEffectSet.handles[0][3], nullptr);
  EXPECT_NE(DecalEffectSet.handles[0][8], nullptr);
  EXPECT_NE(DecalEffectSet.handles[0][20], nullptr);
  // Index 80, where the scene set has "HDR_Scene", is empty here because the decal row places its
  // techniques lower.
  EXPECT_EQ(DecalEffectSet.handles[0][80], nullptr);

  // DOF: both variants, the blur taps set over the target size.
  ASSERT_NE(DofEffectSet.effects[0], nullptr);
  ASSERT_NE(DofEffectSet.effects[1], nullptr);
  EXPECT_NE(DofEffectSet.handles[0][0], nullptr);  // fMaxCoC only with GLOW_ENABLE
  EXPECT_EQ(DofEffectSet.handles[1][0], nullptr);
  EXPECT_NE(DofEffectSet.handles[1][80], nullptr);
  D3DXVECTOR4 taps[12];
  ASSERT_EQ(DofEffectSet.effects[1]->GetVectorArray(DofEffectSet.handles[1][5], taps, 12), D3D_OK);
  // x is divided by the width and y by the height: 0.962340 / 800 is about 0.001203 and -0.597705
  // / 600 about -0.000996.
  EXPECT_FLOAT_EQ(taps[4].x, 0.962340f / 800);
  EXPECT_FLOAT_EQ(taps[11].y, -0.597705f / 600);

  // Missing files: null slots and null rows.
  for (EffectSet* s : {&HdrEffectSet, &WaterEffectSet, &PostEffectSet, &DeferredEffectSet})
    for (int slot = 0; slot < kEffectSlots; ++slot) {
      // The deferred set is empty for two reasons here: its file was not written, and the switch
      // is 0 from `SetUp`.
      EXPECT_EQ(s->effects[slot], nullptr);
      EXPECT_EQ(s->handles[slot][80], nullptr);
    }
}

// A close signal (SIGTERM) that comes while the start compiles its effects:
// the one just compiled stays, every later one is left out with one log row,
// so the program can close at once. The signal is raised right after the
// first compiled effect is written, so the outcome does not depend on timing.
int CompiledBeforeClose = 0;
// `raise` returns only after the handler has run, so the close is already recorded when the loader
// goes on to its next effect. Later calls only count, which lets the test notice any effect
// compiled after the signal.
void RaiseCloseAfterFirstEffect(const char*, int) {
  if (++CompiledBeforeClose == 1) raise(SIGTERM);
}

TEST_F(EffectSets, CloseSignalDuringCompilationLeavesTheRestOut) {
  for (const char* name : {"hdr", "dof", "water", "shdrs", "postprocess", "effects", "decals"})
    ASSERT_TRUE(WriteFile(std::string("pshaders/") + name + ".psh", EffectWith({"T"})));
  LogMgr log(dir_.path() + "/log.html");
  // Must come before the load: without a handler, SIGTERM would end the test program itself.
  InstallCloseSignals(nullptr);
  CompiledBeforeClose = 0;
  SetEffectCompiledHook(RaiseCloseAfterFirstEffect);
  LoadEffectSets();
  // The hook is global; left in place, it would go on counting in later tests.
  SetEffectCompiledHook(nullptr);
  // Read before the next `InstallCloseSignals`, which sets the flag back.
  const bool closing = CloseSignalReceived();
  // The handlers and flags as they were.
  InstallCloseSignals(nullptr);
  // Returns both signals to their default action, so the test program can be interrupted as usual
  // afterwards.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);

  EXPECT_TRUE(closing);
  EXPECT_EQ(CompiledBeforeClose, 1);
  // A second check that does not rely on the hook: seven sources were there to compile, but just
  // one cache may be on disk.
  int caches = 0;
  if (DIR* d = opendir("pshaders")) {
    while (dirent* e = readdir(d)) caches += std::strstr(e->d_name, ".fxc") != nullptr ? 1 : 0;
    closedir(d);
  }
  EXPECT_EQ(caches, 1);
  const std::string text = ReadFile(log.Path());
  EXPECT_NE(text.find("are not loaded: the program is closing"), std::string::npos) << text;
}

TEST_F(EffectSets, BlurTapsBeforeThePostTargetsExistUseTheScreenSize) {
  // With post-processing off at start-up no target size is recorded yet; the
  // taps must stay finite (the fixed frame makes its targets at screen size).
  ASSERT_TRUE(WriteFile("pshaders/dof.psh", EffectWith({"CalcDOF"}, "float4 vFilterTaps[12];\n")));
  const float oldW = ScreenWidth, oldH = ScreenHeight;
  CopyTexWidth = 0;
  CopyTexHeight = 0;
  ScreenWidth = 640;
  ScreenHeight = 480;
  LoadEffectSets();
  // Restored before the first ASSERT that follows the load, because a failing one would leave the
  // test with the changed size in place.
  ScreenWidth = oldW;
  ScreenHeight = oldH;
  ASSERT_NE(DofEffectSet.effects[1], nullptr);
  D3DXVECTOR4 taps[12];
  ASSERT_EQ(DofEffectSet.effects[1]->GetVectorArray(DofEffectSet.handles[1][5], taps, 12), D3D_OK);
  // The same constants as at 800 by 600, now over the screen: 0.962340 / 640 is about 0.001504 and
  // -0.597705 / 480 about -0.001245.
  EXPECT_FLOAT_EQ(taps[4].x, 0.962340f / 640);
  EXPECT_FLOAT_EQ(taps[11].y, -0.597705f / 480);
}

TEST_F(EffectSets, ReloadfxRecompilesEditedSourcesAndLeavesTheOtherSets) {
  ASSERT_TRUE(WriteFile("pshaders/shdrs.psh", EffectWith({"HDR_Scene"})));
  ASSERT_TRUE(WriteFile("pshaders/hdr.psh", EffectWith({"Bloom"})));
  // Far in the past, so the caches written by the load below are newer than the source.
  SetTime("pshaders/shdrs.psh", 1000000);
  LoadEffectSets();
  // Kept only to compare the pointer after the reload: the same address shows that the set was
  // left alone. No reference is taken.
  ID3DXEffect* hdr = HdrEffectSet.effects[0];
  ASSERT_NE(hdr, nullptr);
  EXPECT_NE(HdrEffectSet.handles[0][90], nullptr);
  ASSERT_NE(SceneEffectSet.handles[0][80], nullptr);
  // The null before the edit gives the later check its meaning: index 88 can only be filled from
  // the edited text.
  EXPECT_EQ(SceneEffectSet.handles[0][88], nullptr);

  // Edited after the caches were written: newer than them.
  ASSERT_TRUE(WriteFile("pshaders/shdrs.psh", EffectWith({"HDR_Scene", "AmbientLighting"})));
  // A time in the future, because an edit within the same second as the cache might not count as
  // strictly newer.
  SetTime("pshaders/shdrs.psh", time(nullptr) + 100);
  ReloadEffects("reloadfx", "");
  ASSERT_NE(SceneEffectSet.effects[0], nullptr);
  EXPECT_NE(SceneEffectSet.handles[0][88], nullptr);
  EXPECT_NE(ReadFile("pshaders/shdrs_00000000_0_.fxc").find("AmbientLighting"), std::string::npos);
  EXPECT_EQ(HdrEffectSet.effects[0], hdr);

  // Removed sources with their caches: empty slots after the reload, no crash.
  remove("pshaders/shdrs.psh");
  // The caches have to go as well: with the source absent, a cache of any age would still fill its
  // slot.
  for (int slot : {0, 1, 2, 10, 11, 12})
    remove(("pshaders/shdrs_00000000_" + std::to_string(slot) + "_.fxc").c_str());
  ReloadEffects("reloadfx", "");
  EXPECT_EQ(SceneEffectSet.effects[0], nullptr);
  EXPECT_EQ(SceneEffectSet.handles[0][80], nullptr);
}

// The variants of one source share its last-write time within a load; an
// edit made before the next load is seen by every variant of it.
TEST_F(EffectSets, SourceEditedBetweenTwoLoadsIsSeenByEveryVariant) {
  // Without the switch `LoadEffectSets` would leave the deferred set empty and there would be no
  // variants to check.
  cv::deffered = 1;
  const std::string first = EffectWith({"DirLighting"});
  ASSERT_TRUE(WriteFile("pshaders/deffered.psh", first));
  SetTime("pshaders/deffered.psh", 1000000);
  LoadEffectSets();
  std::vector<int> slots;
  // The filled slots are noted once, so both later loads are checked against the same 49 and a
  // variant that vanished would show up.
  for (int slot = 0; slot < kEffectSlots; ++slot)
    if (DeferredEffectSet.effects[slot]) slots.push_back(slot);
  ASSERT_EQ(slots.size(), 49u);
  for (int slot : slots) EXPECT_FALSE(HasTechnique(DeferredEffectSet.effects[slot], "Edited")) << slot;

  // Edited after the caches were written: newer than every one of them.
  ASSERT_TRUE(WriteFile("pshaders/deffered.psh", EffectWith({"DirLighting", "Edited"})));
  SetTime("pshaders/deffered.psh", time(nullptr) + 100);
  LoadEffectSets();
  for (int slot : slots) {
    SCOPED_TRACE(slot);
    EXPECT_TRUE(HasTechnique(DeferredEffectSet.effects[slot], "Edited"));
    // The files are checked besides the loaded effects because the last step, with the source
    // removed, has nothing but these caches to load from.
    EXPECT_NE(ReadFile("pshaders/deffered_00000000_" + std::to_string(slot) + "_.fxc").find("Edited"),
              std::string::npos);
  }

  // Removed between two loads: the caches serve every variant.
  remove("pshaders/deffered.psh");
  LoadEffectSets();
  for (int slot : slots) EXPECT_TRUE(HasTechnique(DeferredEffectSet.effects[slot], "Edited")) << slot;
  cv::deffered = 0;
}

TEST(DeferredVariants, SlotsAndDefinesInLoadOrder) {
  const auto& variants = DeferredEffectVariants();
  ASSERT_EQ(variants.size(), 49u);
  std::vector<int> order;
  for (const auto& v : variants) order.push_back(v.slot);
  std::vector<int> expected;
  // Four groups of ten, in this order: 66 to 75, 50 to 59, 16 to 25 and 0 to 9. With the nine
  // slots from 32 to 40 that makes 49, and the numbers between the groups stay unused.
  for (int base : {66, 50, 16, 0})
    for (int k = 0; k < 10; ++k) expected.push_back(base + k);
  for (int s = 32; s <= 40; ++s) expected.push_back(s);
  EXPECT_EQ(order, expected);

  // Copies the defines into strings so that they compare by text. An unknown slot gives an empty
  // list, which matches no row below, since each row has at least "EMPTY".
  auto definesOf = [&](int slot) {
    for (const auto& v : variants)
      if (v.slot == slot) return std::vector<std::string>(v.defines.begin(), v.defines.end());
    return std::vector<std::string>{};
  };
  using S = std::vector<std::string>;
  struct Case {
    int slot;
    S defines;
  };
  // The order of the defines is compared too. The last slot of a group can break its pattern: 59
  // and 75 have "CUBEMAP_REFLECTION" but no "BURN", unlike 58 or 69, and 40 has the same defines
  // as slot 1.
  const Case cases[] = {
      {0, {"EMPTY"}},
      {1, {"UseFog", "EMPTY"}},
      {7, {"RELIEF", "FactorGlow", "EMPTY"}},
      {9, {"RELIEF", "AlphaGlow", "EMPTY"}},
      {16, {"CUBEMAP_REFLECTION", "EMPTY"}},
      {22, {"RELIEF", "CUBEMAP_REFLECTION", "EMPTY"}},
      {50, {"BURN", "EMPTY"}},
      {58, {"RELIEF", "AlphaTest", "BURN", "EMPTY"}},
      {59, {"RELIEF", "AlphaGlow", "CUBEMAP_REFLECTION", "EMPTY"}},
      {66, {"CUBEMAP_REFLECTION", "BURN", "EMPTY"}},
      {69, {"AlphaSelfIllum", "CUBEMAP_REFLECTION", "BURN", "EMPTY"}},
      {75, {"RELIEF", "AlphaGlow", "CUBEMAP_REFLECTION", "EMPTY"}},
      {32, {"VOLUME_FOG", "EMPTY"}},
      {37, {"UseFog", "VOLUME_FOG", "HI_SHADOWS", "EMPTY"}},
      {38, {"VOLUME_FOG", "UseToneTex", "EMPTY"}},
      {40, {"UseFog", "EMPTY"}},
  };
  for (const Case& c : cases) EXPECT_EQ(definesOf(c.slot), c.defines) << c.slot;
}

TEST_F(EffectSets, DeferredVariantsLoadOnlyWithTheSwitch) {
  ASSERT_TRUE(WriteFile("pshaders/deffered.psh",
                        EffectWith({"DirLighting"}, "float4 HeightFogParam;\n"
                                                    "#ifdef BURN\ntechnique Burn { pass { "
                                                    "PixelShader = compile ps_2_0 PS(); } }\n"
                                                    "#endif\n")));
  cv::deffered = 0;
  LoadDeferredEffects();
  for (int slot = 0; slot < kEffectSlots; ++slot) EXPECT_EQ(DeferredEffectSet.effects[slot], nullptr);
  // With the switch off the source is not even compiled, or a cache would have been written.
  EXPECT_FALSE(Exists("pshaders/deffered_00000000_0_.fxc"));

  cv::deffered = 1;
  LoadDeferredEffects();
  int loaded = 0;
  for (int slot = 0; slot < kEffectSlots; ++slot) {
    if (!DeferredEffectSet.effects[slot]) continue;
    ++loaded;
    EXPECT_NE(DeferredEffectSet.handles[slot][89], nullptr) << slot;  // DirLighting
    EXPECT_NE(DeferredEffectSet.handles[slot][56], nullptr) << slot;  // HeightFogParam
  }
  // Guards the loop above, which skips empty slots and would pass without checking anything if
  // none had loaded.
  EXPECT_EQ(loaded, 49);
  // 10 and 41 lie just past the ends of two groups, 0 to 9 and 32 to 40, so a group that ran one
  // too far would be seen here.
  EXPECT_EQ(DeferredEffectSet.effects[10], nullptr);
  EXPECT_EQ(DeferredEffectSet.effects[41], nullptr);
  // Shows that the defines reach the compiler, since the technique exists only under `BURN`: 66 is
  // built with it, while 59 and 75 are not, although they end the two groups that otherwise use
  // it.
  EXPECT_TRUE(HasTechnique(DeferredEffectSet.effects[66], "Burn"));
  EXPECT_FALSE(HasTechnique(DeferredEffectSet.effects[59], "Burn"));
  EXPECT_FALSE(HasTechnique(DeferredEffectSet.effects[75], "Burn"));
  EXPECT_TRUE(Exists("pshaders/deffered_00000000_66_.fxc"));
  // An ASSERT that leaves the test early skips this line; `SetUp` sets the switch to 0 again for
  // the next test of the fixture.
  cv::deffered = 0;
}

}  // namespace
