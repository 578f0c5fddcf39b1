#include "base/files/ResourceManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "base/log/LogMgr.h"
#include "base/files/FileSystem.h"
#include "base/files/UserDataFolder.h"

namespace {

const char* const kIndexFile = "Resourses/Resourse.info";
const char* const kVolumeBase = "Resourses/Resourse.pak";
const char* const kNotExistTemplate = "Resourses/NotExist.info";
const char* const kNotExistFile = "NotExist.info";
const char* const kNotFoundReport = "Resourses/not_found.txt";
const char* const kFromDiscReport = "Resourses/from_disc.txt";

// Offsets are 32-bit, so volumes past this one can never be addressed.
constexpr uint32_t kMaxVolumes = 0xFFFFFFFFu / kPackageVolumeSize + 1;
// zlib never compresses better than about 1:1032; an entry claiming more is corrupt.
constexpr uint64_t kMaxInflateRatio = 1032;

// Little-endian reads from a byte block that never pass its end.
class ByteReader {
 public:
  ByteReader(const std::string& bytes) : m_p(bytes.data()), m_left(bytes.size()) {}
  size_t Left() const { return m_left; }
  const char* Here() const { return m_p; }
  bool I32(int32_t* v) {
    uint32_t u;
    if (!U32(&u)) return false;
    *v = static_cast<int32_t>(u);
    return true;
  }
  bool U32(uint32_t* v) {
    if (m_left < 4) return false;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(m_p);
    *v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    Skip(4);
    return true;
  }
  bool Skip(size_t n) {
    if (m_left < n) return false;
    m_p += n;
    m_left -= n;
    return true;
  }

