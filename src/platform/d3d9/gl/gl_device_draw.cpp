// The gl device's textures, buffers, copies, queries and fixed-function
// draws. Everything here runs on the device's thread with its lock held;
// resources keep their contents in memory and are uploaded when first used
// after a change.
#include <algorithm>
#include <cstring>

#include "base/log/LogMgr.h"
#include "platform/d3d9/gl/gl_device.h"
#include "platform/d3d9/gl/gl_ffp.h"

namespace d3d9 {

namespace {

// S3TC and anisotropic filtering are extensions to OpenGL 3.3 core, so their tokens are spelled
// out here. The RGBA form of DXT1 keeps the transparent texel that a three-colour block can hold;
// the RGB form would make it opaque.
constexpr GLenum kDXT1 = 0x83F1;  // COMPRESSED_RGBA_S3TC_DXT1_EXT
constexpr GLenum kDXT3 = 0x83F2;
constexpr GLenum kDXT5 = 0x83F3;
constexpr GLenum kTextureMaxAnisotropy = 0x84FE;

// How a format's memory layout goes to and from OpenGL.
struct TexFormat {
  // Zero means the format has no OpenGL counterpart here. EnsureTexture, ReadSurface and
  // DoCopySurface test it before they touch OpenGL.
  GLenum internal = 0;
  GLenum format = 0;
  GLenum type = 0;
  // Where the red, green, blue and alpha a shader reads come from. It gives formats with fewer
  // channels the values Direct3D defines for the missing ones.
  GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
  // When this is set, internal, format and type describe the decoded 32-bit pixels instead, so one
  // entry serves both the compressed upload and the software path.
  GLenum compressed = 0;  // S3TC format, decoded in software without S3TC
};

// Maps a Direct3D format to its OpenGL storage, the layout of its bytes in memory and the channel
// swizzle. The layout fields must match memory exactly, because uploads and ReadSurface pass the
// bytes through unconverted.
TexFormat TexFormatOf(D3DFORMAT f) {
  TexFormat t;
  auto set = [&](GLenum i, GLenum fmt, GLenum type, GLint r = GL_RED, GLint g = GL_GREEN,
                 GLint b = GL_BLUE, GLint a = GL_ALPHA) {
    t.internal = i;
    t.format = fmt;
    t.type = type;
    t.swizzle[0] = r;
    t.swizzle[1] = g;
    t.swizzle[2] = b;
    t.swizzle[3] = a;
  };
  switch (f) {
    // With BGRA and the reversed packed type, OpenGL reads a whole 32-bit value from its top bits
    // down as alpha, red, green, blue. That is 0xAARRGGBB, so 0x80FF0000 arrives as
    // half-transparent red.
    case D3DFMT_A8R8G8B8: set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV); break;
    // The X byte of memory may hold anything, so alpha is swizzled to one instead of being read
    // from it. The other X formats below do the same.
    case D3DFMT_X8R8G8B8:
      set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
      break;
    case D3DFMT_A8B8G8R8: set(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE); break;
    case D3DFMT_X8B8G8R8: set(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_RED, GL_GREEN, GL_BLUE, GL_ONE); break;
    case D3DFMT_R8G8B8: set(GL_RGBA8, GL_BGR, GL_UNSIGNED_BYTE); break;
    case D3DFMT_R5G6B5: set(GL_RGBA8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, GL_RED, GL_GREEN, GL_BLUE, GL_ONE); break;
    case D3DFMT_X1R5G5B5:
      set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
      break;
    case D3DFMT_A1R5G5B5: set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV); break;
    case D3DFMT_A4R4G4B4: set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV); break;
    case D3DFMT_X4R4G4B4:
      set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
      break;
    case D3DFMT_A2R10G10B10: set(GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV); break;
    case D3DFMT_A2B10G10R10: set(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV); break;
    // The single stored channel lands in red; the swizzle moves it to alpha and leaves the colour
    // black.
    case D3DFMT_A8: set(GL_R8, GL_RED, GL_UNSIGNED_BYTE, GL_ZERO, GL_ZERO, GL_ZERO, GL_RED); break;
    // Luminance is one stored channel repeated into red, green and blue, since the core profile
    // has no luminance formats. A8L8 adds its second byte, stored in green, as alpha.
    case D3DFMT_L8: set(GL_R8, GL_RED, GL_UNSIGNED_BYTE, GL_RED, GL_RED, GL_RED, GL_ONE); break;
    case D3DFMT_A8L8: set(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, GL_RED, GL_RED, GL_RED, GL_GREEN); break;
    case D3DFMT_L16: set(GL_R16, GL_RED, GL_UNSIGNED_SHORT, GL_RED, GL_RED, GL_RED, GL_ONE); break;
    case D3DFMT_V8U8: set(GL_RG8_SNORM, GL_RG, GL_BYTE, GL_RED, GL_GREEN, GL_ONE, GL_ONE); break;
    case D3DFMT_G16R16: set(GL_RG16, GL_RG, GL_UNSIGNED_SHORT, GL_RED, GL_GREEN, GL_ONE, GL_ONE); break;
    case D3DFMT_A16B16G16R16: set(GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT); break;
    // Direct3D 9 reads the channels a one- or two-channel float format lacks as one, while OpenGL
    // would give zero for green and blue. The swizzle supplies the ones.
    case D3DFMT_R16F: set(GL_R16F, GL_RED, GL_HALF_FLOAT, GL_RED, GL_ONE, GL_ONE, GL_ONE); break;
    case D3DFMT_G16R16F: set(GL_RG16F, GL_RG, GL_HALF_FLOAT, GL_RED, GL_GREEN, GL_ONE, GL_ONE); break;
    case D3DFMT_A16B16G16R16F: set(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT); break;
    case D3DFMT_R32F: set(GL_R32F, GL_RED, GL_FLOAT, GL_RED, GL_ONE, GL_ONE, GL_ONE); break;
    case D3DFMT_G32R32F: set(GL_RG32F, GL_RG, GL_FLOAT, GL_RED, GL_GREEN, GL_ONE, GL_ONE); break;
    case D3DFMT_A32B32G32R32F: set(GL_RGBA32F, GL_RGBA, GL_FLOAT); break;
    case D3DFMT_DXT1:
      set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV);
      t.compressed = kDXT1;
      break;
    // DXT2 has the same block layout as DXT3 and DXT4 the same as DXT5; they differ just in
    // whether the colour is taken as premultiplied by alpha, which does not affect the upload.
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
      set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV);
      t.compressed = kDXT3;
      break;
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
      set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV);
      t.compressed = kDXT5;
      break;
    case D3DFMT_D24S8:
    case D3DFMT_D24FS8: set(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8); break;
    case D3DFMT_D24X8: set(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT); break;
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE: set(GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT); break;
    case D3DFMT_D32:
    case D3DFMT_D32F_LOCKABLE: set(GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT); break;
    // An unlisted format keeps internal at 0, which callers treat as unsupported.
    default: break;
  }
  return t;
}

GLint Address(DWORD mode) {
  switch (mode) {
    case D3DTADDRESS_MIRROR:
    // OpenGL 3.3 core has no mirror-once mode, so it shares the repeating mirror. The two agree
    // for coordinates from -1 to 1.
    case D3DTADDRESS_MIRRORONCE: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
  }
}

// Unknown values fall to GL_ALWAYS, so an unset comparison lets the fragment through. Depth and
// stencil tests both use this.
GLenum CompareFunc(DWORD f) {
  switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

// The alpha flag picks the factor for the alpha equation, where a colour factor stands for the
// alpha of the same source: SRCCOLOR becomes GL_SRC_ALPHA there. The BOTH... pairs are not handled
// here; ApplyRenderStates replaces them first.
GLenum BlendFactor(DWORD b, bool alpha) {
  switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return alpha ? GL_SRC_ALPHA : GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return alpha ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return alpha ? GL_DST_ALPHA : GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return alpha ? GL_ONE_MINUS_DST_ALPHA : GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR: return alpha ? GL_CONSTANT_ALPHA : GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR:
      return alpha ? GL_ONE_MINUS_CONSTANT_ALPHA : GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
  }
}

