// Pixel formats of the D3DX texture layer: sizes of rows and surfaces, the
// conversion of every format the loaders meet to and from a float colour,
// DXT block decoding and encoding, resampling with the D3DX filters, colour
// keys and normal maps. Internal to platform/d3dx.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/winapi/d3d9_types.h"

namespace d3dx_tex {

struct Color4 {
  float r, g, b, a;
};

// DXT1 to DXT5.
bool IsBlockFormat(D3DFORMAT format);
// Formats this layer can read and write (block formats included).
bool IsCodecFormat(D3DFORMAT format);
// Bytes per pixel of an uncompressed codec format, bytes per 4x4 block of a
// block format; 0 for others.
UINT FormatUnitBytes(D3DFORMAT format);
// Whether the format stores alpha.
bool FormatHasAlpha(D3DFORMAT format);

// Bytes of one row (of pixels, or of 4x4 blocks), rows of a surface (pixel
// rows, or block rows), and bytes of a tightly packed surface. 0 for formats
// outside the codec.
uint64_t RowBytes(D3DFORMAT format, uint32_t width);
uint32_t RowCount(D3DFORMAT format, uint32_t height);
uint64_t SurfaceBytes(D3DFORMAT format, uint32_t width, uint32_t height);

// The size of mip level `level` of a base size (never below 1).
inline uint32_t MipSize(uint32_t base, uint32_t level) {
  uint32_t s = level < 32 ? base >> level : 0;
  return s ? s : 1;
}
// Levels of a full chain down to 1 x 1 (x 1).
uint32_t FullChainLevels(uint32_t width, uint32_t height, uint32_t depth = 1);

// A picture of w x h float colours, row by row.
struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<Color4> pixels;
  Picture() = default;
  Picture(uint32_t w, uint32_t h) : width(w), height(h), pixels(size_t(w) * h, Color4{0, 0, 0, 0}) {}
  Color4& at(uint32_t x, uint32_t y) { return pixels[size_t(y) * width + x]; }
  const Color4& at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

// Reads a surface of the given format (rows `pitch` bytes apart) into a
// picture. False for formats outside the codec.
bool DecodeSurface(D3DFORMAT format, const uint8_t* src, size_t pitch, uint32_t width, uint32_t height,
                   Picture* out);
// Writes a picture into a surface of the given format. False for formats
// outside the codec.
bool EncodeSurface(D3DFORMAT format, const Picture& picture, uint8_t* dst, size_t pitch);

// D3DX filter values (low byte: kind; high bits: flags).
constexpr uint32_t kFilterNone = 1;
constexpr uint32_t kFilterPoint = 2;
constexpr uint32_t kFilterLinear = 3;
constexpr uint32_t kFilterTriangle = 4;
constexpr uint32_t kFilterBox = 5;
constexpr uint32_t kFilterMirrorU = 1u << 16;
constexpr uint32_t kFilterMirrorV = 2u << 16;
constexpr uint32_t kFilterMirrorW = 4u << 16;
constexpr uint32_t kFilterDither = 1u << 19;

// Scales (or, with kFilterNone, crops and pads with transparent black) a
// picture to a new size.
Picture Resample(const Picture& src, uint32_t width, uint32_t height, uint32_t filter);
// The next mip level of a picture (half size, at least 1 x 1).
Picture HalfSize(const Picture& src, uint32_t filter);
// Averages two slices of equal size (the depth step of a volume mip chain).
Picture AverageSlices(const Picture& a, const Picture& b);
// Pixels whose 8-bit ARGB value equals the key become transparent black.
void ApplyColorKey(Picture* picture, D3DCOLOR key);

// Colour as 8-bit ARGB (clamped and rounded).
D3DCOLOR ToArgb(const Color4& c);
Color4 FromArgb(D3DCOLOR c);

}  // namespace d3dx_tex
