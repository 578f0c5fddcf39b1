/*
 * Converts texture surfaces between their stored bytes and float RGBA pictures, and resizes those
 * pictures. DecodeSurface and EncodeSurface split the work by format: block formats go 4x4 pixels
 * at a time, the others one pixel at a time through a matching pair of switches. FormatUnitBytes
 * decides which formats are accepted, and the row and surface sizes follow from it. Resample works
 * out weighted source pixels for each axis, then runs a horizontal and a vertical pass; HalfSize
 * builds on it. Nothing is kept between calls, so the functions depend only on their arguments.
 */
#include "platform/d3dx/d3dx_tex_pixels.h"

#include <squish.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace d3dx_tex {

namespace {

inline float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
inline float ClampSigned(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }

// An unsigned normalised value of `bits` bits.
inline uint32_t PackUnorm(float v, uint32_t bits) {
  // The largest code stands for 1.0, so 0.5 in 8 bits is 127.5 and rounds away from zero to 128.
  // Values outside 0..1 are clamped first, which keeps the result inside its bit field when
  // callers shift and OR the channels together.
  const float maxv = float((1u << bits) - 1u);
  return uint32_t(std::lround(Clamp01(v) * maxv));
}
inline float UnpackUnorm(uint32_t v, uint32_t bits) { return float(v) / float((1u << bits) - 1u); }

// Signed normalised bytes and words (two's complement, -128 read as -1).
inline uint32_t PackSnorm(float v, uint32_t bits) {
  // The scale is the largest positive code, 127 for 8 bits, so -1.0 becomes -127 and the code -128
  // is never written.
  const float maxv = float((1u << (bits - 1)) - 1u);
  int32_t i = int32_t(std::lround(ClampSigned(v) * maxv));
  // A negative number has its upper bits set; the mask cuts it to the field width, so -127 in 8
  // bits is returned as 0x81.
  return uint32_t(i) & ((1u << bits) - 1u);
}
inline float UnpackSnorm(uint32_t v, uint32_t bits) {
  // Moves the field's sign bit up to bit 31 and shifts back, which copies the sign downwards. 0x81
  // in 8 bits becomes -127 and reads as -1.0.
  int32_t i = int32_t(v << (32 - bits)) >> (32 - bits);
  float f = float(i) / float((1u << (bits - 1)) - 1u);
  return f < -1.0f ? -1.0f : f;
}

// Rebuilds the number from its bits: the sign is moved down, the exponent bias changes from 127 to
// 15, and the mantissa shrinks from 23 to 10 bits, rounding to nearest with ties going to the even
// value.
uint16_t FloatToHalf(float f) {
  uint32_t x;
  std::memcpy(&x, &f, 4);
  uint32_t sign = (x >> 16) & 0x8000u;
  uint32_t expo = (x >> 23) & 0xFFu;
  uint32_t mant = x & 0x7FFFFFu;
  if (expo == 0xFF) return uint16_t(sign | 0x7C00u | (mant ? 0x200u : 0u));  // inf or nan
  // 1.0 has a stored exponent of 127, so e is 15 and the result is 0x3C00.
  int32_t e = int32_t(expo) - 127 + 15;
  if (e >= 31) return uint16_t(sign | 0x7C00u);  // overflow to infinity
  if (e <= 0) {
    // Below 2^-25 a value is less than half of the smallest half-float step, 2^-24, so it can only
    // round to zero. The sign is kept.
    if (e < -10) return uint16_t(sign);  // underflow to zero
    // A subnormal half has no implied leading one, so the one that the float format implies must
    // be put into the mantissa before shifting.
    mant |= 0x800000u;
    uint32_t shift = uint32_t(14 - e);
    uint32_t half = mant >> shift;
    uint32_t rest = mant & ((1u << shift) - 1u);
    uint32_t mid = 1u << (shift - 1);
    // Rounding 0x3FF up gives 0x400, which is the bit pattern of the smallest normal half, so the
    // carry needs no special case.
    if (rest > mid || (rest == mid && (half & 1u))) ++half;
    return uint16_t(sign | half);
  }
  uint32_t half = (uint32_t(e) << 10) | (mant >> 13);
  uint32_t rest = mant & 0x1FFFu;
  // For example 65520 gives 0x7BFF with a remainder of exactly 0x1000; the tie goes to even, and
  // the carry yields 0x7C00, infinity.
  if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) ++half;  // may carry into the exponent
  return uint16_t(sign | half);
}