GLenum BlendOp(DWORD op) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

GLenum StencilOp(DWORD op) {
  switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    // The names cross over: Direct3D's INCRSAT clamps at the maximum, which is OpenGL's plain
    // GL_INCR, while Direct3D's INCR wraps around and needs GL_INCR_WRAP. The decrements follow
    // the same pattern.
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

GLenum PrimitiveMode(D3DPRIMITIVETYPE t) {
  switch (t) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
  }
}

// Float render and sampler states are stored as the bit pattern of the float in a DWORD. This
// reinterprets the bits rather than converting the number: 0x3F800000 gives 1.0f, where a cast
// would give 1065353216.0f. The memcpy avoids breaking the aliasing rules.
float Bits(DWORD v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// The attribute location of a declaration element, or -1.
int LocationOf(const D3DVERTEXELEMENT9& e) {
  // A result of -1 makes DoDraw skip the element. Positions and normals count with usage index 0,
  // colour 0 is diffuse and colour 1 specular, and texture coordinates 0 to 7 take consecutive
  // locations.
  switch (e.Usage) {
    case D3DDECLUSAGE_POSITION:
    case D3DDECLUSAGE_POSITIONT: return e.UsageIndex == 0 ? kAttrPosition : -1;
    case D3DDECLUSAGE_COLOR: return e.UsageIndex == 0 ? kAttrDiffuse : e.UsageIndex == 1 ? kAttrSpecular : -1;
    case D3DDECLUSAGE_TEXCOORD: return e.UsageIndex < 8 ? kAttrTexCoord0 + e.UsageIndex : -1;
    case D3DDECLUSAGE_NORMAL: return e.UsageIndex == 0 ? kAttrNormal : -1;
    default: return -1;
  }
}


// Counts the mip levels down to 1x1x1 by halving the largest dimension, rounding down. For
// 256x64x1 it halves 256 eight times and returns 9; for 5x3x1 it goes 5, 2, 1 and returns 3. A
// size of 1 gives 1.
UINT FullChain(UINT w, UINT h, UINT d) {
  UINT n = 1, m = std::max(w, std::max(h, d));
  while (m > 1) {
    m >>= 1;
    ++n;
  }
  return n;
}

}  // namespace

GLenum TargetOf(const TextureCore* t) {
  switch (t->ResourceType()) {
    case D3DRTYPE_CUBETEXTURE: return GL_TEXTURE_CUBE_MAP;
    case D3DRTYPE_VOLUMETEXTURE: return GL_TEXTURE_3D;
    default: return GL_TEXTURE_2D;
  }
}

// Unlike TargetOf, this accepts null and returns 0 for it. The kind becomes part of the program
// key, so a 2D and a cube texture on the same stage lead to different shaders.
int KindOf(const TextureCore* t) {
  if (!t) return 0;
  switch (t->ResourceType()) {
    case D3DRTYPE_CUBETEXTURE: return 3;
    case D3DRTYPE_VOLUMETEXTURE: return 4;
    default: return 2;
  }
}

// The alpha byte is the top one in the input but the last in the output. For example 0x80FF0000
// gives 1, 0, 0 and 128/255, about 0.502.
void ColorOf(D3DCOLOR c, float out[4]) {
  out[0] = ((c >> 16) & 255) / 255.0f;
  out[1] = ((c >> 8) & 255) / 255.0f;
  out[2] = (c & 255) / 255.0f;
  out[3] = ((c >> 24) & 255) / 255.0f;
}

// Plain matrix product a times b. With Direct3D's row vectors the left matrix is applied first, so
// world, view and projection are multiplied in that order.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float v = 0.0f;
      for (int k = 0; k < 4; ++k) v += a.m[i][k] * b.m[k][j];
      r.m[i][j] = v;
    }
  return r;
}

// The array is indexed directly by D3DTSS_ values. Transform flags and the texture kind are not
// copied here; DoDraw fills them in itself.
void CopyStageOps(const DWORD* t, FFPKey::Stage& st) {
  st.colorOp = t[D3DTSS_COLOROP];
  st.colorArg0 = t[D3DTSS_COLORARG0];
  st.colorArg1 = t[D3DTSS_COLORARG1];
  st.colorArg2 = t[D3DTSS_COLORARG2];
  st.alphaOp = t[D3DTSS_ALPHAOP];
  st.alphaArg0 = t[D3DTSS_ALPHAARG0];
  st.alphaArg1 = t[D3DTSS_ALPHAARG1];
  st.alphaArg2 = t[D3DTSS_ALPHAARG2];
  st.resultArg = t[D3DTSS_RESULTARG];
  st.texCoordIndex = t[D3DTSS_TEXCOORDINDEX];
}

// The size goes to OpenGL, whereas components is the number of values the data really carries,
// which the fixed-function key needs for texture coordinates. Normalized types map integers to
// 0..1 or -1..1; the others arrive as whole numbers converted to float.
AttribFormat AttribOf(BYTE type) {
  switch (type) {
    case D3DDECLTYPE_FLOAT1: return {1, GL_FLOAT, GL_FALSE, 1};
    case D3DDECLTYPE_FLOAT2: return {2, GL_FLOAT, GL_FALSE, 2};
    case D3DDECLTYPE_FLOAT3: return {3, GL_FLOAT, GL_FALSE, 3};
    case D3DDECLTYPE_FLOAT4: return {4, GL_FLOAT, GL_FALSE, 4};
    // GL_BGRA as the size makes OpenGL swap red and blue while fetching, matching the byte order
    // of a D3DCOLOR. OpenGL accepts it for bytes only when the attribute is normalized.
    case D3DDECLTYPE_D3DCOLOR: return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4};
    case D3DDECLTYPE_UBYTE4: return {4, GL_UNSIGNED_BYTE, GL_FALSE, 4};
    case D3DDECLTYPE_UBYTE4N: return {4, GL_UNSIGNED_BYTE, GL_TRUE, 4};
    case D3DDECLTYPE_SHORT2: return {2, GL_SHORT, GL_FALSE, 2};
    case D3DDECLTYPE_SHORT4: return {4, GL_SHORT, GL_FALSE, 4};
    case D3DDECLTYPE_SHORT2N: return {2, GL_SHORT, GL_TRUE, 2};
    case D3DDECLTYPE_SHORT4N: return {4, GL_SHORT, GL_TRUE, 4};
    case D3DDECLTYPE_USHORT2N: return {2, GL_UNSIGNED_SHORT, GL_TRUE, 2};
    case D3DDECLTYPE_USHORT4N: return {4, GL_UNSIGNED_SHORT, GL_TRUE, 4};
    // OpenGL requires size 4 for the packed 2_10_10_10 types, although just three of the fields
    // carry data, hence 3 components.
    case D3DDECLTYPE_UDEC3: return {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE, 3};
    case D3DDECLTYPE_DEC3N: return {4, GL_INT_2_10_10_10_REV, GL_TRUE, 3};
    case D3DDECLTYPE_FLOAT16_2: return {2, GL_HALF_FLOAT, GL_FALSE, 2};
    case D3DDECLTYPE_FLOAT16_4: return {4, GL_HALF_FLOAT, GL_FALSE, 4};
    default: return {0, 0, GL_FALSE, 0};
  }
}

// ---------------------------------------------------------------------------
// Textures and buffers.

