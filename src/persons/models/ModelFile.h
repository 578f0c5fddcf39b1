// The model file reader: one ".msh" file into a model record, field by
// field, with its skeleton, animation records, colliders, attachments,
// morph targets, auxiliary meshes, material rows and device vertex buffers.
//
// A file that is cut short, names a count, size or index its data cannot
// hold, or whose records are larger than their destinations is not loaded:
// one log row names the file and the fault, and the record stays unloaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct IDirect3DVertexBuffer9;
struct ModelRecord;

// The tag every model file carries in its 16 tag bytes.
constexpr const char* kModelFileTag = "Kravo engine v1";
// Version numbers: below kModelVersionMin (low 16 bits) the file is old;
// above kModelVersionMin (whole value) it holds the material table.
constexpr uint32_t kModelVersionMin = 0x0101;

// Reads the model file into the record (cleared first). The name's extension
// (everything after its first '.') becomes "msh". Success shows as Loaded.
void LoadMeshFile(ModelRecord* record, const char* fileName, uint8_t asCollisionModel, uint8_t normalMapRequest,
                  uint8_t keepBetweenLevels, uint8_t keepVertexArrays);

// The same over bytes already in memory (the fuzz target and the tests);
// fileName names the file in message boxes and log rows.
void ReadMeshBytes(ModelRecord* record, const uint8_t* data, size_t size, const std::string& fileName,
                   uint8_t asCollisionModel, uint8_t normalMapRequest, uint8_t keepBetweenLevels,
                   uint8_t keepVertexArrays);

// The name the reader opens: everything after the first '.' replaced by
// "msh"; empty when the name has no '.'.
std::string MeshFileName(const std::string& name);

// Writes the model's per-vertex palette words (first influence in the low
// byte) and weights from its weighted and rigid vertex lists, with the
// palette number `paletteOf[bone]` of each bone (0 for a bone outside it);
// weighted entries of other than 1 to 4 influences keep word and weights 0.
// Returns the largest influence count met.
uint32_t FillPaletteWords(ModelRecord& m, const std::vector<int>& paletteOf, uint32_t slots);
// Writes every vertex into the model's shader-skinning buffer in the layout
// of its stride (52 bytes with the tangent frame, else 44).
void FillShaderSkinning(ModelRecord& m);

// A unit vector packed into a 32-bit word (x in bits 16..23, y 8..15, z 0..7).
uint32_t PackUnitVector(const float v[3]);

// The shared software-skinning vertex buffer and its size in bytes.
extern IDirect3DVertexBuffer9* SoftwareSkinBuffer;
extern uint32_t SoftwareSkinBufferSize;
// Releases the shared software-skinning buffer (device release).
void ReleaseSoftwareSkinBuffer();