float HalfToFloat(uint16_t h) {
  uint32_t sign = uint32_t(h & 0x8000u) << 16;
  uint32_t expo = (h >> 10) & 0x1Fu;
  uint32_t mant = h & 0x3FFu;
  uint32_t x;
  if (expo == 0) {
    if (mant == 0) {
      x = sign;
    } else {  // subnormal
      // Shifts the mantissa up until its leading one reaches bit 10, counting the steps to lower
      // the exponent. For 0x0001 that takes ten shifts, e ends at 9, and the float exponent 103
      // means 2^-24. The loop ends because a zero mantissa was handled above.
      int e = -1;
      do {
        ++e;
        mant <<= 1;
      } while ((mant & 0x400u) == 0);
      x = sign | (uint32_t(127 - 15 - e) << 23) | ((mant & 0x3FFu) << 13);
    }
  } else if (expo == 31) {
    // A zero mantissa gives infinity; a nonzero one stays nonzero after the shift and so remains a
    // NaN.
    x = sign | 0x7F800000u | (mant << 13);
  } else {
    x = sign | ((expo + 127 - 15) << 23) | (mant << 13);
  }
  float f;
  std::memcpy(&f, &x, 4);
  return f;
}

// Builds the value byte by byte, lowest byte first, so neither the host's byte order nor the
// alignment of the pointer matters. At most 4 bytes fit the result.
inline uint32_t Load(const uint8_t* p, uint32_t bytes) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}
inline void Store(uint8_t* p, uint32_t v, uint32_t bytes) {
  for (uint32_t i = 0; i < bytes; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline float LoadF32(const uint8_t* p) {
  uint32_t v = Load(p, 4);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}
inline void StoreF32(uint8_t* p, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Store(p, v, 4);
}
inline float LoadF16(const uint8_t* p) { return HalfToFloat(uint16_t(Load(p, 2))); }
inline void StoreF16(uint8_t* p, float f) { Store(p, FloatToHalf(f), 2); }

// The weights add up to 1, so a grey colour keeps its value when written to a luminance format.
inline float Luminance(const Color4& c) { return 0.2125f * c.r + 0.7154f * c.g + 0.0721f * c.b; }

// One pixel of an uncompressed format.
Color4 DecodePixel(D3DFORMAT f, const uint8_t* p) {
  // Channels that a format lacks are filled in: missing alpha reads as 1, and so do the missing
  // green and blue of the one- and two-channel formats. Luminance is copied to all three colours.
  // The bit positions here must match those in EncodePixel.
  switch (f) {
    case D3DFMT_A8R8G8B8: {
      uint32_t v = Load(p, 4);
      return {UnpackUnorm((v >> 16) & 0xFF, 8), UnpackUnorm((v >> 8) & 0xFF, 8), UnpackUnorm(v & 0xFF, 8),
              UnpackUnorm(v >> 24, 8)};
    }
    case D3DFMT_X8R8G8B8: {
      uint32_t v = Load(p, 4);
      return {UnpackUnorm((v >> 16) & 0xFF, 8), UnpackUnorm((v >> 8) & 0xFF, 8), UnpackUnorm(v & 0xFF, 8), 1.0f};
    }
    case D3DFMT_A8B8G8R8: {
      uint32_t v = Load(p, 4);
      return {UnpackUnorm(v & 0xFF, 8), UnpackUnorm((v >> 8) & 0xFF, 8), UnpackUnorm((v >> 16) & 0xFF, 8),
              UnpackUnorm(v >> 24, 8)};
    }
    case D3DFMT_X8B8G8R8: {
      uint32_t v = Load(p, 4);
      return {UnpackUnorm(v & 0xFF, 8), UnpackUnorm((v >> 8) & 0xFF, 8), UnpackUnorm((v >> 16) & 0xFF, 8), 1.0f};
    }
    case D3DFMT_R8G8B8: {
      uint32_t v = Load(p, 3);
      return {UnpackUnorm((v >> 16) & 0xFF, 8), UnpackUnorm((v >> 8) & 0xFF, 8), UnpackUnorm(v & 0xFF, 8), 1.0f};
    }
    case D3DFMT_R5G6B5: {
      uint32_t v = Load(p, 2);
      return {UnpackUnorm((v >> 11) & 0x1F, 5), UnpackUnorm((v >> 5) & 0x3F, 6), UnpackUnorm(v & 0x1F, 5), 1.0f};
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
      uint32_t v = Load(p, 2);
      float a = f == D3DFMT_A1R5G5B5 ? float(v >> 15) : 1.0f;
      return {UnpackUnorm((v >> 10) & 0x1F, 5), UnpackUnorm((v >> 5) & 0x1F, 5), UnpackUnorm(v & 0x1F, 5), a};
    }
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: {
      uint32_t v = Load(p, 2);
      float a = f == D3DFMT_A4R4G4B4 ? UnpackUnorm(v >> 12, 4) : 1.0f;
      return {UnpackUnorm((v >> 8) & 0xF, 4), UnpackUnorm((v >> 4) & 0xF, 4), UnpackUnorm(v & 0xF, 4), a};
    }
    case D3DFMT_R3G3B2: {
      uint32_t v = p[0];
      return {UnpackUnorm(v >> 5, 3), UnpackUnorm((v >> 2) & 7, 3), UnpackUnorm(v & 3, 2), 1.0f};
    }
    case D3DFMT_A8R3G3B2: {
      uint32_t v = Load(p, 2);
      return {UnpackUnorm((v >> 5) & 7, 3), UnpackUnorm((v >> 2) & 7, 3), UnpackUnorm(v & 3, 2),
              UnpackUnorm(v >> 8, 8)};
    }
    case D3DFMT_A8:
      // With no colour stored, the colour reads as black, unlike the other formats with missing
      // channels, which fill them with 1.
      return {0.0f, 0.0f, 0.0f, UnpackUnorm(p[0], 8)};
    case D3DFMT_L8: {
      float l = UnpackUnorm(p[0], 8);
      return {l, l, l, 1.0f};
    }
    case D3DFMT_A8L8: {
      float l = UnpackUnorm(p[0], 8);
      return {l, l, l, UnpackUnorm(p[1], 8)};
    }
    case D3DFMT_A4L4: {
      float l = UnpackUnorm(p[0] & 0xF, 4);
      return {l, l, l, UnpackUnorm(p[0] >> 4, 4)};
    }
    case D3DFMT_L16: {
      float l = UnpackUnorm(Load(p, 2), 16);
      return {l, l, l, 1.0f};
    }
    case D3DFMT_A2B10G10R10: {
      uint32_t v = Load(p, 4);
      return {UnpackUnorm(v & 0x3FF, 10), UnpackUnorm((v >> 10) & 0x3FF, 10), UnpackUnorm((v >> 20) & 0x3FF, 10),
              UnpackUnorm(v >> 30, 2)};
    }
    case D3DFMT_A2R10G10B10: {
      uint32_t v = Load(p, 4);
      return {UnpackUnorm((v >> 20) & 0x3FF, 10), UnpackUnorm((v >> 10) & 0x3FF, 10), UnpackUnorm(v & 0x3FF, 10),
              UnpackUnorm(v >> 30, 2)};
    }
    case D3DFMT_G16R16:
      return {UnpackUnorm(Load(p, 2), 16), UnpackUnorm(Load(p + 2, 2), 16), 1.0f, 1.0f};
    case D3DFMT_A16B16G16R16:
      return {UnpackUnorm(Load(p, 2), 16), UnpackUnorm(Load(p + 2, 2), 16), UnpackUnorm(Load(p + 4, 2), 16),
              UnpackUnorm(Load(p + 6, 2), 16)};
    case D3DFMT_V8U8:
      return {UnpackSnorm(p[0], 8), UnpackSnorm(p[1], 8), 1.0f, 1.0f};
    case D3DFMT_Q8W8V8U8:
      return {UnpackSnorm(p[0], 8), UnpackSnorm(p[1], 8), UnpackSnorm(p[2], 8), UnpackSnorm(p[3], 8)};
    case D3DFMT_V16U16:
      return {UnpackSnorm(Load(p, 2), 16), UnpackSnorm(Load(p + 2, 2), 16), 1.0f, 1.0f};
    case D3DFMT_R16F:
      return {LoadF16(p), 1.0f, 1.0f, 1.0f};
    case D3DFMT_G16R16F:
      return {LoadF16(p), LoadF16(p + 2), 1.0f, 1.0f};
    case D3DFMT_A16B16G16R16F:
      return {LoadF16(p), LoadF16(p + 2), LoadF16(p + 4), LoadF16(p + 6)};
    case D3DFMT_R32F:
      return {LoadF32(p), 1.0f, 1.0f, 1.0f};
    case D3DFMT_G32R32F:
      return {LoadF32(p), LoadF32(p + 4), 1.0f, 1.0f};
    case D3DFMT_A32B32G32R32F:
      return {LoadF32(p), LoadF32(p + 4), LoadF32(p + 8), LoadF32(p + 12)};
    default:
      // Reached only for formats without a case here; DecodeSurface turns away the ones that
      // FormatUnitBytes does not know before calling.
      return {0, 0, 0, 0};
  }
}

// Writes exactly the bytes FormatUnitBytes gives for the format. Integer formats clamp and round;
// float formats store values outside 0..1 as they are. Channels the format cannot hold are
// dropped, except that luminance formats mix red, green and blue into one value.
void EncodePixel(D3DFORMAT f, const Color4& c, uint8_t* p) {
  switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: {
      // The unused byte of X8R8G8B8 keeps the alpha too (readers ignore it).
      uint32_t a = PackUnorm(c.a, 8);
      Store(p, (a << 24) | (PackUnorm(c.r, 8) << 16) | (PackUnorm(c.g, 8) << 8) | PackUnorm(c.b, 8), 4);
      break;
    }
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8: {
      // The unused byte is set to 0xFF here, so a reader that takes it for alpha sees an opaque
      // pixel.
      uint32_t a = f == D3DFMT_A8B8G8R8 ? PackUnorm(c.a, 8) : 0xFFu;
      Store(p, (a << 24) | (PackUnorm(c.b, 8) << 16) | (PackUnorm(c.g, 8) << 8) | PackUnorm(c.r, 8), 4);
      break;
    }
    case D3DFMT_R8G8B8:
      Store(p, (PackUnorm(c.r, 8) << 16) | (PackUnorm(c.g, 8) << 8) | PackUnorm(c.b, 8), 3);
      break;
    case D3DFMT_R5G6B5:
      Store(p, (PackUnorm(c.r, 5) << 11) | (PackUnorm(c.g, 6) << 5) | PackUnorm(c.b, 5), 2);
      break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
      // One bit of alpha is a threshold: 0.5 and above is opaque, anything lower fully
      // transparent.
      uint32_t a = f == D3DFMT_A1R5G5B5 ? (c.a >= 0.5f ? 1u : 0u) : 1u;
      Store(p, (a << 15) | (PackUnorm(c.r, 5) << 10) | (PackUnorm(c.g, 5) << 5) | PackUnorm(c.b, 5), 2);
      break;
    }
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: {
      uint32_t a = f == D3DFMT_A4R4G4B4 ? PackUnorm(c.a, 4) : 0xFu;
      Store(p, (a << 12) | (PackUnorm(c.r, 4) << 8) | (PackUnorm(c.g, 4) << 4) | PackUnorm(c.b, 4), 2);
      break;
    }
    case D3DFMT_R3G3B2:
      p[0] = uint8_t((PackUnorm(c.r, 3) << 5) | (PackUnorm(c.g, 3) << 2) | PackUnorm(c.b, 2));
      break;
    case D3DFMT_A8R3G3B2:
      Store(p, (PackUnorm(c.a, 8) << 8) | (PackUnorm(c.r, 3) << 5) | (PackUnorm(c.g, 3) << 2) | PackUnorm(c.b, 2),
            2);
      break;
    case D3DFMT_A8:
      p[0] = uint8_t(PackUnorm(c.a, 8));
      break;
    case D3DFMT_L8:
      p[0] = uint8_t(PackUnorm(Luminance(c), 8));
      break;
    case D3DFMT_A8L8:
      p[0] = uint8_t(PackUnorm(Luminance(c), 8));
      p[1] = uint8_t(PackUnorm(c.a, 8));
      break;
    case D3DFMT_A4L4:
      p[0] = uint8_t((PackUnorm(c.a, 4) << 4) | PackUnorm(Luminance(c), 4));
      break;
    case D3DFMT_L16:
      Store(p, PackUnorm(Luminance(c), 16), 2);
      break;
    case D3DFMT_A2B10G10R10:
      Store(p, (PackUnorm(c.a, 2) << 30) | (PackUnorm(c.b, 10) << 20) | (PackUnorm(c.g, 10) << 10) | PackUnorm(c.r, 10),
            4);
      break;
    case D3DFMT_A2R10G10B10:
      Store(p, (PackUnorm(c.a, 2) << 30) | (PackUnorm(c.r, 10) << 20) | (PackUnorm(c.g, 10) << 10) | PackUnorm(c.b, 10),
            4);
      break;
    case D3DFMT_G16R16:
      Store(p, PackUnorm(c.r, 16), 2);
      Store(p + 2, PackUnorm(c.g, 16), 2);
      break;
    case D3DFMT_A16B16G16R16:
      Store(p, PackUnorm(c.r, 16), 2);
      Store(p + 2, PackUnorm(c.g, 16), 2);
      Store(p + 4, PackUnorm(c.b, 16), 2);
      Store(p + 6, PackUnorm(c.a, 16), 2);
      break;
    case D3DFMT_V8U8:
      p[0] = uint8_t(PackSnorm(c.r, 8));
      p[1] = uint8_t(PackSnorm(c.g, 8));
      break;
    case D3DFMT_Q8W8V8U8:
      p[0] = uint8_t(PackSnorm(c.r, 8));
      p[1] = uint8_t(PackSnorm(c.g, 8));
      p[2] = uint8_t(PackSnorm(c.b, 8));
      p[3] = uint8_t(PackSnorm(c.a, 8));
      break;
    case D3DFMT_V16U16:
      Store(p, PackSnorm(c.r, 16), 2);
      Store(p + 2, PackSnorm(c.g, 16), 2);
      break;
    case D3DFMT_R16F:
      StoreF16(p, c.r);
      break;
    case D3DFMT_G16R16F:
      StoreF16(p, c.r);
      StoreF16(p + 2, c.g);
      break;
    case D3DFMT_A16B16G16R16F:
      StoreF16(p, c.r);
      StoreF16(p + 2, c.g);
      StoreF16(p + 4, c.b);
      StoreF16(p + 6, c.a);
      break;
    case D3DFMT_R32F:
      StoreF32(p, c.r);
      break;
    case D3DFMT_G32R32F:
      StoreF32(p, c.r);
      StoreF32(p + 4, c.g);
      break;
    case D3DFMT_A32B32G32R32F:
      StoreF32(p, c.r);
      StoreF32(p + 4, c.g);
      StoreF32(p + 8, c.b);
      StoreF32(p + 12, c.a);
      break;
    default:
      break;
  }
}

