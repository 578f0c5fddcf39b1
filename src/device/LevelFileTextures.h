// Texture loaders as the level files call them (format codes as numbers),
// forwarding to the texture tables.
#pragma once

#include <cstdint>

// Usage kind of the colour-correction texture.
constexpr uint8_t kColorCorrectTextureUsage = 21;
// Direct3D formats the map texture loader is asked for.
constexpr uint32_t kFormatR5G6B5 = 23;
constexpr uint32_t kFormatDXT1 = 0x31545844u;  // 'D' 'X' 'T' '1'

// Loads a model, material, effect or interface texture; slot or -1.
int CreateMdlTexture(const char* name, uint8_t key, float amplitude, int32_t mipMode, uint32_t format,
                     uint8_t copyHeightAlpha, uint8_t onDemand, uint8_t reduction, uint8_t keep, int hook);
// Loads a level-map texture; index or -1.
int CreateMapTexture(const char* name, uint32_t format, uint8_t copyMips, uint8_t scaleFromFile);
// Opaque ARGB mean colour of a texture, or -1.
uint32_t TextureMeanColour(int texture, uint8_t limitToLevel3);
// Whether DXT1 textures are in use (device support and the compression setting).
bool Dxt1TexturesInUse();

// Live resource counters shown by the statistics overlays.
extern int32_t LiveVertexBuffers;
extern int32_t LiveIndexBuffers;
extern int32_t LiveTextures;