bool GLDevice::EnsureTexture(TextureCore* t) {
  // The texture ends up bound to the active texture unit, so the caller must select the unit
  // beforehand. Returns false without creating a name when the format has no counterpart.
  TexFormat f = TexFormatOf(t->Format());
  if (!f.internal) return false;
  GLenum target = TargetOf(t);
  bool created = false;
  if (!t->backendName) {
    GLuint name = 0;
    m_gl.GenTextures(1, &name);
    t->backendName = name;
    created = true;
  }
  m_gl.BindTexture(target, t->backendName);
  // Render targets and depth textures have their contents in OpenGL, so they get storage once and
  // are not uploaded from memory. Other textures have their contents in memory and are uploaded
  // again when the version moves on.
  bool resident = t->IsRenderTarget() || t->IsDepthStencil();
  // A texture with generated mips gets room for the full chain, whatever number of levels it
  // reports to the application.
  UINT glLevels = t->AutoGenMips() ? FullChain(t->Width(), t->Height(), t->Depth()) : t->Levels();
  if (created) {
    m_gl.TexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // The range of levels must match the levels that get storage. OpenGL's default maximum is
    // 1000, which would leave a texture with a short chain incomplete for mipmapped filters.
    m_gl.TexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(glLevels - 1));
    if (!t->IsDepthStencil()) m_gl.TexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, f.swizzle);
    t->backendName2 = 0;  // the level SetLOD asked for, as applied
  }
  if (resident) {
    if (created) {
      for (UINT face = 0; face < t->Faces(); ++face)
        for (UINT l = 0; l < glLevels; ++l) {
          // The six cube faces have consecutive targets starting at positive X, in the same order
          // as the Direct3D faces, so the face number can be added.
          GLenum tt = target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
          // Null data allocates the level and leaves its contents undefined until something is
          // drawn, cleared or copied into it. The max keeps the smaller side at 1: level 3 of a
          // 16x4 texture is 2x1.
          m_gl.TexImage2D(tt, static_cast<GLint>(l), static_cast<GLint>(f.internal),
                          static_cast<GLsizei>(std::max(1u, t->Width() >> l)),
                          static_cast<GLsizei>(std::max(1u, t->Height() >> l)), 0, f.format,
                          f.type, nullptr);
        }
    }
  } else if (created || t->uploadedVersion != t->Version()) {
    // Only the levels held in memory are uploaded. For a texture with generated mips the rest of
    // the chain comes from GenerateMipmap below.
    UINT upLevels = t->Levels();
    std::vector<uint32_t> decoded;
    // Blocks are decoded to 32-bit pixels when the S3TC extension is absent, and for volumes in
    // either case, since that extension covers 2D images and cube faces but not 3D ones.
    bool decode = f.compressed && (!m_s3tc || target == GL_TEXTURE_3D);
    for (UINT face = 0; face < t->Faces(); ++face) {
      for (UINT l = 0; l < upLevels; ++l) {
        GLsizei w = static_cast<GLsizei>(std::max(1u, t->Width() >> l));
        GLsizei h = static_cast<GLsizei>(std::max(1u, t->Height() >> l));
        if (target == GL_TEXTURE_3D) {
          VolumeImpl* v = t->Volume(l);
          GLsizei d = static_cast<GLsizei>(v->Desc().Depth);
          const uint8_t* data = v->Data().data();
          if (decode) {
            // Volume slices are decoded one after another into a tightly packed array of w * h * d
            // pixels. The source steps by the slice pitch, the result by w * h pixels.
            decoded.resize(static_cast<size_t>(w) * h * d);
            for (GLsizei z = 0; z < d; ++z)
              ReadPixelsARGB(t->Format(), data + static_cast<size_t>(z) * v->SlicePitch(),
                             v->RowPitch(), 0, 0, static_cast<UINT>(w), static_cast<UINT>(h),
                             decoded.data() + static_cast<size_t>(z) * w * h);
            data = reinterpret_cast<const uint8_t*>(decoded.data());
          }
          // No unpack row length is set, so rows must lie as OpenGL's default layout expects: w
          // pixels, padded to the unpack alignment. Code that changes GL_UNPACK_ROW_LENGTH has to
          // put it back to 0, as DoCopySurface does.
          m_gl.TexImage3D(target, static_cast<GLint>(l), static_cast<GLint>(f.internal), w, h, d, 0,
                          f.format, f.type, data);
          continue;
        }
        SurfaceImpl* s = t->Surface(face, l);
        GLenum tt = target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
        const std::vector<uint8_t>& data = s->Data();
        if (f.compressed && !decode) {
          // The size passed must equal the block data of the level exactly, or OpenGL rejects the
          // upload. A 4x4 DXT1 level is one block of 8 bytes; DXT3 and DXT5 take 16.
          m_gl.CompressedTexImage2D(tt, static_cast<GLint>(l), f.compressed, w, h, 0,
                                    static_cast<GLsizei>(data.size()), data.data());
        } else if (decode) {
          decoded.resize(static_cast<size_t>(w) * h);
          ReadPixelsARGB(t->Format(), data.data(), s->Pitch(), 0, 0, static_cast<UINT>(w),
                         static_cast<UINT>(h), decoded.data());
          m_gl.TexImage2D(tt, static_cast<GLint>(l), static_cast<GLint>(f.internal), w, h, 0,
                          f.format, f.type, decoded.data());
        } else {
          m_gl.TexImage2D(tt, static_cast<GLint>(l), static_cast<GLint>(f.internal), w, h, 0,
                          f.format, f.type, data.data());
        }
      }
    }
    // Recorded after the whole texture went up, so the next call skips the upload until the
    // version changes again. The smaller generated levels now show the old contents, hence
    // mipsStale.
    t->uploadedVersion = t->Version();
    if (t->AutoGenMips()) t->mipsStale = true;
  }
  // The chain is rebuilt when memory was uploaded, or when a draw, copy or fill wrote to the
  // texture as a target. Doing it here, at the next use, lets many draws into a target cost one
  // regeneration.
  if (t->AutoGenMips() && (t->mipsStale || t->targetWritten)) {
    m_gl.GenerateMipmap(target);
    t->mipsStale = false;
    t->targetWritten = false;
  }
  // The level set through SetLOD becomes OpenGL's base level, which hides the more detailed levels
  // from sampling. backendName2 remembers the applied value, so the parameter is sent just when it
  // changes.
  if (t->backendName2 != t->lod) {
    m_gl.TexParameteri(target, GL_TEXTURE_BASE_LEVEL, static_cast<GLint>(t->lod));
    t->backendName2 = t->lod;
  }
  return true;
}