// --- DXT blocks -------------------------------------------------------------

void Expand565(uint32_t c, float out[3]) {
  out[0] = UnpackUnorm((c >> 11) & 0x1F, 5);
  out[1] = UnpackUnorm((c >> 5) & 0x3F, 6);
  out[2] = UnpackUnorm(c & 0x1F, 5);
}

// The 16 colours of a DXT colour block; `opaqueOnly` (DXT3/5) always uses
// the four-colour mode.
void DecodeColourBlock(const uint8_t* b, bool opaqueOnly, Color4 out[16]) {
  uint32_t c0 = Load(b, 2), c1 = Load(b + 2, 2);
  float e0[3], e1[3];
  Expand565(c0, e0);
  Expand565(c1, e1);
  Color4 pal[4];
  pal[0] = {e0[0], e0[1], e0[2], 1.0f};
  pal[1] = {e1[0], e1[1], e1[2], 1.0f};
  // The order of the two raw 16-bit end points selects the mode, so they are compared as stored
  // and not as decoded colours. With red 1 and 0 as end points, this mode adds reds of 2/3 and
  // 1/3.
  if (c0 > c1 || opaqueOnly) {
    pal[2] = {(2 * e0[0] + e1[0]) / 3, (2 * e0[1] + e1[1]) / 3, (2 * e0[2] + e1[2]) / 3, 1.0f};
    pal[3] = {(e0[0] + 2 * e1[0]) / 3, (e0[1] + 2 * e1[1]) / 3, (e0[2] + 2 * e1[2]) / 3, 1.0f};
  } else {
    pal[2] = {(e0[0] + e1[0]) / 2, (e0[1] + e1[1]) / 2, (e0[2] + e1[2]) / 2, 1.0f};
    // In three-colour mode index 3 means transparent black, the only way a DXT1 pixel gets an
    // alpha of 0.
    pal[3] = {0.0f, 0.0f, 0.0f, 0.0f};
  }
  uint32_t idx = Load(b + 4, 4);
  // Two bits per pixel, pixel 0 in the lowest bits, going row by row through the block.
  for (int i = 0; i < 16; ++i) out[i] = pal[(idx >> (2 * i)) & 3];
}

