/*
 * Walks folders on disk to clean out texture files that level maps refer to, and to turn bitmaps
 * into DDS data stored as ".ddc" files. Both jobs gather paths through one recursive search, whose
 * results land in a global list that each job copies before working on it. Cleaning loads each map
 * into the first global level slot, derives candidate file names from its used materials and
 * deletes those inside the game folder. Converting handles one bitmap at a time and removes the
 * source only once its replacement has been read back and renamed into place.
 */
#include "editor/MapTextureTools.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "core/FileSystem.h"
#include "core/ProgramModes.h"
#include "core/ResourceManager.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_tex.h"
#include "render/TextureTables.h"
#include "world/LevelMapFile.h"

namespace fs = std::filesystem;

std::vector<std::string> FoundFiles;
std::string TextureConverterFile;

void FindFilesRecursive(const std::string& pattern, bool clear) {
  if (clear) FoundFiles.clear();
  const size_t star = pattern.find('*');
  const std::string prefix = pattern.substr(0, star == std::string::npos ? pattern.size() : star);
  std::error_code ec;
  fs::directory_iterator it(prefix.empty() ? fs::path(".") : fs::path(prefix), ec);
  if (ec) return;
  std::vector<std::string> folders;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    // Linked folders are not entered (a link to a parent would never end).
    const fs::file_status link = it->symlink_status(ec);
    if (fs::is_directory(link)) {
      if (!name.empty() && name[0] != '.') folders.push_back(name);
    } else if (!fs::is_directory(it->status(ec))) {
      FoundFiles.push_back(prefix + name);
    }
  }
  for (const std::string& f : folders) FindFilesRecursive(prefix + f + "/*.*", false);
}

namespace textools {

namespace {

// Resolves links and ".." on both sides, then compares component by component, so "/game2" does
// not pass for "/game". The target need not exist, and the current folder itself counts as inside.
// An error while resolving gives false.
bool UnderCurrentFolder(const std::string& path) {
  std::error_code ec;
  const fs::path root = fs::canonical(fs::current_path(ec), ec);
  if (ec) return false;
  const fs::path target = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) return false;
  auto r = root.begin(), t = target.begin();
  for (; r != root.end(); ++r, ++t)
    if (t == target.end() || *r != *t) return false;
  return true;
}

std::string Slashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

bool DeleteIfThere(const std::string& path, const LogLine& log) {
  const std::string disk = ResolveDiskPath(path);
  std::error_code ec;
  if (!fs::is_regular_file(disk, ec)) return false;
  if (!fs::remove(disk, ec) || ec) {
    if (log) log("cannot delete " + disk);
    return false;
  }
  if (log) log("deleted " + disk);
  return true;
}

}  // namespace

bool InsideGameFolder(const std::string& path) {
  const std::string p = Slashes(path);
  return StaysInGameFolder(p) && UnderCurrentFolder(p);
}

// Cuts at the first '.' and overwrites the first letter with 'd': "textures/wall.tga" gives
// "dextures/wall.dds", "dextures/wall.ddc" and "dextures/wall.bmp". A name that is empty or has no
// dot gives no candidates.
std::vector<std::string> CleanCandidates(const std::string& texturePath) {
  std::string p = Slashes(texturePath);
  const size_t dot = p.find('.');
  if (p.empty() || dot == std::string::npos) return {};
  p[0] = 'd';
  std::vector<std::string> out;
  for (const char* ext : {"dds", "ddc", "bmp"}) out.push_back(p.substr(0, dot + 1) + ext);
  return out;
}

int CleanLoadedMapTextures(const LevelMap& map, const LogLine& log) {
  // A set, because several used entries can share a material and its files need only one pass.
  std::set<uint16_t> used;
  for (uint32_t u = 0; u < map.usedMaterialCount && u < kUsedMaterialTableSize; ++u)
    used.insert(map.usedMaterials[u].material);
  int deleted = 0;
  for (uint16_t mi : used) {
    if (mi >= map.materials.size()) continue;
    const MapMaterial& m = map.materials[mi];
    // The name may fill its whole array without a terminator, so the length is bounded by the
    // array size.
    const std::string texture(m.textureName, strnlen(m.textureName, sizeof m.textureName));
    for (const std::string& candidate : CleanCandidates(texture)) {
      if (!InsideGameFolder(candidate)) {
        if (log) log("refused " + candidate + ": outside the game folder");
        continue;
      }
      deleted += DeleteIfThere(candidate, log) ? 1 : 0;
    }
  }
  return deleted;
}

