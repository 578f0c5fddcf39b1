/*
 * Compiles one shader source many times over, each time with other defines, and looks up the
 * parameter and technique handles of the results. The variant list is built on first use and kept;
 * an entry's slot is both its place in DeferredEffectSet and the number in its cache file name.
 * Loading first empties the set, then loads the variants while the console variable is on, and
 * fills the handles last, since only an existing effect can be asked for them. A slot whose load
 * failed stays null and is passed over.
 */
#include "device/DeferredEffects.h"

#include "core/ConsoleVars.h"
#include "device/EffectSets.h"
#include "device/RenderDevice.h"

namespace {

// Material offsets 0-9 within a group, added to the group's base.
const std::vector<const char*> kMaterialDefines[10] = {
    {},
    {"UseFog"},
    {"AlphaTest"},
    {"AlphaSelfIllum"},
    {"FactorGlow"},
    {"AlphaGlow"},
    {"RELIEF"},
    {"RELIEF", "FactorGlow"},
    {"RELIEF", "AlphaTest"},
    {"RELIEF", "AlphaGlow"},
};

// Crosses four groups with ten materials for 40 variants and adds nine more at slots 32-40, 49 in
// all. No two share a slot: the groups cover 66-75, 50-59, 16-25 and 0-9.
std::vector<DeferredEffectVariant> BuildVariants() {
  struct Group {
    int base;
    std::vector<const char*> defines;
  };
  // Load order of the groups.
  const Group groups[] = {
      {66, {"CUBEMAP_REFLECTION", "BURN"}},
      {50, {"BURN"}},
      {16, {"CUBEMAP_REFLECTION"}},
      {0, {}},
  };
  std::vector<DeferredEffectVariant> out;
  for (const Group& g : groups) {
    for (int k = 0; k < 10; ++k) {
      DeferredEffectVariant v{g.base + k, kMaterialDefines[k]};
      // Slots 59 and 75 end up with the same define list as slot 25, which is 16 + 9 with RELIEF,
      // AlphaGlow and CUBEMAP_REFLECTION.
      if (k == 9 && (g.base == 50 || g.base == 66)) {
        // The burning groups' last variant reflects the cube map and does not burn.
        v.defines = {"RELIEF", "AlphaGlow", "CUBEMAP_REFLECTION"};
      } else {
        // The material's defines come first, then the group's: slot 73 is 66 + 7 and gets RELIEF,
        // FactorGlow, CUBEMAP_REFLECTION and BURN.
        v.defines.insert(v.defines.end(), g.defines.begin(), g.defines.end());
      }
      out.push_back(v);
    }
  }
  const std::vector<const char*> frame[9] = {
      {"VOLUME_FOG"},
      {"UseFog", "VOLUME_FOG"},
      {"HI_SHADOWS"},
      {"UseFog", "HI_SHADOWS"},
      {"VOLUME_FOG", "HI_SHADOWS"},
      {"UseFog", "VOLUME_FOG", "HI_SHADOWS"},
      {"VOLUME_FOG", "UseToneTex"},
      {"UseFog", "UseToneTex"},
      {"UseFog"},
  };
  for (int i = 0; i < 9; ++i) out.push_back({32 + i, frame[i]});
  // Added once all the lists are complete, so slot 0, whose material and group add nothing, still
  // has one define.
  for (DeferredEffectVariant& v : out) v.defines.push_back("EMPTY");
  return out;
}

}  // namespace

const std::vector<DeferredEffectVariant>& DeferredEffectVariants() {
  // Built on the first call only; the returned reference stays good until the program ends.
  static const std::vector<DeferredEffectVariant> variants = BuildVariants();
  return variants;
}