// A DXT1 block is 8 bytes of colour alone; the other formats put 8 bytes of alpha first and the
// colour block after it. The colour step runs first because it sets all of out, alpha included,
// and the alpha step then overwrites that channel. DXT2 and DXT4 colours are returned as stored,
// without dividing by alpha.
void DecodeBlock(D3DFORMAT f, const uint8_t* b, Color4 out[16]) {
  if (f == D3DFMT_DXT1) {
    DecodeColourBlock(b, false, out);
    return;
  }
  DecodeColourBlock(b + 8, true, out);
  if (f == D3DFMT_DXT2 || f == D3DFMT_DXT3) {
    for (int i = 0; i < 16; ++i) {
      // Four bits per pixel, low half of the byte first: pixel 5 is the high half of byte 2.
      uint32_t a = (b[i / 2] >> ((i & 1) * 4)) & 0xF;
      out[i].a = UnpackUnorm(a, 4);
    }
    return;
  }
  // DXT4/DXT5: two alpha end points and 3-bit indices.
  float a0 = UnpackUnorm(b[0], 8), a1 = UnpackUnorm(b[1], 8);
  float pal[8];
  pal[0] = a0;
  pal[1] = a1;
  // As with colours, the order of the end points picks the mode: six blended steps between them,
  // or four steps plus exact 0 and 1. With bytes 255 and 0 the first blended entry is 6/7.
  if (b[0] > b[1]) {
    for (int i = 1; i < 7; ++i) pal[i + 1] = ((7 - i) * a0 + i * a1) / 7.0f;
  } else {
    for (int i = 1; i < 5; ++i) pal[i + 1] = ((5 - i) * a0 + i * a1) / 5.0f;
    pal[6] = 0.0f;
    pal[7] = 1.0f;
  }
  uint64_t bits = 0;
  // The 16 three-bit indices fill 48 bits and cross byte borders (pixel 2 uses bits 6 to 8), so
  // they are gathered into one 64-bit value first.
  for (int i = 0; i < 6; ++i) bits |= uint64_t(b[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) out[i].a = pal[(bits >> (3 * i)) & 7];
}

int SquishFlags(D3DFORMAT f) {
  int kind = f == D3DFMT_DXT1 ? squish::kDxt1 : (f == D3DFMT_DXT2 || f == D3DFMT_DXT3) ? squish::kDxt3 : squish::kDxt5;
  // The range fit keeps level loading fast; the cluster fit would be several times slower.
  return kind | squish::kColourRangeFit;
}

bool DecodeBlocks(D3DFORMAT f, const uint8_t* src, size_t pitch, uint32_t w, uint32_t h, Picture* out) {
  *out = Picture(w, h);
  Color4 block[16];
  // Sizes round up to whole blocks, so a surface 5 pixels wide has 2 blocks per row and a 1 x 1
  // level still reads one full block. Here pitch is the distance between rows of blocks, not rows
  // of pixels.
  uint32_t bw = (w + 3) / 4, bh = (h + 3) / 4;
  uint32_t unit = FormatUnitBytes(f);
  for (uint32_t by = 0; by < bh; ++by) {
    const uint8_t* row = src + size_t(by) * pitch;
    for (uint32_t bx = 0; bx < bw; ++bx) {
      DecodeBlock(f, row + size_t(bx) * unit, block);
      for (uint32_t py = 0; py < 4; ++py) {
        uint32_t y = by * 4 + py;
        // Pixels of an edge block that lie outside the picture are skipped; without this, at()
        // would index past the row or the end of the picture.
        if (y >= h) break;
        for (uint32_t px = 0; px < 4; ++px) {
          uint32_t x = bx * 4 + px;
          if (x >= w) break;
          out->at(x, y) = block[py * 4 + px];
        }
      }
    }
  }
  return true;
}

// Colours are reduced to 8 bits per channel before compression, so values outside 0..1 are clamped
// even though the picture holds floats.
void EncodeBlocks(D3DFORMAT f, const Picture& pic, uint8_t* dst, size_t pitch) {
  uint32_t bw = (pic.width + 3) / 4, bh = (pic.height + 3) / 4;
  uint32_t unit = FormatUnitBytes(f);
  int flags = SquishFlags(f);
  uint8_t rgba[64];
  for (uint32_t by = 0; by < bh; ++by) {
    uint8_t* row = dst + size_t(by) * pitch;
    for (uint32_t bx = 0; bx < bw; ++bx) {
      // One bit per pixel that really exists; squish leaves the others out of the fit, so padding
      // does not tint edge blocks. For a 5 x 5 picture the last block covers one pixel and its
      // mask is 1.
      int mask = 0;
      std::memset(rgba, 0, sizeof rgba);
      for (uint32_t py = 0; py < 4; ++py) {
        uint32_t y = by * 4 + py;
        if (y >= pic.height) break;
        for (uint32_t px = 0; px < 4; ++px) {
          uint32_t x = bx * 4 + px;
          if (x >= pic.width) break;
          const Color4& c = pic.at(x, y);
          uint8_t* o = rgba + 4 * (py * 4 + px);
          o[0] = uint8_t(PackUnorm(c.r, 8));
          o[1] = uint8_t(PackUnorm(c.g, 8));
          o[2] = uint8_t(PackUnorm(c.b, 8));
          o[3] = uint8_t(PackUnorm(c.a, 8));
          mask |= 1 << (py * 4 + px);
        }
      }
      squish::CompressMasked(rgba, mask, row + size_t(bx) * unit, flags);
    }
  }
}

// --- resampling ---------------------------------------------------------------

struct Tap {
  uint32_t index;
  float weight;
};

// Maps an index that may lie outside the source back into 0..n-1. Without mirroring the edge pixel
// repeats; with it the picture is reflected, edge pixel included: for n = 4, index -1 gives 0, 4
// gives 3 and 5 gives 2.
uint32_t EdgeIndex(int64_t i, uint32_t n, bool mirror) {
  if (n == 1) return 0;
  if (!mirror) return uint32_t(std::clamp<int64_t>(i, 0, int64_t(n) - 1));
  int64_t period = 2 * int64_t(n);
  // The remainder of a negative number is negative in C++, so the period is added and the
  // remainder taken again.
  int64_t m = ((i % period) + period) % period;
  return uint32_t(m < n ? m : period - 1 - m);
}

// Source taps of every destination index along one axis.
std::vector<std::vector<Tap>> AxisTaps(uint32_t srcN, uint32_t dstN, uint32_t kind, bool mirror) {
  std::vector<std::vector<Tap>> taps(dstN);
  // Source pixels per destination pixel: above 1 when reducing, below 1 when enlarging.
  const double scale = double(srcN) / double(dstN);
  for (uint32_t d = 0; d < dstN; ++d) {
    std::vector<Tap>& t = taps[d];
    if (kind == kFilterPoint) {
      // Takes the source pixel under the destination pixel's centre: going from 4 to 2 picks
      // pixels 1 and 3.
      t.push_back({EdgeIndex(int64_t((d + 0.5) * scale), srcN, mirror), 1.0f});
    } else if (kind == kFilterLinear || dstN > srcN) {
      // Pixel centres sit at half positions, hence the two 0.5 terms. From 2 to 4, destination 0
      // falls at -0.25: index -1 with weight 0.25 and index 0 with 0.75, and EdgeIndex brings the
      // first back inside. Box and triangle also come here when enlarging. When reducing, linear
      // still reads at most two pixels, so the others in between do not contribute.
      double s = (d + 0.5) * scale - 0.5;
      double fl = std::floor(s);
      float frac = float(s - fl);
      t.push_back({EdgeIndex(int64_t(fl), srcN, mirror), 1.0f - frac});
      if (frac > 0.0f) t.push_back({EdgeIndex(int64_t(fl) + 1, srcN, mirror), frac});
    } else {
      // Box and triangle when reducing: the mean over the destination pixel's footprint.
      double lo = d * scale, hi = (d + 1) * scale;
      // Each source pixel weighs as much as the part of it that is covered. From 3 to 2 the first
      // footprint is 0 to 1.5, giving pixel 0 a weight of 2/3 and pixel 1 a weight of 1/3. The
      // footprint stays within the source, so mirroring plays no part.
      for (int64_t s = int64_t(std::floor(lo)); double(s) < hi; ++s) {
        double w = std::min(hi, double(s + 1)) - std::max(lo, double(s));
        // The index is capped in case rounding puts the end of the last footprint slightly past
        // the source.
        if (w > 0) t.push_back({uint32_t(std::min<int64_t>(s, srcN - 1)), float(w / scale)});
      }
    }
  }
  return taps;
}

}  // namespace

