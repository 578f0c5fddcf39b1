// Builders of small picture files for the texture tests (DDS written field
// by field; PNG, BMP, TGA and JPG through stb_image_write), a null device,
// and a game folder as the current directory.
#pragma once

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "NullTestDevice.h"
#include "TestFiles.h"
#include "base/files/ResourceManager.h"
#include "base/log/StartupLog.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"
#include "device/RenderDevice.h"

namespace texfiles {

constexpr uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_ALPHA = 0x2, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40;
constexpr uint32_t DDPF_LUMINANCE = 0x20000, DDPF_BUMPDUDV = 0x80000;
constexpr uint32_t DDSD_BASE = 0x1007, DDSD_MIPMAPCOUNT = 0x20000, DDSD_DEPTH = 0x800000;
constexpr uint32_t CAPS2_CUBE_ALL = 0xFE00, CAPS2_VOLUME = 0x200000;

inline void Put32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back(char((v >> (8 * i)) & 0xFF));
}
inline void Put16(std::string* s, uint32_t v) {
  s->push_back(char(v & 0xFF));
  s->push_back(char((v >> 8) & 0xFF));
}

inline uint32_t FourCC(const char* c) {
  return uint32_t(uint8_t(c[0])) | (uint32_t(uint8_t(c[1])) << 8) | (uint32_t(uint8_t(c[2])) << 16) |
         (uint32_t(uint8_t(c[3])) << 24);
}

struct DdsLayout {
  uint32_t width = 4, height = 4, depth = 0, mips = 0;
  uint32_t flags = DDSD_BASE;
  uint32_t pfFlags = DDPF_RGB | DDPF_ALPHAPIXELS, fourCC = 0, bits = 32;
  uint32_t r = 0xFF0000, g = 0xFF00, b = 0xFF, a = 0xFF000000;
  uint32_t caps2 = 0;
  uint32_t headerSize = 124;
};

inline DdsLayout Argb(uint32_t w, uint32_t h, uint32_t mips = 0) {
  DdsLayout s;
  s.width = w;
  s.height = h;
  s.mips = mips;
  if (mips) s.flags |= DDSD_MIPMAPCOUNT;
  return s;
}
inline DdsLayout Dxt(const char* cc, uint32_t w, uint32_t h, uint32_t mips = 0) {
  DdsLayout s = Argb(w, h, mips);
  s.pfFlags = DDPF_FOURCC;
  s.fourCC = FourCC(cc);
  s.bits = 0;
  s.r = s.g = s.b = s.a = 0;
  return s;
}

// The 128 bytes before the data: magic and header.
inline std::string DdsHeader(const DdsLayout& d) {
  std::string s = "DDS ";
  Put32(&s, d.headerSize);
  Put32(&s, d.flags | (d.depth ? DDSD_DEPTH : 0));
  Put32(&s, d.height);
  Put32(&s, d.width);
  Put32(&s, 0);  // pitch or linear size (readers compute it)
  Put32(&s, d.depth);
  Put32(&s, d.mips);
  for (int i = 0; i < 11; ++i) Put32(&s, 0);
  Put32(&s, 32);
  Put32(&s, d.pfFlags);
  Put32(&s, d.fourCC);
  Put32(&s, d.bits);
  Put32(&s, d.r);
  Put32(&s, d.g);
  Put32(&s, d.b);
  Put32(&s, d.a);
  Put32(&s, 0x1000 | (d.mips > 1 ? 0x400008 : 0) | (d.caps2 ? 0x8 : 0));
  Put32(&s, d.caps2);
  Put32(&s, 0);
  Put32(&s, 0);
  Put32(&s, 0);
  return s;
}

// A8R8G8B8 texels as bytes (B, G, R, A in memory).
inline std::string ArgbBytes(const std::vector<uint32_t>& texels) {
  std::string s;
  for (uint32_t t : texels) Put32(&s, t);
  return s;
}

// A DXT1 block of one 5:6:5 colour.
inline std::string SolidDxt1Block(uint16_t colour) {
  std::string s;
  Put16(&s, colour);
  Put16(&s, colour);
  Put32(&s, 0);
  return s;
}