template <class B>
GLuint GLDevice::EnsureBuffer(B* b) {
  // Zero stands for nothing uploaded yet, so a buffer's Version() must differ from 0 for its first
  // contents to go up.
  if (!b->backendName) {
    GLuint name = 0;
    m_gl.GenBuffers(1, &name);
    b->backendName = name;
    b->uploadedVersion = 0;
  }
  if (b->uploadedVersion != b->Version()) {
    // Index buffers are uploaded through GL_ARRAY_BUFFER as well. The element array binding
    // belongs to the bound vertex array object, and using it here would change the index source of
    // that object. The previous array buffer binding is lost when an upload happens.
    m_gl.BindBuffer(GL_ARRAY_BUFFER, b->backendName);
    m_gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(b->Data().size()), b->Data().data(),
                    (b->Usage() & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    b->uploadedVersion = b->Version();
  }
  return b->backendName;
}

void GLDevice::DoEvictManaged() {
  // Managed textures and buffers give up their OpenGL copies; the next use
  // uploads them again from memory.
  for (ResourceCore* r : m_resources) {
    // Managed resources keep their contents in memory, so dropping the OpenGL copy loses nothing.
    // Those without a name have nothing to give up.
    if (r->Pool() != D3DPOOL_MANAGED || !r->backendName) continue;
    if (r->ResourceType() == D3DRTYPE_VERTEXBUFFER || r->ResourceType() == D3DRTYPE_INDEXBUFFER)
      m_pendingBuffers.push_back(r->backendName);
    else
      m_pendingTextures.push_back(r->backendName);
    // The name is cleared as soon as it is queued, so it cannot be used or queued a second time.
    // The zero name makes EnsureTexture and EnsureBuffer create and fill a new object.
    r->backendName = 0;
    r->uploadedVersion = 0;
  }
  // OpenGL names can be deleted only with the context current, so the names were queued;
  // MakeCurrent works the queue off. On another thread they wait for the device thread's next
  // MakeCurrent.
  if (OnOwnerThread()) MakeCurrent();
}

// ---------------------------------------------------------------------------
// Copies.

bool GLDevice::ReadSurface(SurfaceImpl* s, const RECT& r, uint8_t* out, UINT pitch,
                           D3DFORMAT format) {
  TexFormat f = TexFormatOf(format);
  UINT bpp = D3DFormatBits(format) / 8;
  // The format tests come before the bind, so a refused format leaves the bindings alone, and a
  // pixel size of 0 is caught before the division below. Compressed formats cannot be read as
  // pixels.
  if (!f.internal || f.compressed || bpp == 0 || !BindSurfaceForRead(s)) return false;
  // The row length is counted in pixels, not bytes: a pitch of 1024 bytes at 4 bytes per pixel
  // becomes 256. It lets a narrow rectangle land in a wider surface with the rest of each row
  // untouched.
  m_gl.PixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(pitch / bpp));
  // The rectangle is used without flipping, because targets keep their top row first. Callers
  // restore the draw framebuffer themselves after this method.
  m_gl.ReadPixels(r.left, r.top, r.right - r.left, r.bottom - r.top, f.format, f.type, out);
  m_gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
  m_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return true;
}

void GLDevice::DoCopySurface(SurfaceImpl* src, const RECT& sr, SurfaceImpl* dst, const RECT& dr,
                             D3DTEXTUREFILTERTYPE filter) {
  // Four cases follow from where the two surfaces live: memory to memory goes to the base class,
  // OpenGL to memory is a pixel read, and the two cases that end in OpenGL share a framebuffer
  // blit.
  bool srcGL = IsResident(src), dstGL = IsResident(dst);
  if (!srcGL && !dstGL) {
    DeviceBase::DoCopySurface(src, sr, dst, dr, filter);
    return;
  }
  if (!MakeCurrent()) return;
  if (srcGL && !dstGL) {
    // Into memory: same size and format (the common checks saw to it).
    UINT bpp = D3DFormatBits(dst->Desc().Format) / 8;
    std::vector<uint8_t>& data = dst->Data();
    // The output pointer is moved to the top left pixel of the destination rectangle. At left 8,
    // top 2, pitch 1024 and 4 bytes per pixel it starts 2080 bytes in.
    ReadSurface(src, sr, data.data() + static_cast<size_t>(dr.top) * dst->Pitch() + dr.left * bpp,
                dst->Pitch(), dst->Desc().Format);
    dst->Touch(&dr);
    m_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFbo);
    return;
  }
  // OpenGL ignores a mask bit when the buffer is missing from either framebuffer, so the stencil
  // bit does no harm for depth formats without stencil. The attachment point, in contrast, must
  // fit the format.
  GLbitfield mask = src->IsDepthStencil() ? (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)
                                          : GL_COLOR_BUFFER_BIT;
  GLenum attachment = src->IsDepthStencil() ? (D3DFormatStencilBits(src->Desc().Format)
                                                   ? GL_DEPTH_STENCIL_ATTACHMENT
                                                   : GL_DEPTH_ATTACHMENT)
                                            : GL_COLOR_ATTACHMENT0;
  // Rectangle in the read framebuffer. It equals the source rectangle unless the pixels go through
  // the scratch texture, which holds nothing but that rectangle.
  RECT from = sr;
  m_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
  if (srcGL) {
    // OpenGL refuses to blit from a multisampled framebuffer between rectangles of different size,
    // so that case reads from the resolved copy. At equal size the blit resolves by itself.
    if (src->Desc().MultiSampleType >= D3DMULTISAMPLE_2_SAMPLES &&
        (sr.right - sr.left != dr.right - dr.left || sr.bottom - sr.top != dr.bottom - dr.top)) {
      // A multisampled source is resolved before it is scaled.
      BindSurfaceForRead(src);
    } else {
      Attach(GL_READ_FRAMEBUFFER, attachment, src);
    }
  } else {
    // From memory into a target: through a scratch texture.
    TexFormat f = TexFormatOf(src->Desc().Format);
    if (!f.internal || f.compressed) return;
    LONG w = sr.right - sr.left, h = sr.bottom - sr.top;
    UINT bpp = D3DFormatBits(src->Desc().Format) / 8;
    m_gl.BindTexture(GL_TEXTURE_2D, m_tempTex);
    // The row length makes OpenGL step over the parts of each row outside the rectangle. It must
    // go back to 0 after the upload, because EnsureTexture uploads with the default.
    m_gl.PixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(src->Pitch() / bpp));
    const uint8_t* data =
        src->Data().data() + static_cast<size_t>(sr.top) * src->Pitch() + sr.left * bpp;
    m_gl.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(f.internal), w, h, 0, f.format, f.type, data);
    m_gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    m_gl.TexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, f.swizzle);
    m_gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_tempTex, 0);
    // The scratch texture starts at the rectangle's corner. A source of (16, 32) to (48, 64) is
    // therefore read as (0, 0) to (32, 32).
    from = RECT{0, 0, w, h};
  }
  // The read buffer is a setting of the framebuffer object. A depth copy has no colour attachment,
  // and naming one as the read buffer would make the framebuffer incomplete.
  m_gl.ReadBuffer(src->IsDepthStencil() ? GL_NONE : GL_COLOR_ATTACHMENT0);
  m_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_copyFbo);
  Attach(GL_DRAW_FRAMEBUFFER, attachment, dst);
  if (!src->IsDepthStencil()) {
    GLenum buffer = GL_COLOR_ATTACHMENT0;
    m_gl.DrawBuffers(1, &buffer);
  }
  // The scissor test also clips blits, so a rectangle left over from an earlier draw would cut the
  // copy. ApplyRenderStates sets the test again for the next draw.
  m_gl.Disable(GL_SCISSOR_TEST);
  m_gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  bool scaled = sr.right - sr.left != dr.right - dr.left || sr.bottom - sr.top != dr.bottom - dr.top;
  // Linear filtering is used for scaled colour copies alone. OpenGL rejects it for depth and
  // stencil, and at equal size it would change nothing.
  m_gl.BlitFramebuffer(from.left, from.top, from.right, from.bottom, dr.left, dr.top, dr.right,
                       dr.bottom, mask,
                       (filter == D3DTEXF_LINEAR && scaled && mask == GL_COLOR_BUFFER_BIT)
                           ? GL_LINEAR
                           : GL_NEAREST);
  // Detached so that a colour surface does not stay beside the depth surface of a later copy.
  // DoColorFill uses the same framebuffer and does likewise.
  Attach(GL_DRAW_FRAMEBUFFER, attachment, nullptr);
  Attach(GL_READ_FRAMEBUFFER, attachment, nullptr);
  m_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  m_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFbo);
  // Tells EnsureTexture that generated mip levels no longer match the top level.
  if (dst->Texture()) dst->Texture()->targetWritten = true;
}