bool IsBlockFormat(D3DFORMAT f) {
  return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 || f == D3DFMT_DXT5;
}

// This table also defines which formats are supported, since IsCodecFormat tests for a nonzero
// size. A format added here needs cases in DecodePixel and EncodePixel too, or it is accepted but
// reads as transparent black and writes nothing.
UINT FormatUnitBytes(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_DXT1:
      return 8;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
      return 16;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_A4L4:
      return 1;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A8L8:
    case D3DFMT_L16:
    case D3DFMT_V8U8:
    case D3DFMT_R16F:
      return 2;
    case D3DFMT_R8G8B8:
      return 3;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_G16R16:
    case D3DFMT_Q8W8V8U8:
    case D3DFMT_V16U16:
    case D3DFMT_G16R16F:
    case D3DFMT_R32F:
      return 4;
    case D3DFMT_A16B16G16R16:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F:
      return 8;
    case D3DFMT_A32B32G32R32F:
      return 16;
    default:
      return 0;
  }
}

bool IsCodecFormat(D3DFORMAT f) { return FormatUnitBytes(f) != 0; }

bool FormatHasAlpha(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_A8L8:
    case D3DFMT_A4L4:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_A16B16G16R16:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_A32B32G32R32F:
    // DXT1 counts as having alpha because its three-colour blocks can hold transparent pixels.
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
      return true;
    default:
      return false;
  }
}

