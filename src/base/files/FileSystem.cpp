#include "base/files/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "base/log/LogMgr.h"
#include "base/files/ResourceManager.h"

namespace {

std::atomic<int> g_alignedBlocks{0};

// Lookup batches open on this thread, and whether the batch read the watch
// events already.
thread_local int t_batchDepth = 0;
thread_local bool t_batchDrained = false;

inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Folder listings kept between lookups, keyed by the folder's absolute path
// (lexically normalised). Start-up probes thousands of names in a few
// folders; each is read once. Every kept folder is watched (inotify), and a
// lookup first drains the watch events: a folder whose entries were created,
// deleted or renamed since, by the engine or anyone else, is read again.
// Without a watch (no inotify, watch limits) a lookup goes to the disk.
struct FolderListing {
  // Name -> its entry type as the folder read gives it (DT_REG, DT_DIR, ...;
  // DT_UNKNOWN where the file system does not tell).
  std::unordered_map<std::string, unsigned char> names;
  // Lower-cased name -> the entry chosen for it (the first in byte order).
  std::unordered_map<std::string, std::string> byLower;
};

std::string LowerCopy(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = LowerAscii(c);
  return out;
}

void AddName(FolderListing& listing, const std::string& name, unsigned char type) {
  listing.names.emplace(name, type);
  auto ins = listing.byLower.emplace(LowerCopy(name), name);
  if (!ins.second && std::strcmp(name.c_str(), ins.first->second.c_str()) < 0) ins.first->second = name;
}

// open + getdents64 directly: opendir adds an fstat per folder.
bool ReadFolder(const std::string& dir, FolderListing& listing) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  struct Entry {
    uint64_t ino;
    int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
  };
  alignas(8) char buffer[16384];
  for (;;) {
    const long n = syscall(SYS_getdents64, fd, buffer, sizeof(buffer));
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      const Entry* e = reinterpret_cast<const Entry*>(buffer + off);
      off += e->reclen;
      if (std::strcmp(e->name, ".") != 0 && std::strcmp(e->name, "..") != 0) AddName(listing, e->name, e->type);
    }
  }
  close(fd);
  return true;
}

// The entry of the listing named comp: the exact name when present, else the
// first in byte order of those equal to it ignoring letter case; empty when
// there is none. type gets the entry's type.
std::string MatchIn(const FolderListing& listing, const std::string& comp, unsigned char* type) {
  auto exact = listing.names.find(comp);
  if (exact != listing.names.end()) {
    *type = exact->second;
    return comp;
  }
  auto m = listing.byLower.find(LowerCopy(comp));
  if (m == listing.byLower.end()) return std::string();
  *type = listing.names.at(m->second);
  return m->second;
}

// The same answer read from the disk at once (the type is not known then).
std::string MatchOnDisk(const std::string& dir, const std::string& comp, unsigned char* type) {
  *type = DT_UNKNOWN;
  struct stat st;
  if (stat((dir + "/" + comp).c_str(), &st) == 0) return comp;
  FolderListing listing;
  ReadFolder(dir, listing);
  return MatchIn(listing, comp, type);
}

class FolderListings {
 public:
  std::mutex mutex;

  // Takes in the watch events since the last call. Lock held. Inside a
  // lookup batch of this thread only its first lookup asks for them.
  void Drain() {
    if (m_fd < 0) return;
    if (t_batchDepth > 0) {
      if (t_batchDrained) return;
      t_batchDrained = true;
    }
    // The queue's length is asked first: a lookup with nothing queued (nearly
    // every one) reads nothing, and a read never comes back empty.
    alignas(8) char buffer[8192];
    for (;;) {
      int queued = 0;
      if (ioctl(m_fd, FIONREAD, &queued) == 0 && queued <= 0) return;
      const ssize_t n = read(m_fd, buffer, sizeof(buffer));
      if (n <= 0) return;
      for (ssize_t off = 0; off < n;) {
        const inotify_event* e = reinterpret_cast<const inotify_event*>(buffer + off);
        off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if (e->mask & IN_Q_OVERFLOW) {
          Reset();
          return;
        }
        auto w = m_foldersOfWatch.find(e->wd);
        if (w == m_foldersOfWatch.end()) continue;
        for (const std::string& folder : w->second) m_listings.erase(folder);
        if (e->mask & IN_IGNORED) m_foldersOfWatch.erase(w);
      }
    }
  }

