// The file access layer: the one path normalisation rule every name goes
// through, the existence test that follows the package switch, the loose-file
// opener, relative names, a counted aligned allocator, and the disk-side
// resolution of names against a case-sensitive file system.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Longest name (in bytes, without terminator) that the loaders accept.
constexpr size_t kMaxFileNameLength = 511;

// '\\' becomes '/', every run of '/' becomes one, every character is
// lower-cased (C locale, bytes >= 0x80 unchanged). An empty text stays empty.
void NormalizePath(std::string& path);
// A name from outside input (a level name, a file name read from a level
// file) normalised into out and confined to the game folder and the package:
// false for a name that leaves them or names no file (empty, absolute, a
// drive prefix, a "." or ".." component, a trailing separator) or does not
// fit out.
bool NormalizeConfinedPath(const char* name, char* out, size_t outSize);
// A new normalised text from a C string (null gives the empty text).
std::string MakeNormalizedPath(const char* cstr);
// Every '/' becomes '\\' and every character is lower-cased; runs of
// separators are kept.
void DenormalizePath(std::string& path);

// With the package switch on, the resource manager's answer; with it off,
// whether the file opens from disk (the caller's spelling, resolved on disk).
bool FileExists(const char* name);

// Opens a loose data file from disk, always read-only binary ("rb"; mode is
// ignored). The extension of the last path component is cut to its dot and
// at most three characters ("levels/a.level" opens "levels/a.lev"). Null for
// a name without a dot in its last component, a cut name shorter than four
// characters, a name longer than 511 bytes, or a file that does not open.
// The file's length goes to outLength when given; the caller closes the file.
FILE* OpenDataFile(const char* path, const char* mode, int* outLength, void* reserved);

// Appends data to a file opened with O_APPEND, all of it or nothing: a write
// cut short (a full disk, a file-size limit) is taken back by cutting off
// what of it reached the file. False then, and the file is as it was.
bool AppendWhole(int fd, const void* data, size_t size);

// The part of the normalised path behind the first occurrence of delim and
// the one separator after it. Empty for an empty path or delim; the whole
// normalised path (and a level-3 log row) when delim does not occur.
std::string getRelFileName(const std::string& path, const std::string& delim);

// An aligned block (alignment a power of two), null for size 0 or a bad
// alignment. Every block handed out raises the counter; FreeAligned lowers it.
void* AllocAligned(size_t size, size_t alignment);
// Frees a block of AllocAligned; null is ignored.
void FreeAligned(void* block);
// Blocks handed out by AllocAligned and not yet freed (statistics overlay).
int AlignedBlockCount();

// Disk side. Names in content and code use any letter case and '\\' or '/';
// the game folder lives on a case-sensitive file system. ResolveDiskPath turns
// '\\' into '/' and matches each component of the path against the folder
// that holds it, ignoring ASCII letter case (an exact match wins; among
// several others the first in byte order). Components that match nothing are
// kept as given, so the result also serves for creating files. Relative
// paths are taken from the current directory (the game folder).
//
// Folder listings are read once and kept while the folder is watched for
// entries created, deleted or renamed (by the engine or anyone else), so
// repeated lookups cost no disk access.
std::string ResolveDiskPath(const std::string& path);
// fopen of the resolved path; reading modes answer null at once for a name
// that matches no file.
FILE* OpenDiskFile(const char* path, const char* mode);
// Whether the resolved path exists (file or folder).
bool DiskPathExists(const char* path);
// A read-only descriptor of the resolved path, -1 when it matches no file or
// the folder listing shows something else there (a folder, a pipe, a
// device). Opened without waiting (O_NONBLOCK): a pipe behind a link does not
// hold the caller up. listedRegular (when given) tells whether the folder listing
// already showed a regular file, so that the caller need not ask the file.
int OpenDiskFileDescriptor(const char* path, bool* listedRegular = nullptr);

// Lookups of this thread made while a batch lives (a scan of many names in a
// row) take in the watch events once, at the batch's first lookup, instead of
// at each: a change made while the scan runs may or may not be seen by it.
class DiskLookupBatch {
 public:
  DiskLookupBatch();
  ~DiskLookupBatch();
  DiskLookupBatch(const DiskLookupBatch&) = delete;
  DiskLookupBatch& operator=(const DiskLookupBatch&) = delete;
};
