/*
 * Fills the renderer's global tables of vertex declarations, vertex shaders and pixel shaders, and
 * creates a few simple meshes. InitShaders is the full path: it runs the vertex list, which builds
 * the main declarations first, then the pixel list, which ends by loading the effect sets, and
 * last the bump tables and auxiliary declarations. Slots are fixed numbers, and the configured
 * shader levels decide which ones are filled. Loading also changes global settings, switching some
 * features off when a shader or capability is absent. The device should exist beforehand, since
 * without it no object is created.
 */
#include "device/ShaderSets.h"

#include <string>
#include <vector>

#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/DeviceSetup.h"
#include "core/ShadersFileSystem.h"
#include "base/log/StartupLog.h"
#include "device/EffectSets.h"
#include "device/RenderDevice.h"

// Zero-initialised, so a slot that no load has filled reads as null. MakeShader relies on this
// when a file is missing.
IDirect3DVertexDeclaration9* VertexDeclTable[kVertexDeclSlots] = {};
IDirect3DVertexShader9* VertexShaderTable[kShaderSlots] = {};
IDirect3DPixelShader9* PixelShaderTable[kShaderSlots] = {};
// The bump tables have their own numbering: slot 3 here and slot 3 of VertexDeclTable hold
// different layouts.
IDirect3DVertexDeclaration9* BumpVertexDeclTable[kBumpSlots] = {};
IDirect3DVertexShader9* BumpVertexShaderTable[kBumpSlots] = {};
IDirect3DPixelShader9* BumpPixelShaderTable[kBumpSlots] = {};
IDirect3DVertexDeclaration9* AuxDecl1 = nullptr;
IDirect3DVertexDeclaration9* AuxDecl2 = nullptr;
IDirect3DVertexDeclaration9* AuxDecl3 = nullptr;
IDirect3DVertexDeclaration9* AuxDecl4 = nullptr;
IDirect3DVertexDeclaration9* AuxDecl5 = nullptr;
IDirect3DVertexDeclaration9* AuxDecl6 = nullptr;
ID3DXMesh* UnitBoxMesh = nullptr;
ID3DXMesh* UnitCylinderMesh = nullptr;
ID3DXMesh* UnitSphereMesh = nullptr;
ID3DXMesh* UnitSphereMesh2 = nullptr;
// LoadPixelShaderList sets this to 1 or 7 at pixel shader level 20 and above; below that the value
// stays as it is.
int32_t MapBufferMultiplier = 7;

