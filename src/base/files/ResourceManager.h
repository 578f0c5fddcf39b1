// The resource package: every loader reads its files through one
// ResourceManager, which serves a file from the packed volumes (zlib streams
// listed in an index) or from the loose file on disk, always as a whole
// in-memory ResourceFile.
//
// Files on disk:
//   "Resourses/Resourse.info"   index: int32 count, then per entry int32 name
//                               length, the name (normalised, no terminator,
//                               at most 511 bytes), uint32 size, uint32
//                               packedSize, uint32 offset (little-endian)
//   "Resourses/Resourse.pak<N>" volumes 0, 1, ... of at most 500,000,000
//                               bytes; offset / 500,000,000 picks the volume
//   "NotExist.info"             in the user data folder (copied from
//                               "Resourses/NotExist.info"): int32 count, then
//                               per name int32 length and the bytes
//   "Resourses/not_found.txt", "Resourses/from_disc.txt"  report lists
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// Bytes of compressed streams per volume.
constexpr uint32_t kPackageVolumeSize = 500000000u;

// One packed file (12 bytes in the index file).
struct PackageEntry {
  uint32_t size = 0;        // bytes after decompression
  uint32_t packedSize = 0;  // bytes of the compressed stream
  uint32_t offset = 0;      // position over all volumes
};

// A whole file in memory, read with file-like operations. Made by
// ResourceManager::Open (or CreateFromMemory), freed by ResourceManager::Close.
class ResourceFile {
 public:
  ~ResourceFile();
  ResourceFile(const ResourceFile&) = delete;
  ResourceFile& operator=(const ResourceFile&) = delete;

  // A file holding a copy of the given bytes (for loaders that build a file
  // in memory); freed by ResourceManager::Close.
  static ResourceFile* CreateFromMemory(const void* bytes, uint32_t size, const std::string& name);

  // Copies whole elements from the position, like fread on a memory buffer;
  // returns the number of elements copied.
  size_t Read(void* dest, size_t elementSize, size_t count);
  // Origin 0 from the start, 1 from the position, 2 back from the end (a
  // positive offset counts back: size - offset). Returns 0, or -1 with the
  // position unchanged when the target lies outside 0..size or the origin
  // is unknown.
  int Seek(int64_t offset, int origin);
  // The data: size bytes followed by two zero bytes, so it reads as a
  // NUL-terminated 8-bit or 16-bit text.
  char* GetBuffer() { return m_data.get(); }
  const char* GetBuffer() const { return m_data.get(); }
  bool IsEof() const { return m_position >= m_size; }
  bool WouldPassEnd(uint64_t n) const { return uint64_t(m_position) + n > m_size; }
  // One 8-bit line: the bytes up to the next '\n' (not included; a '\r'
  // before it stays) or up to and including a 0 byte. At most max - 1 bytes
  // are copied and terminated; the rest of a longer line comes with the next
  // call. An empty line gives an empty text. False at the end of the file
  // (and for max < 2, where no progress could be made).
  bool ReadLine(char* dest, int max);
  // The same with UTF-16 units (lengths and max counted in units).
  bool ReadWideLine(char16_t* dest, int max);
  void SetName(const std::string& name) { m_name = name; }

  uint32_t GetSize() const { return m_size; }
  uint32_t GetPackedSize() const { return m_packedSize; }  // 0 for a disk file
  uint32_t GetOffset() const { return m_offset; }          // 0 for a disk file
  uint32_t GetPosition() const { return m_position; }
  const std::string& GetName() const { return m_name; }
  bool FromPackage() const { return m_packedSize != 0; }

 private:
  friend class ResourceManager;
  ResourceFile() = default;

  uint32_t m_size = 0;
  uint32_t m_packedSize = 0;
  uint32_t m_offset = 0;
  std::unique_ptr<char[]> m_data;  // m_size bytes and two zero bytes
  uint32_t m_position = 0;
  std::string m_name;
};

class ResourceManager {
 public:
  // Reads the index and the not-exist list ("NotExist.info" in the user data
  // folder) and opens the volumes; all package paths are relative to the
  // current directory.
  ResourceManager();
  // The same with the not-exist file taken from the given folder (ends with '/').
  explicit ResourceManager(const std::string& userDataFolder);
  ~ResourceManager();
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;

  // A new file by name from the package or the disk; null when not found.
  // The name is normalised and stored in the file.
  ResourceFile* Open(const char* name, bool forceDisk = false);
  ResourceFile* Open(const std::string& name, bool forceDisk = false) { return Open(name.c_str(), forceDisk); }
  // Frees the file and sets the caller's pointer to null; null is accepted.
  static void Close(ResourceFile*& file);
  // In the index: true; in the not-exist list: false; else whether the file
  // is on disk.
  bool Exists(const char* name);

  // The package switch ("Load from archive" of the settings). Loaded once per
  // Open, so a change takes effect on the next Open.
  std::atomic<uint8_t>* GetUsePackageFlag() { return &m_usePackage; }
  bool UsePackage() const { return m_usePackage.load(std::memory_order_relaxed) != 0; }
  void SetUsePackage(bool on) { m_usePackage.store(on ? 1 : 0, std::memory_order_relaxed); }

  // Writes "Resourses/not_found.txt" and "Resourses/from_disc.txt".
  void WriteReports();

  // Inspection (tools, tests, statistics).
  bool FindIndexEntry(const std::string& normalisedName, PackageEntry* out);
  bool IsInNotExistList(const std::string& normalisedName);
  size_t IndexEntryCount();
  size_t NotExistCount();
  size_t VolumeCount() const;
  // Package reads that found the volume busy and used a handle of their own.
  uint64_t TemporaryHandleReads() const { return m_temporaryReads.load(std::memory_order_relaxed); }

 private:
  struct Volume;
  struct Lists;
  friend class ResourceManagerTestAccess;

  void LoadIndex();
  // The 12-byte record after an index name; false when fewer bytes are left.
  static bool ReadIndexEntry(const char* bytes, size_t available, PackageEntry* entry);
  void LoadNotExistList();
  void OpenVolumes();
  ResourceFile* ReadFromPackage(const std::string& n);
  ResourceFile* ReadFromDisk(const std::string& n, bool usePackage);
  bool ReadPackedBlock(uint32_t volume, uint32_t position, uint32_t packedSize, char* dest);
  // Holding a volume busy from outside (tests of the temporary-handle path).
  bool TryLockVolume(size_t volume);
  void UnlockVolume(size_t volume);

  // The index, the not-exist list and the from-disc list with their locks.
  std::unique_ptr<Lists> m_lists;
  std::atomic<uint8_t> m_usePackage{1};
  // The open volumes in volume order, each with its own lock.
  std::unique_ptr<Volume[]> m_volumes;
  size_t m_volumeCount = 0;
  std::string m_userDataFolder;
  std::atomic<uint64_t> m_temporaryReads{0};
};

// The single manager, constructed on the first call.
ResourceManager* GetResourceManager();
// Destroys the single manager (at window destruction); the next
// GetResourceManager builds a new one. Nothing happens when there is none.
void DeleteResourceManager();