int CleanMapTexturesIn(const std::string& mapsFolder, const LogLine& log) {
  FindFilesRecursive(mapsFolder + "/*.*", true);
  const std::vector<std::string> maps = FoundFiles;
  int deleted = 0;
  for (const std::string& path : maps) {
    if (path.size() < 4 || strcasecmp(path.c_str() + path.size() - 4, ".map") != 0) continue;
    SetToolStatusText("Map: " + path);
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LevelMap& map = LevelMaps[0];
    // The read runs with no device and slot kind 0. Both globals are put back straight after it,
    // whether or not the map could be read.
    IDirect3DDevice9* device = MapLoadDevice;
    const int32_t kind = MapSlotKind;
    MapLoadDevice = nullptr;
    MapSlotKind = 0;
    ResourceFile* file = ResourceFile::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), path);
    const bool read = !bytes.empty() && ReadMapFile(map, *file, kMapLoadEditorTools);
    ResourceManager::Close(file);
    MapLoadDevice = device;
    MapSlotKind = kind;
    if (read)
      deleted += CleanLoadedMapTextures(map, log);
    else if (log)
      log("the map " + path + " cannot be read: its textures are left");
    // Runs after a failed read too, so nothing half-loaded is left in the slot for the next map.
    FreeLevelMapContents(map);
  }
  return deleted;
}

ConvertCounts ConvertTexturesIn(IDirect3DDevice9* device, const std::string& folder, D3DFORMAT format,
                                const LogLine& log) {
  ConvertCounts counts;
  if (!UnderCurrentFolder(folder)) {
    if (log) log("refused " + folder + ": outside the game folder");
    return counts;
  }
  std::string prefix = Slashes(folder);
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  FindFilesRecursive(prefix + "*.*", true);
  const std::vector<std::string> files = FoundFiles;
  for (const std::string& path : files) {
    const size_t slash = path.find_last_of('/');
    // Searching from the last slash keeps dots in folder names out: in "v1.2/wall.bmp" the dot
    // before "bmp" is found.
    const size_t dot = path.find('.', slash == std::string::npos ? 0 : slash + 1);
    if (dot == std::string::npos || strncasecmp(path.c_str() + dot + 1, "bmp", 3) != 0) continue;
    const std::string ddc = path.substr(0, dot + 1) + "ddc" + path.substr(dot + 4);
    std::error_code ec;
    if (fs::exists(ddc, ec)) {
      // The converted file is there already: the bitmap stays as the source.
      if (log) log("kept " + path + ": " + ddc + " is there already");
      ++counts.kept;
      continue;
    }
    IDirect3DTexture9* texture = nullptr;
    // Without a device the load is skipped and each bitmap that gets this far counts as failed.
    if (!device || D3DXCreateTextureFromFileExA(device, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 0, 0, format,
                                                D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                                &texture) != D3D_OK ||
        !texture) {
      if (log) log("cannot convert " + path + ": not a readable picture (kept)");
      ++counts.failed;
      continue;
    }
    // Written beside, read back, then put in place: only then does the
    // bitmap go.
    const std::string temp = ddc + ".part";
    const bool saved = D3DXSaveTextureToFileA(temp.c_str(), D3DXIFF_DDS, texture, nullptr) == D3D_OK;
    texture->Release();
    IDirect3DTexture9* check = nullptr;
    const bool readBack = saved && D3DXCreateTextureFromFileA(device, temp.c_str(), &check) == D3D_OK && check;
    if (check) check->Release();
    if (!readBack || std::rename(temp.c_str(), ddc.c_str()) != 0) {
      fs::remove(temp, ec);
      if (log) log("cannot convert " + path + ": " + ddc + " was not written whole (kept)");
      ++counts.failed;
      continue;
    }
    if (fs::remove(path, ec) && !ec) {
      if (log) log("converted " + path + " into " + ddc + " and deleted the bitmap");
    } else if (log) {
      log("converted " + path + " into " + ddc + "; the bitmap cannot be deleted");
    }
    // Counts even when the bitmap could not be deleted; a later run then finds the ".ddc" and
    // reports that bitmap as kept.
    ++counts.converted;
  }
  return counts;
}

}  // namespace textools
