// The three global texture tables and their loaders: level-map textures
// (`TextureTable`), model, material, effect and interface textures
// (`ModelTextureTable`, with on-demand loading and eviction of idle
// textures) and environment cube maps (`CubeTextureTable`), addressed by
// index with -1 for none. Files are read through the file access layer, so a
// texture comes from the resource package or the disk alike; the device is
// `RenderDevice.device`.
//
// Threads: the main thread and the level-load thread (while the main thread
// only draws the loading screen); the tables take no lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/d3d9/d3d9.h"

struct RenderTargetTextureRecord;

constexpr int kTextureTableSize = 1024;
constexpr int kModelTextureTableSize = 1024;
constexpr int kCubeTextureTableSize = 256;
constexpr int kTextureNameLength = 256;      // characters of a slot name, terminator included
constexpr int kCubeTextureNameLength = 128;  // characters of a cube record name, terminator included
constexpr int kInterfaceTextureCount = 20;
// Seconds a resident on-demand texture stays unused before it may be evicted.
constexpr float kModelTextureIdleSeconds = 30.0f;

// `texture` of an on-demand slot whose file exists but is not loaded.
inline IDirect3DTexture9* const kTexturePlaceholder = reinterpret_cast<IDirect3DTexture9*>(uintptr_t(1));

struct ModelTextureRecord {
  IDirect3DTexture9* texture;  // owned; kTexturePlaceholder in a slot that is not resident
  char name[kTextureNameLength];
  int32_t loadCount;
  uint8_t key;            // 0 plain, 1 normal map built from a height map, 2 water bump maps
  uint32_t meanColour;    // ARGB, 0xFFFFFFFF when not computed
  uint8_t onDemand;       // loaded when first bound
  D3DFORMAT format;       // for an on-demand (re)load
  uint8_t mipLevels;      // for an on-demand (re)load
  uint8_t resident;       // the texture is loaded
  float lastUse;          // scene clock at the last bind
  uint8_t keep;           // survives ReleaseLevelTextures and ReleaseModelTexture
  uint8_t renderTarget;
  RenderTargetTextureRecord* renderTargetRecord;
  // Pictures of the numbered set that starts in this slot (the frames of an
  // animated texture, in the following slots); 1 for a single picture.
  int32_t frameCount;
};

struct CubeTextureRecord {
  IDirect3DCubeTexture9* texture;  // owned; null when the record is free
  char name[kCubeTextureNameLength];
};

// Level-map textures: heap cells of the model-texture layout (only texture,
// name and resident are used), filled from 0 upward without gaps.
extern ModelTextureRecord* TextureTable[kTextureTableSize];
extern ModelTextureRecord ModelTextureTable[kModelTextureTableSize];
// Slots below it can be in use (bounds the eviction scan); at most 1024.
extern int32_t ModelTextureHighWater;
extern CubeTextureRecord CubeTextureTable[kCubeTextureTableSize];
// Created textures and surface references taken (statistics).
extern std::atomic<int32_t> LiveTextureCount;
extern std::atomic<int32_t> LiveSurfaceCount;
// Material normal maps load on demand while set.
extern uint8_t MaterialTexturesOnDemand;
// Interface texture slots kept by the scene set-up; a level change writes -1
// into those whose slot it releases.
extern int32_t InterfaceTextureIndices[kInterfaceTextureCount];
// The fixed grey texture ("textures/eff/gray.bmp", set by the scene set-up):
// mip mode 100 turns distant levels grey from it.
extern IDirect3DTexture9* GrayTexture;
// The fire effect's bump texture (CreateBumpFire).
extern IDirect3DTexture9* BumpFireTexture;
// First slot of the mip-map test textures, -1 until they are loaded.
extern int32_t MipMapTestTextureIndex;

// All level-map entries null, all cube records empty (one-time scene set-up).
void ClearTextureTables();

// Loads a level-map texture; index or -1 (a start-up log line
// "CreateMapTexture failed" and the name) for a name without extension, a
// full table, or a file that is missing or no readable picture.
int32_t CreateMapTexture(const char* name, D3DFORMAT format, uint8_t copyMips, uint8_t scaleFromFile);

// The main texture loader; slot or -1 (a start-up log line
// "CreateMdlTexture failed" and the name) for a name without extension, a
// full table, or a file that is missing or no readable picture (a deferred
// on-demand DDS file is only read at its first bind). mipMode -1 makes a render target,
// 0..99 is the level count (0: full chain), 100 greys the distant levels,
// 101 builds a du/dv bump map, other values load a full chain. reduction
// 0..3 halves DDS-family images that many times. hook has no effect.
int32_t CreateMdlTexture(const char* name, uint8_t key = 0, float amplitude = 0.0f, int32_t mipMode = 0,
                         D3DFORMAT format = D3DFMT_UNKNOWN, uint8_t copyHeightAlpha = 0, uint8_t onDemand = 0,
                         uint8_t reduction = 0, uint8_t keep = 0, uint8_t hook = 0);

// Binds a slot's texture on a sampler stage, loading an on-demand slot
// first; -1 does nothing.
void LoadModelTexture(DWORD stage, int32_t slot);
// Frees the on-demand texture idle longest, when more than 30 s; at most one
// per call (once per frame).
void EvictModelTexture();
// Width and height of the top level of a model-texture slot's texture;
// false (outputs untouched) when the slot is out of range or not loaded.
bool GetMdlTextureSize(int32_t slot, int* width, int* height);
void ReleaseModelTexture(int32_t slot);
// Frames of the animated texture whose first slot this is: 1 for a single
// picture, 0 for -1, a slot out of range or a free slot.
int32_t ModelTextureFrames(int32_t slot);
// Level change: level-map textures, model textures without keep and cube
// maps released; returns the new high-water mark.
int32_t ReleaseLevelTextures();

// Index or -1.
int32_t FindOrLoadCubeTexture(const char* name, int32_t mipLevels);
// Binds a level-map entry on a stage (the mip-map view while "drawmipmap" is
// on); -1 does nothing.
void SetTextureByIndex(DWORD stage, int32_t index);
void SetMipMapTestTexture(IDirect3DTexture9* texture);

// Opaque ARGB mean colour of a small level of the texture, 0xFFFFFFFF for null.
uint32_t TextureMeanColour(IDirect3DTexture9* texture, uint8_t limitToLevel3);

// Whether a normalised name written by the engine stays inside the game
// folder: relative, with no ".." component and no drive prefix. Caches whose
// names come from data are written only when this holds.
bool StaysInGameFolder(const std::string& name);

// Slot of the cached DXT5 normal map of a texture ("_pnrm.dds"), built and
// saved beside the source when missing or older; -1 on failure.
int32_t LoadNormalMapTexture(const char* name, int32_t keep);
// The fire effect's bump texture; true when it was made.
bool CreateBumpFire();
// Material normal maps load on demand from now on.
void EnableMaterialTexturesOnDemand();

// The du/dv bump rule over an image of 32-bit texels (rows `pitch` bytes
// apart; h is each texel's first byte): du = h - h(right), dv = h - h(below),
// wrapping to a byte; the last column and the last row use themselves as
// neighbour. Writes `outBytes` (2 or 4) bytes per texel: du, dv, then zeros.
void BuildBumpDuDv(const uint8_t* src, size_t srcPitch, uint32_t width, uint32_t height, uint8_t* dst,
                   size_t dstPitch, uint32_t outBytes);