uint64_t RowBytes(D3DFORMAT f, uint32_t width) {
  uint32_t unit = FormatUnitBytes(f);
  // Partial blocks count as whole ones: a DXT1 row 5 pixels wide is 2 blocks, 16 bytes.
  if (IsBlockFormat(f)) return uint64_t((width + 3) / 4) * unit;
  return uint64_t(width) * unit;
}

uint32_t RowCount(D3DFORMAT f, uint32_t height) { return IsBlockFormat(f) ? (height + 3) / 4 : height; }

uint64_t SurfaceBytes(D3DFORMAT f, uint32_t width, uint32_t height) {
  // The product is 64-bit. A 5 x 5 DXT1 surface has 2 block rows of 16 bytes, 32 in all. An
  // unknown format gives 0 through RowBytes, although RowCount still returns the height.
  return RowBytes(f, width) * RowCount(f, height);
}

uint32_t FullChainLevels(uint32_t width, uint32_t height, uint32_t depth) {
  // The largest side decides the length; smaller ones stay at 1 once they reach it. 256 x 64 has 9
  // levels, and a side of 5 goes 5, 2, 1 for 3 levels.
  uint32_t m = std::max(width, std::max(height, depth));
  uint32_t levels = 1;
  while (m > 1) {
    m >>= 1;
    ++levels;
  }
  return levels;
}

