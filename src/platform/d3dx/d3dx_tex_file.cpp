#include "platform/d3dx/d3dx_tex_file.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/files/FileSystem.h"
#include "platform/d3dx/d3dx_disk_file.h"

namespace d3dx_tex {

namespace {

// DDS header flags and capabilities.
constexpr uint32_t kDdsMagic = 0x20534444u;  // "DDS "
constexpr uint32_t kDdsHeaderSize = 124;
constexpr uint32_t kDdsDataOffset = 4 + kDdsHeaderSize;
constexpr uint32_t DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8;
constexpr uint32_t DDSD_PIXELFORMAT = 0x1000, DDSD_MIPMAPCOUNT = 0x20000, DDSD_LINEARSIZE = 0x80000;
constexpr uint32_t DDSD_DEPTH = 0x800000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_ALPHA = 0x2, DDPF_FOURCC = 0x4, DDPF_PALETTEINDEXED8 = 0x20;
constexpr uint32_t DDPF_RGB = 0x40, DDPF_LUMINANCE = 0x20000, DDPF_BUMPDUDV = 0x80000;
constexpr uint32_t DDSCAPS_COMPLEX = 0x8, DDSCAPS_TEXTURE = 0x1000, DDSCAPS_MIPMAP = 0x400000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200, DDSCAPS2_CUBEMAP_ALLFACES = 0xFC00, DDSCAPS2_VOLUME = 0x200000;

inline uint32_t Rd32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint32_t Rd16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
inline void Wr32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back(char((v >> (8 * i)) & 0xFF));
}
inline void Wr16(std::string* s, uint32_t v) {
  s->push_back(char(v & 0xFF));
  s->push_back(char((v >> 8) & 0xFF));
}

// Bit count and masks of the uncompressed formats a DDS header names by masks.
struct MaskFormat {
  D3DFORMAT format;
  uint32_t flags;  // DDPF_RGB, DDPF_LUMINANCE, DDPF_ALPHA or DDPF_BUMPDUDV (+ ALPHAPIXELS)
  uint32_t bits, r, g, b, a;
};
const MaskFormat kMaskFormats[] = {
    {D3DFMT_A8R8G8B8, DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {D3DFMT_X8R8G8B8, DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DFMT_A8B8G8R8, DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {D3DFMT_X8B8G8R8, DDPF_RGB, 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {D3DFMT_A2B10G10R10, DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000},
    {D3DFMT_A2R10G10B10, DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
    {D3DFMT_G16R16, DDPF_RGB, 32, 0xFFFF, 0xFFFF0000, 0, 0},
    {D3DFMT_R8G8B8, DDPF_RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DFMT_R5G6B5, DDPF_RGB, 16, 0xF800, 0x7E0, 0x1F, 0},
    {D3DFMT_A1R5G5B5, DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {D3DFMT_X1R5G5B5, DDPF_RGB, 16, 0x7C00, 0x3E0, 0x1F, 0},
    {D3DFMT_A4R4G4B4, DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0xF00, 0xF0, 0xF, 0xF000},
    {D3DFMT_X4R4G4B4, DDPF_RGB, 16, 0xF00, 0xF0, 0xF, 0},
    {D3DFMT_A8R3G3B2, DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0xE0, 0x1C, 0x3, 0xFF00},
    {D3DFMT_R3G3B2, DDPF_RGB, 8, 0xE0, 0x1C, 0x3, 0},
    {D3DFMT_L8, DDPF_LUMINANCE, 8, 0xFF, 0, 0, 0},
    {D3DFMT_A8L8, DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 16, 0xFF, 0, 0, 0xFF00},
    {D3DFMT_A4L4, DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 8, 0xF, 0, 0, 0xF0},
    {D3DFMT_L16, DDPF_LUMINANCE, 16, 0xFFFF, 0, 0, 0},
    {D3DFMT_A8, DDPF_ALPHA, 8, 0, 0, 0, 0xFF},
    {D3DFMT_V8U8, DDPF_BUMPDUDV, 16, 0xFF, 0xFF00, 0, 0},
    {D3DFMT_Q8W8V8U8, DDPF_BUMPDUDV, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {D3DFMT_V16U16, DDPF_BUMPDUDV, 32, 0xFFFF, 0xFFFF0000, 0, 0},
};

// The pixel format of a DDS pixel-format block (32 bytes); UNKNOWN when
// this layer does not read it.
D3DFORMAT DdsPixelFormat(const uint8_t* pf) {
  uint32_t flags = Rd32(pf + 4), fourCC = Rd32(pf + 8), bits = Rd32(pf + 12);
  uint32_t r = Rd32(pf + 16), g = Rd32(pf + 20), b = Rd32(pf + 24), a = Rd32(pf + 28);
  if (flags & DDPF_FOURCC) {
    D3DFORMAT f = static_cast<D3DFORMAT>(fourCC);
    return IsCodecFormat(f) ? f : D3DFMT_UNKNOWN;
  }
  if (flags & DDPF_PALETTEINDEXED8) return D3DFMT_UNKNOWN;
  if (!(flags & (DDPF_ALPHAPIXELS | DDPF_ALPHA))) a = 0;
  uint32_t kind = flags & (DDPF_RGB | DDPF_LUMINANCE | DDPF_ALPHA | DDPF_BUMPDUDV);
  // Alpha-only pictures are also written as RGB with only an alpha mask.
  if (kind == DDPF_RGB && bits == 8 && r == 0 && g == 0 && b == 0 && a == 0xFF) return D3DFMT_A8;
  for (const MaskFormat& m : kMaskFormats) {
    uint32_t mkind = m.flags & ~DDPF_ALPHAPIXELS;
    if (mkind != kind || m.bits != bits) continue;
    if (m.r == r && m.g == g && m.b == b && m.a == a) return m.format;
  }
  // Luminance with alpha is also written as RGB.
  if (kind == DDPF_RGB && bits == 16 && r == 0xFF && g == 0 && b == 0 && a == 0xFF00) return D3DFMT_A8L8;
  if (kind == DDPF_RGB && bits == 8 && r == 0xFF && g == 0 && b == 0 && a == 0) return D3DFMT_L8;
  return D3DFMT_UNKNOWN;
}

HRESULT ReadDds(const uint8_t* bytes, size_t size, bool headerOnly, ImageFile* out) {
  if (size < kDdsDataOffset) return D3DXERR_INVALIDDATA;
  const uint8_t* h = bytes + 4;
  if (Rd32(h) != kDdsHeaderSize) return D3DXERR_INVALIDDATA;
  uint32_t flags = Rd32(h + 4);
  uint32_t height = Rd32(h + 8), width = Rd32(h + 12), depth = Rd32(h + 20), mips = Rd32(h + 24);
  uint32_t caps2 = Rd32(h + 108);
  D3DFORMAT format = DdsPixelFormat(h + 72);
  if (format == D3DFMT_UNKNOWN) return D3DXERR_INVALIDDATA;
  if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide) return D3DXERR_INVALIDDATA;

  D3DRESOURCETYPE type = D3DRTYPE_TEXTURE;
  uint32_t faces = 1;
  if (caps2 & DDSCAPS2_CUBEMAP) {
    // Only complete cube maps of square faces.
    if ((caps2 & DDSCAPS2_CUBEMAP_ALLFACES) != DDSCAPS2_CUBEMAP_ALLFACES || width != height)
      return D3DXERR_INVALIDDATA;
    type = D3DRTYPE_CUBETEXTURE;
    faces = 6;
    depth = 1;
  } else if ((caps2 & DDSCAPS2_VOLUME) && (flags & DDSD_DEPTH) && depth > 1) {
    if (depth > kMaxVolumeDepth) return D3DXERR_INVALIDDATA;
    type = D3DRTYPE_VOLUMETEXTURE;
  } else {
    depth = 1;
  }
  // A count beyond the full chain is taken as the full chain; the data must
  // still be there for every level.
  uint32_t full = FullChainLevels(width, height, depth);
  uint32_t levels = mips == 0 ? 1 : (mips > full ? full : mips);

  out->info.Width = width;
  out->info.Height = height;
  out->info.Depth = depth;
  out->info.MipLevels = levels;
  out->info.Format = format;
  out->info.ResourceType = type;
  out->info.ImageFileFormat = D3DXIFF_DDS;
  out->pixelFormat = format;
  out->faces = faces;
  out->surfaces.clear();

  const uint64_t available = size - kDdsDataOffset;
  uint64_t offset = 0;
  for (uint32_t face = 0; face < faces; ++face) {
    for (uint32_t level = 0; level < levels; ++level) {
      uint32_t w = MipSize(width, level), hgt = MipSize(height, level);
      uint32_t d = type == D3DRTYPE_VOLUMETEXTURE ? MipSize(depth, level) : 1u;
      uint64_t pitch = RowBytes(format, w);
      uint64_t slice = SurfaceBytes(format, w, hgt);
      for (uint32_t z = 0; z < d; ++z) {
        if (offset + slice > available) return D3DXERR_INVALIDDATA;
        if (!headerOnly) {
          FileSurface s;
          s.data = bytes + kDdsDataOffset + offset;
          s.pitch = size_t(pitch);
          s.width = w;
          s.height = hgt;
          out->surfaces.push_back(s);
        }
        offset += slice;
      }
    }
  }
  return D3D_OK;
}

bool HasPrefix(const uint8_t* b, size_t size, const char* magic, size_t n) {
  return size >= n && std::memcmp(b, magic, n) == 0;
}

// Checks that an uncompressed BMP holds the pixel rows its header announces
// (the decoder would read zeros past the end of a truncated file).
bool BmpComplete(const uint8_t* b, size_t size) {
  if (size < 26) return false;
  uint32_t offBits = Rd32(b + 10), infoSize = Rd32(b + 14);
  int64_t w, h;
  uint32_t bpp, compression = 0;
  if (infoSize == 12) {
    w = int16_t(Rd16(b + 18));
    h = int16_t(Rd16(b + 20));
    bpp = Rd16(b + 24);
  } else {
    if (size < 34) return false;
    w = int32_t(Rd32(b + 18));
    h = int32_t(Rd32(b + 22));
    bpp = Rd16(b + 28);
    compression = Rd32(b + 30);
  }
  if (w <= 0 || h == 0 || bpp == 0) return false;
  if (h < 0) h = -h;
  if (compression != 0 && compression != 3) return true;  // left to the decoder
  uint64_t stride = ((uint64_t(w) * bpp + 31) / 32) * 4;
  return uint64_t(offBits) + stride * uint64_t(h) <= size;
}

// A one-level 2D picture of the given size whose file format decodes to
// A8R8G8B8 (the surface is added once the pixels are in `owned`).
void DescribePicture(uint32_t width, uint32_t height, D3DFORMAT format, D3DXIMAGE_FILEFORMAT kind,
                     ImageFile* out) {
  out->info.Width = width;
  out->info.Height = height;
  out->info.Depth = 1;
  out->info.MipLevels = 1;
  out->info.Format = format;
  out->info.ResourceType = D3DRTYPE_TEXTURE;
  out->info.ImageFileFormat = kind;
  out->faces = 1;
  out->surfaces.clear();
  out->pixelFormat = D3DFMT_A8R8G8B8;
}

// The decoded A8R8G8B8 pixels in `owned` as the picture's one surface.
void AddOwnedSurface(ImageFile* out) {
  FileSurface s;
  s.data = out->owned.data();
  s.pitch = size_t(out->info.Width) * 4;
  s.width = out->info.Width;
  s.height = out->info.Height;
  out->surfaces.push_back(s);
}

// Run-length encoded BMP (BI_RLE8 with 8-bit and BI_RLE4 with 4-bit
// palette indices), which stb_image does not read. The stream is a list of
// (count, index) runs and escapes (0 0 end of row, 0 1 end of picture,
// 0 2 dx dy move, 0 n: n literal indices padded to a 16-bit boundary). Rows
// are bottom-up; pixels the stream skips keep palette entry 0. Every read
// is checked against the bytes present and every write against the picture:
// a stream that runs past either is invalid data.
constexpr uint32_t kBmpRle8 = 1, kBmpRle4 = 2;

struct BmpRleHeader {
  uint32_t width = 0, height = 0, bpp = 0, compression = 0;
  uint64_t paletteAt = 0, paletteCount = 0, dataAt = 0;
};

// The header of a BMP with RLE compression; false when the file is not one
// (other BMPs go to stb_image). `valid` tells whether the header is usable.
bool BmpRleHeaderOf(const uint8_t* b, size_t size, BmpRleHeader* h, bool* valid) {
  *valid = false;
  if (size < 54 || !HasPrefix(b, size, "BM", 2)) return false;
  const uint32_t infoSize = Rd32(b + 14);
  if (infoSize < 40) return false;  // the core header has no compression field
  h->compression = Rd32(b + 30);
  if (h->compression != kBmpRle8 && h->compression != kBmpRle4) return false;
  const int32_t w = int32_t(Rd32(b + 18)), hgt = int32_t(Rd32(b + 22));
  h->bpp = Rd16(b + 28);
  // Run-length pictures are always bottom-up.
  if (w <= 0 || hgt <= 0 || uint32_t(w) > kMaxImageSide || uint32_t(hgt) > kMaxImageSide ||
      uint64_t(w) * uint64_t(hgt) > kMaxImagePixels)
    return true;
  if ((h->compression == kBmpRle8) != (h->bpp == 8) || (h->compression == kBmpRle4) != (h->bpp == 4))
    return true;
  h->width = uint32_t(w);
  h->height = uint32_t(hgt);
  const uint32_t maxColours = 1u << h->bpp;
  const uint32_t used = Rd32(b + 46);
  h->paletteCount = used == 0 || used > maxColours ? maxColours : used;
  h->paletteAt = 14 + uint64_t(infoSize);
  h->dataAt = Rd32(b + 10);
  if (h->paletteAt + h->paletteCount * 4 > size || h->dataAt > size) return true;
  *valid = true;
  return true;
}

// The palette indices of the picture, top row first; false for a stream
// that is cut or runs outside the picture.
bool DecodeBmpRleIndices(const uint8_t* b, size_t size, const BmpRleHeader& h,
                         std::vector<uint8_t>* index) {
  const uint32_t w = h.width, height = h.height;
  index->assign(size_t(w) * height, 0);
  const uint8_t* p = b + h.dataAt;
  const uint8_t* end = b + size;
  const bool four = h.compression == kBmpRle4;
  uint32_t x = 0, y = 0;  // y counts rows from the bottom
  auto put = [&](uint8_t v) {
    if (x >= w || y >= height) return false;
    (*index)[size_t(height - 1 - y) * w + x] = v;
    ++x;
    return true;
  };
  for (;;) {
    // A stream without its end mark is complete once every row is done.
    if (end - p < 2) return y >= height || (y == height - 1 && x == w);
    const uint8_t count = p[0], value = p[1];
    p += 2;
    if (count > 0) {
      for (uint32_t i = 0; i < count; ++i)
        if (!put(four ? ((i & 1) ? (value & 0x0F) : (value >> 4)) : value)) return false;
      continue;
    }
    if (value == 0) {  // end of row
      x = 0;
      ++y;
    } else if (value == 1) {  // end of picture
      return true;
    } else if (value == 2) {  // move right and up
      if (end - p < 2) return false;
      x += p[0];
      y += p[1];
      p += 2;
      if (x > w || y > height) return false;
    } else {  // literal indices
      const uint32_t n = value;
      const size_t bytes = four ? (n + 1) / 2 : n;
      if (size_t(end - p) < bytes) return false;
      for (uint32_t i = 0; i < n; ++i) {
        const uint8_t v = four ? ((i & 1) ? (p[i / 2] & 0x0F) : (p[i / 2] >> 4)) : p[i];
        if (!put(v)) return false;
      }
      const size_t padded = (bytes + 1) & ~size_t(1);
      p += std::min(padded, size_t(end - p));
    }
  }
}

HRESULT ReadBmpRle(const uint8_t* b, size_t size, const BmpRleHeader& h, bool headerOnly,
                   ImageFile* out) {
  std::vector<uint8_t> index;
  try {
    if (!DecodeBmpRleIndices(b, size, h, &index)) return D3DXERR_INVALIDDATA;
    if (!headerOnly) out->owned.resize(index.size() * 4);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  DescribePicture(h.width, h.height, D3DFMT_X8R8G8B8, D3DXIFF_BMP, out);
  if (headerOnly) return D3D_OK;
  // Palette entries are B, G, R and a reserved byte; indices past the
  // palette read black.
  uint32_t palette[256] = {};
  for (uint64_t i = 0; i < h.paletteCount; ++i) palette[i] = Rd32(b + h.paletteAt + 4 * i);
  for (size_t i = 0; i < index.size(); ++i) {
    const uint32_t c = palette[index[i]] | 0xFF000000u;
    for (int k = 0; k < 4; ++k) out->owned[4 * i + k] = uint8_t(c >> (8 * k));
  }
  AddOwnedSurface(out);
  return D3D_OK;
}

// The same for TGA: raw pictures need every pixel, run-length pictures at
// least one packet per 128 pixels.
bool TgaComplete(const uint8_t* b, size_t size, uint32_t width, uint32_t height) {
  if (size < 18) return false;
  uint32_t idLen = b[0], type = b[2], cmapLen = Rd16(b + 5), cmapBits = b[7], bpp = b[16];
  uint64_t header = 18 + uint64_t(idLen) + (b[1] ? uint64_t(cmapLen) * ((cmapBits + 7) / 8) : 0);
  uint64_t pixels = uint64_t(width) * height;
  uint64_t pixelBytes = (bpp + 7) / 8;
  if (type >= 1 && type <= 3) return header + pixels * pixelBytes <= size;
  if (type >= 9 && type <= 11) return header + ((pixels + 127) / 128) * (1 + pixelBytes) <= size;
  return true;
}

HRESULT ReadStb(const uint8_t* bytes, size_t size, bool headerOnly, ImageFile* out) {
  if (size > size_t(INT_MAX)) return D3DXERR_INVALIDDATA;
  D3DXIMAGE_FILEFORMAT kind;
  if (HasPrefix(bytes, size, "BM", 2)) {
    kind = D3DXIFF_BMP;
  } else if (HasPrefix(bytes, size, "\x89PNG", 4)) {
    kind = D3DXIFF_PNG;
  } else if (HasPrefix(bytes, size, "\xFF\xD8\xFF", 3)) {
    kind = D3DXIFF_JPG;
  } else if (HasPrefix(bytes, size, "#?", 2)) {
    kind = D3DXIFF_HDR;
  } else if (HasPrefix(bytes, size, "P5", 2) || HasPrefix(bytes, size, "P6", 2)) {
    kind = D3DXIFF_PPM;
  } else if (HasPrefix(bytes, size, "GIF8", 4) || HasPrefix(bytes, size, "8BPS", 4) ||
             HasPrefix(bytes, size, "\x53\x80\xF6\x34", 4)) {
    return D3DXERR_INVALIDDATA;  // pictures D3DX never read
  } else {
    kind = D3DXIFF_TGA;  // the only kind without a signature
  }
  if (kind == D3DXIFF_BMP) {
    BmpRleHeader rle;
    bool valid = false;
    if (BmpRleHeaderOf(bytes, size, &rle, &valid))
      return valid ? ReadBmpRle(bytes, size, rle, headerOnly, out) : D3DXERR_INVALIDDATA;
  }
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(bytes, int(size), &w, &h, &comp)) return D3DXERR_INVALIDDATA;
  // A BMP with a negative height holds its rows top-down (paint programs
  // write them so); the header query gives the height as it stands, the
  // decoder reads either order.
  if (kind == D3DXIFF_BMP && h < 0 && h != INT_MIN) h = -h;
  if (w <= 0 || h <= 0 || uint32_t(w) > kMaxImageSide || uint32_t(h) > kMaxImageSide ||
      uint64_t(w) * uint64_t(h) > kMaxImagePixels)
    return D3DXERR_INVALIDDATA;
  if (kind == D3DXIFF_BMP && !BmpComplete(bytes, size)) return D3DXERR_INVALIDDATA;
  if (kind == D3DXIFF_TGA && !TgaComplete(bytes, size, uint32_t(w), uint32_t(h))) return D3DXERR_INVALIDDATA;

  DescribePicture(uint32_t(w), uint32_t(h),
                  comp == 1 ? D3DFMT_L8 : comp == 2 ? D3DFMT_A8L8 : comp == 3 ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8,
                  kind, out);
  if (headerOnly) return D3D_OK;

  int dw = 0, dh = 0, dc = 0;
  stbi_uc* pixels = stbi_load_from_memory(bytes, int(size), &dw, &dh, &dc, 4);
  if (!pixels) return D3DXERR_INVALIDDATA;
  std::unique_ptr<stbi_uc, void (*)(void*)> hold(pixels, stbi_image_free);
  if (dw != w || dh != h) return D3DXERR_INVALIDDATA;
  size_t count = size_t(w) * size_t(h);
  try {
    out->owned.resize(count * 4);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // RGBA bytes into the A8R8G8B8 layout (B, G, R, A in memory).
  for (size_t i = 0; i < count; ++i) {
    out->owned[4 * i + 0] = pixels[4 * i + 2];
    out->owned[4 * i + 1] = pixels[4 * i + 1];
    out->owned[4 * i + 2] = pixels[4 * i + 0];
    out->owned[4 * i + 3] = pixels[4 * i + 3];
  }
  AddOwnedSurface(out);
  return D3D_OK;
}

// The pixel-format block of the DDS writer.
bool DdsPixelFormatFor(D3DFORMAT f, uint32_t* flags, uint32_t* fourCC, uint32_t* bits, uint32_t masks[4]) {
  masks[0] = masks[1] = masks[2] = masks[3] = 0;
  *fourCC = 0;
  *bits = 0;
  for (const MaskFormat& m : kMaskFormats) {
    if (m.format != f) continue;
    *flags = m.flags;
    *bits = m.bits;
    masks[0] = m.r;
    masks[1] = m.g;
    masks[2] = m.b;
    masks[3] = m.a;
    return true;
  }
  if (IsCodecFormat(f)) {
    *flags = DDPF_FOURCC;
    *fourCC = uint32_t(f);
    return true;
  }
  return false;
}

}  // namespace

const FileSurface* ImageFile::SurfaceAt(uint32_t face, uint32_t level, uint32_t slice) const {
  if (face >= faces || level >= info.MipLevels) return nullptr;
  size_t index = 0;
  for (uint32_t f = 0; f < faces; ++f) {
    for (uint32_t l = 0; l < info.MipLevels; ++l) {
      uint32_t d = LevelDepth(l);
      if (f == face && l == level) {
        if (slice >= d) return nullptr;
        index += slice;
        return index < surfaces.size() ? &surfaces[index] : nullptr;
      }
      index += d;
    }
  }
  return nullptr;
}

HRESULT ReadImageFile(const void* data, size_t size, bool headerOnly, ImageFile* out) {
  if (!data || size == 0 || !out) return D3DERR_INVALIDCALL;
  *out = ImageFile();
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (size >= 4 && Rd32(bytes) == kDdsMagic) return ReadDds(bytes, size, headerOnly, out);
  return ReadStb(bytes, size, headerOnly, out);
}

bool DecodeFileSurface(const ImageFile& file, const FileSurface& s, Picture* out) {
  if (uint64_t(s.width) * s.height > kMaxImagePixels) return false;
  return DecodeSurface(file.pixelFormat, s.data, s.pitch, s.width, s.height, out);
}

bool WriteDds(const DdsDescription& d, const std::vector<std::vector<uint8_t>>& surfaces, std::string* out) {
  uint32_t pfFlags, fourCC, bits, masks[4];
  if (!DdsPixelFormatFor(d.format, &pfFlags, &fourCC, &bits, masks)) return false;
  bool compressed = IsBlockFormat(d.format);
  uint32_t flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
  flags |= compressed ? DDSD_LINEARSIZE : DDSD_PITCH;
  if (d.levels > 1) flags |= DDSD_MIPMAPCOUNT;
  if (d.volume) flags |= DDSD_DEPTH;
  uint32_t caps = DDSCAPS_TEXTURE;
  if (d.levels > 1) caps |= DDSCAPS_COMPLEX | DDSCAPS_MIPMAP;
  if (d.cube || d.volume) caps |= DDSCAPS_COMPLEX;
  uint32_t caps2 = d.cube ? (DDSCAPS2_CUBEMAP | DDSCAPS2_CUBEMAP_ALLFACES) : d.volume ? DDSCAPS2_VOLUME : 0;
  uint64_t pitch = compressed ? SurfaceBytes(d.format, d.width, d.height) : RowBytes(d.format, d.width);

  out->clear();
  Wr32(out, kDdsMagic);
  Wr32(out, kDdsHeaderSize);
  Wr32(out, flags);
  Wr32(out, d.height);
  Wr32(out, d.width);
  Wr32(out, uint32_t(pitch));
  Wr32(out, d.volume ? d.depth : 0);
  Wr32(out, d.levels);
  for (int i = 0; i < 11; ++i) Wr32(out, 0);
  Wr32(out, 32);
  Wr32(out, pfFlags);
  Wr32(out, fourCC);
  Wr32(out, bits);
  for (uint32_t m : masks) Wr32(out, m);
  Wr32(out, caps);
  Wr32(out, caps2);
  Wr32(out, 0);
  Wr32(out, 0);
  Wr32(out, 0);
  for (const auto& s : surfaces) out->append(reinterpret_cast<const char*>(s.data()), s.size());
  return true;
}

void WriteBmp24(const Picture& pic, std::string* out) {
  uint32_t stride = (pic.width * 3 + 3) & ~3u;
  uint32_t dataSize = stride * pic.height;
  out->clear();
  out->append("BM");
  Wr32(out, 54 + dataSize);
  Wr32(out, 0);
  Wr32(out, 54);
  Wr32(out, 40);
  Wr32(out, pic.width);
  Wr32(out, pic.height);  // positive: bottom-up rows
  Wr16(out, 1);
  Wr16(out, 24);
  Wr32(out, 0);
  Wr32(out, dataSize);
  Wr32(out, 2835);
  Wr32(out, 2835);
  Wr32(out, 0);
  Wr32(out, 0);
  for (uint32_t row = 0; row < pic.height; ++row) {
    uint32_t y = pic.height - 1 - row;
    size_t start = out->size();
    for (uint32_t x = 0; x < pic.width; ++x) {
      D3DCOLOR c = ToArgb(pic.at(x, y));
      out->push_back(char(c & 0xFF));
      out->push_back(char((c >> 8) & 0xFF));
      out->push_back(char((c >> 16) & 0xFF));
    }
    out->resize(start + stride, '\0');
  }
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::string target = ResolveDiskPath(path);
  std::string temp = target + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(temp.c_str(), target.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>* out) { return d3dx_disk::ReadWholeFile(path, out); }

}  // namespace d3dx_tex
