// Model material textures: when a model file is read, each material record
// becomes the textures its passes draw with (diffuse or video, detail, the
// second texture of special materials, the combined normal map and the
// environment cube map), all through the texture tables.
//
// The combined normal map is cached as a DXT5 file beside its sources: the
// height-map name (or, when that is shorter than 5 characters, the
// normal-map name) with everything from its first '.' replaced by "_mp.dds".
// The cache is used when it is not older than its sources, and rebuilt from
// the normal map and the height map otherwise. A cache whose name would lie
// outside the game folder is never written; the material then gets no
// normal map, as when both maps are missing.
#pragma once

#include <cstdint>
#include <string>

#include "persons/models/MaterialsModelRecord.h"

struct ModelRecord;

// Fills the model's i-th material entry (the material list grows to hold
// it); keep is passed to every texture load.
void LoadMaterialTextures(MaterialFileRecord* material, ModelRecord* model, int i, uint8_t keep);

// The slot named by the joined names of the material's N and H slots, -1 when
// there is none or either slot is -1.
int32_t FindCombinedNormalMap(const MaterialFileRecord* material);

// Builds the DXT5 normal map of the material from its N and H slots: a new
// slot when both are usable, N or H rebuilt in place when only one is, N
// unchanged when their sizes differ (after a message box), -1 on failure and
// 0 when neither slot is usable.
int32_t BuildMaterialNormalMap(MaterialFileRecord* material);

// The cache file name of the material's combined normal map.
std::string MaterialNormalMapCacheName(const MaterialFileRecord* material);