// A whole DXT1 file of one colour with `levels` levels (0: only level 0).
inline std::string SolidDxt1Dds(uint32_t w, uint32_t h, uint32_t levels, uint16_t colour) {
  std::string s = DdsHeader(Dxt("DXT1", w, h, levels));
  uint32_t count = levels ? levels : 1;
  for (uint32_t l = 0; l < count; ++l) {
    uint32_t lw = std::max(1u, w >> l), lh = std::max(1u, h >> l);
    uint32_t blocks = ((lw + 3) / 4) * ((lh + 3) / 4);
    for (uint32_t b = 0; b < blocks; ++b) s += SolidDxt1Block(colour);
  }
  return s;
}

// A one-level A8R8G8B8 file of one colour.
inline std::string SolidArgbDds(uint32_t w, uint32_t h, uint32_t argb) {
  return DdsHeader(Argb(w, h)) + ArgbBytes(std::vector<uint32_t>(size_t(w) * h, argb));
}

// RGBA bytes into a picture file through stb_image_write.
inline void AppendBytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}
enum class Kind { Png, Bmp, Tga, TgaRle, Jpg };
inline std::string PictureFile(Kind kind, int w, int h, int comp, const std::vector<uint8_t>& pixels) {
  std::string out;
  switch (kind) {
    case Kind::Png:
      stbi_write_png_to_func(AppendBytes, &out, w, h, comp, pixels.data(), w * comp);
      break;
    case Kind::Bmp:
      stbi_write_bmp_to_func(AppendBytes, &out, w, h, comp, pixels.data());
      break;
    case Kind::Tga:
      stbi_write_tga_with_rle = 0;
      stbi_write_tga_to_func(AppendBytes, &out, w, h, comp, pixels.data());
      stbi_write_tga_with_rle = 1;
      break;
    case Kind::TgaRle:
      stbi_write_tga_with_rle = 1;
      stbi_write_tga_to_func(AppendBytes, &out, w, h, comp, pixels.data());
      break;
    case Kind::Jpg:
      stbi_write_jpg_to_func(AppendBytes, &out, w, h, comp, pixels.data(), 100);
      break;
  }
  return out;
}

// The null device as RenderDevice.device for the length of a test.
class NullDevice {
 public:
  NullDevice() {
    null_.Open(NullTestDevice::Params(640, 480, true, reinterpret_cast<HWND>(0x5151)),
               D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED);
    RenderDevice.d3d = null_.d3d;
    RenderDevice.device = null_.device;
  }
  ~NullDevice() {
    RenderDevice.device = nullptr;
    RenderDevice.d3d = nullptr;
  }
  IDirect3DDevice9* get() const { return RenderDevice.device; }

 private:
  NullTestDevice null_;
};

// A fresh game folder as the current directory, with a resource manager
// that reads it and a new start-up log.
class GameFolder {
 public:
  GameFolder() {
    char buf[4096];
    if (getcwd(buf, sizeof buf)) m_oldCwd = buf;
    if (chdir(m_dir.path().c_str()) != 0) ADD_FAILURE() << "chdir";
    DeleteResourceManager();
    CreateStartupLog();
  }
  ~GameFolder() {
    DeleteResourceManager();
    if (chdir(m_oldCwd.c_str()) != 0) ADD_FAILURE() << "chdir back";
  }
  const std::string& path() const { return m_dir.path(); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::string full = m_dir / name;
    for (size_t p = full.find('/', m_dir.path().size() + 1); p != std::string::npos; p = full.find('/', p + 1))
      mkdir(full.substr(0, p).c_str(), 0755);
    testfiles::WriteFile(full, bytes);
  }
  static std::string StartupLog() {
    std::string text = testfiles::ReadFile(StartupLogPath()), out;
    for (char c : text)
      if (c != '\r') out.push_back(c);
    return out;
  }

 private:
  testfiles::TempDir m_dir;
  std::string m_oldCwd;
};

}  // namespace texfiles