namespace {

// Declaration elements: stream, offset, type, usage, usage index.
struct Elem {
  // The tessellation method is left out because MakeDecl fills in the default for each element.
  WORD stream, offset;
  BYTE type, usage, index;
};

// Sizes in bytes for checking offsets: F1 4, F2 8, F3 12, F4 16 and CL 4. A CL element reaches the
// shader as four values from 0 to 1, also where it carries a normal or blend indices.
constexpr BYTE F1 = D3DDECLTYPE_FLOAT1, F2 = D3DDECLTYPE_FLOAT2, F3 = D3DDECLTYPE_FLOAT3,
               F4 = D3DDECLTYPE_FLOAT4, CL = D3DDECLTYPE_D3DCOLOR;
constexpr BYTE POS = D3DDECLUSAGE_POSITION, POST = D3DDECLUSAGE_POSITIONT, TC = D3DDECLUSAGE_TEXCOORD,
               NRM = D3DDECLUSAGE_NORMAL, COL = D3DDECLUSAGE_COLOR, BW = D3DDECLUSAGE_BLENDWEIGHT,
               BI = D3DDECLUSAGE_BLENDINDICES, PSZ = D3DDECLUSAGE_PSIZE, BIN = D3DDECLUSAGE_BINORMAL,
               TAN = D3DDECLUSAGE_TANGENT;

// Reads the pointer on each call, so a device replaced later is picked up.
IDirect3DDevice9* Device() { return RenderDevice.device; }

// Creates a declaration into a slot (a slot filled twice keeps the later
// object; the earlier stays alive, as nothing here releases).
void MakeDecl(IDirect3DVertexDeclaration9** slot, std::initializer_list<Elem> elems) {
  std::vector<D3DVERTEXELEMENT9> v;
  for (const Elem& e : elems)
    v.push_back({e.stream, e.offset, e.type, D3DDECLMETHOD_DEFAULT, e.usage, e.index});
  // CreateVertexDeclaration takes no element count and reads up to this end marker.
  v.push_back(D3DDECL_END());
  IDirect3DVertexDeclaration9* decl = nullptr;
  // With no device, or when creation fails, the slot is overwritten with null. This differs from
  // MakeShader, which leaves the slot alone when the file is missing.
  if (Device()) Device()->CreateVertexDeclaration(v.data(), &decl);
  *slot = decl;
}

// The shader creation step: assemble, create into the slot, release the
// buffer, write the log line (whether or not the device took the shader).
// No token buffer (a missing file): the slot stays as it is.
template <class Shader, class Create>
void MakeShader(Shader** slot, const std::string& path, const char* logLine, Create create) {
  LPD3DXBUFFER tokens = nullptr;
  CreateShaderFromFile(path.c_str(), nullptr, nullptr, 0, &tokens, nullptr);
  if (!tokens) return;
  *slot = nullptr;
  // The slot has just been cleared, so with no device or a refused shader it does not keep an
  // older pointer. The tests on the grass shaders depend on that.
  if (Device()) create(static_cast<const DWORD*>(tokens->GetBufferPointer()), slot);
  // The device keeps its own copy of the tokens, so the buffer can go once the create call
  // returns.
  tokens->Release();
  WriteStartupLog(logLine);
}

// Takes a file name relative to vshader/. The slot is not range-checked and must be below
// kShaderSlots.
void VS(int slot, const char* file, const char* log = "CreateVertexShader ok") {
  MakeShader(&VertexShaderTable[slot], std::string("vshader/") + file, log,
             [](const DWORD* t, IDirect3DVertexShader9** s) { Device()->CreateVertexShader(t, s); });
}
void PS(int slot, const char* file) {
  MakeShader(&PixelShaderTable[slot], std::string("pshaders/") + file, "CreatePixelShader ok",
             [](const DWORD* t, IDirect3DPixelShader9** s) { Device()->CreatePixelShader(t, s); });
}
// Unlike VS, this takes the full path including the directory; BumpPS does the same.
void BumpVS(int slot, const char* path) {
  MakeShader(&BumpVertexShaderTable[slot], path, "CreateShader ok",
             [](const DWORD* t, IDirect3DVertexShader9** s) { Device()->CreateVertexShader(t, s); });
}
void BumpPS(int slot, const char* path) {
  MakeShader(&BumpPixelShaderTable[slot], path, "CreateShader ok",
             [](const DWORD* t, IDirect3DPixelShader9** s) { Device()->CreatePixelShader(t, s); });
}

void Decls() {
  IDirect3DVertexDeclaration9** d = VertexDeclTable;
  // Each offset is the sum of the sizes before it in the same stream: position 12, then 8 for the
  // first coordinates puts the second at 20. Offsets must match the vertex buffers byte for byte.
  MakeDecl(&d[0], {{0, 0, F3, POS, 0}, {0, 12, F2, TC, 0}, {0, 20, F2, TC, 1}});
  MakeDecl(&d[1], {{0, 0, F3, POS, 0}, {0, 12, CL, COL, 0}, {0, 16, F2, TC, 0}, {0, 24, F2, TC, 1}});
  MakeDecl(&d[2], {{0, 0, F3, POS, 0}});
  MakeDecl(&d[3], {{0, 0, F3, POS, 0}, {0, 12, F3, NRM, 0}, {0, 24, CL, COL, 0}, {0, 28, F2, TC, 0},
                   {0, 36, F2, TC, 1}, {0, 44, F3, TC, 2}, {0, 56, F3, TC, 3}});
  MakeDecl(&d[4], {{0, 0, F3, POS, 0}, {0, 12, F2, TC, 0}});
  // Two colour streams lie beside the 32-byte base vertex, so the colours can change without
  // rewriting the geometry. The offset starts again at 0 in each stream.
  MakeDecl(&d[5], {{0, 0, F3, POS, 0}, {0, 12, F3, NRM, 0}, {0, 24, F2, TC, 0}, {1, 0, CL, COL, 0},
                   {2, 0, CL, COL, 1}});
  MakeDecl(&d[6], {{0, 0, F3, POS, 0}, {0, 12, F3, NRM, 0}, {0, 24, F2, TC, 0}, {0, 32, F3, TC, 1},
                   {0, 44, F3, TC, 2}, {1, 0, CL, COL, 0}, {2, 0, CL, COL, 1}});
  MakeDecl(&d[7], {{0, 0, F3, POS, 0}, {0, 12, CL, COL, 0}, {0, 16, F2, TC, 0}});
  // Stream 1 supplies a second position and normal under usage index 1, so one vertex carries two
  // of each.
  MakeDecl(&d[8], {{0, 0, F3, POS, 0}, {0, 12, F3, NRM, 0}, {0, 24, F2, TC, 0}, {1, 0, F3, POS, 1},
                   {1, 12, F3, NRM, 1}});
  MakeDecl(&d[9], {{0, 0, F3, POS, 0}, {0, 12, F3, NRM, 0}, {0, 24, F2, TC, 0}, {1, 0, CL, COL, 0},
                   {2, 0, F3, POS, 1}, {2, 12, F3, NRM, 1}});
  // Stream 1 holds seven three-float vectors, 84 bytes per vertex.
  MakeDecl(&d[10], {{0, 0, F3, POS, 0}, {0, 12, F2, TC, 0}, {0, 20, F2, TC, 1}, {1, 0, F3, NRM, 0},
                    {1, 12, F3, TC, 2}, {1, 24, F3, TC, 3}, {1, 36, F3, TC, 4}, {1, 48, F3, TC, 5},
                    {1, 60, F3, TC, 6}, {1, 72, F3, TC, 7}});
  MakeDecl(&d[11], {{0, 0, F3, POS, 0}, {0, 12, F3, NRM, 0}, {0, 24, F2, TC, 0}, {0, 32, F3, TC, 1},
                    {0, 44, F3, TC, 2}, {1, 0, CL, COL, 0}});
  MakeDecl(&d[12], {{0, 0, F3, POS, 0}, {0, 12, F2, TC, 0}, {0, 20, F3, NRM, 0}, {0, 32, F3, TC, 1},
                    {0, 44, F3, TC, 2}, {0, 56, CL, COL, 0}});
  MakeDecl(&d[13], {{0, 0, F3, POS, 0}, {0, 12, F2, TC, 0}});
  MakeDecl(&d[14], {{0, 0, F3, POS, 0}, {0, 12, CL, COL, 0}, {0, 16, F2, TC, 1}, {1, 0, F2, TC, 0}});
  MakeDecl(&d[15], {{0, 0, F3, POS, 0}, {0, 12, F3, NRM, 0}, {0, 24, F2, TC, 0}});
  MakeDecl(&d[16], {{0, 0, F3, POS, 0}, {0, 12, F2, TC, 0}, {0, 20, F2, TC, 1}, {1, 0, F3, NRM, 0},
                    {1, 12, F3, BIN, 0}, {1, 24, F3, TAN, 0}});
  // A packed form of slot 16: stream 1 shrinks from 36 to 12 bytes, and its last two vectors
  // arrive as texture coordinates 2 and 3 instead of binormal and tangent.
  MakeDecl(&d[17], {{0, 0, F3, POS, 0}, {0, 12, F2, TC, 0}, {0, 20, F2, TC, 1}, {1, 0, CL, NRM, 0},
                    {1, 4, CL, TC, 2}, {1, 8, CL, TC, 3}});
  // Holds the same elements as slot 23 with the three vectors packed, which takes 32 bytes a
  // vertex instead of 56.
  MakeDecl(&d[18], {{0, 0, F3, POS, 0}, {0, 12, CL, NRM, 0}, {0, 16, F2, TC, 0}, {0, 24, CL, TC, 1},
                    {0, 28, CL, TC, 2}});
  MakeDecl(&d[19], {{0, 0, F3, POS, 0}, {0, 12, CL, NRM, 0}, {0, 16, F2, TC, 0}});
  MakeDecl(&d[20], {{0, 0, F3, POS, 0}, {0, 12, CL, NRM, 0}, {0, 16, F2, TC, 0}, {0, 24, CL, TC, 1},
                    {0, 28, CL, TC, 2}, {1, 0, CL, COL, 0}});
  MakeDecl(&d[21], {{0, 0, F3, POS, 0}, {0, 12, F2, TC, 0}, {0, 20, F3, TC, 1}});
  // The position is already transformed, so Direct3D skips vertex processing for this layout.
  MakeDecl(&d[22], {{0, 0, F4, POST, 0}, {0, 16, F2, TC, 0}, {0, 24, F3, TC, 1}});
  MakeDecl(&d[23], {{0, 0, F3, POS, 0}, {0, 12, F3, NRM, 0}, {0, 24, F2, TC, 0}, {0, 32, F3, TC, 1},
                    {0, 44, F3, TC, 2}});
  MakeDecl(&d[24], {{0, 0, F3, POS, 0}, {0, 12, CL, NRM, 0}, {0, 16, CL, TC, 1}, {0, 20, CL, TC, 2}});
  // Carries no texture coordinate set 0; the two packed vectors still use sets 1 and 2, as in slot
  // 18.
  MakeDecl(&d[25], {{0, 0, F3, POS, 0}, {0, 12, F3, NRM, 0}, {0, 24, F2, TC, 0}, {1, 0, F4, TC, 1},
                    {1, 16, F4, TC, 2}, {1, 32, F4, TC, 3}});
  MakeDecl(&d[26], {{0, 0, F3, POS, 0}, {0, 12, CL, NRM, 0}, {0, 16, F2, TC, 0}, {1, 0, F4, TC, 1},
                    {1, 16, F4, TC, 2}, {1, 32, F4, TC, 3}});
  // The three four-float rows of stream 1 move to coordinate sets 3 to 5 here, because stream 0
  // already uses 1 and 2. Slots 25 and 26 have them at 1 to 3.
  MakeDecl(&d[27], {{0, 0, F3, POS, 0}, {0, 12, CL, NRM, 0}, {0, 16, F2, TC, 0}, {0, 24, CL, TC, 1},
                    {0, 28, CL, TC, 2}, {1, 0, F4, TC, 3}, {1, 16, F4, TC, 4}, {1, 32, F4, TC, 5}});
  MakeDecl(&d[28], {{0, 0, F3, POS, 0}, {1, 0, F2, TC, 0}});
  MakeDecl(&d[29], {{0, 0, F3, POS, 0}, {0, 12, F3, NRM, 0}, {0, 24, F3, TC, 0}});
  // Four float weights fill bytes 24 to 39 and the packed indices follow at 40. As a colour type
  // the indices arrive divided by 255, so a byte of 3 reads as about 0.0118.
  MakeDecl(&d[30], {{0, 0, F3, POS, 0}, {0, 12, CL, NRM, 0}, {0, 16, F2, TC, 0}, {0, 24, F4, BW, 0},
                    {0, 40, CL, BI, 0}});
  MakeDecl(&d[31], {{0, 0, F3, POS, 0}, {0, 12, CL, NRM, 0}, {0, 16, F2, TC, 0}, {0, 24, F4, BW, 0},
                    {0, 40, CL, BI, 0}, {0, 44, CL, TC, 1}, {0, 48, CL, TC, 2}});
  // Holds the elements of slot 18 in another order, with the texture coordinates before the
  // normal. Both take 32 bytes, so only the offsets tell them apart.
  MakeDecl(&d[32], {{0, 0, F3, POS, 0}, {0, 12, F2, TC, 0}, {0, 20, CL, NRM, 0}, {0, 24, CL, TC, 1},
                    {0, 28, CL, TC, 2}});
  MakeDecl(&d[33], {{0, 0, F3, POS, 0}, {0, 12, F4, TC, 0}, {0, 28, F4, BW, 0}, {0, 44, CL, BI, 0}});
  MakeDecl(&d[34], {{0, 0, F3, POS, 0}, {0, 12, CL, COL, 0}, {0, 16, CL, TC, 0}, {0, 20, F2, TC, 1},
                    {0, 28, CL, TC, 2}, {0, 32, CL, TC, 3}});
  MakeDecl(&d[35], {{0, 0, F3, POS, 0}, {0, 12, CL, NRM, 0}, {0, 16, F2, TC, 0}, {0, 24, CL, TC, 1},
                    {0, 28, CL, TC, 2}});
  MakeDecl(&d[36], {{0, 0, F3, POS, 0}, {0, 12, F3, NRM, 0}, {0, 24, F2, TC, 0}, {1, 0, CL, COL, 0}});
}

}  // namespace