void GLDevice::DoColorFill(SurfaceImpl* s, const RECT& r, D3DCOLOR color) {
  if (!IsResident(s)) {
    DeviceBase::DoColorFill(s, r, color);
    return;
  }
  // Without the context the fill is dropped silently, as the method has no result to report it.
  if (!MakeCurrent()) return;
  m_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_copyFbo);
  Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, s);
  GLenum buffer = GL_COLOR_ATTACHMENT0;
  m_gl.DrawBuffers(1, &buffer);
  float c[4];
  ColorOf(color, c);
  // Clears obey the colour mask, so a channel switched off by an earlier draw would otherwise keep
  // its old value. Draws set their own masks in ApplyRenderStates.
  m_gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  m_gl.ClearColor(c[0], c[1], c[2], c[3]);
  // A clear covers the whole framebuffer except where the scissor test limits it, which is how the
  // fill keeps to the rectangle.
  m_gl.Enable(GL_SCISSOR_TEST);
  m_gl.Scissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
  m_gl.Clear(GL_COLOR_BUFFER_BIT);
  m_gl.Disable(GL_SCISSOR_TEST);
  Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, nullptr);
  m_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFbo);
  if (s->Texture()) s->Texture()->targetWritten = true;
}

HRESULT GLDevice::DoReadRenderTarget(SurfaceImpl* target, SurfaceImpl* dst) {
  const D3DSURFACE_DESC& d = target->Desc();
  std::vector<uint8_t>& out = dst->Data();
  if (!OnOwnerThread()) {
    // Another thread (the game worker, the level loader) reads what was
    // presented last; OpenGL belongs to the device's thread. From now on
    // every Present keeps a copy.
    m_keepFrameCopy = true;
    // The kept frame serves a reader just when it asks for the back buffer, at the size of that
    // frame and in a 32-bit format. Until a Present has kept a copy, m_frameW and m_frameH are 0
    // and the test fails.
    if (target == BackBufferSurface() && m_frameW == d.Width && m_frameH == d.Height &&
        (d.Format == D3DFMT_A8R8G8B8 || d.Format == D3DFMT_X8R8G8B8)) {
      for (UINT y = 0; y < d.Height; ++y)
        std::memcpy(&out[static_cast<size_t>(y) * dst->Pitch()],
                    &m_frameCopy[static_cast<size_t>(y) * d.Width * 4], d.Width * 4);
    } else {
      // With no matching frame the caller gets zeroed pixels and still D3D_OK, so a zero image
      // from another thread can mean that no copy exists yet.
      std::fill(out.begin(), out.end(), 0);
    }
    dst->Touch(nullptr);
    return D3D_OK;
  }
  if (!MakeCurrent()) return D3DERR_DRIVERINTERNALERROR;
  RECT whole{0, 0, static_cast<LONG>(d.Width), static_cast<LONG>(d.Height)};
  bool ok = ReadSurface(target, whole, out.data(), dst->Pitch(), dst->Desc().Format);
  // Reading can go through a resolve, which needs the draw binding; later draws expect m_drawFbo
  // there.
  m_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFbo);
  dst->Touch(nullptr);
  return ok ? D3D_OK : D3DERR_INVALIDCALL;
}

// ---------------------------------------------------------------------------
// Queries.

void GLDevice::DoQueryIssue(QueryImpl* q, DWORD flags) {
  // Query types other than occlusion, and calls made where OpenGL cannot be used, get the base
  // class's handling. MakeCurrent is tried just for occlusion queries.
  if (q->GetType() != D3DQUERYTYPE_OCCLUSION || !MakeCurrent()) {
    DeviceBase::DoQueryIssue(q, flags);
    return;
  }
  if (!q->backendName) {
    GLuint name = 0;
    m_gl.GenQueries(1, &name);
    q->backendName = name;
  }
  if (flags == D3DISSUE_BEGIN) {
    // OpenGL allows one active query per target, so beginning again without an end first closes
    // the running one. Reusing the same name then discards its count.
    if (q->begun) m_gl.EndQuery(GL_SAMPLES_PASSED);
    m_gl.BeginQuery(GL_SAMPLES_PASSED, q->backendName);
    q->begun = true;
  } else if (q->begun) {
    // An end without a begin changes nothing, since ending an inactive query is an OpenGL error.
    // issued marks a result that DoQueryGetData still has to fetch.
    m_gl.EndQuery(GL_SAMPLES_PASSED);
    q->begun = false;
    q->issued = true;
  }
}

HRESULT GLDevice::DoQueryGetData(QueryImpl* q, void* data, DWORD size, DWORD flags) {
  if (q->GetType() != D3DQUERYTYPE_OCCLUSION || !q->backendName || !q->issued ||
      !OnOwnerThread()) {
    // Nothing outstanding on OpenGL: the last result (or the simulated one).
    if (!q->backendName) return DeviceBase::DoQueryGetData(q, data, size, flags);
    // The result is copied as at most 4 bytes, however large the caller's buffer is, and a null
    // pointer just polls the state.
    if (data) std::memcpy(data, &q->result, std::min<DWORD>(size, 4));
    return S_OK;
  }
  MakeCurrent();
  GLuint available = 0;
  m_gl.GetQueryObjectuiv(q->backendName, GL_QUERY_RESULT_AVAILABLE, &available);
  // Asking for availability first keeps this call from blocking: fetching the result directly
  // would wait for the GPU. The flush, made on request, gets queued commands moving so that a
  // polling loop ends.
  if (!available) {
    if (flags & D3DGETDATA_FLUSH) m_gl.Flush();
    return S_FALSE;
  }
  GLuint samples = 0;
  m_gl.GetQueryObjectuiv(q->backendName, GL_QUERY_RESULT, &samples);
  q->result = samples;
  // The result is now cached, so further calls return it without going to OpenGL until the query
  // is issued again.
  q->issued = false;
  if (data) std::memcpy(data, &q->result, std::min<DWORD>(size, 4));
  return S_OK;
}

void GLDevice::OnQueryDestroyed(QueryImpl* q) {
  if (!q->backendName) return;
  // Destruction can happen on a thread that does not own the context, so the name is queued for
  // deletion rather than deleted here.
  m_pendingQueries.push_back(q->backendName);
  q->backendName = 0;
}

// ---------------------------------------------------------------------------
// Fixed-function draws.