 private:
  const char* m_p;
  size_t m_left;
};

bool ReadWholeFile(const std::string& path, std::string* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out->clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Reads a list of (int32 length, name bytes) records after an int32 count,
// as both the index and the not-exist file hold them. Each good name goes to
// take(name, reader), which reads whatever follows the name. Returns false
// when the file was rejected as a whole.
template <typename Take>
bool ReadNameList(const std::string& bytes, const char* fileName, size_t minRecord, size_t tailBytes, Take take) {
  ByteReader r(bytes);
  int32_t count = 0;
  if (!r.I32(&count)) {
    ENGINE_LOG(3, "%s: file too short for its entry count, ignored", fileName);
    return false;
  }
  if (count < 0) {
    ENGINE_LOG(3, "%s: entry count %d, ignored", fileName, count);
    return false;
  }
  // A count above what the file holds (a cut file) keeps the entries that
  // are there: the loop below ends at the end of the file.
  if (uint64_t(count) * minRecord > r.Left())
    ENGINE_LOG(3, "%s: entry count %d does not fit the file (%d bytes), reading the entries present", fileName,
               count, static_cast<int>(bytes.size()));
  for (int32_t i = 0; i < count; ++i) {
    int32_t length = 0;
    if (!r.I32(&length)) {
      ENGINE_LOG(3, "%s: file ends at entry %d of %d", fileName, i, count);
      break;
    }
    if (length < 0 || size_t(length) > r.Left()) {
      ENGINE_LOG(3, "%s: entry %d has a name length of %d, the rest of the file is dropped", fileName, i,
                 length);
      break;
    }
    if (size_t(length) > kMaxFileNameLength) {
      ENGINE_LOG(3, "%s: entry %d has a name of %d bytes (at most %d), dropped", fileName, i, length,
                 static_cast<int>(kMaxFileNameLength));
      r.Skip(length);
      if (!r.Skip(tailBytes)) break;
      continue;
    }
    std::string name(r.Here(), length);
    r.Skip(length);
    if (!take(name, r)) {
      ENGINE_LOG(3, "%s: file ends inside entry %d of %d", fileName, i, count);
      break;
    }
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// ResourceFile

ResourceFile::~ResourceFile() = default;

ResourceFile* ResourceFile::CreateFromMemory(const void* bytes, uint32_t size, const std::string& name) {
  std::unique_ptr<char[]> data(new (std::nothrow) char[size_t(size) + 2]);
  if (!data) return nullptr;
  if (size) std::memcpy(data.get(), bytes, size);
  data[size] = 0;
  data[size + 1] = 0;
  ResourceFile* f = new ResourceFile();
  f->m_data = std::move(data);
  f->m_size = size;
  f->m_name = name;
  return f;
}

size_t ResourceFile::Read(void* dest, size_t elementSize, size_t count) {
  if (!dest || elementSize == 0 || count == 0 || m_position >= m_size) return 0;
  uint64_t fit = uint64_t(m_size - m_position) / elementSize;
  if (count > fit) count = static_cast<size_t>(fit);
  size_t bytes = elementSize * count;
  if (bytes) std::memcpy(dest, m_data.get() + m_position, bytes);
  m_position += static_cast<uint32_t>(bytes);
  return count;
}

int ResourceFile::Seek(int64_t offset, int origin) {
  // Sizes are 32-bit; anything further away lies outside the file, and the
  // bound keeps the arithmetic below free of overflow.
  const int64_t kFar = int64_t(1) << 33;
  if (offset > kFar || offset < -kFar) return -1;
  int64_t target;
  switch (origin) {
    case 0: target = offset; break;
    case 1: target = int64_t(m_position) + offset; break;
    case 2: target = int64_t(m_size) - offset; break;  // counts back from the end
    default: return -1;
  }
  if (target < 0 || target > int64_t(m_size)) return -1;
  m_position = static_cast<uint32_t>(target);
  return 0;
}

namespace {

template <typename Unit>
bool ReadLineUnits(const char* data, uint32_t size, uint32_t& position, Unit* dest, int max) {
  if (position >= size) return false;
  const uint64_t avail = (size - position) / sizeof(Unit);
  if (avail == 0) {
    position = size;  // a stray half unit at the end of a 16-bit text
    return false;
  }
  if (!dest || max < 2) {
    if (dest && max == 1) dest[0] = 0;
    return false;
  }
  const char* p = data + position;
  uint64_t length = 0;
  bool newline = false;
  for (; length < avail; ++length) {
    Unit u;
    std::memcpy(&u, p + length * sizeof(Unit), sizeof(Unit));
    if (u == Unit('\n')) {
      newline = true;
      break;
    }
    if (u == Unit(0)) {
      ++length;  // the 0 unit belongs to the line
      break;
    }
  }
  const uint64_t copy = length < uint64_t(max - 1) ? length : uint64_t(max - 1);
  std::memcpy(dest, p, copy * sizeof(Unit));
  dest[copy] = 0;
  if (copy < length)
    position += static_cast<uint32_t>(copy * sizeof(Unit));  // the rest comes with the next call
  else
    position += static_cast<uint32_t>((length + (newline ? 1 : 0)) * sizeof(Unit));
  return true;
}

}  // namespace

bool ResourceFile::ReadLine(char* dest, int max) {
  return ReadLineUnits<char>(m_data.get(), m_size, m_position, dest, max);
}

bool ResourceFile::ReadWideLine(char16_t* dest, int max) {
  return ReadLineUnits<char16_t>(m_data.get(), m_size, m_position, dest, max);
}

// ---------------------------------------------------------------------------
// ResourceManager

struct ResourceManager::Volume {
  FILE* file = nullptr;
  std::mutex lock;  // only tried, never waited for
  std::string path;
  uint64_t length = 0;
};

struct ResourceManager::Lists {
  std::map<std::string, PackageEntry> index;
  std::set<std::string> notExist;
  std::set<std::string> fromDisc;
  std::mutex indexLock;
  std::mutex notExistLock;
  std::mutex fromDiscLock;
};

ResourceManager::ResourceManager() : ResourceManager(GetUserDataFolder()) {}

ResourceManager::ResourceManager(const std::string& userDataFolder)
    : m_lists(new Lists()), m_userDataFolder(userDataFolder) {
  LoadIndex();
  if (!DiskPathExists("Resourses")) mkdir("Resourses", 0755);
  OpenVolumes();
}

ResourceManager::~ResourceManager() {
  for (size_t v = 0; v < m_volumeCount; ++v)
    if (m_volumes[v].file) std::fclose(m_volumes[v].file);
}

size_t ResourceManager::VolumeCount() const { return m_volumeCount; }

bool ResourceManager::ReadIndexEntry(const char* bytes, size_t available, PackageEntry* entry) {
  if (available < 12) return false;
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
  auto u32 = [b](int at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
  };
  entry->size = u32(0);
  entry->packedSize = u32(4);
  entry->offset = u32(8);
  return true;
}

void ResourceManager::LoadIndex() {
  std::string bytes;
  if (ReadWholeFile(ResolveDiskPath(kIndexFile), &bytes)) {
    std::map<std::string, PackageEntry>& index = m_lists->index;
    // Each entry holds at least its name length and the 12-byte record.
    ReadNameList(bytes, kIndexFile, 16, 12, [&index](const std::string& name, ByteReader& r) {
      PackageEntry entry;
      if (!ReadIndexEntry(r.Here(), r.Left(), &entry)) return false;
      r.Skip(12);
      index.emplace(name, entry);  // a repeated name keeps the first entry
      return true;
    });
  }
  LoadNotExistList();
}

void ResourceManager::LoadNotExistList() {
  const std::string path = m_userDataFolder + kNotExistFile;
  std::string bytes;
  if (m_userDataFolder.empty()) {
    // No user folder: the shipped list is used as it is and nothing is written.
    if (!ReadWholeFile(ResolveDiskPath(kNotExistTemplate), &bytes)) return;
  } else if (!ReadWholeFile(path, &bytes)) {
    // First run: take the list shipped with the package.
    std::string shipped;
    if (ReadWholeFile(ResolveDiskPath(kNotExistTemplate), &shipped)) {
      const std::string temp = path + ".tmp";
      FILE* out = std::fopen(temp.c_str(), "wb");
      if (out) {
        bool ok = std::fwrite(shipped.data(), 1, shipped.size(), out) == shipped.size();
        ok = (std::fclose(out) == 0) && ok;
        if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
        if (!ok) std::remove(temp.c_str());
      }
    }
    if (!ReadWholeFile(path, &bytes)) return;
  }
  std::set<std::string>& notExist = m_lists->notExist;
  ReadNameList(bytes, kNotExistFile, 4, 0, [&notExist](const std::string& name, ByteReader&) {
    notExist.insert(name);
    return true;
  });
}

void ResourceManager::OpenVolumes() {
  std::vector<std::pair<FILE*, std::string>> opened;
  for (uint32_t n = 0; n < kMaxVolumes; ++n) {
    std::string path = ResolveDiskPath(kVolumeBase + std::to_string(n));
    // Read-only: the package is never written, and an install without write
    // access must still read it.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) break;
    opened.emplace_back(f, path);
  }
  m_volumeCount = opened.size();
  m_volumes.reset(new Volume[m_volumeCount]);
  for (size_t v = 0; v < m_volumeCount; ++v) {
    Volume& vol = m_volumes[v];
    vol.file = opened[v].first;
    vol.path = opened[v].second;
    struct stat st;
    vol.length = (fstat(fileno(vol.file), &st) == 0) ? uint64_t(st.st_size) : 0;
  }
}

ResourceFile* ResourceManager::Open(const char* name, bool forceDisk) {
  if (!name) return nullptr;
  std::string n = MakeNormalizedPath(name);
  if (n.size() > kMaxFileNameLength) {
    ENGINE_LOG(3, "ResourceManager::Open: name of %d bytes rejected (at most %d)", static_cast<int>(n.size()),
               static_cast<int>(kMaxFileNameLength));
    return nullptr;
  }
  const bool usePackage = UsePackage();
  ResourceFile* file = nullptr;
  if (!usePackage || forceDisk) {
    file = ReadFromDisk(n, usePackage);
  } else {
    file = ReadFromPackage(n);
    if (!file) file = ReadFromDisk(n, usePackage);
  }
  if (file) file->m_name = n;
  return file;
}

void ResourceManager::Close(ResourceFile*& file) {
  delete file;
  file = nullptr;
}

bool ResourceManager::ReadPackedBlock(uint32_t volume, uint32_t position, uint32_t packedSize, char* dest) {
  Volume& vol = m_volumes[volume];
  if (vol.lock.try_lock()) {
    bool ok = fseeko(vol.file, off_t(position), SEEK_SET) == 0 &&
              std::fread(dest, 1, packedSize, vol.file) == packedSize;
    vol.lock.unlock();
    return ok;
  }
  // Another thread is reading this volume: read through a handle of our own.
  m_temporaryReads.fetch_add(1, std::memory_order_relaxed);
  FILE* f = std::fopen(vol.path.c_str(), "rb");
  if (!f) return false;
  bool ok = fseeko(f, off_t(position), SEEK_SET) == 0 && std::fread(dest, 1, packedSize, f) == packedSize;
  std::fclose(f);
  return ok;
}

bool ResourceManager::TryLockVolume(size_t volume) {
  return volume < m_volumeCount && m_volumes[volume].lock.try_lock();
}

void ResourceManager::UnlockVolume(size_t volume) {
  if (volume < m_volumeCount) m_volumes[volume].lock.unlock();
}

ResourceFile* ResourceManager::ReadFromPackage(const std::string& n) {
  PackageEntry entry;
  if (!FindIndexEntry(n, &entry)) return nullptr;
  const uint32_t volume = entry.offset / kPackageVolumeSize;
  const uint32_t position = entry.offset - volume * kPackageVolumeSize;
  if (volume >= m_volumeCount) return nullptr;
  if (entry.packedSize == 0 || uint64_t(position) + entry.packedSize > m_volumes[volume].length) {
    ENGINE_LOG(3, "Package entry %s: stream of %u bytes at %u runs past the end of volume %u", n.c_str(),
               entry.packedSize, position, volume);
    return nullptr;
  }
  if (uint64_t(entry.size) > uint64_t(entry.packedSize) * kMaxInflateRatio + 64) {
    ENGINE_LOG(3, "Package entry %s: size %u cannot come from a stream of %u bytes", n.c_str(), entry.size,
               entry.packedSize);
    return nullptr;
  }
  const uint64_t capacity = uint64_t(entry.size) + 12 + entry.size / 100;
  std::unique_ptr<char[]> packed(new (std::nothrow) char[entry.packedSize]);
  std::unique_ptr<char[]> out(new (std::nothrow) char[capacity + 2]);  // + the two zero bytes
  if (!packed || !out) return nullptr;
  if (!ReadPackedBlock(volume, position, entry.packedSize, packed.get())) return nullptr;

  uLongf length = static_cast<uLongf>(capacity);
  int rc = uncompress(reinterpret_cast<Bytef*>(out.get()), &length,
                      reinterpret_cast<const Bytef*>(packed.get()), entry.packedSize);
  packed.reset();
  if (rc != Z_OK) return nullptr;
  out[length] = 0;
  out[length + 1] = 0;

  ResourceFile* file = new ResourceFile();
  file->m_data = std::move(out);
  file->m_size = static_cast<uint32_t>(length);
  file->m_packedSize = entry.packedSize;
  file->m_offset = entry.offset;
  return file;
}

namespace {

// read() until count bytes arrived or the file ended; the bytes read.
size_t ReadFull(int fd, char* out, size_t count) {
  size_t got = 0;
  while (got < count) {
    const ssize_t r = ::read(fd, out + got, count - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

// Files up to this size are read in one read() without asking their size.
constexpr size_t kSmallFileRead = 64 * 1024;

}  // namespace

ResourceFile* ResourceManager::ReadFromDisk(const std::string& n, bool usePackage) {
  if (usePackage && IsInNotExistList(n)) return nullptr;
  // The whole file in as few calls as may be, through its descriptor. A file
  // the folder listing showed as regular is read at once into a scratch
  // block: a read of a regular file that comes back short has reached its
  // end, so a small file costs one read and no question of its size. A file
  // that fills the block, or whose type the listing did not tell, is asked
  // its size (and type) and read whole.
  bool listedRegular = false;
  const int fd = OpenDiskFileDescriptor(n.c_str(), &listedRegular);
  if (fd < 0) return nullptr;
  std::unique_ptr<char[]> data;
  size_t got = 0;
  if (listedRegular) {
    std::unique_ptr<char[]> scratch(new (std::nothrow) char[kSmallFileRead]);
    if (!scratch) {
      close(fd);
      return nullptr;
    }
    ssize_t r;
    do {
      r = ::read(fd, scratch.get(), kSmallFileRead);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
      close(fd);
      return nullptr;
    }
    got = static_cast<size_t>(r);
    if (got < kSmallFileRead) {
      data.reset(new (std::nothrow) char[got + 2]);
      if (!data) {
        close(fd);
        return nullptr;
      }
      std::memcpy(data.get(), scratch.get(), got);
    } else {
      struct stat st;
      if (fstat(fd, &st) != 0 || uint64_t(st.st_size) > 0xFFFFFFF0u) {
        close(fd);
        return nullptr;
      }
      // The file may have changed since the first read: at least that much.
      const size_t length = std::max(static_cast<size_t>(st.st_size), got);
      data.reset(new (std::nothrow) char[length + 2]);
      if (!data) {
        close(fd);
        return nullptr;
      }
      std::memcpy(data.get(), scratch.get(), got);
      got += ReadFull(fd, data.get() + got, length - got);
    }
  } else {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > 0xFFFFFFF0u) {
      close(fd);
      return nullptr;
    }
    const size_t length = static_cast<size_t>(st.st_size);
    data.reset(new (std::nothrow) char[length + 2]);
    if (!data) {
      close(fd);
      return nullptr;
    }
    got = ReadFull(fd, data.get(), length);
  }
  close(fd);
  data[got] = 0;
  data[got + 1] = 0;
  ResourceFile* file = new ResourceFile();
  file->m_data = std::move(data);
  file->m_size = static_cast<uint32_t>(got);
  return file;
}

bool ResourceManager::Exists(const char* name) {
  if (!name) return false;
  std::string n = MakeNormalizedPath(name);
  if (n.size() > kMaxFileNameLength) return false;
  if (FindIndexEntry(n, nullptr)) return true;
  if (IsInNotExistList(n)) return false;
  return DiskPathExists(n.c_str());
}

bool ResourceManager::FindIndexEntry(const std::string& normalisedName, PackageEntry* out) {
  std::lock_guard<std::mutex> guard(m_lists->indexLock);
  auto it = m_lists->index.find(normalisedName);
  if (it == m_lists->index.end()) return false;
  if (out) *out = it->second;
  return true;
}

bool ResourceManager::IsInNotExistList(const std::string& normalisedName) {
  std::lock_guard<std::mutex> guard(m_lists->notExistLock);
  return m_lists->notExist.count(normalisedName) != 0;
}

size_t ResourceManager::IndexEntryCount() {
  std::lock_guard<std::mutex> guard(m_lists->indexLock);
  return m_lists->index.size();
}

size_t ResourceManager::NotExistCount() {
  std::lock_guard<std::mutex> guard(m_lists->notExistLock);
  return m_lists->notExist.size();
}

void ResourceManager::WriteReports() {
  auto write = [](const char* file, const std::set<std::string>& names, std::mutex& lock) {
    FILE* f = std::fopen(ResolveDiskPath(file).c_str(), "w");
    if (!f) return;
    std::lock_guard<std::mutex> guard(lock);
    for (const std::string& name : names) std::fprintf(f, "     %s\n", name.c_str());
    std::fclose(f);
  };
  write(kNotFoundReport, m_lists->notExist, m_lists->notExistLock);
  write(kFromDiscReport, m_lists->fromDisc, m_lists->fromDiscLock);
}

// ---------------------------------------------------------------------------
// The single manager

namespace {
std::atomic<ResourceManager*> g_resourceManager{nullptr};
std::mutex g_resourceManagerCreate;
}  // namespace

ResourceManager* GetResourceManager() {
  ResourceManager* rm = g_resourceManager.load(std::memory_order_acquire);
  if (rm) return rm;
  std::lock_guard<std::mutex> guard(g_resourceManagerCreate);
  rm = g_resourceManager.load(std::memory_order_acquire);
  if (!rm) {
    rm = new ResourceManager();
    g_resourceManager.store(rm, std::memory_order_release);
  }
  return rm;
}

void DeleteResourceManager() {
  std::lock_guard<std::mutex> guard(g_resourceManagerCreate);
  delete g_resourceManager.exchange(nullptr, std::memory_order_acq_rel);
}