void LoadVertexShaderList() {
  Decls();
  // Levels are ten times the shader version, as in the _ps20 file names. Two separate settings
  // gate this list: cv::ps for most groups and ShaderModelB for slots 32 to 35 and 64.
  const int level = cv::ps, base = ShaderModelB;
  VS(0, "lightmap.vsh");
  VS(1, "lightmapscrollsky.vsh");
  VS(2, "lightmapalpha.vsh");
  VS(3, "lightmapscrollalpha.vsh");
  VS(4, "lightmapdynamic.vsh");
  VS(5, "lightmapmoved.vsh");
  VS(6, "worldtexture.vsh");
  VS(7, "worldtexturescroll.vsh");
  VS(8, "caustic.vsh");
  VS(9, "worldtextureplanarcube.vsh");
  VS(10, "worldtexturescrollplanarcube.vsh");
  VS(11, "worldtexturecubeenv.vsh");
  VS(12, "shadowprojected.vsh");
  VS(13, "smooth.vsh");
  VS(14, "projector1.vsh");
  VS(15, "glow.vsh");
  VS(16, "glowscroll.vsh");
  // The calls are not in slot order, and the slot number alone decides where a shader lands. Slots
  // 22 to 26 are not filled by this list.
  VS(21, "depthsprite.vsh");
  VS(18, "toon.vsh");
  VS(19, "static_radio.vsh");
  VS(20, "worldalphatexturecubeenv.vsh");
  VS(17, "lightmapdetal.vsh");
  // Below level 20 these slots are not touched, so after a first load they read as null.
  if (level >= 20) {
    VS(27, "dot3bumpspecular_direct_omni_spot_1ps2.vsh");
    VS(28, "dot3bumpspecular_direct_omni_spot_2ps2.vsh");
    VS(29, "dot3bumpspecular_direct_omni_spot_3ps2.vsh");
    VS(30, "dot3bumpspecular_direct_omni_spot_4ps2.vsh");
  }
  VS(31, "static_1moved_light.vsh");
  if (base >= 20) {
    VS(32, "lerp_direct_omni_spot_1ps2.vsh");
    VS(33, "lerp_direct_omni_spot_2ps2.vsh");
    VS(34, "lerp_direct_omni_spot_3ps2.vsh");
    VS(35, "lerp_direct_omni_spot_4ps2.vsh");
  }
  static const char* const kAlways36[] = {
      "lightmap_hdr.vsh", "vfog1.vsh", "lightmapscrollsky_depth.vsh", "lerp_static_vs11.vsh",
      "parallax_vs11.vsh", "parallax_spec_vs11.vsh", "parallax_spec_vs11_3light.vsh",
      "static_parallax_vs11.vsh", "parallax_decals_vs11.vsh", "worldtexture_fog.vsh",
      "lightmapscrollsky_fog.vsh", "lightmap_fog.vsh", "lightmap_hdr_fog.vsh"};
  // The count must match the table. The names take slots 36 to 48, and one more would run into
  // slot 49 below.
  for (int i = 0; i < 13; ++i) VS(36 + i, kAlways36[i]);
  if (level >= 20) {
    VS(49, "dot3bumpspecular_direct_omni_spot_1ps2_fog.vsh");
    VS(50, "dot3bumpspecular_direct_omni_spot_2ps2_fog.vsh");
    VS(51, "dot3bumpspecular_direct_omni_spot_3ps2_fog.vsh");
    VS(52, "dot3bumpspecular_direct_omni_spot_4ps2_fog.vsh");
  }
  static const char* const kAlways53[] = {
      "parallax_decals_vs11_fog.vsh", "static_parallax_vs11_fog.vsh", "lightmapalpha_fog.vsh",
      "lightmapscrollalpha_fog.vsh", "specbumpworldvs11_3light.vsh", "specbumpworldvs11_3light_fog.vsh",
      "parallax_vs11_fog.vsh", "parallax_spec_vs11_3light_fog.vsh", "grass1_fog.vsh"};
  // Fills slots 53 to 61, so the last name, grass1_fog.vsh, lands in the slot tested next.
  for (int i = 0; i < 9; ++i) VS(53 + i, kAlways53[i]);
  // Null here means the file was missing or the device refused the shader. The setting is only
  // ever cleared in this code, never turned back on.
  if (!VertexShaderTable[61]) VegetationAnimation = 0;
  VS(62, "copy_tex_fog.vsh");
  VS(63, "dof_depth.vsh");
  if (base >= 20) VS(64, "mdl_burn_no_bump.vsh");
  VS(65, "mesh_scale_normal_dir.vsh");
  // Cleared first so that a reload at a lower level ends with 0. At level 20 and above it becomes
  // 1 whether or not the particle shaders load.
  cv::hal_emt = 0;
  if (level >= 20) {
    cv::hal_emt = 1;
    VS(66, "particle.vsh");
    VS(67, "particle_proj.vsh");
    VS(68, "soft_particle.vsh");
  }
}

