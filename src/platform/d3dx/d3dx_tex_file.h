// Reading and writing picture files for the D3DX texture layer: the DDS
// reader and writer, BMP, TGA, PNG and JPG through stb_image, and the BMP
// writer. Every reader checks each size against the bytes present before it
// reads. Internal to platform/d3dx.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx/d3dx_tex.h"
#include "platform/d3dx/d3dx_tex_pixels.h"

namespace d3dx_tex {

// Largest side of a picture the readers accept, and largest pixel count of
// one decoded level (a file claiming more is rejected as invalid data).
constexpr uint32_t kMaxImageSide = 16384;
constexpr uint64_t kMaxImagePixels = uint64_t(8192) * 8192;
constexpr uint32_t kMaxVolumeDepth = 2048;

// One surface of a file: a level of a face, or one slice of a volume level.
struct FileSurface {
  const uint8_t* data = nullptr;  // rows `pitch` bytes apart
  size_t pitch = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// A decoded file. Surfaces are ordered face by face, then level by level,
// then slice by slice; `SurfaceAt` finds one.
struct ImageFile {
  D3DXIMAGE_INFO info{};
  D3DFORMAT pixelFormat = D3DFMT_UNKNOWN;  // format of the surfaces' bytes
  uint32_t faces = 1;
  std::vector<FileSurface> surfaces;
  std::vector<uint8_t> owned;  // decoded pixels of non-DDS files

  uint32_t LevelDepth(uint32_t level) const {
    return info.ResourceType == D3DRTYPE_VOLUMETEXTURE ? MipSize(info.Depth, level) : 1u;
  }
  const FileSurface* SurfaceAt(uint32_t face, uint32_t level, uint32_t slice) const;
};

// Parses a file from memory. With headerOnly only `info` is filled (and the
// file is still checked to hold the data it announces). D3DXERR_INVALIDDATA
// for anything unreadable.
HRESULT ReadImageFile(const void* data, size_t size, bool headerOnly, ImageFile* out);

// Decodes one surface of a file into a picture.
bool DecodeFileSurface(const ImageFile& file, const FileSurface& s, Picture* out);

// DDS writing: one blob holding the header and the surfaces given (face by
// face, level by level, slice by slice, each tightly packed).
struct DdsDescription {
  D3DFORMAT format = D3DFMT_UNKNOWN;
  uint32_t width = 0, height = 0, depth = 1, levels = 1;
  bool cube = false, volume = false;
};
// False for a format the writer cannot describe.
bool WriteDds(const DdsDescription& desc, const std::vector<std::vector<uint8_t>>& surfaces, std::string* out);
// A 24-bit bottom-up BMP of a picture.
void WriteBmp24(const Picture& picture, std::string* out);

// Writes a whole file (to a temporary name in the same folder, then renamed).
bool WriteWholeFile(const std::string& path, const std::string& bytes);
// Reads a whole disk file (resolved against the game folder ignoring case).
bool ReadWholeFile(const char* path, std::vector<uint8_t>* out);

}  // namespace d3dx_tex