// The source must hold RowCount rows spaced pitch bytes apart, each with RowBytes of data; no size
// is passed in to check this. On an unsupported format the output picture is left untouched.
bool DecodeSurface(D3DFORMAT f, const uint8_t* src, size_t pitch, uint32_t w, uint32_t h, Picture* out) {
  if (!IsCodecFormat(f)) return false;
  if (IsBlockFormat(f)) return DecodeBlocks(f, src, pitch, w, h, out);
  *out = Picture(w, h);
  uint32_t unit = FormatUnitBytes(f);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* row = src + size_t(y) * pitch;
    for (uint32_t x = 0; x < w; ++x) out->at(x, y) = DecodePixel(f, row + size_t(x) * unit);
  }
  return true;
}

// The destination needs room for every row at the given pitch, whole blocks included for block
// formats. Padding between the end of a row and the next one is not written.
bool EncodeSurface(D3DFORMAT f, const Picture& pic, uint8_t* dst, size_t pitch) {
  if (!IsCodecFormat(f)) return false;
  if (IsBlockFormat(f)) {
    EncodeBlocks(f, pic, dst, pitch);
    return true;
  }
  uint32_t unit = FormatUnitBytes(f);
  for (uint32_t y = 0; y < pic.height; ++y) {
    uint8_t* row = dst + size_t(y) * pitch;
    for (uint32_t x = 0; x < pic.width; ++x) EncodePixel(f, pic.at(x, y), row + size_t(x) * unit);
  }
  return true;
}

