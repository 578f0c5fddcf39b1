/*
 * Bridges file names written in any letter case and with either slash to a disk that may match
 * names exactly. NormalizePath and its relatives only rewrite text, while ResolveDiskPath searches
 * the disk for the spelling that exists. OpenDiskFile and DiskPathExists go through it;
 * OpenDataFile and the unpackaged branch of FileExists build on OpenDiskFile and accept regular
 * files only. The aligned allocator at the end is separate and keeps a count of live blocks.
 */
#include "core/FileSystem.h"

#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "LUA/LogMgr.h"
#include "core/ResourceManager.h"

namespace {

std::atomic<int> g_alignedBlocks{0};

inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] != 0 && i < b.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  // Both strings must end together, or a prefix would match: "map" against "maps" leaves the loop
  // at 3 with a letter of b left over.
  return a[i] == 0 && i == b.size();
}

bool PathExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The entry of folder dir whose name equals comp ignoring letter case; empty
// when there is none. Several matches: the first in byte order.
std::string FindIgnoringCase(const std::string& dir, const std::string& comp) {
  DIR* d = opendir(dir.c_str());
  if (!d) return std::string();
  std::string best;
  while (dirent* e = readdir(d)) {
    if (!EqualIgnoringCase(e->d_name, comp)) continue;
    // readdir promises no order, so the strcmp minimum keeps the choice repeatable: "Map" wins
    // over "map" because capitals have lower byte values.
    if (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0) best = e->d_name;
  }
  closedir(d);
  return best;
}

// fopen with "rb" can succeed on a folder, so a non-null stream alone does not prove there is a
// file to read.
bool IsRegularFile(FILE* f) {
  struct stat st;
  return fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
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
  // Measured after doubled slashes are collapsed; a length equal to outSize is refused because the
  // copy below also writes the terminator.
  if (s.empty() || s.size() >= outSize) return false;
  if (s[0] == '/' || s.back() == '/') return false;
  if (s.size() >= 2 && s[1] == ':') return false;
  size_t start = 0;
  // Compares whole components, so "a/../b" fails at start 2 while "a..b" passes. The last
  // component leaves start at size + 1, which ends the loop.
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

std::string ResolveDiskPath(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.empty() || PathExists(p)) return p;

  std::string out;
  size_t i = 0;
  if (p[0] == '/') {
    out = "/";
    i = 1;
  }
  // Each folder must be settled before the next name can be searched in it: for "Data/Maps" with
  // "data/maps" on disk, out grows from "data/" to "data/maps".
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    if (j == i) {  // doubled separator
      ++i;
      continue;
    }
    std::string comp = p.substr(i, j - i);
    std::string exact = out + comp;
    if (comp == "." || comp == ".." || PathExists(exact)) {
      out = exact;
    } else {
      std::string match = FindIgnoringCase(out.empty() ? "." : out, comp);
      // Folders matched so far keep their disk spelling, so a new file opened for writing lands in
      // the existing folder.
      if (match.empty()) return out + p.substr(i);  // the rest does not exist: keep it as given
      out += match;
    }
    if (j < p.size()) out += '/';
    i = j + 1;
  }
  return out;
}

FILE* OpenDiskFile(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  return std::fopen(ResolveDiskPath(path).c_str(), mode);
}

bool DiskPathExists(const char* path) { return path && PathExists(ResolveDiskPath(path)); }

bool FileExists(const char* name) {
  if (!name) return false;
  ResourceManager* rm = GetResourceManager();
  if (rm->UsePackage()) return rm->Exists(name);
  FILE* f = OpenDiskFile(name, "rb");
  if (!f) return false;
  bool regular = IsRegularFile(f);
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
  // Keeps three characters behind the first dot: "tex.dds.bak" has it at 3 and shrinks to 7
  // characters, "tex.dds".
  if (dot + 4 < name.size()) name.resize(dot + 4);
  if (name.size() < 4) return nullptr;

  FILE* f = OpenDiskFile(name.c_str(), "rb");
  if (!f) return nullptr;
  if (!IsRegularFile(f)) {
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
  // The extra 1 skips the separator: in "c:/game/levels/a.lvl", "levels" is found at 8, so cut is
  // 15 and "a.lvl" remains. As p is normalised, delim must be lower case with '/' to match.
  size_t cut = i + delim.size() + 1;
  return cut >= p.size() ? std::string() : p.substr(cut);
}

void* AllocAligned(size_t size, size_t alignment) {
  if (size == 0) return nullptr;
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) return nullptr;
  // posix_memalign wants a power of two that is a multiple of the pointer size; raising smaller
  // powers to that size meets both.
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