void GLDevice::ConfigureSampler(int stage, TextureCore* t) {
  // Fills the stage's sampler object, whose settings take the place of the texture's own while it
  // is bound. One texture can therefore be sampled with different states on two stages.
  const DWORD* ss = m_ss[stage];
  GLuint s = m_samplers[stage];
  auto linear = [](DWORD f) { return f == D3DTEXF_LINEAR || f == D3DTEXF_ANISOTROPIC ||
                                     f == D3DTEXF_PYRAMIDALQUAD || f == D3DTEXF_GAUSSIANQUAD; };
  bool minLinear = linear(ss[D3DSAMP_MINFILTER]);
  GLint min = minLinear ? GL_LINEAR : GL_NEAREST;
  // A mipmapped filter is chosen only when the texture has more than one level to offer. With
  // MIPFILTER at none, the plain filter keeps sampling on the base level. Linear minification with
  // point mips gives GL_LINEAR_MIPMAP_NEAREST.
  bool mips = t->Levels() > 1 || t->AutoGenMips();
  if (mips && ss[D3DSAMP_MIPFILTER] == D3DTEXF_POINT)
    min = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  else if (mips && ss[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR)
    min = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  m_gl.SamplerParameteri(s, GL_TEXTURE_MIN_FILTER, min);
  m_gl.SamplerParameteri(s, GL_TEXTURE_MAG_FILTER, linear(ss[D3DSAMP_MAGFILTER]) ? GL_LINEAR : GL_NEAREST);
  m_gl.SamplerParameteri(s, GL_TEXTURE_WRAP_S, Address(ss[D3DSAMP_ADDRESSU]));
  m_gl.SamplerParameteri(s, GL_TEXTURE_WRAP_T, Address(ss[D3DSAMP_ADDRESSV]));
  m_gl.SamplerParameteri(s, GL_TEXTURE_WRAP_R, Address(ss[D3DSAMP_ADDRESSW]));
  float border[4];
  ColorOf(ss[D3DSAMP_BORDERCOLOR], border);
  m_gl.SamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, border);
  m_gl.SamplerParameterf(s, GL_TEXTURE_LOD_BIAS, Bits(ss[D3DSAMP_MIPMAPLODBIAS]));
  // Despite its name, MAXMIPLEVEL is the most detailed level allowed, so it becomes the lower LOD
  // limit. A value of 2 keeps levels 0 and 1 out of use.
  m_gl.SamplerParameterf(s, GL_TEXTURE_MIN_LOD, static_cast<float>(ss[D3DSAMP_MAXMIPLEVEL]));
  if (m_anisotropy) {
    bool aniso = ss[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC || ss[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC;
    DWORD maxAniso = std::max<DWORD>(1, m_d3d->Adapter().caps.MaxAnisotropy);
    // The request is held between 1 and the adapter's limit: 16 on an adapter that allows 8 gives
    // 8, and 0 gives 1. Without an anisotropic filter the level goes back to 1, since the sampler
    // object remembers the previous one.
    float level = aniso ? static_cast<float>(std::min(std::max<DWORD>(1, ss[D3DSAMP_MAXANISOTROPY]), maxAniso)) : 1.0f;
    m_gl.SamplerParameterf(s, kTextureMaxAnisotropy, level);
  }
}

void GLDevice::ApplyRenderStates() {
  // The OpenGL state is rebuilt from the render states for each draw, enables and disables alike.
  // Copies and fills may therefore change masks and the scissor test without restoring them.
  const DWORD* rs = m_rs;
  // Depth.
  if (rs[D3DRS_ZENABLE] != D3DZB_FALSE && m_ds) {
    m_gl.Enable(GL_DEPTH_TEST);
    m_gl.DepthFunc(CompareFunc(rs[D3DRS_ZFUNC]));
    m_gl.DepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
  } else {
    // With the test disabled OpenGL writes no depth either, so the depth mask needs no change
    // here.
    m_gl.Disable(GL_DEPTH_TEST);
  }
  float bias = Bits(rs[D3DRS_DEPTHBIAS]), slope = Bits(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
  if ((bias != 0.0f || slope != 0.0f) && m_ds) {
    // Direct3D gives the bias as a depth value in 0..1, OpenGL in steps of the depth buffer, so it
    // is multiplied by the number of steps. On a 24-bit buffer a bias of 0.0001 becomes about 1678
    // units. The slope factor passes unchanged.
    float units = D3DFormatBits(m_ds->Desc().Format) == 16 ? 65535.0f : 16777215.0f;
    m_gl.Enable(GL_POLYGON_OFFSET_FILL);
    m_gl.Enable(GL_POLYGON_OFFSET_LINE);
    m_gl.PolygonOffset(slope, bias * units);
  } else {
    m_gl.Disable(GL_POLYGON_OFFSET_FILL);
    m_gl.Disable(GL_POLYGON_OFFSET_LINE);
  }
  // Blending.
  if (rs[D3DRS_ALPHABLENDENABLE]) {
    m_gl.Enable(GL_BLEND);
    DWORD src = rs[D3DRS_SRCBLEND], dst = rs[D3DRS_DESTBLEND];
    // The two BOTH... values set source and destination together and override the destination
    // state. They are replaced before the alpha factors are copied, so alpha follows the
    // replacement too.
    if (src == D3DBLEND_BOTHSRCALPHA) {
      src = D3DBLEND_SRCALPHA;
      dst = D3DBLEND_INVSRCALPHA;
    } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
      src = D3DBLEND_INVSRCALPHA;
      dst = D3DBLEND_SRCALPHA;
    }
    // Alpha blends with the colour's factors and operation unless separate alpha blending is
    // enabled.
    DWORD srcA = src, dstA = dst, opA = rs[D3DRS_BLENDOP];
    if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
      srcA = rs[D3DRS_SRCBLENDALPHA];
      dstA = rs[D3DRS_DESTBLENDALPHA];
      opA = rs[D3DRS_BLENDOPALPHA];
    }
    m_gl.BlendFuncSeparate(BlendFactor(src, false), BlendFactor(dst, false),
                           BlendFactor(srcA, true), BlendFactor(dstA, true));
    m_gl.BlendEquationSeparate(BlendOp(rs[D3DRS_BLENDOP]), BlendOp(opA));
    float c[4];
    ColorOf(rs[D3DRS_BLENDFACTOR], c);
    m_gl.BlendColor(c[0], c[1], c[2], c[3]);
  } else {
    m_gl.Disable(GL_BLEND);
  }
  // Colour writes of target 0 and, each by its own state, targets 1 to 3.
  static const D3DRENDERSTATETYPE kWriteStates[4] = {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1,
                                                     D3DRS_COLORWRITEENABLE2, D3DRS_COLORWRITEENABLE3};
  // The mask is set per target, which replaces whatever a ColorMask call in a copy or fill set for
  // the targets together.
  for (GLuint i = 0; i < 4; ++i) {
    const DWORD mask = rs[kWriteStates[i]];
    m_gl.ColorMaski(i, (mask & D3DCOLORWRITEENABLE_RED) != 0, (mask & D3DCOLORWRITEENABLE_GREEN) != 0,
                    (mask & D3DCOLORWRITEENABLE_BLUE) != 0, (mask & D3DCOLORWRITEENABLE_ALPHA) != 0);
  }
  // Culling. Targets keep the platform's rows (y down), which turns the
  // platform's clockwise into OpenGL's counter-clockwise.
  m_gl.FrontFace(GL_CCW);
  switch (rs[D3DRS_CULLMODE]) {
    // Direct3D's clockwise faces are OpenGL's front faces here, so culling CW culls the front and
    // culling CCW the back.
    case D3DCULL_CW:
      m_gl.Enable(GL_CULL_FACE);
      m_gl.CullFace(GL_FRONT);
      break;
    case D3DCULL_CCW:
      m_gl.Enable(GL_CULL_FACE);
      m_gl.CullFace(GL_BACK);
      break;
    default: m_gl.Disable(GL_CULL_FACE); break;
  }
  m_gl.PolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                                      : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                                : GL_FILL);
  if (rs[D3DRS_SCISSORTESTENABLE]) {
    m_gl.Enable(GL_SCISSOR_TEST);
    // A negative size is an OpenGL error that would leave the previous rectangle in force. Clamped
    // to 0, an inverted rectangle draws nothing.
    m_gl.Scissor(m_scissor.left, m_scissor.top, std::max<LONG>(0, m_scissor.right - m_scissor.left),
                 std::max<LONG>(0, m_scissor.bottom - m_scissor.top));
  } else {
    m_gl.Disable(GL_SCISSOR_TEST);
  }
  // Stencil: the clockwise (front) faces use the normal states, the others
  // the CCW states when two-sided.
  if (rs[D3DRS_STENCILENABLE] && m_ds && D3DFormatStencilBits(m_ds->Desc().Format)) {
    m_gl.Enable(GL_STENCIL_TEST);
    // The reference and read mask have no CCW versions in Direct3D 9, so both faces share them, as
    // they do the write mask.
    GLint ref = static_cast<GLint>(rs[D3DRS_STENCILREF]);
    GLuint readMask = rs[D3DRS_STENCILMASK];
    bool twoSided = rs[D3DRS_TWOSIDEDSTENCILMODE] != 0;
    m_gl.StencilFuncSeparate(GL_FRONT, CompareFunc(rs[D3DRS_STENCILFUNC]), ref, readMask);
    m_gl.StencilOpSeparate(GL_FRONT, StencilOp(rs[D3DRS_STENCILFAIL]),
                           StencilOp(rs[D3DRS_STENCILZFAIL]), StencilOp(rs[D3DRS_STENCILPASS]));
    // Without two-sided mode the back faces repeat the front states, because OpenGL keeps separate
    // values for them that may stem from an earlier draw.
    DWORD f = twoSided ? D3DRS_CCW_STENCILFUNC : D3DRS_STENCILFUNC;
    DWORD o1 = twoSided ? D3DRS_CCW_STENCILFAIL : D3DRS_STENCILFAIL;
    DWORD o2 = twoSided ? D3DRS_CCW_STENCILZFAIL : D3DRS_STENCILZFAIL;
    DWORD o3 = twoSided ? D3DRS_CCW_STENCILPASS : D3DRS_STENCILPASS;
    m_gl.StencilFuncSeparate(GL_BACK, CompareFunc(rs[f]), ref, readMask);
    m_gl.StencilOpSeparate(GL_BACK, StencilOp(rs[o1]), StencilOp(rs[o2]), StencilOp(rs[o3]));
    m_gl.StencilMask(rs[D3DRS_STENCILWRITEMASK]);
  } else {
    m_gl.Disable(GL_STENCIL_TEST);
  }
  m_gl.Viewport(static_cast<GLint>(m_viewport.X), static_cast<GLint>(m_viewport.Y),
                static_cast<GLsizei>(m_viewport.Width), static_cast<GLsizei>(m_viewport.Height));
  m_gl.DepthRange(m_viewport.MinZ, m_viewport.MaxZ);
}

