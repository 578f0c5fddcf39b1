// Writes resource packages (index, volumes, not-exist lists) for the tests,
// following the package layout field by field, little-endian.
#pragma once

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace pkgtest {

inline void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void PutI32(std::string& out, int32_t v) { PutU32(out, static_cast<uint32_t>(v)); }

inline std::string Deflate(const std::string& data, int level = 6) {
  uLongf cap = compressBound(data.size());
  std::string out(cap, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &cap, reinterpret_cast<const Bytef*>(data.data()), data.size(),
            level);
  out.resize(cap);
  return out;
}

// mkdir -p for the folders of a relative or absolute file path.
inline void MakeParents(const std::string& path) {
  for (size_t i = 1; i < path.size(); ++i)
    if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}

inline bool Put(const std::string& path, const std::string& bytes) {
  MakeParents(path);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return true;
}

// A name list file: int32 count, then int32 length and bytes per name.
inline std::string NameListBytes(const std::vector<std::string>& names) {
  std::string out;
  PutI32(out, static_cast<int32_t>(names.size()));
  for (const std::string& n : names) {
    PutI32(out, static_cast<int32_t>(n.size()));
    out += n;
  }
  return out;
}

struct Entry {
  std::string name;
  uint32_t size = 0;
  uint32_t packedSize = 0;
  uint32_t offset = 0;
};

class PackageWriter {
 public:
  static constexpr uint32_t kVolume = 500000000u;

  // Appends a file to a volume; returns its entry index.
  size_t Add(const std::string& name, const std::string& data, uint32_t volume = 0) {
    uint32_t pos = m_volumeEnd[volume];
    return AddAt(name, data, volume * kVolume + pos);
  }
  // Places a file's stream at an absolute offset over all volumes.
  size_t AddAt(const std::string& name, const std::string& data, uint32_t offset) {
    std::string stream = Deflate(data);
    uint32_t volume = offset / kVolume, pos = offset % kVolume;
    m_pieces[volume].emplace_back(pos, stream);
    if (pos + stream.size() > m_volumeEnd[volume]) m_volumeEnd[volume] = pos + uint32_t(stream.size());
    Entry e;
    e.name = name;
    e.size = uint32_t(data.size());
    e.packedSize = uint32_t(stream.size());
    e.offset = offset;
    entries.push_back(e);
    return entries.size() - 1;
  }
  // Raw bytes placed in a volume (for corrupt streams).
  void PutRaw(uint32_t volume, uint32_t pos, const std::string& bytes) {
    m_pieces[volume].emplace_back(pos, bytes);
    if (pos + bytes.size() > m_volumeEnd[volume]) m_volumeEnd[volume] = pos + uint32_t(bytes.size());
  }

  std::string IndexBytes() const {
    std::string out;
    PutI32(out, static_cast<int32_t>(entries.size()));
    for (const Entry& e : entries) {
      PutI32(out, static_cast<int32_t>(e.name.size()));
      out += e.name;
      PutU32(out, e.size);
      PutU32(out, e.packedSize);
      PutU32(out, e.offset);
    }
    return out;
  }

  // Writes the index and every volume up to the highest one used (volumes
  // without pieces are empty files); streams far into a volume stay sparse.
  void Write(const std::string& folder = "Resourses", const std::string& indexName = "Resourse.info",
             const std::string& volumeBase = "Resourse.pak") const {
    Put(folder + "/" + indexName, IndexBytes());
    uint32_t last = m_pieces.empty() ? 0 : m_pieces.rbegin()->first;
    for (uint32_t v = 0; v <= last; ++v) {
      std::string path = folder + "/" + volumeBase + std::to_string(v);
      MakeParents(path);
      FILE* f = std::fopen(path.c_str(), "wb");
      auto it = m_pieces.find(v);
      if (it != m_pieces.end())
        for (const auto& piece : it->second) {
          fseeko(f, off_t(piece.first), SEEK_SET);
          std::fwrite(piece.second.data(), 1, piece.second.size(), f);
        }
      std::fclose(f);
    }
  }

  std::vector<Entry> entries;

 private:
  std::map<uint32_t, std::vector<std::pair<uint32_t, std::string>>> m_pieces;
  std::map<uint32_t, uint32_t> m_volumeEnd;
};

}  // namespace pkgtest
