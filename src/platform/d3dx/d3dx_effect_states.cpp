/*
 * Translates the state names and value names of effect sources into Direct3D 9 numbers by scanning
 * two constant tables. A caller first finds the state's row, which gives its number, whether it
 * belongs to a sampler, and the kind of value it takes. That kind then goes to the value lookup,
 * which considers just the rows of the same kind, so a word is read in the context of its state.
 * Both tables are read-only and nothing is cached, so the lookups need no setup.
 */
#include "platform/d3dx/d3dx_effect_states.h"

#include <strings.h>

#include "platform/d3d9/d3d9_types.h"

namespace fx {
namespace {

// Render states come first, then sampler states, but the flag in each row is what tells them
// apart, not the position. It is needed because the two number ranges overlap: D3DSAMP_MIPFILTER
// and D3DRS_ZENABLE are both 7, so a number without its flag is ambiguous. The last column decides
// how a value is read. Float marks states whose 32 bits hold a float, so 1.0 for FogEnd must be
// stored as 0x3F800000; marking such a row Int would store 1, which the device would take for a
// tiny fraction. Names must be unique, ignoring case, as the first match wins.
const StateName kStates[] = {
    {"ZEnable", false, D3DRS_ZENABLE, ValueKind::Bool},
    {"FillMode", false, D3DRS_FILLMODE, ValueKind::Fill},
    {"ShadeMode", false, D3DRS_SHADEMODE, ValueKind::Shade},
    {"ZWriteEnable", false, D3DRS_ZWRITEENABLE, ValueKind::Bool},
    {"AlphaTestEnable", false, D3DRS_ALPHATESTENABLE, ValueKind::Bool},
    {"LastPixel", false, D3DRS_LASTPIXEL, ValueKind::Bool},
    {"SrcBlend", false, D3DRS_SRCBLEND, ValueKind::Blend},
    {"DestBlend", false, D3DRS_DESTBLEND, ValueKind::Blend},
    {"CullMode", false, D3DRS_CULLMODE, ValueKind::Cull},
    {"ZFunc", false, D3DRS_ZFUNC, ValueKind::Cmp},
    {"AlphaRef", false, D3DRS_ALPHAREF, ValueKind::Int},
    {"AlphaFunc", false, D3DRS_ALPHAFUNC, ValueKind::Cmp},
    {"DitherEnable", false, D3DRS_DITHERENABLE, ValueKind::Bool},
    {"AlphaBlendEnable", false, D3DRS_ALPHABLENDENABLE, ValueKind::Bool},
    {"FogEnable", false, D3DRS_FOGENABLE, ValueKind::Bool},
    {"SpecularEnable", false, D3DRS_SPECULARENABLE, ValueKind::Bool},
    {"FogColor", false, D3DRS_FOGCOLOR, ValueKind::Int},
    {"FogStart", false, D3DRS_FOGSTART, ValueKind::Float},
    {"FogEnd", false, D3DRS_FOGEND, ValueKind::Float},
    {"FogDensity", false, D3DRS_FOGDENSITY, ValueKind::Float},
    {"StencilEnable", false, D3DRS_STENCILENABLE, ValueKind::Bool},
    {"StencilFail", false, D3DRS_STENCILFAIL, ValueKind::StencilOp},
    {"StencilZFail", false, D3DRS_STENCILZFAIL, ValueKind::StencilOp},
    {"StencilPass", false, D3DRS_STENCILPASS, ValueKind::StencilOp},
    {"StencilFunc", false, D3DRS_STENCILFUNC, ValueKind::Cmp},
    {"StencilRef", false, D3DRS_STENCILREF, ValueKind::Int},
    {"StencilMask", false, D3DRS_STENCILMASK, ValueKind::Int},
    {"StencilWriteMask", false, D3DRS_STENCILWRITEMASK, ValueKind::Int},
    {"TextureFactor", false, D3DRS_TEXTUREFACTOR, ValueKind::Int},
    {"Clipping", false, D3DRS_CLIPPING, ValueKind::Bool},
    {"Lighting", false, D3DRS_LIGHTING, ValueKind::Bool},
    {"Ambient", false, D3DRS_AMBIENT, ValueKind::Int},
    {"NormalizeNormals", false, D3DRS_NORMALIZENORMALS, ValueKind::Bool},
    {"ClipPlaneEnable", false, D3DRS_CLIPPLANEENABLE, ValueKind::Int},
    {"PointSize", false, D3DRS_POINTSIZE, ValueKind::Float},
    {"PointSize_Min", false, D3DRS_POINTSIZE_MIN, ValueKind::Float},
    {"PointSize_Max", false, D3DRS_POINTSIZE_MAX, ValueKind::Float},
    {"PointSpriteEnable", false, D3DRS_POINTSPRITEENABLE, ValueKind::Bool},
    {"PointScaleEnable", false, D3DRS_POINTSCALEENABLE, ValueKind::Bool},
    {"MultiSampleAntialias", false, D3DRS_MULTISAMPLEANTIALIAS, ValueKind::Bool},
    {"MultiSampleMask", false, D3DRS_MULTISAMPLEMASK, ValueKind::Int},
    {"ColorWriteEnable", false, D3DRS_COLORWRITEENABLE, ValueKind::ColorMask},
    {"BlendOp", false, D3DRS_BLENDOP, ValueKind::BlendOp},
    {"ScissorTestEnable", false, D3DRS_SCISSORTESTENABLE, ValueKind::Bool},
    {"SlopeScaleDepthBias", false, D3DRS_SLOPESCALEDEPTHBIAS, ValueKind::Float},
    {"AntialiasedLineEnable", false, D3DRS_ANTIALIASEDLINEENABLE, ValueKind::Bool},
    {"TwoSidedStencilMode", false, D3DRS_TWOSIDEDSTENCILMODE, ValueKind::Bool},
    {"CCW_StencilFail", false, D3DRS_CCW_STENCILFAIL, ValueKind::StencilOp},
    {"CCW_StencilZFail", false, D3DRS_CCW_STENCILZFAIL, ValueKind::StencilOp},
    {"CCW_StencilPass", false, D3DRS_CCW_STENCILPASS, ValueKind::StencilOp},
    {"CCW_StencilFunc", false, D3DRS_CCW_STENCILFUNC, ValueKind::Cmp},
    {"ColorWriteEnable1", false, D3DRS_COLORWRITEENABLE1, ValueKind::ColorMask},
    {"ColorWriteEnable2", false, D3DRS_COLORWRITEENABLE2, ValueKind::ColorMask},
    {"ColorWriteEnable3", false, D3DRS_COLORWRITEENABLE3, ValueKind::ColorMask},
    {"BlendFactor", false, D3DRS_BLENDFACTOR, ValueKind::Int},
    {"SRGBWriteEnable", false, D3DRS_SRGBWRITEENABLE, ValueKind::Bool},
    {"DepthBias", false, D3DRS_DEPTHBIAS, ValueKind::Float},
    {"SeparateAlphaBlendEnable", false, D3DRS_SEPARATEALPHABLENDENABLE, ValueKind::Bool},
    {"SrcBlendAlpha", false, D3DRS_SRCBLENDALPHA, ValueKind::Blend},
    {"DestBlendAlpha", false, D3DRS_DESTBLENDALPHA, ValueKind::Blend},
    {"BlendOpAlpha", false, D3DRS_BLENDOPALPHA, ValueKind::BlendOp},
    {"AddressU", true, D3DSAMP_ADDRESSU, ValueKind::Address},
    {"AddressV", true, D3DSAMP_ADDRESSV, ValueKind::Address},
    {"AddressW", true, D3DSAMP_ADDRESSW, ValueKind::Address},
    {"BorderColor", true, D3DSAMP_BORDERCOLOR, ValueKind::Int},
    {"MagFilter", true, D3DSAMP_MAGFILTER, ValueKind::Filter},
    {"MinFilter", true, D3DSAMP_MINFILTER, ValueKind::Filter},
    {"MipFilter", true, D3DSAMP_MIPFILTER, ValueKind::Filter},
    {"MipMapLodBias", true, D3DSAMP_MIPMAPLODBIAS, ValueKind::Float},
    {"MaxMipLevel", true, D3DSAMP_MAXMIPLEVEL, ValueKind::Int},
    {"MaxAnisotropy", true, D3DSAMP_MAXANISOTROPY, ValueKind::Int},
    {"SRGBTexture", true, D3DSAMP_SRGBTEXTURE, ValueKind::Bool},
};

// One named constant. A row serves two spellings, the bare name and the prefix joined to the name,
// so a new constant needs one row and not two. The strings are literals, so rows own nothing and
// need no cleanup.
struct NamedValue {
  // Part of the search key, because bare names repeat between kinds: NONE is 1 as a cull mode but
  // 0 as a filter, and ZERO is 1 as a blend factor but 2 as a stencil operation.
  ValueKind kind;
  // Must include the trailing underscore, since it is joined to the name with nothing between. It
  // is empty for TRUE and FALSE, which makes both spellings the same.
  const char* prefix;
  const char* name;
  uint32_t value;
};

// Rows of a kind are kept together for reading; the lookup checks the kind of each row and does
// not depend on the grouping. Int and Float have no rows, so a word given for such a state is
// never found and its value has to come from a number or expression. The colour mask rows are
// separate bits meant to be combined: RED with BLUE is 1 | 4 = 5, and all four channels give 15.
// One lookup resolves one word, so text such as "RED|BLUE" matches nothing as a whole and must be
// split before it gets here.
const NamedValue kValues[] = {
    {ValueKind::Bool, "", "TRUE", 1},
    {ValueKind::Bool, "", "FALSE", 0},
    {ValueKind::Cmp, "D3DCMP_", "NEVER", D3DCMP_NEVER},
    {ValueKind::Cmp, "D3DCMP_", "LESS", D3DCMP_LESS},
    {ValueKind::Cmp, "D3DCMP_", "EQUAL", D3DCMP_EQUAL},
    {ValueKind::Cmp, "D3DCMP_", "LESSEQUAL", D3DCMP_LESSEQUAL},
    {ValueKind::Cmp, "D3DCMP_", "GREATER", D3DCMP_GREATER},
    {ValueKind::Cmp, "D3DCMP_", "NOTEQUAL", D3DCMP_NOTEQUAL},
    {ValueKind::Cmp, "D3DCMP_", "GREATEREQUAL", D3DCMP_GREATEREQUAL},
    {ValueKind::Cmp, "D3DCMP_", "ALWAYS", D3DCMP_ALWAYS},
    {ValueKind::Blend, "D3DBLEND_", "ZERO", D3DBLEND_ZERO},
    {ValueKind::Blend, "D3DBLEND_", "ONE", D3DBLEND_ONE},
    {ValueKind::Blend, "D3DBLEND_", "SRCCOLOR", D3DBLEND_SRCCOLOR},
    {ValueKind::Blend, "D3DBLEND_", "INVSRCCOLOR", D3DBLEND_INVSRCCOLOR},
    {ValueKind::Blend, "D3DBLEND_", "SRCALPHA", D3DBLEND_SRCALPHA},
    {ValueKind::Blend, "D3DBLEND_", "INVSRCALPHA", D3DBLEND_INVSRCALPHA},
    {ValueKind::Blend, "D3DBLEND_", "DESTALPHA", D3DBLEND_DESTALPHA},
    {ValueKind::Blend, "D3DBLEND_", "INVDESTALPHA", D3DBLEND_INVDESTALPHA},
    {ValueKind::Blend, "D3DBLEND_", "DESTCOLOR", D3DBLEND_DESTCOLOR},
    {ValueKind::Blend, "D3DBLEND_", "INVDESTCOLOR", D3DBLEND_INVDESTCOLOR},
    {ValueKind::Blend, "D3DBLEND_", "SRCALPHASAT", D3DBLEND_SRCALPHASAT},
    {ValueKind::Blend, "D3DBLEND_", "BOTHSRCALPHA", D3DBLEND_BOTHSRCALPHA},
    {ValueKind::Blend, "D3DBLEND_", "BOTHINVSRCALPHA", D3DBLEND_BOTHINVSRCALPHA},
    {ValueKind::Blend, "D3DBLEND_", "BLENDFACTOR", D3DBLEND_BLENDFACTOR},
    {ValueKind::Blend, "D3DBLEND_", "INVBLENDFACTOR", D3DBLEND_INVBLENDFACTOR},
    {ValueKind::BlendOp, "D3DBLENDOP_", "ADD", D3DBLENDOP_ADD},
    {ValueKind::BlendOp, "D3DBLENDOP_", "SUBTRACT", D3DBLENDOP_SUBTRACT},
    {ValueKind::BlendOp, "D3DBLENDOP_", "REVSUBTRACT", D3DBLENDOP_REVSUBTRACT},
    {ValueKind::BlendOp, "D3DBLENDOP_", "MIN", D3DBLENDOP_MIN},
    {ValueKind::BlendOp, "D3DBLENDOP_", "MAX", D3DBLENDOP_MAX},
    {ValueKind::Cull, "D3DCULL_", "NONE", D3DCULL_NONE},
    {ValueKind::Cull, "D3DCULL_", "CW", D3DCULL_CW},
    {ValueKind::Cull, "D3DCULL_", "CCW", D3DCULL_CCW},
    {ValueKind::Fill, "D3DFILL_", "POINT", D3DFILL_POINT},
    {ValueKind::Fill, "D3DFILL_", "WIREFRAME", D3DFILL_WIREFRAME},
    {ValueKind::Fill, "D3DFILL_", "SOLID", D3DFILL_SOLID},
    {ValueKind::Shade, "D3DSHADE_", "FLAT", D3DSHADE_FLAT},
    {ValueKind::Shade, "D3DSHADE_", "GOURAUD", D3DSHADE_GOURAUD},
    {ValueKind::StencilOp, "D3DSTENCILOP_", "KEEP", D3DSTENCILOP_KEEP},
    {ValueKind::StencilOp, "D3DSTENCILOP_", "ZERO", D3DSTENCILOP_ZERO},
    {ValueKind::StencilOp, "D3DSTENCILOP_", "REPLACE", D3DSTENCILOP_REPLACE},
    {ValueKind::StencilOp, "D3DSTENCILOP_", "INCRSAT", D3DSTENCILOP_INCRSAT},
    {ValueKind::StencilOp, "D3DSTENCILOP_", "DECRSAT", D3DSTENCILOP_DECRSAT},
    {ValueKind::StencilOp, "D3DSTENCILOP_", "INVERT", D3DSTENCILOP_INVERT},
    {ValueKind::StencilOp, "D3DSTENCILOP_", "INCR", D3DSTENCILOP_INCR},
    {ValueKind::StencilOp, "D3DSTENCILOP_", "DECR", D3DSTENCILOP_DECR},
    {ValueKind::Address, "D3DTADDRESS_", "WRAP", D3DTADDRESS_WRAP},
    {ValueKind::Address, "D3DTADDRESS_", "MIRROR", D3DTADDRESS_MIRROR},
    {ValueKind::Address, "D3DTADDRESS_", "CLAMP", D3DTADDRESS_CLAMP},
    {ValueKind::Address, "D3DTADDRESS_", "BORDER", D3DTADDRESS_BORDER},
    {ValueKind::Address, "D3DTADDRESS_", "MIRRORONCE", D3DTADDRESS_MIRRORONCE},
    {ValueKind::Filter, "D3DTEXF_", "NONE", D3DTEXF_NONE},
    {ValueKind::Filter, "D3DTEXF_", "POINT", D3DTEXF_POINT},
    {ValueKind::Filter, "D3DTEXF_", "LINEAR", D3DTEXF_LINEAR},
    {ValueKind::Filter, "D3DTEXF_", "ANISOTROPIC", D3DTEXF_ANISOTROPIC},
    {ValueKind::Filter, "D3DTEXF_", "PYRAMIDALQUAD", D3DTEXF_PYRAMIDALQUAD},
    {ValueKind::Filter, "D3DTEXF_", "GAUSSIANQUAD", D3DTEXF_GAUSSIANQUAD},
    {ValueKind::ColorMask, "D3DCOLORWRITEENABLE_", "RED", 1},
    {ValueKind::ColorMask, "D3DCOLORWRITEENABLE_", "GREEN", 2},
    {ValueKind::ColorMask, "D3DCOLORWRITEENABLE_", "BLUE", 4},
    {ValueKind::ColorMask, "D3DCOLORWRITEENABLE_", "ALPHA", 8},
};

}  // namespace

// Compares whole names, so "StencilFunc" does not match the CCW_StencilFunc row, and the digit in
// "ColorWriteEnable1" is part of the name, not an index. The result points into the static table:
// it stays valid for the life of the program and must not be freed.
const StateName* FindStateName(const std::string& name) {
  for (const StateName& s : kStates)
    if (strcasecmp(s.name, name.c_str()) == 0) return &s;
  return nullptr;
}

// Needs the kind from the state's own row. With Blend, both "one" and "d3dblend_ONE" give
// D3DBLEND_ONE, which is 2; with Filter, "D3DCULL_NONE" fails although the bare "NONE" would
// succeed, because the prefix must belong to the same kind. `value` must not be null, as a match
// writes through it unchecked.
bool FindStateValue(ValueKind kind, const std::string& name, uint32_t* value) {
  for (const NamedValue& v : kValues) {
    if (v.kind != kind) continue;
    // Built after the kind test, so the temporary string is made for the few rows of the right
    // kind and not for the whole table.
    const std::string prefixed = std::string(v.prefix) + v.name;
    if (strcasecmp(v.name, name.c_str()) == 0 || strcasecmp(prefixed.c_str(), name.c_str()) == 0) {
      *value = v.value;
      return true;
    }
  }
  // `value` is left as it was, so a caller must test the result before using it; 0 is a real value
  // (FALSE, for one) and cannot stand for "not found".
  return false;
}

}  // namespace fx
