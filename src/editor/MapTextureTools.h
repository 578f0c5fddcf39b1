// The map batch cleaner and the texture converter, and the recursive file
// walk they share.
//   - The cleaner loads every level map under "maps/" and deletes the
//     converted and source copies of the textures its polygons use, so that
//     they are rebuilt from fresh exports.
//   - The converter turns every ".bmp" below a chosen file's folder into the
//     engine's compressed texture form (".ddc", DDS content) in the chosen
//     format, and deletes the bitmap once the new file reads back.
// Both delete only inside the game folder (the current directory), and log
// every deletion and every file they refuse.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_types.h"

struct IDirect3DDevice9;
struct LevelMap;

// The paths the last walks found (owned strings, in walk order).
extern std::vector<std::string> FoundFiles;

// Appends every file below the pattern's folder to FoundFiles (emptied
// first when clear is set). The pattern is a folder followed by "/*.*"; the
// paths are the pattern's text before the "*" followed by the entry names.
// Folders whose names start with "." are not entered; a folder that cannot be
// read adds nothing.
void FindFilesRecursive(const std::string& pattern, bool clear);

// The file chosen for the texture converter ("-convertextures <file>").
extern std::string TextureConverterFile;

namespace textools {

using LogLine = std::function<void(const std::string&)>;

// True when the path names a place inside the game folder: relative, without
// ".." components or a drive, and (following links) under the current
// directory.
bool InsideGameFolder(const std::string& path);

// The files the cleaner deletes for a material's texture path: the path with
// its first character replaced by 'd' and the extension after its first "."
// replaced by dds, ddc and bmp, in that order.
std::vector<std::string> CleanCandidates(const std::string& texturePath);

// Deletes the candidates of every material the map's polygons use; returns
// the count of files deleted. Paths outside the game folder are refused
// with a log line.
int CleanLoadedMapTextures(const LevelMap& map, const LogLine& log);

// The cleaner over a maps folder ("maps"): every ".map" below it in turn.
// Returns the count of files deleted.
int CleanMapTexturesIn(const std::string& mapsFolder, const LogLine& log);

struct ConvertCounts {
  int converted = 0;  // written, read back, bitmap deleted
  int kept = 0;       // a ".ddc" was there already: both files kept
  int failed = 0;     // not loadable, not written or not readable: bitmap kept
};

// Converts every ".bmp" below the folder (its file name's text after the
// first "." starting with "bmp", any case) into "<name>.ddc" in the format,
// with the full mip chain. A folder outside the game folder is refused.
ConvertCounts ConvertTexturesIn(IDirect3DDevice9* device, const std::string& folder, D3DFORMAT format,
                                const LogLine& log);

}  // namespace textools