GLDevice::Program* GLDevice::ProgramFor(const std::string& vs, const std::string& fs) {
  // The cache key is the source text itself, so two state keys that generate the same shaders
  // share one program.
  std::string key = vs + fs;
  auto it = m_programs.find(key);
  // A failed program is stored with id 0 and answered with null from then on, so a bad shader is
  // compiled and logged once instead of on each draw.
  if (it != m_programs.end()) return it->second.id ? &it->second : nullptr;
  Program p;
  auto compile = [&](GLenum type, const std::string& src) -> GLuint {
    GLuint sh = m_gl.CreateShader(type);
    const char* text = src.c_str();
    m_gl.ShaderSource(sh, 1, &text, nullptr);
    m_gl.CompileShader(sh);
    GLint ok = 0;
    m_gl.GetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[1024] = {};
      m_gl.GetShaderInfoLog(sh, sizeof log, nullptr, log);
      ENGINE_LOG(3, "gl device: fixed-function shader does not compile: %s", log);
      m_gl.DeleteShader(sh);
      return 0;
    }
    return sh;
  };
  GLuint v = compile(GL_VERTEX_SHADER, vs), f = compile(GL_FRAGMENT_SHADER, fs);
  if (v && f) {
    p.id = m_gl.CreateProgram();
    m_gl.AttachShader(p.id, v);
    m_gl.AttachShader(p.id, f);
    m_gl.LinkProgram(p.id);
    GLint ok = 0;
    m_gl.GetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
      char log[1024] = {};
      m_gl.GetProgramInfoLog(p.id, sizeof log, nullptr, log);
      ENGINE_LOG(3, "gl device: fixed-function program does not link: %s", log);
      m_gl.DeleteProgram(p.id);
      p.id = 0;
    }
  }
  // The linked program holds its own code, and OpenGL frees an attached shader when its program is
  // deleted, so the names can be given up now.
  if (v) m_gl.DeleteShader(v);
  if (f) m_gl.DeleteShader(f);
  if (p.id) {
    // Uniform1i writes to the program in use, so it must be made current first. Locations of
    // uniforms the program lacks are -1, which the upload code checks.
    m_gl.UseProgram(p.id);
    p.viewport = m_gl.GetUniformLocation(p.id, "u_viewport");
    p.wvp = m_gl.GetUniformLocation(p.id, "u_wvp");
    p.texm = m_gl.GetUniformLocation(p.id, "u_texm");
    p.tfactor = m_gl.GetUniformLocation(p.id, "u_tfactor");
    p.alpharef = m_gl.GetUniformLocation(p.id, "u_alpharef");
    for (int i = 0; i < 8; ++i) {
      // Sampler s0 reads texture unit 0, s1 unit 1 and so on up to s7. The assignment stays with
      // the program, so it is made once.
      std::string name = "s" + std::to_string(i);
      GLint loc = m_gl.GetUniformLocation(p.id, name.c_str());
      if (loc >= 0) m_gl.Uniform1i(loc, i);
    }
  }
  // Copied into the map even on failure. Map elements do not move when others are inserted, so the
  // returned pointer stays valid while the entry exists.
  Program& stored = m_programs[key] = p;
  return stored.id ? &stored : nullptr;
}

// Applies the render states and draws with the program and vertex input
// bound.
void GLDevice::SubmitDraw(const DrawParams& d) {
  // The caller must have bound the program, the vertex array and the targets, and set
  // m_programOutputs for this program.
  ApplyRenderStates();
  ApplyDrawBuffers(m_programOutputs);
  GLenum mode = PrimitiveMode(d.type);
  // For indexed draws vertexCount is the number of indices, which is why it also sizes the upload
  // of user indices below.
  GLsizei count = static_cast<GLsizei>(d.vertexCount);
  if (d.indexed) {
    GLenum type;
    const void* offset;
    GLint base = 0;
    if (d.userIndices) {
      UINT size = d.userIndexFormat == D3DFMT_INDEX32 ? 4 : 2;
      type = size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
      // The element array binding is stored in the vertex array object that BeginVertexInputs
      // bound, so the indices must be bound after it.
      m_gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_upIbo);
      m_gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.vertexCount) * size,
                      d.userIndices, GL_STREAM_DRAW);
      offset = nullptr;
    } else {
      UINT size = m_indices->Format() == D3DFMT_INDEX32 ? 4 : 2;
      type = size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
      GLuint ib = EnsureBuffer(m_indices);
      m_gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib);
      // With an index buffer bound the pointer argument is a byte offset: start index 30 with
      // 16-bit indices gives 60.
      offset = reinterpret_cast<const void*>(static_cast<size_t>(d.startIndex) * size);
      base = d.baseVertex;
    }
    m_gl.DrawElementsBaseVertex(mode, count, type, offset, base);
  } else {
    // User vertices were uploaded from their first vertex, so drawing starts at 0; startVertex
    // applies to stream buffers.
    m_gl.DrawArrays(mode, d.userVertices ? 0 : static_cast<GLint>(d.startVertex), count);
  }
  // The textures behind the bound targets are marked so that EnsureTexture rebuilds generated mips
  // before they are sampled.
  for (auto* rt : m_rt)
    if (rt && rt->Texture()) rt->Texture()->targetWritten = true;
}

void GLDevice::BeginVertexInputs(const DrawParams& d) {
  m_gl.BindVertexArray(m_vao);
  // The vertex array object is shared by the draws, so attributes of the previous layout would
  // still be on and could read from a buffer that no longer fits.
  for (GLuint i = 0; i < 16; ++i) m_gl.DisableVertexAttribArray(i);
  if (d.userVertices) {
    // Indices count from the start of the user memory, so the upload has to include the vertices
    // below minIndex: a minIndex of 10 with 20 vertices uploads 30.
    size_t count = d.indexed ? static_cast<size_t>(d.minIndex) + d.numVertices : d.vertexCount;
    m_gl.BindBuffer(GL_ARRAY_BUFFER, m_upVbo);
    m_gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * d.userStride), d.userVertices,
                    GL_STREAM_DRAW);
  }
}