  // The kept listing of folder dir (an absolute key), read and watched now
  // when it is not kept; null when it cannot be watched. Lock held.
  const FolderListing* Get(const std::string& dir) {
    auto it = m_listings.find(dir);
    if (it != m_listings.end()) return &it->second;
    if (m_listings.size() >= kMaxFolders) Reset();
    if (m_fd < 0) {
      if (m_unavailable) return nullptr;
      m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (m_fd < 0) {
        m_unavailable = true;
        return nullptr;
      }
    }
    // Watch first, then read: a change after the read is always reported.
    const int wd = inotify_add_watch(m_fd, dir.c_str(),
                                     IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                         IN_MOVE_SELF | IN_ONLYDIR);
    if (wd < 0) {
      static const FolderListing kNone;
      return (errno == ENOENT || errno == ENOTDIR) ? &kNone : nullptr;
    }
    FolderListing& listing = m_listings[dir];
    m_foldersOfWatch[wd].insert(dir);
    ReadFolder(dir, listing);
    return &listing;
  }

 private:
  static constexpr size_t kMaxFolders = 4096;

  void Reset() {
    if (m_fd >= 0) close(m_fd);  // drops every watch
    m_fd = -1;
    m_listings.clear();
    m_foldersOfWatch.clear();
  }

  int m_fd = -1;
  bool m_unavailable = false;
  std::unordered_map<std::string, FolderListing> m_listings;
  std::unordered_map<int, std::unordered_set<std::string>> m_foldersOfWatch;
};

// Every change of the process's working folder passes through chdir or
// fchdir (defined below), which raise this count; the kept working folder is
// read again when it moved.
std::atomic<unsigned> g_workingFolderChanges{0};

// The working folder as an absolute path, read once per change. Empty when
// it cannot be read. Listings lock held.
const std::string& WorkingFolder() {
  static std::string folder;
  static unsigned seen = ~0u;
  const unsigned now = g_workingFolderChanges.load(std::memory_order_acquire);
  if (seen != now || folder.empty()) {
    char cwd[4096];
    folder = getcwd(cwd, sizeof(cwd)) ? cwd : "";
    seen = now;
  }
  return folder;
}

FolderListings& Listings() {
  static FolderListings* listings = new FolderListings();  // lives to the end, for late lookups
  return *listings;
}

// The absolute, lexically normalised form of path ("." and ".." folded, no
// doubled or trailing separators). Listings lock held.
std::string AbsoluteKey(const std::string& path) {
  std::string joined;
  if (path.empty() || path[0] != '/') {
    joined = WorkingFolder();
    if (joined.empty()) return std::string();
    joined += '/';
  }
  joined += path;
  std::string out;
  size_t i = 0;
  while (i < joined.size()) {
    size_t j = joined.find('/', i);
    if (j == std::string::npos) j = joined.size();
    const size_t n = j - i;
    if (n == 0 || (n == 1 && joined[i] == '.')) {
    } else if (n == 2 && joined[i] == '.' && joined[i + 1] == '.') {
      const size_t cut = out.find_last_of('/');
      out.resize(cut == std::string::npos ? 0 : cut);
    } else {
      out += '/';
      out.append(joined, i, n);
    }
    i = j + 1;
  }
  return out.empty() ? std::string("/") : out;
}