void LoadPixelShaderList() {
  const int level = cv::ps;
  PS(0, "bumpcubeps11.psh");
  PS(1, "bumpcubealphaps11.psh");
  PS(2, level == 20 ? "dot3bumpspecular1lightworld_ps20.psh" : "dot3bumpspecular1lightworld.psh");
  PS(3, "bumpcubewaterps11.psh");
  PS(4, "texSIalphaglow.psh");
  PS(5, "static1dynamic.psh");
  PS(6, "static1dynamicalpha.psh");
  // Slot 7 is skipped and stays as it was.
  PS(8, "static1dynamic_addcolor.psh");
  PS(9, "static1dynamicalpha_addcolor.psh");
  PS(10, "static1dynamic_detal.psh");
  PS(11, "static1dynamicalpha_detal.psh");
  if (level >= 20) {
    static const char* const k12[] = {
        "dot3bumpspecular1light_ps20.psh", "dot3bumpspecular2light_ps20.psh",
        "dot3bumpspecular3light_ps20.psh", "dot3bumpspecular4light_ps20.psh",
        "dot3bumpspecular1light_ps20_SI.psh", "dot3bumpspecular2light_ps20_SI.psh",
        "dot3bumpspecular3light_ps20_SI.psh", "dot3bumpspecular4light_ps20_SI.psh"};
    // Fills slots 12 to 19 with the one to four light shaders, then their SI variants four slots
    // higher: two lights are in 13 and 17.
    for (int i = 0; i < 8; ++i) PS(12 + i, k12[i]);
  }
  static const char* const k20[] = {"secondary_alpha.psh", "static_1move_light.psh", "hdr_ps11.psh",
                                    "hdr_ps11_sky.psh", "hdr_ps11_eye.psh", "hdr_ps11_sky_eye.psh"};
  for (int i = 0; i < 6; ++i) PS(20 + i, k20[i]);
  // HdrEffects cannot stay on without scene postprocessing, although slots 22 to 25 are loaded
  // either way.
  if (!ScenePostprocessing) HdrEffects = 0;
  if (level >= 20) {
    PS(26, "vfog1_ps20.psh");
    PS(27, "vfog2_ps20.psh");
    PS(28, "hdr_ps20_sky_eye_depth.psh");
  } else {
    // Slots 26 to 28 are not loaded below level 20, and OffscreenFrame2 is switched off along with
    // them.
    OffscreenFrame2 = 0;
  }
  PS(29, "secondary_alpha_static.psh");
  if (level >= 20) {
    static const char* const k30[] = {
        "hdr_ps20_sky_eye.psh", "hdr_ps20_nosky_eye.psh", "static_hdr_eye_ps20.psh",
        "parallax_ps20.psh", "bumpdiffspec1lightworld_parallax_ps20.psh",
        "parallax_diff_spec_1light.psh", "parallax_diff_spec_2light.psh",
        "parallax_diff_spec_3light.psh", "static_hdr_eye_parallax_ps20.psh",
        "static_parallax_ps20.psh", "parallax_decals_ps20.psh",
        "dot3bumpspecular2lightworld_ps20.psh", "dot3bumpspecular3lightworld_ps20.psh",
        "dot3bumpspecular1light_hdr_ps20.psh", "dot3bumpspecular2light_hdr_ps20.psh",
        "dot3bumpspecular3light_hdr_ps20.psh", "models_hdr_ps20.psh", "models_nobump_hdr_ps20.psh",
        "lmap_dof.psh", "lmap_alpha_dof.psh", "dot3bumpspecular1light_hdr_SI_ps20.psh",
        "dot3bumpspecular2light_hdr_SI_ps20.psh", "dot3bumpspecular3light_hdr_SI_ps20.psh",
        "models_hdr_SI_ps20.psh", "models_nobump_hdr_SI_ps20.psh"};
    // Fills slots 30 to 54. The model shaders in 43 to 47 have their SI variants seven slots
    // higher, for example 43 and 50.
    for (int i = 0; i < 25; ++i) PS(30 + i, k30[i]);
    // Assigned in both cases, so a reload with cv::deffered turned off brings back 7.
    MapBufferMultiplier = cv::deffered ? 1 : 7;
  }
  PS(55, "models_nobump_SI_ps11.psh");
  PS(56, "models_SI_ps11.psh");
  PS(57, "BWdeath.psh");
  PS(58, "inverse.psh");
  if (level >= 20) {
    static const char* const k59[] = {
        "colordec.psh", "edgedetect.psh", "radial_blur.psh", "monochrome.psh", "color_filter.psh",
        "monochrome2.psh", "sharpen.psh", "ebm_scr.psh", "models_nobump_burn_ps20.psh",
        "hdr_ps20_sky_eye_hi.psh", "hdr_ps20_nosky_eye_hi.psh", "hdr_all.psh", "soft_particles.psh",
        "fill_tex.psh", "night_vis.psh", "2texlerp.psh", "2texlerp_height.psh", "water_ebm.psh"};
    // Fills slots 59 to 76. Slot 77 follows outside the level test and is loaded at any level.
    for (int i = 0; i < 18; ++i) PS(59 + i, k59[i]);
  }
  PS(77, "ebm_height.psh");
  if (level >= 20) {
    PS(78, "static_hdr_eye_glow_ps20.psh");
    // Only level 30 exactly takes the ps3 file; other levels that reach this line take
    // overlay.psh.
    PS(79, level == 30 ? "overlayps3.psh" : "overlay.psh");
    static const char* const k80[] = {
        "dot3bumpspecular4light_hdr_ps20.psh", "dot3bumpspecular4light_hdr_SI_ps20.psh",
        "ebm_scr1.psh", "models_nobump_hdr_gea_ps20.psh", "models_nobump_SI_gea_ps11.psh",
        "models_gea_ps20.psh", "radial_blur_mask.psh", "black.psh", "color.psh", "txt.psh", "tex.psh"};
    // Fills slots 80 to 90. The first two are the four light HDR shader and its SI variant, which
    // do not follow the seven-slot spacing of 43 to 54.
    for (int i = 0; i < 11; ++i) PS(80 + i, k80[i]);
  }
  // The effect sets load as part of this list, so InitShaders has no call of its own for them.
  LoadEffectSets();
}