bool GLDevice::BindVertexInput(const DrawParams& d, const VertexLayout& layout, const D3DVERTEXELEMENT9& e,
                               const AttribFormat& af, GLuint location) {
  GLuint buffer;
  size_t base;
  GLsizei stride;
  if (d.userVertices) {
    // User memory supplies stream 0 alone; an element from another stream has no data.
    if (e.Stream != 0) return false;
    buffer = m_upVbo;
    base = 0;
    stride = static_cast<GLsizei>(d.userStride);
  } else {
    Stream& s = m_streams[e.Stream];
    if (!s.buffer) return false;
    // This comes before the bind below because an upload changes the array buffer binding, and
    // VertexAttribPointer records the buffer bound at that moment.
    buffer = EnsureBuffer(s.buffer);
    base = s.offset;
    // A stream set without a stride falls back to the size of a vertex in the layout's FVF.
    stride = static_cast<GLsizei>(s.stride ? s.stride : layout.fvfStride);
  }
  m_gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
  // The pointer argument is a byte offset into the bound buffer: the stream's offset plus the
  // element's place in the vertex. A stream offset of 64 and an element at 12 give 76.
  m_gl.VertexAttribPointer(location, af.size, af.type, af.normalized, stride,
                           reinterpret_cast<const void*>(base + e.Offset));
  m_gl.EnableVertexAttribArray(location);
  return true;
}

// The values go to the program in use, so UseProgram must come first.
void GLDevice::UploadDrawUniforms(GLint viewport, GLint wvp, GLint texm, GLint tfactor, GLint alpharef) {
  float vp[4] = {static_cast<float>(m_viewport.X), static_cast<float>(m_viewport.Y),
                 static_cast<float>(m_viewport.Width), static_cast<float>(m_viewport.Height)};
  if (viewport >= 0) m_gl.Uniform4fv(viewport, 1, vp);
  if (wvp >= 0) {
    D3DMATRIX m = Multiply(Multiply(m_transforms[D3DTS_WORLD], m_transforms[D3DTS_VIEW]),
                           m_transforms[D3DTS_PROJECTION]);
    // Sent without transposing: OpenGL reads the rows of the Direct3D matrix as columns, so matrix
    // times column vector in GLSL gives the same result as row vector times matrix.
    m_gl.UniformMatrix4fv(wvp, 1, GL_FALSE, &m.m[0][0]);
  }
  // Uploads eight matrices in one call, relying on the transforms for TEXTURE0 to TEXTURE7 lying
  // next to each other in m_transforms.
  if (texm >= 0) m_gl.UniformMatrix4fv(texm, 8, GL_FALSE, &m_transforms[D3DTS_TEXTURE0].m[0][0]);
  float tf[4];
  ColorOf(m_rs[D3DRS_TEXTUREFACTOR], tf);
  if (tfactor >= 0) m_gl.Uniform4fv(tfactor, 1, tf);
  // The reference stays in the 0..255 range, so 0x80 is sent as 128.0; higher bits are dropped.
  float ref[4] = {static_cast<float>(m_rs[D3DRS_ALPHAREF] & 0xFF), 0, 0, 0};
  if (alpharef >= 0) m_gl.Uniform4fv(alpharef, 1, ref);
}

// Translates the current state into an FFPKey, gets the program generated for that key and draws.
// The key must be complete before the sources are made, and failures on the way drop the draw
// without a report. With a vertex or pixel shader bound, DrawWithShaders takes over before the
// targets are bound.
void GLDevice::DoDraw(const DrawParams& d) {
  if (!MakeCurrent()) return;
  if (m_vs || m_ps) {
    DrawWithShaders(d);
    return;
  }
  if (!BindTargets()) return;
  VertexLayout layout;
  if (!CurrentLayout(&layout)) return;
  FFPKey key;
  key.pretransformed = layout.pretransformed;

  BeginVertexInputs(d);
  for (const D3DVERTEXELEMENT9& e : layout.elements) {
    int loc = LocationOf(e);
    AttribFormat af = AttribOf(e.Type);
    if (loc < 0 || af.size == 0) continue;
    // The key flags below are set only once the element has data bound, so the generated shader
    // does not count on an input that is switched off.
    if (!BindVertexInput(d, layout, e, af, static_cast<GLuint>(loc))) continue;
    if (loc == kAttrDiffuse) key.hasDiffuse = true;
    if (loc == kAttrSpecular) key.hasSpecular = true;
    if (loc == kAttrNormal) key.hasNormal = true;
    // Records how many coordinates the vertex supplies: a FLOAT2 at TEXCOORD1 sets texCoordSize[1]
    // to 2.
    if (loc >= kAttrTexCoord0 && loc < kAttrTexCoord0 + 8) key.texCoordSize[loc - kAttrTexCoord0] = af.components;
  }

  // Texture stages up to the first disabled one.
  for (int i = 0; i < 8; ++i) {
    const DWORD* t = m_tss[i];
    if (t[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
    FFPKey::Stage& st = key.stages[i];
    CopyStageOps(t, st);
    st.transformFlags = t[D3DTSS_TEXTURETRANSFORMFLAGS];
    TextureCore* tex = m_textures[i];
    // The unit first: EnsureTexture binds the texture to the active unit
    // to upload it, which must not replace an earlier stage's texture.
    m_gl.ActiveTexture(GL_TEXTURE0 + i);
    // A stage whose texture is missing, cannot be represented or is a depth texture still takes
    // part, but without a texture kind, sampler or bind.
    if (tex && EnsureTexture(tex) && !tex->IsDepthStencil()) {
      st.textureKind = KindOf(tex);
      m_gl.BindTexture(TargetOf(tex), tex->backendName);
      ConfigureSampler(i, tex);
      m_gl.BindSampler(static_cast<GLuint>(i), m_samplers[i]);
    }
    // If stages 0 and 1 are active and stage 2 is disabled, the count ends at 2; later stages are
    // ignored even when they are set up.
    key.stageCount = i + 1;
  }
  m_gl.ActiveTexture(GL_TEXTURE0);
  key.alphaTest = m_rs[D3DRS_ALPHATESTENABLE] != 0;
  key.alphaFunc = m_rs[D3DRS_ALPHAFUNC];
  FillFFPStateKey(key);
  // Must come after FillFFPStateKey, which fills in the lighting flag. Without lighting or a
  // specular vertex colour there is nothing to add.
  key.specularAdd = m_rs[D3DRS_SPECULARENABLE] != 0 && (key.hasSpecular || key.lighting);

  Program* p = ProgramFor(FFPVertexSource(key), FFPFragmentSource(key));
  if (!p) return;
  // Both uploads below write to the program in use, so it is selected first.
  m_gl.UseProgram(p->id);
  UploadDrawUniforms(p->viewport, p->wvp, p->texm, p->tfactor, p->alpharef);
  UploadFFPState(p, key);

  m_programOutputs = 1;  // the fixed-function colour goes to target 0 alone
  SubmitDraw(d);
  // Copies clear bindings on unit 0; leave the units unbound from samplers.
  for (int i = 0; i < key.stageCount; ++i) m_gl.BindSampler(static_cast<GLuint>(i), 0);
}

}  // namespace d3d9

namespace d3d9 {
// The shader draws (gl_shader_draw.cpp) upload stream buffers too.
template GLuint GLDevice::EnsureBuffer<VertexBufferImpl>(VertexBufferImpl*);
// The template's body is in this source file, so other source files can link only against the
// instantiations named here.
template GLuint GLDevice::EnsureBuffer<IndexBufferImpl>(IndexBufferImpl*);
}  // namespace d3d9
