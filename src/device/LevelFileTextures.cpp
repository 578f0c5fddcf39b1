/*
 * Adapts the level files' texture calls to the texture tables, converting numeric formats and
 * table indices to Direct3D types.
 */
#include "device/LevelFileTextures.h"

#include "core/Config.h"
#include "device/TextureTables.h"

int32_t LiveVertexBuffers = 0;
int32_t LiveIndexBuffers = 0;
int32_t LiveTextures = 0;

// The level files pass Direct3D format codes as plain numbers.
int CreateMdlTexture(const char* name, uint8_t key, float amplitude, int32_t mipMode, uint32_t format,
                     uint8_t copyHeightAlpha, uint8_t onDemand, uint8_t reduction, uint8_t keep, int hook) {
  // The D3DFORMAT cast selects the texture tables' overload; with a plain number the call would
  // resolve to this function again and recurse.
  return ::CreateMdlTexture(name, key, amplitude, mipMode, static_cast<D3DFORMAT>(format), copyHeightAlpha,
                            onDemand, reduction, keep, static_cast<uint8_t>(hook));
}

int CreateMapTexture(const char* name, uint32_t format, uint8_t copyMips, uint8_t scaleFromFile) {
  return ::CreateMapTexture(name, static_cast<D3DFORMAT>(format), copyMips, scaleFromFile);
}

uint32_t TextureMeanColour(int texture, uint8_t limitToLevel3) {
  // An index out of range, an empty slot and a placeholder texture all give 0xFFFFFFFF, so the
  // tables' function only receives a real texture pointer.
  if (texture < 0 || texture >= kTextureTableSize || !TextureTable[texture]) return 0xFFFFFFFFu;
  IDirect3DTexture9* t = TextureTable[texture]->texture;
  if (!t || t == kTexturePlaceholder) return 0xFFFFFFFFu;
  return ::TextureMeanColour(t, limitToLevel3);
}

bool Dxt1TexturesInUse() { return TextureCompression != 0; }