Picture Resample(const Picture& src, uint32_t width, uint32_t height, uint32_t filter) {
  Picture out(width, height);
  // An empty source or target gives a transparent black picture of the requested size; going on
  // would divide by zero or look up pixels that do not exist.
  if (src.width == 0 || src.height == 0 || width == 0 || height == 0) return out;
  uint32_t kind = filter & 0xFF;
  if (kind == kFilterNone || (src.width == width && src.height == height)) {
    // Unscaled: the overlapping part is copied, the rest stays transparent black.
    uint32_t cw = std::min(width, src.width), ch = std::min(height, src.height);
    for (uint32_t y = 0; y < ch; ++y)
      for (uint32_t x = 0; x < cw; ++x) out.at(x, y) = src.at(x, y);
    return out;
  }
  // Any other kind, 0 included, is treated as triangle, which AxisTaps in turn handles like box.
  if (kind != kFilterPoint && kind != kFilterLinear && kind != kFilterBox) kind = kFilterTriangle;
  auto tx = AxisTaps(src.width, width, kind, (filter & kFilterMirrorU) != 0);
  auto ty = AxisTaps(src.height, height, kind, (filter & kFilterMirrorV) != 0);
  // Horizontal pass into a picture of the new width, then the vertical pass.
  Picture mid(width, src.height);
  // Splitting the axes means each pixel sums only its horizontal and then its vertical taps
  // instead of their product. The intermediate picture keeps the source height because the taps in
  // ty index source rows.
  for (uint32_t y = 0; y < src.height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      Color4 acc{0, 0, 0, 0};
      for (const Tap& t : tx[x]) {
        const Color4& c = src.at(t.index, y);
        acc.r += c.r * t.weight;
        acc.g += c.g * t.weight;
        acc.b += c.b * t.weight;
        acc.a += c.a * t.weight;
      }
      mid.at(x, y) = acc;
    }
  }
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      Color4 acc{0, 0, 0, 0};
      for (const Tap& t : ty[y]) {
        const Color4& c = mid.at(x, t.index);
        acc.r += c.r * t.weight;
        acc.g += c.g * t.weight;
        acc.b += c.b * t.weight;
        acc.a += c.a * t.weight;
      }
      out.at(x, y) = acc;
    }
  }
  return out;
}

Picture HalfSize(const Picture& src, uint32_t filter) {
  uint32_t kind = filter & 0xFF;
  // With kFilterNone, Resample would crop to the top left quarter instead of shrinking, so point
  // sampling replaces it; the flag bits above the low byte are kept.
  if (kind == kFilterNone) filter = (filter & ~0xFFu) | kFilterPoint;
  // Odd sizes round down and no side drops below 1: 5 x 1 becomes 2 x 1. This agrees with MipSize
  // from one level to the next.
  return Resample(src, std::max(1u, src.width / 2), std::max(1u, src.height / 2), filter);
}

Picture AverageSlices(const Picture& a, const Picture& b) {
  Picture out = a;
  // Slices of different sizes cannot be paired pixel by pixel, so the first one is returned
  // unchanged.
  if (b.width != a.width || b.height != a.height) return out;
  for (size_t i = 0; i < out.pixels.size(); ++i) {
    out.pixels[i].r = (a.pixels[i].r + b.pixels[i].r) * 0.5f;
    out.pixels[i].g = (a.pixels[i].g + b.pixels[i].g) * 0.5f;
    out.pixels[i].b = (a.pixels[i].b + b.pixels[i].b) * 0.5f;
    out.pixels[i].a = (a.pixels[i].a + b.pixels[i].a) * 0.5f;
  }
  return out;
}

D3DCOLOR ToArgb(const Color4& c) {
  return (PackUnorm(c.a, 8) << 24) | (PackUnorm(c.r, 8) << 16) | (PackUnorm(c.g, 8) << 8) | PackUnorm(c.b, 8);
}

// Each channel becomes its byte over 255, which ToArgb rounds back to the same byte, so a colour
// survives the round trip.
Color4 FromArgb(D3DCOLOR v) {
  return {UnpackUnorm((v >> 16) & 0xFF, 8), UnpackUnorm((v >> 8) & 0xFF, 8), UnpackUnorm(v & 0xFF, 8),
          UnpackUnorm(v >> 24, 8)};
}

// The comparison is made after rounding to 8 bits and includes alpha, so the key 0xFF000000
// removes opaque black but leaves half-transparent black alone. Pixels from formats without alpha
// decode as opaque and need a key with 0xFF on top.
void ApplyColorKey(Picture* pic, D3DCOLOR key) {
  for (Color4& c : pic->pixels)
    if (ToArgb(c) == key) c = Color4{0, 0, 0, 0};
}

}  // namespace d3dx_tex
