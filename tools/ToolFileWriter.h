// Writers of the tool files: a tool file ".tol" (record image and two
// held-model blocks, with sizes that may be set to anything for malformed
// fixtures), the UTF-16LE text table "txt/tools.txt" and the name mapping.
// Header-only: the demo content program and the tests use it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace toolwriter {

constexpr size_t kRecordSize = 2940;
constexpr size_t kBlockSize = 616;
// Record image size of the demo's files: the fields up to the texts, so the
// texts of "txt/tools.txt" (read before the file) stay.
constexpr size_t kDemoImageSize = 1152;

struct ToolFile {
  std::vector<uint8_t> image = std::vector<uint8_t>(kDemoImageSize, 0);
  std::vector<uint8_t> block1 = std::vector<uint8_t>(kBlockSize, 0);
  std::vector<uint8_t> block2 = std::vector<uint8_t>(kBlockSize, 0);

  void I32(size_t at, int32_t v) { std::memcpy(&image[at], &v, 4); }
  void F32(size_t at, float v) { std::memcpy(&image[at], &v, 4); }
  void Text(size_t at, const std::string& s) { std::memcpy(&image[at], s.data(), s.size()); }
  static void BlockI32(std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }
  static void BlockF32(std::vector<uint8_t>& b, size_t at, float v) { std::memcpy(&b[at], &v, 4); }
  static void BlockText(std::vector<uint8_t>& b, size_t at, const std::string& s) {
    std::memcpy(&b[at], s.data(), s.size());
  }
};

inline void AppendU32(std::string& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(char((v >> (8 * k)) & 0xff));
}

// The file with the stored sizes given (they may disagree with the data).
inline std::string WriteRaw(uint32_t imageSize, const std::vector<uint8_t>& image, uint32_t blockSize,
                            const std::vector<uint8_t>& block1, const std::vector<uint8_t>& block2) {
  std::string out;
  AppendU32(out, imageSize);
  out.append(reinterpret_cast<const char*>(image.data()), image.size());
  AppendU32(out, blockSize);
  out.append(reinterpret_cast<const char*>(block1.data()), block1.size());
  out.append(reinterpret_cast<const char*>(block2.data()), block2.size());
  return out;
}

inline std::string Write(const ToolFile& t) {
  return WriteRaw(uint32_t(t.image.size()), t.image, uint32_t(t.block1.size()), t.block1, t.block2);
}

// "txt/tools.txt": the byte-order mark and the lines (CR LF) as UTF-16LE.
inline std::string ToolsText(const std::vector<std::u16string>& lines) {
  std::string out("\xff\xfe", 2);
  for (const std::u16string& line : lines) {
    for (char16_t c : line + u"\r\n") {
      out.push_back(char(c & 0xff));
      out.push_back(char(c >> 8));
    }
  }
  return out;
}

// The demo's pistol, tool 12: world and held model, eight rounds, the
// firearm flag, a muzzle bone and offset (in tenths of a unit).
inline ToolFile DemoPistol(const std::string& model) {
  ToolFile t;
  t.Text(0, model);
  t.F32(260, 90.0f);  // lies on its side
  t.I32(288, 8);
  t.image[292] = 1;
  t.Text(744, "sounds/predmet/pickup/mag4.wav");
  t.I32(1120, -1);
  t.block1[4] = 1;
  ToolFile::BlockText(t.block1, 5, model);
  ToolFile::BlockF32(t.block1, 392, 150.0f);
  return t;
}

inline std::vector<std::u16string> DemoToolsText() {
  return {u"12 pistol", u"name 1 Pistol", u"desc 2 A small gun with eight rounds", u"snd 7 -1", u"end 8"};
}

inline std::string DemoToolsMapping() { return "# tool names used by scripts and entity descriptions\n[weapons]\npistol = 12 ; the demo pistol\n"; }

}  // namespace toolwriter
