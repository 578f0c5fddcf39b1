/*
 * Packs and unpacks level dumps, in memory and on disk, as runs of one repeated byte and runs of
 * literal bytes. The file functions read the whole input first, convert it with RlePack or
 * RleUnpack and only then write through WriteFileReplacing, so a failed conversion writes nothing.
 * Unpacked data is handed on as an open temporary file, not as a buffer.
 */
#include "game/save/RleFile.h"

#include <cstring>

#include "base/files/ConfigFileWrite.h"
#include "base/log/StartupLog.h"
#include "game/save/SaveSlots.h"

namespace {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + got);
  // fread gives 0 both at the end of the file and on an error, so only ferror tells a complete
  // read from a broken one.
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

void LogDamaged(const std::string& path, const char* why) {
  const std::string line = "RleFileUnpack: " + SavedFileName(path) + ": " + why;
  WriteStartupLog(line.c_str());
}

}  // namespace

// The bytes 5 5 5 7 become the length 04 00 00 00, the repeat run 82 05 and the literal run 00 07.
std::vector<uint8_t> RlePack(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  out.reserve(4 + size + size / 128 + 2);
  const uint32_t n = static_cast<uint32_t>(size);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
  size_t i = 0;
  while (i < size) {
    if (i + 1 < size && data[i + 1] == data[i]) {
      size_t count = 1;
      while (count < 128 && i + count < size && data[i + count] == data[i]) ++count;
      out.push_back(static_cast<uint8_t>(0x80 + count - 1));
      out.push_back(data[i]);
      i += count;
      continue;
    }
    // A literal run: stops before a byte that equals its successor.
    size_t count = 1;
    while (count < 128 && i + count < size && !(i + count + 1 < size && data[i + count + 1] == data[i + count]))
      ++count;
    out.push_back(static_cast<uint8_t>(count - 1));
    out.insert(out.end(), data + i, data + i + count);
    i += count;
  }
  return out;
}

bool RleUnpack(const std::vector<uint8_t>& packed, std::vector<uint8_t>& out, size_t maxLength) {
  out.clear();
  if (packed.size() < 4) return false;
  const uint32_t length = packed[0] | packed[1] << 8 | packed[2] << 16 | static_cast<uint32_t>(packed[3]) << 24;
  // Checked before the buffer is made, so a damaged length word cannot ask for a huge allocation.
  if (length > maxLength) return false;
  out.assign(length, 0);
  size_t in = 4, pos = 0;
  while (in < packed.size()) {
    const uint8_t h = packed[in++];
    if (h < 0x80) {
      const size_t count = h + 1u;
      if (in + count > packed.size() || pos + count > length) return false;
      std::memcpy(out.data() + pos, packed.data() + in, count);
      in += count;
      pos += count;
    } else {
      const size_t count = h - 0x7Fu;
      if (in >= packed.size() || pos + count > length) return false;
      std::memset(out.data() + pos, packed[in++], count);
      pos += count;
    }
  }
  return pos == length;
}

// Nothing marks a file as packed, so a second call on the same path packs the packed bytes again.
bool RleFilePack(const std::string& path) {
  std::vector<uint8_t> data;
  if (!ReadWholeFile(path, data) || data.size() > 0xFFFFFFFFu) return false;
  const std::vector<uint8_t> packed = RlePack(data.data(), data.size());
  return WriteFileReplacing(path, packed.data(), packed.size(), nullptr);
}

FILE* RleFileUnpack(const std::string& path, const std::string& profileFolder) {
  std::vector<uint8_t> packed, data;
  if (!ReadWholeFile(path, packed)) return nullptr;
  if (!RleUnpack(packed, data)) {
    LogDamaged(path, "damaged packed dump, not loaded");
    return nullptr;
  }
  // The name is the same for each call, so the next unpack replaces this file. The caller closes
  // the returned handle.
  const std::string temp = profileFolder + "temp.tmp";
  if (!WriteFileReplacing(temp, data.data(), data.size(), nullptr)) return nullptr;
  return std::fopen(temp.c_str(), "rb");
}