void InitShaders() {
  LoadVertexShaderList();
  LoadPixelShaderList();
  IDirect3DDevice9* device = Device();
  // The D3DX calls and SetMaterial need a device, so they are guarded here. The declaration and
  // shader helpers test for one themselves.
  if (device) {
    // The box has edges of 1, but the cylinder and spheres have a radius of 1. Scaled by 10, the
    // box is 10 wide and the sphere 20.
    D3DXCreateBox(device, 1.0f, 1.0f, 1.0f, &UnitBoxMesh, nullptr);
    D3DXCreateCylinder(device, 1.0f, 1.0f, 1.0f, 8, 8, &UnitCylinderMesh, nullptr);
    D3DXCreateSphere(device, 1.0f, 16, 16, &UnitSphereMesh, nullptr);
    D3DXCreateSphere(device, 1.0f, 16, 16, &UnitSphereMesh2, nullptr);
  }
  // The single weight takes 4 bytes, which puts the normal at 16 and ends stream 0 at 28 bytes a
  // vertex.
  MakeDecl(&AuxDecl6, {{0, 0, F3, POS, 0}, {0, 12, F1, BW, 0}, {0, 16, F3, NRM, 0}, {1, 0, F2, TC, 0}});
  MakeDecl(&AuxDecl5, {{0, 0, F3, POS, 0}, {1, 0, CL, COL, 0}});
  MakeDecl(&AuxDecl2, {{0, 0, F3, POS, 0}, {1, 0, F2, TC, 0}});
  MakeDecl(&AuxDecl4, {{0, 0, F3, POS, 0}, {0, 12, CL, COL, 0}, {1, 0, F2, TC, 0}});
  MakeDecl(&AuxDecl3, {{0, 0, F3, POS, 0}, {1, 0, F2, TC, 0}});
  MakeDecl(&AuxDecl1, {{0, 0, F3, POS, 0}, {0, 12, CL, COL, 0}, {0, 16, F2, TC, 0}});
  IDirect3DVertexDeclaration9** b = BumpVertexDeclTable;
  // The layout of main slot 10 without its last three vectors, so stream 1 takes 48 bytes instead
  // of 84.
  MakeDecl(&b[7], {{0, 0, F3, POS, 0}, {0, 12, F2, TC, 0}, {0, 20, F2, TC, 1}, {1, 0, F3, NRM, 0},
                   {1, 12, F3, TC, 2}, {1, 24, F3, TC, 3}, {1, 36, F3, TC, 4}});
  if (PixelShadersAvailable) {
    // When cv::bump is set, slot 0 is loaded again below. If that later file is missing, this
    // shader stays in place.
    BumpPS(0, "pshaders/dot3bumpdiffusespec.txt");
    BumpPS(2, "pshaders/blur.psh");
  }
  MakeDecl(&b[0], {{0, 0, F3, POS, 0}, {0, 12, CL, COL, 0}, {0, 16, F3, TC, 0}});
  BumpVS(0, "vshader/grass1.vsh");
  // The same rule as for main slot 61: failure of either grass shader is enough to switch the
  // animation off.
  if (!BumpVertexShaderTable[0]) VegetationAnimation = 0;
  MakeDecl(&b[1], {{0, 0, F3, POS, 0}, {0, 12, F3, NRM, 0}, {0, 24, F2, TC, 0}, {1, 0, CL, COL, 0}});
  // The braces zero the specular, emissive and power fields. White diffuse and ambient let
  // fixed-function lighting through without tinting it.
  D3DMATERIAL9 material{};
  material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
  if (device) device->SetMaterial(&material);
  // With cv::bump off, declarations 2 to 5 and 8 and the shaders in this block are not created, so
  // on a first load their slots stay null, apart from pixel slot 0, which may be filled above.
  if (cv::bump) {
    BumpPS(0, "pshaders/dot3bumpdiffuse1light.psh");
    BumpPS(5, "pshaders/dot3bumpdiffspecular1light.psh");
    BumpPS(6, "pshaders/dot3bumpdiffspecular1light_SI.psh");
    BumpPS(7, "pshaders/dot3bumpdiffspecular1light_notex.psh");
    BumpPS(8, "pshaders/dot3bumpdiffspecular1light_SI_notex.psh");
    const int level = cv::ps;
    // Levels 11 and 14 have their own files; every other value, including 30, takes the ps20 file.
    BumpPS(1, level == 11   ? "pshaders/dot3bumpspecular1light.psh"
              : level == 14 ? "pshaders/dot3bumpspecular1light_ps14.psh"
                            : "pshaders/dot3bumpspecular1light_ps20.psh");
    MakeDecl(&b[3], {{0, 0, F3, POS, 0}, {0, 12, F3, NRM, 0}, {0, 24, F2, TC, 0}, {0, 32, F3, TC, 1},
                     {0, 44, F3, TC, 2}});
    MakeDecl(&b[4], {{0, 0, F3, POS, 0}, {0, 12, F3, NRM, 0}, {0, 24, F2, TC, 0}, {0, 32, F3, TC, 1},
                     {0, 44, F3, TC, 2}, {1, 0, CL, COL, 0}});
    // The point size at 28 brings the offset to 32, and the two four-float sets end the vertex at
    // 64 bytes.
    MakeDecl(&b[2], {{0, 0, F3, POS, 0}, {0, 12, F1, BW, 0}, {0, 16, F3, NRM, 0}, {0, 28, F1, PSZ, 0},
                     {0, 32, F4, TC, 1}, {0, 48, F4, TC, 2}});
    MakeDecl(&b[5], {{0, 0, F3, POS, 0}, {1, 0, F2, TC, 0}});
    // The jump from 12 to 24 steps over 12 bytes, the place of the normal in slot 9, so both
    // layouts can read the same 32-byte vertices.
    MakeDecl(&b[8], {{0, 0, F3, POS, 0}, {0, 24, F2, TC, 0}});
    // Diffuse and specular versions are paired by light type, not by number: omni in 1 and 15,
    // direct in 2 and 10, spot in 3 and 16.
    BumpVS(1, "vshader/dot3bumpdiffuse_omni.vsh");
    BumpVS(15, "vshader/dot3bumpspecular_omni.vsh");
    BumpVS(2, "vshader/dot3bumpdiffuse_direct.vsh");
    BumpVS(10, "vshader/dot3bumpspecular_direct.vsh");
    BumpVS(3, "vshader/dot3bumpdiffuse_spot.vsh");
    BumpVS(16, "vshader/dot3bumpspecular_spot.vsh");
    BumpVS(4, "vshader/copy_tex.vsh");
    BumpVS(8, "vshader/xyz.txt");
  }
  // From here on the slots are filled whatever cv::bump says. This layout is the same as AuxDecl6,
  // held as a separate object.
  MakeDecl(&b[6], {{0, 0, F3, POS, 0}, {0, 12, F1, BW, 0}, {0, 16, F3, NRM, 0}, {1, 0, F2, TC, 0}});
  MakeDecl(&b[9], {{0, 0, F3, POS, 0}, {0, 12, F3, NRM, 0}, {0, 24, F2, TC, 0}});
  MakeDecl(&b[10], {{0, 0, F3, POS, 0}, {0, 12, F2, TC, 0}, {1, 0, F3, NRM, 0}, {1, 12, F3, TC, 1},
                    {1, 24, F3, TC, 2}});
  // Loaded without a level or cv::bump test, so these two slots depend only on the files and the
  // device.
  BumpVS(13, "vshader/bumpcubevs11.vsh");
  BumpVS(14, "vshader/specbumpworldvs11.vsh");
}