void LoadDeferredEffects() {
  ClearEffectSet(DeferredEffectSet);
  if (cv::deffered) {
    for (const DeferredEffectVariant& v : DeferredEffectVariants()) {
      // LoadEffectCached reads defines up to a null pointer. The terminator goes on a copy because
      // the shared list is const and serves the next load too.
      std::vector<const char*> defines = v.defines;
      defines.push_back(nullptr);
      LoadEffectCached(RenderDevice.device, "pshaders/deffered.psh", defines.data(),
                       &DeferredEffectSet.effects[v.slot], v.slot, 0);
    }
  }
  // The set's own parameters start at 56, just past the shared ones, which end at 55; techniques
  // start at 80 in the same handle row.
  static const EffectHandleName kParams[] = {{56, "HeightFogParam"}, {57, "HeightFogColor"}};
  static const EffectHandleName kTechniques[] = {
      {80, "HDR_Scene"}, {81, "MRTPerPixelNormal"}, {82, "MRTSkinMeshPerPixelNormal"},
      {83, "MRTSkinMeshInterpolatedNormal"}, {84, "MRTStaticMeshInterpolatedNormal"},
      {85, "MRTStaticMeshPerPixelNormal"}, {86, "MRTWorldInterpolatedNormal"},
      {87, "MRTWorldInterpolatedNormalParallax"}, {88, "AmbientLighting"}, {89, "DirLighting"},
      {90, "PointLighting"}, {91, "PointLightingSpec"}, {92, "SpotLighting"},
      {93, "RenderToShadowMap"}, {94, "ShadowMapDrawAti"}, {95, "ShadowMapDrawAtiOmni"},
      {96, "ShadowMapDrawAtiAlpha"}, {97, "ShadowMapDrawAtiAlphaOmni"}, {98, "EBM_Scene"},
      {99, "MRTStaticMeshPerPixelNormalPack"}, {100, "MRTSkinMeshPerPixelNormalPack"},
      {101, "MRTSkinMeshInterpolatedNormalPack"}, {102, "PointLightingShadows"},
      {103, "PointLightingSpecShadows"}, {104, "SpotLightingShadows"},
      {105, "MRTWorldInterpolatedNormalAmbOcludeCalc"}, {106, "SpotLightingSpecShadows"},
      {107, "SpotLightingSpec"}, {108, "HDR_SceneNotFogEnv"}, {109, "EBM_SceneNotFogEnv"},
      {110, "EnvDraw"}, {111, "EyeInterpolatedNormalPack"},
      {112, "MRTSkinMeshInterpolatedNormalInstace"},
      {113, "MRTSkinMeshInterpolatedNormalPackInstace"}, {114, "ShadowMapDrawAtiInstace"},
      {115, "ShadowMapDrawAtiOmniInstace"}, {116, "ShadowMapDrawAtiAlphaInstace"},
      {117, "ShadowMapDrawAtiAlphaOmniInstace"}, {118, "MRTSkinMeshPerPixelNormalPackInstace"},
      {119, "MRTAnimGrassInterpolatedNormal"}, {120, "MRTSkinMeshInterpolatedNormal2Bone"},
      {121, "MRTSkinMeshInterpolatedNormal3Bone"}, {122, "MRTSkinMeshInterpolatedNormal4Bone"},
      {123, "MRTSkinMeshPerPixelNormal2Bone"}, {124, "MRTSkinMeshPerPixelNormal3Bone"},
      {125, "MRTSkinMeshPerPixelNormal4Bone"}, {126, "ShadowMapDraw2Bone"},
      {127, "ShadowMapDraw3Bone"}, {128, "ShadowMapDraw4Bone"}, {129, "ShadowMapDrawOmni2Bone"},
      {130, "ShadowMapDrawOmni3Bone"}, {131, "ShadowMapDrawOmni4Bone"},
      {132, "ShadowMapDrawAlpha2Bone"}, {133, "ShadowMapDrawAlpha3Bone"},
      {134, "ShadowMapDrawAlpha4Bone"}, {135, "ShadowMapDrawAlphaOmni2Bone"},
      {136, "ShadowMapDrawAlphaOmni3Bone"}, {137, "ShadowMapDrawAlphaOmni4Bone"},
      {138, "ShadowMapDrawGrassAlpha"}, {139, "MRTDecalsPerPixelNormal"},
      {140, "MRTDecalsInterpolatedNormal"}, {141, "EnvDrawRain"}, {142, "DirLightingSpec"},
      {143, "SRTDecalsPerPixelNormal"}, {144, "SRTDecalsInterpolatedNormal"},
      {145, "SpotLightingShadowsFonar"}, {146, "SpotLightingSpecShadowsFonar"},
      {147, "EBM_SCR"}, {148, "PointVolumetric"}, {149, "SpotVolumetric"},
      {150, "SpotVolumetricLow"}, {151, "HDR_Scene_HeightFog"},
      {152, "HDR_SceneNotFogEnv_HeightFog"},
  };
  // With the console variable off, the clearing above left every slot null, so this loop does
  // nothing.
  for (int slot = 0; slot < kEffectSlots; ++slot) {
    if (!DeferredEffectSet.effects[slot]) continue;
    FillSharedSceneParameters(DeferredEffectSet, slot);
    FillEffectParameters(DeferredEffectSet, slot, kParams, 2);
    FillEffectTechniques(DeferredEffectSet, slot, kTechniques,
                         static_cast<int>(sizeof kTechniques / sizeof kTechniques[0]));
  }
}