// ResolveDiskPath's walk; found tells whether every component exists, type
// (when given) the last component's entry type (DT_UNKNOWN when not known).
std::string ResolveWalk(const std::string& path, bool* found, unsigned char* type = nullptr) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  if (found) *found = false;
  unsigned char entryType = DT_UNKNOWN;
  if (type) *type = DT_UNKNOWN;
  if (p.empty()) return p;

  FolderListings& listings = Listings();
  std::lock_guard<std::mutex> lock(listings.mutex);
  std::string dir = AbsoluteKey(p[0] == '/' ? std::string("/") : std::string("."));
  std::string out;
  size_t i = 0;
  if (p[0] == '/') {
    out = "/";
    i = 1;
  }
  listings.Drain();
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    if (j == i) {  // doubled separator
      ++i;
      continue;
    }
    const std::string comp = p.substr(i, j - i);
    out += comp;
    entryType = DT_DIR;
    if (comp == "..") {
      const size_t cut = dir.find_last_of('/');
      dir.resize(cut == 0 || cut == std::string::npos ? 1 : cut);
    } else if (comp != ".") {
      const FolderListing* listing = listings.Get(dir);
      const std::string match = listing ? MatchIn(*listing, comp, &entryType) : MatchOnDisk(dir, comp, &entryType);
      if (match.empty()) return out.substr(0, out.size() - comp.size()) + p.substr(i);  // the rest does not exist: keep it as given
      out.replace(out.size() - comp.size(), comp.size(), match);
      if (dir.size() > 1) dir += '/';
      dir += match;
    }
    if (j < p.size()) out += '/';
    i = j + 1;
  }
  if (found) *found = true;
  if (type) *type = entryType;
  return out;
}

// Whether the opened file is a regular file; the folder listing's answer
// when it gave one (a link or an unknown type is asked of the file).
bool IsRegularFile(FILE* f, unsigned char listedType) {
  if (listedType == DT_REG) return true;
  if (listedType == DT_DIR) return false;
  struct stat st;
  return fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
}

// OpenDiskFile's work; type gets the listed type of the opened entry.
FILE* OpenResolved(const char* path, const char* mode, unsigned char* type) {
  *type = DT_UNKNOWN;
  if (!path || !mode) return nullptr;
  bool found = false;
  const std::string resolved = ResolveWalk(path, &found, type);
  const bool writing = std::strpbrk(mode, "wa+") != nullptr;
  // A name that matches nothing opens only for writing.
  if (!found && !writing) return nullptr;
  FILE* f = std::fopen(resolved.c_str(), mode);
  // What a writing open creates is seen by the next lookup of a batch too.
  if (writing) t_batchDrained = false;
  return f;
}

}  // namespace

void NormalizePath(std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '\\') c = '/';
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(LowerAscii(c));
  }
  path.swap(out);
}

bool NormalizeConfinedPath(const char* name, char* out, size_t outSize) {
  if (!name || !out || outSize == 0) return false;
  std::string s = name;
  NormalizePath(s);
  if (s.empty() || s.size() >= outSize) return false;
  if (s[0] == '/' || s.back() == '/') return false;
  if (s.size() >= 2 && s[1] == ':') return false;
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find('/', start);
    if (end == std::string::npos) end = s.size();
    const size_t n = end - start;
    if ((n == 1 && s[start] == '.') || (n == 2 && s.compare(start, 2, "..") == 0)) return false;
    start = end + 1;
  }
  std::memcpy(out, s.c_str(), s.size() + 1);
  return true;
}

std::string MakeNormalizedPath(const char* cstr) {
  std::string s = cstr ? cstr : "";
  NormalizePath(s);
  return s;
}

void DenormalizePath(std::string& path) {
  for (char& c : path) c = (c == '/') ? '\\' : LowerAscii(c);
}

std::string ResolveDiskPath(const std::string& path) { return ResolveWalk(path, nullptr); }

FILE* OpenDiskFile(const char* path, const char* mode) {
  unsigned char type;
  return OpenResolved(path, mode, &type);
}

int OpenDiskFileDescriptor(const char* path, bool* listedRegular) {
  if (listedRegular) *listedRegular = false;
  if (!path) return -1;
  bool found = false;
  unsigned char type = DT_UNKNOWN;
  const std::string resolved = ResolveWalk(path, &found, &type);
  // Only files are opened: a pipe or a device the listing shows is refused,
  // and one behind a link does not hold the open up (O_NONBLOCK; the caller
  // asks what it is).
  if (!found || (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN)) return -1;
  const int fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0 && listedRegular) *listedRegular = type == DT_REG;
  return fd;
}

DiskLookupBatch::DiskLookupBatch() { ++t_batchDepth; }

DiskLookupBatch::~DiskLookupBatch() {
  if (--t_batchDepth == 0) t_batchDrained = false;
}

bool DiskPathExists(const char* path) {
  bool found = false;
  if (path) ResolveWalk(path, &found);
  return found;
}

bool FileExists(const char* name) {
  if (!name) return false;
  ResourceManager* rm = GetResourceManager();
  if (rm->UsePackage()) return rm->Exists(name);
  unsigned char type;
  FILE* f = OpenResolved(name, "rb", &type);
  if (!f) return false;
  bool regular = IsRegularFile(f, type);
  std::fclose(f);
  return regular;
}

FILE* OpenDataFile(const char* path, const char* mode, int* outLength, void* reserved) {
  if (!path) return nullptr;
  size_t len = std::strlen(path);
  if (len > kMaxFileNameLength) {
    ENGINE_LOG(3, "OpenDataFile: name longer than %d bytes rejected", static_cast<int>(kMaxFileNameLength));
    return nullptr;
  }
  std::string name(path, len);
  // The extension rule applies to the file's own name, not to dotted folders
  // such as "./" or "../".
  size_t slash = name.find_last_of("/\\");
  size_t start = (slash == std::string::npos) ? 0 : slash + 1;
  size_t dot = name.find('.', start);
  if (dot == std::string::npos) return nullptr;
  if (dot + 4 < name.size()) name.resize(dot + 4);
  if (name.size() < 4) return nullptr;

  unsigned char type;
  FILE* f = OpenResolved(name.c_str(), "rb", &type);
  if (!f) return nullptr;
  if (!IsRegularFile(f, type)) {
    std::fclose(f);
    return nullptr;
  }
  if (outLength) {
    std::fseek(f, 0, SEEK_END);
    long length = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    *outLength = (length < 0 || length > 0x7fffffffL) ? 0 : static_cast<int>(length);
  }
  return f;
}

std::string getRelFileName(const std::string& path, const std::string& delim) {
  if (path.empty() || delim.empty()) return std::string();
  std::string p = path;
  NormalizePath(p);
  size_t i = p.find(delim);
  if (i == std::string::npos) {
    ENGINE_LOG(3, "getRelFileName (%s) not contain delims (%s)", p.c_str(), delim.c_str());
    return p;
  }
  size_t cut = i + delim.size() + 1;
  return cut >= p.size() ? std::string() : p.substr(cut);
}

void* AllocAligned(size_t size, size_t alignment) {
  if (size == 0) return nullptr;
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) return nullptr;
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  void* block = nullptr;
  if (posix_memalign(&block, alignment, size) != 0) return nullptr;
  g_alignedBlocks.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void FreeAligned(void* block) {
  if (!block) return;
  std::free(block);
  g_alignedBlocks.fetch_sub(1, std::memory_order_relaxed);
}

int AlignedBlockCount() { return g_alignedBlocks.load(std::memory_order_relaxed); }

bool AppendWhole(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Cut short: the part that reached the file ends at the file offset.
    const off_t end = done > 0 ? ::lseek(fd, 0, SEEK_CUR) : -1;
    if (end >= static_cast<off_t>(done) && done > 0) {
      const int cut = ::ftruncate(fd, end - static_cast<off_t>(done));
      (void)cut;  // when even that fails there is nothing left to try
    }
    return false;
  }
  return true;
}

// The process's working-folder changes, kept here so that the kept working
// folder follows them (these replace the C library's entries for the whole
// program).
extern "C" int chdir(const char* path) {
  const int rc = static_cast<int>(syscall(SYS_chdir, path));
  g_workingFolderChanges.fetch_add(1, std::memory_order_release);
  return rc;
}

extern "C" int fchdir(int fd) {
  const int rc = static_cast<int>(syscall(SYS_fchdir, fd));
  g_workingFolderChanges.fetch_add(1, std::memory_order_release);
  return rc;
}
